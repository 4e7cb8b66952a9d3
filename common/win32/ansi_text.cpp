/*
 * Converts between the ANSI code page and UTF-16 in two passes: the first asks the system for the
 * length, the second fills a buffer of exactly that size.
 */
#include "common/win32/ansi_text.h"

#include <windows.h>

namespace tirvex::win32 {

constexpr size_t kLongestText = 0x7FFFFFFF;  // the conversions count in int

WideText ToWide(std::string_view ansi) {
  WideText wide;
  if (ansi.empty()) return wide;
  // A text too long for int counts as 0 bytes, so it skips the system call and ends in Fail().
  const int bytes = ansi.size() > kLongestText ? 0 : static_cast<int>(ansi.size());
  const int length = bytes > 0 ? MultiByteToWideChar(CP_ACP, 0, ansi.data(), bytes, nullptr, 0) : 0;
  if (length <= 0) {
    wide.Fail();
    return wide;
  }
  if (wide.Resize(static_cast<size_t>(length)).ok() &&
      MultiByteToWideChar(CP_ACP, 0, ansi.data(), bytes, wide.data(), length) != length)
    wide.Fail();
  return wide;
}

AnsiConversion ToExactAnsi(std::wstring_view wide, Text& ansi) {
  // A fresh text also clears a failed mark left by earlier use, which would make Resize fail.
  ansi = Text();
  if (wide.empty()) return AnsiConversion::kExact;
  if (wide.size() > kLongestText) return AnsiConversion::kNotAnsi;
  const int units = static_cast<int>(wide.size());
  // A UTF-8 code page holds every character but takes neither the best-fit
  // flag nor the used-default question; only broken UTF-16 (a lone
  // surrogate) fails there.
  const bool utf8 = GetACP() == CP_UTF8;
  const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
  BOOL approximated = FALSE;
  BOOL* const usedDefault = utf8 ? nullptr : &approximated;
  const int size = WideCharToMultiByte(CP_ACP, flags, wide.data(), units, nullptr, 0, nullptr, usedDefault);
  // The size alone is not enough: a character the code page lacks is replaced by the default one,
  // so "Ωmega" can still give 5 bytes.
  if (size <= 0 || approximated) return AnsiConversion::kNotAnsi;
  if (!ansi.Resize(static_cast<size_t>(size)).ok()) return AnsiConversion::kOutOfMemory;
  if (WideCharToMultiByte(CP_ACP, flags, wide.data(), units, ansi.data(), size, nullptr, usedDefault) != size ||
      approximated) {
    ansi = Text();
    return AnsiConversion::kNotAnsi;
  }
  return AnsiConversion::kExact;
}

}  // namespace tirvex::win32
