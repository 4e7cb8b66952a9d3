// A growable string that reports running out of memory as a value.
//
// The plug-in runs inside a host's process and must never throw into it, so
// it does without the standard library's allocating containers: a failed
// allocation marks the text as failed, and every later append is a no-op.
// `Text` holds 8-bit text, `WideText` the UTF-16 names handed to the system.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

namespace tirvex {

template <class Char>
class BasicText {
 public:
  using View = std::basic_string_view<Char>;

  BasicText() = default;
  explicit BasicText(View text) { Append(text); }
  BasicText(BasicText&& other) noexcept { *this = std::move(other); }
  BasicText& operator=(BasicText&& other) noexcept {
    if (this != &other) {
      std::free(data_);
      data_ = std::exchange(other.data_, nullptr);
      size_ = std::exchange(other.size_, 0);
      capacity_ = std::exchange(other.capacity_, 0);
      failed_ = std::exchange(other.failed_, false);
    }
    return *this;
  }
  BasicText(const BasicText&) = delete;
  BasicText& operator=(const BasicText&) = delete;
  ~BasicText() { std::free(data_); }

  BasicText& Append(View text) {
    if (text.empty() || !Reserve(size_ + text.size())) return *this;
    std::memcpy(data_ + size_, text.data(), text.size() * sizeof(Char));
    size_ += text.size();
    data_[size_] = Char();
    return *this;
  }
  BasicText& Append(size_t count, Char c) {
    if (count == 0 || !Reserve(size_ + count)) return *this;
    for (size_t i = 0; i < count; ++i) data_[size_ + i] = c;
    size_ += count;
    data_[size_] = Char();
    return *this;
  }
  // Makes the text exactly `size` characters long; new ones are NUL.
  BasicText& Resize(size_t size) {
    if (size > size_) return Append(size - size_, Char());
    if (data_ != nullptr) {
      size_ = size;
      data_[size_] = Char();
    }
    return *this;
  }

  // Marks the text as not whole, for a producer whose work failed (a
  // conversion): ok() is then false, as after a failed allocation.
  BasicText& Fail() {
    failed_ = true;
    return *this;
  }
  // False once any allocation failed, or Fail() was called; the content is
  // then incomplete.
  bool ok() const { return !failed_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  Char* data() { return data_ != nullptr ? data_ : empty_; }
  const Char* c_str() const { return data_ != nullptr ? data_ : empty_; }  // always NUL-terminated
  View view() const { return View(c_str(), size_); }

 private:
  bool Reserve(size_t size) {
    if (failed_) return false;
    if (size < capacity_) return true;  // capacity_ counts the NUL too
    if (size > static_cast<size_t>(-1) / (2 * sizeof(Char)) - 1) {
      failed_ = true;
      return false;
    }
    size_t capacity = capacity_ < 32 ? 32 : capacity_;
    while (capacity <= size) capacity *= 2;
    Char* grown = static_cast<Char*>(std::realloc(data_, capacity * sizeof(Char)));
    if (grown == nullptr) {
      failed_ = true;
      return false;
    }
    data_ = grown;
    capacity_ = capacity;
    return true;
  }

  Char* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
  bool failed_ = false;
  Char empty_[1] = {Char()};
};

using Text = BasicText<char>;
using WideText = BasicText<wchar_t>;

}  // namespace tirvex
