/*
 * Converts between the UTF-16 text of file names and the byte text of messages. Exact conversion
 * is a yes-or-no answer for a whole string. Printable asks it one character at a time and spells
 * out what it refuses, so it can show a name that the exact conversion turns down.
 */
#include "hxphost/ansi_text.h"

#include <windows.h>

#include <cstdio>

#include "common/win32/ansi_text.h"

namespace hxphost {
namespace {

bool MovesTheLine(wchar_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

void AppendCode(unsigned long code, std::wstring& to) {
  wchar_t escaped[16];
  std::swprintf(escaped, sizeof escaped / sizeof escaped[0], L"<U+%04lX>", code);
  to += escaped;
}

}  // namespace

bool ToExactAnsi(std::wstring_view text, std::string& ansi) {
  tirvex::Text exact;
  const bool held = tirvex::win32::ToExactAnsi(text, exact) == tirvex::win32::AnsiConversion::kExact && exact.ok();
  ansi = held ? std::string(exact.view()) : std::string();
  return held;
}

std::wstring Escaped(std::wstring_view text) {
  std::wstring escaped;
  escaped.reserve(text.size());
  for (const wchar_t c : text) {
    if (MovesTheLine(c)) AppendCode(c, escaped);
    else escaped += c;
  }
  return escaped;
}

std::string Printable(std::wstring_view text) {
  // Escaping comes first because the code page can hold a newline exactly, so the loop below would
  // copy it through as it is.
  const std::wstring escaped = Escaped(text);
  std::string printable;
  for (size_t i = 0; i < escaped.size();) {
    // A surrogate pair is tried and printed as one character. A lone half goes through alone and
    // is shown by its own value.
    const bool pair = IS_HIGH_SURROGATE(escaped[i]) && i + 1 < escaped.size() && IS_LOW_SURROGATE(escaped[i + 1]);
    const std::wstring_view character = std::wstring_view(escaped).substr(i, pair ? 2 : 1);
    i += character.size();
    std::string ansi;
    if (ToExactAnsi(character, ansi)) {
      printable += ansi;
      continue;
    }
    // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, printed as "<U+1F600>".
    const unsigned long code =
        pair ? 0x10000ul + ((character[0] - 0xD800ul) << 10) + (character[1] - 0xDC00ul) : character[0];
    char code_text[16];
    std::snprintf(code_text, sizeof code_text, "<U+%04lX>", code);
    printable += code_text;
  }
  return printable;
}

std::wstring Widen(std::string_view ansi) {
  // MultiByteToWideChar fails on a length of zero, so empty text is answered here.
  if (ansi.empty()) return std::wstring();
  const int size = static_cast<int>(ansi.size() > 0x7FFFFFFF ? 0x7FFFFFFF : ansi.size());
  const int need = MultiByteToWideChar(CP_ACP, 0, ansi.data(), size, nullptr, 0);
  std::wstring wide(need > 0 ? need : 0, L'\0');
  if (need <= 0 || MultiByteToWideChar(CP_ACP, 0, ansi.data(), size, wide.data(), need) != need) {
    std::wstring ascii;  // each byte the code page cannot map stays visible
    for (const char c : ansi) ascii += static_cast<unsigned char>(c) < 0x80 ? static_cast<wchar_t>(c) : L'?';
    return ascii;
  }
  return wide;
}

}  // namespace hxphost
