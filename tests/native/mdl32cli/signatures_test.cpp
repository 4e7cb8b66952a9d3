// Finding and cutting out signatures in a file that arrives in chunks.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engines/builtin/signatures.h"

namespace mdl32cli {
namespace {

std::vector<Signature> List(const std::string& text) {
  std::vector<Signature> signatures;
  std::string problem;
  EXPECT_TRUE(ParseSignatureList(text, signatures, problem)) << problem;
  return signatures;
}

std::vector<bool> Search(const std::vector<Signature>& signatures, const std::string& content, size_t chunk) {
  SignatureSearch search(signatures);
  for (size_t at = 0; at < content.size(); at += chunk) search.Feed(std::string_view(content).substr(at, chunk));
  return search.found();
}

// The cure's output file, in memory; notes how much it is asked to give back.
class MemoryOutput : public CutOutput {
 public:
  bool Append(std::string_view bytes) override {
    bytes_.append(bytes);
    return true;
  }
  bool TakeBack(size_t count, std::string& bytes) override {
    EXPECT_LE(count, bytes_.size());
    largestTakeBack = std::max(largestTakeBack, count);
    bytes = bytes_.substr(bytes_.size() - count);
    bytes_.resize(bytes_.size() - count);
    return true;
  }
  std::string bytes_;
  size_t largestTakeBack = 0;
};

struct Cut {
  std::string bytes;
  std::vector<bool> cut;
  size_t mostHeld = 0;
};

Cut CutOut(const std::vector<Signature>& signatures, const std::string& content, size_t chunk) {
  MemoryOutput output;
  SignatureCutter cutter(signatures, output);
  Cut result;
  for (size_t at = 0; at < content.size(); at += chunk) {
    EXPECT_TRUE(cutter.Feed(std::string_view(content).substr(at, chunk)));
    result.mostHeld = std::max(result.mostHeld, cutter.held().size());
  }
  EXPECT_TRUE(cutter.Finish());
  result.bytes = output.bytes_;
  result.cut = cutter.cut();
  return result;
}

bool HoldsAny(const std::vector<Signature>& signatures, const std::string& content) {
  for (const Signature& signature : signatures)
    if (content.find(signature.bytes) != std::string::npos) return true;
  return false;
}

TEST(SignatureList, RulesOfALine) {
  std::vector<Signature> signatures;
  std::string problem;
  EXPECT_TRUE(ParseSignatureList("# c\r\n\r\nOne\t41 42\r\nTwo\t\t4344\n", signatures, problem));
  ASSERT_EQ(signatures.size(), 2u);
  EXPECT_EQ(signatures[1].bytes, "CD");
  const std::string longest(kMaxSignatureSize * 2, 'a');
  EXPECT_TRUE(ParseSignatureList("Long\t" + longest + "\n", signatures, problem)) << problem;
  const struct {
    std::string text;
    const char* problem;
  } cases[] = {
      {"Too.Long\t" + longest + "aa\n", "line 1: more than 4096 bytes"},
      {"ok\t41\nx>>> Virus y\t41\n", "line 2: name holds the report word '>>> Virus '"},
      {"Sweeping\t41\n", "name holds the report word 'Sweeping'"},
      {"Could not\t41\n", "name holds the report word 'Could not'"},
      {"swept in\t41\n", "name holds the report word 'swept in'"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(ParseSignatureList(c.text, signatures, problem));
    EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
    EXPECT_TRUE(signatures.empty());
  }
}

// Every chunk size from one byte up, so each signature straddles a boundary
// at every offset.
TEST(SignatureSearch, FindsSignaturesThatStraddleChunks) {
  const std::vector<Signature> signatures = List("Long\t4c 4f 4e 47 4c 4f 4e 47 4c 4f 4e 47\nShort\t58\nMissing\t5a 5a\n");
  const std::string content = "..LONGLONGLONGLONG..X..Z.";
  for (size_t chunk = 1; chunk <= content.size(); ++chunk)
    EXPECT_EQ(Search(signatures, content, chunk), (std::vector<bool>{true, true, false})) << chunk;
  // Half of a signature at the end of one chunk and half at the start of a
  // much later one is no signature.
  EXPECT_EQ(Search(signatures, "LONGLONG" + std::string(100, '.') + "LONG", 8),
            (std::vector<bool>{false, false, false}));
  EXPECT_EQ(Search({}, content, 3), std::vector<bool>{});
}

TEST(SignatureCutter, CutsUntilNoSignatureIsLeftWhateverTheChunks) {
  const std::vector<Signature> signatures = List("One\t41 42 43\nTwo\t58 59\n");
  const struct {
    std::string content;
    std::string cured;
    std::vector<bool> cut;
  } cases[] = {
      {"0AABCBC1XY2ABC3", "0123", {true, true}},  // a cut joins "A" and "BC" into another
      {"AAAABCBCBCBC", "", {true, false}},
      {"XABCY", "", {true, true}},                 // cutting One joins X and Y into Two
      {"nothing here", "nothing here", {false, false}},
      {"", "", {false, false}},
  };
  for (const auto& c : cases)
    for (size_t chunk = 1; chunk <= std::max<size_t>(c.content.size(), 1); ++chunk) {
      const Cut result = CutOut(signatures, c.content, chunk);
      EXPECT_EQ(result.bytes, c.cured) << c.content << " in chunks of " << chunk;
      EXPECT_EQ(result.cut, c.cut) << c.content;
    }
}

// Far more output than the cutter holds, then cuts that reach back through
// all of it: the cut-out bytes come back from the output, the cutter's own
// memory stays bounded, and the result holds no signature.
TEST(SignatureCutter, CutsReachingBackIntoWrittenOutputKeepMemoryBounded) {
  const std::vector<Signature> signatures = List("One\t41 42 43\n");
  const size_t n = 3 << 20;
  std::string content = "head" + std::string(n, 'A') + std::string(2 * n, 'x');
  for (size_t i = 0; i < n; ++i) content.replace(4 + n + 2 * i, 2, "BC");
  content += "tail";
  const Cut result = CutOut(signatures, content, 64 * 1024);
  EXPECT_EQ(result.bytes, "headtail");
  EXPECT_LE(result.mostHeld, (1u << 20) + 64 * 1024);

  std::string mixed;
  for (int i = 0; i < 200000; ++i) mixed += (i % 7 == 0) ? "ABC" : (i % 3 == 0 ? "AB" : (i % 5 == 0 ? "C" : "zA"));
  const Cut cured = CutOut(signatures, mixed, 4096);
  EXPECT_FALSE(HoldsAny(signatures, cured.bytes));
  EXPECT_EQ(CutOut(signatures, mixed, 1).bytes, cured.bytes);
}

}  // namespace
}  // namespace mdl32cli
