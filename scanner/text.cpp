/*
 * Keeps a growable, NUL-terminated byte buffer that reports lack of memory through a flag instead
 * of an exception. Both Append forms get room from Reserve, and Resize grows through Append. After
 * a failure Reserve refuses further calls, so appends leave the text as it was.
 */
#include "text.h"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace tirvex {

Text::Text(Text&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)),
      failed_(std::exchange(other.failed_, false)) {}

Text& Text::operator=(Text&& other) noexcept {
  if (this != &other) {
    std::free(data_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    failed_ = std::exchange(other.failed_, false);
  }
  return *this;
}

Text::~Text() { std::free(data_); }

bool Text::Reserve(size_t size) {
  if (failed_) return false;
  if (size < capacity_) return true;  // capacity_ counts the NUL too
  // Bounds the doubling below, which would otherwise wrap to 0 and never end.
  if (size > static_cast<size_t>(-1) / 2 - 1) {
    failed_ = true;
    return false;
  }
  size_t capacity = capacity_ < 32 ? 32 : capacity_;
  while (capacity <= size) capacity *= 2;
  // A failed realloc leaves the old block valid, so data_ is replaced only on success.
  char* grown = static_cast<char*>(std::realloc(data_, capacity));
  if (grown == nullptr) {
    failed_ = true;
    return false;
  }
  data_ = grown;
  capacity_ = capacity;
  return true;
}

Text& Text::Append(std::string_view text) {
  if (text.empty() || !Reserve(size_ + text.size())) return *this;
  std::memcpy(data_ + size_, text.data(), text.size());
  size_ += text.size();
  data_[size_] = '\0';
  return *this;
}

Text& Text::Append(size_t count, char c) {
  if (count == 0 || !Reserve(size_ + count)) return *this;
  std::memset(data_ + size_, c, count);
  size_ += count;
  data_[size_] = '\0';
  return *this;
}

Text& Text::Resize(size_t size) {
  if (size > size_) return Append(size - size_, '\0');
  // Without a buffer size_ is already 0, and there is no byte to hold the NUL.
  if (data_ != nullptr) {
    size_ = size;
    data_[size_] = '\0';
  }
  return *this;
}

}  // namespace tirvex
