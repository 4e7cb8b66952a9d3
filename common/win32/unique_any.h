// One owner for every kind of Win32 resource: whatever path a function takes,
// what it opened is closed. A kind is one traits struct (its type, its
// "none" values, how it is closed) and one line naming the owner.
#pragma once

#include <windows.h>

#include <utility>

namespace tirvex::win32 {

template <class Traits>
class UniqueAny {
 public:
  using Type = typename Traits::Type;

  UniqueAny() = default;
  explicit UniqueAny(Type value) : value_(value) {}
  UniqueAny(UniqueAny&& other) noexcept : value_(other.release()) {}
  UniqueAny& operator=(UniqueAny&& other) noexcept {
    reset(other.release());
    return *this;
  }
  UniqueAny(const UniqueAny&) = delete;
  UniqueAny& operator=(const UniqueAny&) = delete;
  ~UniqueAny() { reset(); }

  Type get() const { return value_; }
  explicit operator bool() const { return Traits::IsValid(value_); }
  Type release() { return std::exchange(value_, Traits::kNone); }

  // Keeps the last error: a failed call is often followed by a reset before
  // its caller asks GetLastError why.
  void reset(Type value = Traits::kNone) {
    const DWORD error = GetLastError();
    if (Traits::IsValid(value_)) Traits::Close(value_);
    value_ = value;
    SetLastError(error);
  }
  // For the functions that hand a new resource out through a pointer.
  Type* put() {
    reset();
    return &value_;
  }

 private:
  Type value_ = Traits::kNone;
};

// Both null and INVALID_HANDLE_VALUE mean "none" for a kernel handle, since
// CreateFile and CreateProcess disagree on which one they return.
struct HandleTraits {
  using Type = HANDLE;
  static constexpr Type kNone = nullptr;
  static bool IsValid(Type value) { return value != nullptr && value != INVALID_HANDLE_VALUE; }
  static void Close(Type value) { CloseHandle(value); }
};

// The common kind: a pointer or handle that is null when there is none,
// closed by one function.
template <class T, auto kClose>
struct NullableTraits {
  using Type = T;
  static constexpr Type kNone = nullptr;
  static bool IsValid(Type value) { return value != nullptr; }
  static void Close(Type value) { kClose(value); }
};

template <class T, auto kClose>
using UniqueNullable = UniqueAny<NullableTraits<T, kClose>>;

using KeyTraits = NullableTraits<HKEY, &RegCloseKey>;
using ModuleTraits = NullableTraits<HMODULE, &FreeLibrary>;

struct FindTraits {
  using Type = HANDLE;
  static constexpr Type kNone = nullptr;
  static bool IsValid(Type value) { return value != nullptr && value != INVALID_HANDLE_VALUE; }
  static void Close(Type value) { FindClose(value); }
};

using UniqueHandle = UniqueAny<HandleTraits>;
using UniqueHkey = UniqueAny<KeyTraits>;
using UniqueModule = UniqueAny<ModuleTraits>;
using UniqueFindHandle = UniqueAny<FindTraits>;

// What CreateProcess hands out: the process and its first thread, both owned.
class UniqueProcessInformation {
 public:
  UniqueProcessInformation() = default;
  UniqueProcessInformation(const UniqueProcessInformation&) = delete;
  UniqueProcessInformation& operator=(const UniqueProcessInformation&) = delete;
  ~UniqueProcessInformation() { reset(); }

  HANDLE process() const { return info_.hProcess; }
  HANDLE thread() const { return info_.hThread; }
  DWORD process_id() const { return info_.dwProcessId; }

  void reset() {
    UniqueHandle(info_.hThread).reset();
    UniqueHandle(info_.hProcess).reset();
    info_ = {};
  }
  PROCESS_INFORMATION* put() {
    reset();
    return &info_;
  }

 private:
  PROCESS_INFORMATION info_ = {};
};

}  // namespace tirvex::win32
