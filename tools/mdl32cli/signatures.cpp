/*
 * Parses the signature list and applies it to file content. ParseSignatureList cuts the text into
 * lines and has CheckName and ParseBytes vet the two halves, each reporting a problem text that
 * stays empty on success; one bad line rejects the whole list. Detect and Remove then work with
 * the parsed signatures.
 */
#include "tools/mdl32cli/signatures.h"

#include "tools/mdl32cli/test_file.h"

namespace mdl32cli {
namespace {

// The words that decide how the plug-in reads a report.
constexpr std::string_view kMarkers[] = {"Sweeping", "swept in", ">>> Virus ", "Could not"};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string CheckName(std::string_view name) {
  if (name.empty()) return "no name";
  if (name.size() > 64) return "name longer than 64 characters";
  // Bytes from 0x80 up are refused whether char is signed or not: as signed values they are
  // negative and fall under the 0x20 test.
  for (char c : name)
    if (c < 0x20 || c > 0x7e || c == '\'' || c == '"') return "name holds a quote or a character that is not printable ASCII";
  for (std::string_view marker : kMarkers)
    if (name.find(marker) != std::string_view::npos) return "name holds the report word '" + std::string(marker) + "'";
  return {};
}

// "4d 5A" gives the bytes 77 (4 * 16 + 13) and 90 (5 * 16 + 10). Blanks may stand between pairs
// but not inside one, so "4 d" is refused, as is a single digit at the end.
std::string ParseBytes(std::string_view hex, std::string& problem) {
  std::string bytes;
  size_t i = 0;
  while (i < hex.size()) {
    if (hex[i] == ' ' || hex[i] == '\t') {
      ++i;
      continue;
    }
    const int high = HexDigit(hex[i]);
    const int low = i + 1 < hex.size() ? HexDigit(hex[i + 1]) : -1;
    if (high < 0 || low < 0) {
      problem = "bytes are not pairs of hex digits";
      return {};
    }
    bytes += static_cast<char>(high * 16 + low);
    i += 2;
  }
  // Later code relies on this: an empty signature would match any content, and Remove would never
  // move past it.
  if (bytes.empty()) problem = "no bytes";
  return bytes;
}

}  // namespace

std::vector<Signature> ParseSignatureList(std::string_view text) {
  std::vector<Signature> signatures;
  size_t lineNumber = 0;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // Counted before lines are skipped, so the number in an error matches the line in the file.
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.find_first_not_of(" \t") == std::string_view::npos || line.front() == '#') continue;

    std::string problem;
    // The first tab ends the name; further tabs fall to ParseBytes, which skips them as blanks.
    const size_t tab = line.find('\t');
    Signature signature;
    if (tab == std::string_view::npos) {
      problem = "no tab between name and bytes";
    } else {
      problem = CheckName(line.substr(0, tab));
      if (problem.empty()) signature.bytes = ParseBytes(line.substr(tab + 1), problem);
    }
    if (!problem.empty())
      throw SignatureListError("line " + std::to_string(lineNumber) + ": " + problem);
    signature.name = std::string(line.substr(0, tab));
    signatures.push_back(std::move(signature));
  }
  return signatures;
}

// Each detection points into `signatures`, so that vector has to outlive the result unchanged. A
// signature is listed once, however often it occurs.
std::vector<Detection> Detect(std::string_view content, const std::vector<Signature>& signatures) {
  std::vector<Detection> found;
  if (IsTestFile(content)) found.push_back({kTestFileName, nullptr});
  for (const Signature& signature : signatures)
    if (content.find(signature.bytes) != std::string_view::npos) found.push_back({signature.name, &signature});
  return found;
}

std::string Remove(std::string_view content, const Detection& detection) {
  if (detection.signature == nullptr) return {};
  const std::string& bytes = detection.signature->bytes;
  std::string rest;
  // Copies the stretches between matches, going from left to right, and does not look across the
  // joins: cutting "ab" out of "aabb" leaves "ab", which takes another Detect and Remove.
  for (size_t at = 0;;) {
    const size_t next = content.find(bytes, at);
    rest.append(content.substr(at, next == std::string_view::npos ? std::string_view::npos : next - at));
    if (next == std::string_view::npos) return rest;
    at = next + bytes.size();
  }
}

}  // namespace mdl32cli
