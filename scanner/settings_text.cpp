/*
 * Turns the raw bytes of a settings file into 8-bit text. DecodeSettingsText settles the encoding
 * from the first bytes alone, and only UTF-16 goes on to DecodeUtf16, which joins units into code
 * points and hands each to AppendUtf8. Other input is copied as it stands, less a UTF-8 BOM.
 */
#include "scanner/settings_text.h"

#include <cstdint>

namespace mdl32cli {
namespace {

// Appends code point `c` as UTF-8.
void AppendUtf8(uint32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool DecodeUtf16(std::string_view bytes, bool bigEndian, std::string& text) {
  if (bytes.size() % 2 != 0) return false;
  const auto unit = [&](size_t i) {
    const auto first = static_cast<unsigned char>(bytes[2 * i]), second = static_cast<unsigned char>(bytes[2 * i + 1]);
    return static_cast<uint32_t>(bigEndian ? (first << 8) | second : (second << 8) | first);
  };
  const size_t units = bytes.size() / 2;
  for (size_t i = 0; i < units; ++i) {
    uint32_t c = unit(i);
    // A low surrogate is consumed below together with the high one before it, so one met here
    // stands alone.
    if (c >= 0xDC00 && c <= 0xDFFF) return false;
    if (c >= 0xD800 && c <= 0xDBFF) {
      // The end is tested first, so that unit(i + 1) never reads past the bytes.
      if (i + 1 == units || unit(i + 1) < 0xDC00 || unit(i + 1) > 0xDFFF) return false;
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600; ++i steps over the low half.
      c = 0x10000 + ((c - 0xD800) << 10) + (unit(++i) - 0xDC00);
    }
    AppendUtf8(c, text);
  }
  return true;
}

}  // namespace

bool DecodeSettingsText(std::string_view bytes, std::string& text, std::string& problem) {
  text.clear();
  const auto starts = [&](std::string_view prefix) { return bytes.substr(0, prefix.size()) == prefix; };
  if (starts("\xEF\xBB\xBF")) {
    text = std::string(bytes.substr(3));
    return true;
  }
  // Notepad's "Unicode" is UTF-16 with a BOM. Without one, the order shows in
  // the first character, since every meaningful character of this file is
  // ASCII and an ANSI or UTF-8 settings file holds no NUL.
  bool utf16 = true, bigEndian = false;
  if (starts("\xFF\xFE")) {
    bytes.remove_prefix(2);
  } else if (starts("\xFE\xFF")) {
    bytes.remove_prefix(2);
    bigEndian = true;
  } else if (bytes.size() >= 2 && (bytes[0] == '\0') != (bytes[1] == '\0')) {
    // Exactly one of the two bytes is NUL here: "[" stored as 00 5B is big-endian, as 5B 00
    // little-endian.
    bigEndian = bytes[0] == '\0';
  } else {
    utf16 = false;
  }
  if (!utf16) {
    text = std::string(bytes);
    return true;
  }
  if (DecodeUtf16(bytes, bigEndian, text)) return true;
  // Characters decoded before the damage are dropped, so the caller gets no partial text.
  text.clear();
  problem = std::string(kBrokenUtf16);
  return false;
}

}  // namespace mdl32cli
