#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "scanner/config.h"
#include "scanner/settings_text.h"

namespace mdl32cli {
namespace {

std::string Utf16(std::string_view text, bool bigEndian, bool bom) {
  std::string bytes = bom ? (bigEndian ? "\xFE\xFF" : "\xFF\xFE") : "";
  for (char c : text) {
    const char units[2] = {bigEndian ? '\0' : c, bigEndian ? c : '\0'};
    bytes.append(units, 2);
  }
  return bytes;
}

// What Notepad saves: ANSI, UTF-8 with or without a BOM, and "Unicode"
// (UTF-16, little-endian with a BOM; "Unicode big endian" the other way).
// Each becomes the same text, line ends and all.
TEST(DecodeSettingsText, EveryEncodingNotepadSaves) {
  const std::string text = "\r\n[engine]\r\nkind = clamd ; \r\nservers = a:1, b:2\r\n";
  const struct {
    const char* name;
    std::string bytes;
    std::string text;
  } cases[] = {
      {"ANSI", text, text},
      {"UTF-8 with BOM", "\xEF\xBB\xBF" + text, text},
      {"UTF-16LE with BOM", Utf16(text, false, true), text},
      {"UTF-16BE with BOM", Utf16(text, true, true), text},
      // Without a BOM the first character shows the order.
      {"UTF-16LE", Utf16(text.substr(2), false, false), text.substr(2)},
      {"UTF-16BE", Utf16(text.substr(2), true, false), text.substr(2)},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    std::string decoded, problem;
    ASSERT_TRUE(DecodeSettingsText(c.bytes, decoded, problem)) << c.name << ": " << problem;
    EXPECT_EQ(decoded, c.text) << c.name;
  }
  // Non-ASCII text becomes UTF-8, and a surrogate pair is one character.
  std::string decoded, problem;
  ASSERT_TRUE(DecodeSettingsText(Utf16("kind = x", false, true) + std::string("\xA9\x03", 2), decoded, problem));
  EXPECT_EQ(decoded, "kind = x\xCE\xA9");
  ASSERT_TRUE(DecodeSettingsText(std::string("\xFF\xFE\x3D\xD8\x00\xDEk\x00", 8), decoded, problem));
  EXPECT_EQ(decoded, "\xF0\x9F\x98\x80k");
}

TEST(DecodeSettingsText, BrokenUtf16IsRefusedAsAWhole) {
  for (const std::string& bytes : {Utf16("[engine]\n", false, true) + "k", Utf16("[engine]\n", true, false) + std::string(1, '\0'),
                                   std::string("\xFF\xFE\x00\xD8k\x00", 6),   // a high surrogate alone
                                   std::string("\xFE\xFF\xDC\x00\x00k", 6)}) {  // a low one
    std::string decoded, problem;
    EXPECT_FALSE(DecodeSettingsText(bytes, decoded, problem));
    EXPECT_EQ(problem, kBrokenUtf16);
    EXPECT_EQ(decoded, "");
  }
}

// The parser counts lines in the decoded text: a BOM or UTF-16 moves none.
TEST(DecodeSettingsText, LinesKeepTheirNumbers) {
  for (const std::string& bytes : {Utf16("[engine]\r\nkind clamd\r\n", false, true),
                                   Utf16("[engine]\nkind clamd\n", true, false),
                                   std::string("\xEF\xBB\xBF[engine]\nkind clamd\n")}) {
    std::string text, problem;
    ASSERT_TRUE(DecodeSettingsText(bytes, text, problem));
    EngineConfig config;
    EXPECT_FALSE(ParseConfig(text, config, problem));
    EXPECT_EQ(problem, "line 2: no '=' in 'kind clamd'");
  }
}

}  // namespace
}  // namespace mdl32cli
