// The signature list, and finding and cutting out its signatures in a file
// that is read chunk by chunk, with memory bounded whatever the file's size.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mdl32cli {

inline constexpr char kSignatureListName[] = "signatures.txt";
inline constexpr size_t kMaxSignatureSize = 4096;  // bytes; what a search keeps between chunks

struct Signature {
  std::string name;
  std::string bytes;  // found anywhere in a file
};

// The list's text: one signature a line, NAME, one or more tabs, then the
// bytes as pairs of hex digits (blanks between pairs allowed), at most
// kMaxSignatureSize of them. Empty lines and lines starting with '#' are
// skipped; CR LF line ends are fine. A name is printable ASCII without
// quotes and without the report's marker words. False with "line N: ..." in
// `problem` for the first line that breaks these rules.
bool ParseSignatureList(std::string_view text, std::vector<Signature>& signatures, std::string& problem);

// Which signatures the chunks fed so far hold, however the chunks cut them.
class SignatureSearch {
 public:
  explicit SignatureSearch(const std::vector<Signature>& signatures);
  void Feed(std::string_view chunk);
  const std::vector<bool>& found() const { return found_; }  // by the list's order
  bool any() const;

 private:
  const std::vector<Signature>& signatures_;
  size_t keep_ = 0;     // the longest signature less one byte: all a later chunk can complete
  std::string window_;  // the kept bytes, then the current chunk
  std::vector<bool> found_;
};

// Where a cure's output goes: bytes are appended, and the end is taken back
// again when a cut reaches below what the cutter still holds in memory.
class CutOutput {
 public:
  virtual ~CutOutput() = default;
  virtual bool Append(std::string_view bytes) = 0;
  // Removes the last `count` bytes written and puts them into `bytes`.
  virtual bool TakeBack(size_t count, std::string& bytes) = 0;
};

// Copies chunks to `output` with every signature cut out, again wherever a
// cut joins bytes into one, until none is left: the output holds no
// signature at all. Each byte that completes a signature at the end of the
// output so far removes it there; since the output before that byte held
// none, one cut per byte is enough, and the whole cure is one pass.
class SignatureCutter {
 public:
  SignatureCutter(const std::vector<Signature>& signatures, CutOutput& output);
  bool Feed(std::string_view chunk);  // false: the output failed
  bool Finish();                      // writes out what is still held
  const std::vector<bool>& cut() const { return cut_; }  // by the list's order
  // The output so far, when it is small enough to be still all in memory
  // (the test file check of a cure needs the first 128 bytes of it).
  bool WhollyHeld() const { return written_ == 0; }
  const std::string& held() const { return held_; }

 private:
  bool CutAtEnd();
  bool Refill();

  const std::vector<Signature>& signatures_;
  CutOutput& output_;
  size_t keep_ = 0;
  bool endsSignature_[256] = {};  // bytes that are the last byte of some signature
  std::string held_;              // the end of the output, not yet written
  uint64_t written_ = 0;          // bytes of the output that are in `output_`
  std::vector<bool> cut_;
};

}  // namespace mdl32cli
