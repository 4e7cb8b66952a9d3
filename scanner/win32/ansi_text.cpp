/*
 * Converts between the ANSI code page and UTF-16 in two calls each way: the first only measures,
 * the second fills a buffer of exactly that size.
 */
#include "scanner/win32/ansi_text.h"

#include <windows.h>

namespace tirvex::win32 {

WideText ToWide(std::string_view ansi) {
  WideText wide;
  if (ansi.empty()) return wide;
  const int length = MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), nullptr, 0);
  if (length > 0 && wide.Resize(static_cast<size_t>(length)).ok())
    MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), wide.data(), length);
  return wide;
}

bool ToExactAnsi(std::wstring_view wide, Text& ansi) {
  ansi = Text();
  if (wide.empty()) return true;
  const int units = static_cast<int>(wide.size());
  BOOL approximated = FALSE;
  // With this flag a character that has no exact ANSI form sets approximated, where Windows would
  // otherwise slip in a similar letter unreported; the text is then refused.
  const int size = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), units, nullptr, 0, nullptr,
                                       &approximated);
  if (size <= 0 || approximated) return false;
  if (!ansi.Resize(static_cast<size_t>(size)).ok()) return true;  // the caller sees !ansi.ok()
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), units, ansi.data(), size, nullptr, nullptr);
  return true;
}

}  // namespace tirvex::win32
