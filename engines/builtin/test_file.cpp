/*
 * Builds the test file's text and checks whether some content is that text followed by permitted
 * padding at most.
 */
#include "engines/builtin/test_file.h"

namespace mdl32cli {

std::string TestFileText() {
  // Each piece is stored reversed.
  static const char* const kPieces[] = {"4[PA@%P!O5X", "$}7)CC7)^P(45XZP\\", "-DRADNATS-RACIE",
                                        "!ELIF-TSET-SURIVITNA", "*H+H$"};
  std::string text;
  for (const char* stored : kPieces) {
    const std::string piece = stored;
    text.append(piece.rbegin(), piece.rend());
  }
  return text;
}

bool IsTestFile(std::string_view content) {
  constexpr size_t kMaxSize = 128;
  const std::string text = TestFileText();
  // Content shorter than the text fails the comparison too. After 68 characters of text, up to 60
  // bytes of padding fit.
  if (content.size() > kMaxSize || content.substr(0, text.size()) != text) return false;
  return content.find_first_not_of(" \t\r\n\x1a", text.size()) == std::string_view::npos;
}

}  // namespace mdl32cli
