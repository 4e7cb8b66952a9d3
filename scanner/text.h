// A growable byte string that reports running out of memory as a value.
//
// The plug-in runs inside a host's process and must never throw into it, so
// it does without the standard library's allocating containers: a failed
// allocation marks the Text as failed, and every later append is a no-op.
#pragma once

#include <cstddef>
#include <string_view>

namespace tirvex {

class Text {
 public:
  Text() = default;
  explicit Text(std::string_view text) { Append(text); }
  Text(Text&& other) noexcept;
  Text& operator=(Text&& other) noexcept;
  Text(const Text&) = delete;
  Text& operator=(const Text&) = delete;
  ~Text();

  Text& Append(std::string_view text);
  Text& Append(size_t count, char c);
  // Makes the text exactly `size` bytes long; new bytes are NUL.
  Text& Resize(size_t size);

  // False once any allocation failed; the content is then incomplete.
  bool ok() const { return !failed_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  char* data() { return data_ != nullptr ? data_ : empty_; }
  const char* c_str() const { return data_ != nullptr ? data_ : ""; }  // always NUL-terminated
  std::string_view view() const { return std::string_view(c_str(), size_); }

 private:
  bool Reserve(size_t size);

  char* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
  bool failed_ = false;
  char empty_[1] = {'\0'};
};

}  // namespace tirvex
