// What the installer's actions need of the running installation: its
// properties and its log.
#pragma once

#include <windows.h>
#include <msi.h>
#include <msiquery.h>

#include <cwchar>
#include <initializer_list>
#include <string_view>

#include "common/text.h"
#include "common/win32/unique_any.h"

namespace tirvex::installer {

struct MsiHandleTraits {
  using Type = MSIHANDLE;
  static constexpr Type kNone = 0;
  static bool IsValid(Type value) { return value != 0; }
  static void Close(Type value) { MsiCloseHandle(value); }
};
using UniqueMsiHandle = win32::UniqueAny<MsiHandleTraits>;

class MsiSession {
 public:
  explicit MsiSession(MSIHANDLE install) : install_(install) {}

  // The property's value; empty when it is not set. Check ok() before use.
  WideText Property(const wchar_t* name) const;
  bool SetProperty(const wchar_t* name, std::wstring_view value) const;

  // A line in the installation's log.
  void Log(std::wstring_view line) const;
  // A message the user sees (a message box, or the log under /qn) and the log keeps.
  void ShowError(std::wstring_view message) const;

 private:
  void Send(INSTALLMESSAGE kind, std::wstring_view text) const;

  MSIHANDLE install_;
};

// Joins texts; ok() says whether it all fitted in memory.
inline WideText Join(std::initializer_list<std::wstring_view> parts) {
  WideText text;
  for (const std::wstring_view part : parts) text.Append(part);
  return text;
}

// A number as text, for messages.
struct Number {
  explicit Number(size_t value) { std::swprintf(digits, sizeof digits / sizeof *digits, L"%u", static_cast<unsigned>(value)); }
  std::wstring_view view() const { return digits; }
  wchar_t digits[16] = {};
};

}  // namespace tirvex::installer
