// A point of GetTickCount64()'s clock by which a wait must end, or none
// (INFINITE). Every bounded wait takes what is left of one.
#pragma once

#include <windows.h>

namespace tirvex::win32 {

class Deadline {
 public:
  // `ms` from now; INFINITE: never.
  explicit Deadline(DWORD ms) : infinite_(ms == INFINITE), end_(GetTickCount64() + ms) {}

  // Milliseconds left: 0 once it has passed, INFINITE for none.
  DWORD Left() const {
    if (infinite_) return INFINITE;
    const ULONGLONG now = GetTickCount64();
    return now >= end_ ? 0 : static_cast<DWORD>(end_ - now);
  }
  DWORD AtMost(DWORD ms) const {
    const DWORD left = Left();
    return ms < left ? ms : left;
  }
  bool Passed() const { return Left() == 0; }
  // Whether `ms` from now still comes before it.
  bool Allows(DWORD ms) const { return infinite_ || GetTickCount64() + ms < end_; }

  // The sooner of the two.
  friend Deadline Earlier(const Deadline& a, const Deadline& b) {
    if (a.infinite_) return b;
    if (b.infinite_) return a;
    return a.end_ <= b.end_ ? a : b;
  }

 private:
  bool infinite_;
  ULONGLONG end_;
};

}  // namespace tirvex::win32
