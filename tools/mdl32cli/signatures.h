// What the scanner looks for: the test file and the signature list.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace mdl32cli {

inline constexpr char kSignatureListName[] = "signatures.txt";

struct Signature {
  std::string name;
  std::string bytes;  // found anywhere in a file
};

// A signature list that cannot be used; the text names the line.
class SignatureListError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The list's text: one signature a line, NAME, one or more tabs, then the
// bytes as pairs of hex digits (blanks between pairs allowed). Empty lines
// and lines starting with '#' are skipped; CR LF line ends are fine. A name
// is printable ASCII without quotes and without the report's marker words,
// so that it can never change how a report is read.
std::vector<Signature> ParseSignatureList(std::string_view text);

struct Detection {
  std::string name;
  const Signature* signature = nullptr;  // null: the test file
};

// Every signature the content holds: the test file first, then the list's
// signatures in their order.
std::vector<Detection> Detect(std::string_view content, const std::vector<Signature>& signatures);

// The content without what `detection` found: the test file becomes empty,
// a signature's bytes are cut out wherever they occur.
std::string Remove(std::string_view content, const Detection& detection);

}  // namespace mdl32cli
