/*
 * Converts UTF-16 text to the ANSI code page without silent substitutions, and builds console text
 * in which characters that do not convert appear as code points.
 */
#include "tools/hxphost/ansi_text.h"

#include <windows.h>

#include <cstdio>

namespace hxphost {

// The first call only measures and detects loss, the second writes. On false, ansi is left empty.
bool ToExactAnsi(std::wstring_view text, std::string& ansi) {
  ansi.clear();
  // WideCharToMultiByte treats a length of 0 as an error, so empty text is answered here.
  if (text.empty()) return true;
  const int length = static_cast<int>(text.size());
  // A UTF-8 code page holds every character but takes neither flag; only
  // broken UTF-16 (a lone surrogate) fails there.
  const bool utf8 = GetACP() == CP_UTF8;
  const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
  BOOL approximated = FALSE;
  BOOL* const usedDefault = utf8 ? nullptr : &approximated;
  const int size = WideCharToMultiByte(CP_ACP, flags, text.data(), length, nullptr, 0, nullptr, usedDefault);
  if (size <= 0 || approximated) return false;
  ansi.resize(static_cast<size_t>(size));
  WideCharToMultiByte(CP_ACP, flags, text.data(), length, ansi.data(), size, nullptr, usedDefault);
  return true;
}

std::string Printable(std::wstring_view text) {
  std::string printable;
  for (size_t i = 0; i < text.size();) {
    const bool pair = IS_HIGH_SURROGATE(text[i]) && i + 1 < text.size() && IS_LOW_SURROGATE(text[i + 1]);
    const std::wstring_view character = text.substr(i, pair ? 2 : 1);
    i += character.size();
    std::string ansi;
    if (ToExactAnsi(character, ansi)) {
      printable += ansi;
      continue;
    }
    // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, printed as <U+1F600>.
    const unsigned long code =
        pair ? 0x10000ul + ((character[0] - 0xD800ul) << 10) + (character[1] - 0xDC00ul) : character[0];
    char escaped[16];
    std::snprintf(escaped, sizeof escaped, "<U+%04lX>", code);
    printable += escaped;
  }
  return printable;
}

}  // namespace hxphost
