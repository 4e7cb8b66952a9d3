/*
 * Converts wide text to ANSI without look-alikes. Printable tries ToExactAnsi on one character at
 * a time and escapes just those it refuses.
 */
#include "hxphost/ansi_text.h"

#include <windows.h>

#include <cstdio>

#include "common/win32/ansi_text.h"

namespace hxphost {

bool ToExactAnsi(std::wstring_view text, std::string& ansi) {
  tirvex::Text exact;
  const bool held = tirvex::win32::ToExactAnsi(text, exact) && exact.ok();
  ansi = held ? std::string(exact.view()) : std::string();
  return held;
}

std::string Printable(std::wstring_view text) {
  std::string printable;
  for (size_t i = 0; i < text.size();) {
    // A lone surrogate is taken as a single unit, so i still advances.
    const bool pair = IS_HIGH_SURROGATE(text[i]) && i + 1 < text.size() && IS_LOW_SURROGATE(text[i + 1]);
    const std::wstring_view character = text.substr(i, pair ? 2 : 1);
    i += character.size();
    std::string ansi;
    if (ToExactAnsi(character, ansi)) {
      printable += ansi;
      continue;
    }
    // For D83D DE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, printed as <U+1F600>.
    const unsigned long code =
        pair ? 0x10000ul + ((character[0] - 0xD800ul) << 10) + (character[1] - 0xDC00ul) : character[0];
    char escaped[16];
    std::snprintf(escaped, sizeof escaped, "<U+%04lX>", code);
    printable += escaped;
  }
  return printable;
}

}  // namespace hxphost
