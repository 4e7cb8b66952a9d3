/*
 * Scans a file for the listed signatures and the test file, and cures it by writing a cut copy
 * that then replaces it. Scan and Cure both rewind the file and pull it through the one shared
 * chunk buffer, so an engine serves one call at a time. Scan feeds a SignatureSearch; Cure feeds a
 * SignatureCutter, whose output reaches a temporary file through TemporaryOutput. Each failure
 * before the final Replace returns early with its reason.
 */
#include "engines/builtin/builtin_engine.h"

#include <windows.h>

#include <algorithm>

#include "engines/builtin/test_file.h"

namespace mdl32cli {
namespace {

constexpr size_t kChunkSize = 64 * 1024;
constexpr size_t kTestFileLimit = 128;  // the test file is never longer

// The cure's temporary file as the cutter's output.
class TemporaryOutput : public CutOutput {
 public:
  // The handle is borrowed and not closed here, so its owner must outlive this object.
  explicit TemporaryOutput(HANDLE file) : file_(file) {}

  bool Append(std::string_view bytes) override {
    // WriteFile may take less than it was offered, so the loop goes on from what it took. Zero
    // bytes written counts as failure, or the loop would not end.
    while (!bytes.empty()) {
      DWORD written = 0;
      const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1 << 20));
      if (!WriteFile(file_, bytes.data(), chunk, &written, nullptr) || written == 0) return Fail();
      bytes.remove_prefix(written);
      size_ += written;
    }
    return true;
  }

  bool TakeBack(size_t count, std::string& bytes) override {
    LARGE_INTEGER end;
    // With 1000 bytes written and 300 wanted back, this seeks to 700, reads 300, seeks to 700
    // again because the read moved the pointer, and truncates there. A count above size_ would
    // wrap; the cutter's Refill never asks for more than it wrote.
    end.QuadPart = static_cast<LONGLONG>(size_ - count);
    bytes.resize(count);
    DWORD got = 0;
    if (!SetFilePointerEx(file_, end, nullptr, FILE_BEGIN) ||
        !ReadFile(file_, bytes.data(), static_cast<DWORD>(count), &got, nullptr) || got != count ||
        !SetFilePointerEx(file_, end, nullptr, FILE_BEGIN) || !SetEndOfFile(file_))
      return Fail();
    size_ -= count;
    return true;
  }

  const std::string& error() const { return error_; }

 private:
  bool Fail() {
    error_ = "the cured copy cannot be written (" + DescribeError(GetLastError()) + ")";
    return false;
  }

  HANDLE file_;
  uint64_t size_ = 0;
  std::string error_;
};

}  // namespace

BuiltinEngine::BuiltinEngine(std::vector<Signature> signatures)
    : signatures_(std::move(signatures)), buffer_(kChunkSize, '\0') {}

EngineVerdict BuiltinEngine::Scan(TargetFile& file) {
  EngineVerdict verdict;
  if (!file.Rewind(verdict.reason)) return verdict;
  SignatureSearch search(signatures_);
  std::string head;  // enough of the start to tell the test file
  for (;;) {
    size_t got = 0;
    if (!file.Read(buffer_.data(), buffer_.size(), got, verdict.reason)) return verdict;
    if (got == 0) break;
    const std::string_view chunk(buffer_.data(), got);
    // Keeps up to 129 bytes, one over the limit, so that IsTestFile can see that a longer file is
    // too long.
    if (head.size() <= kTestFileLimit) head.append(chunk.substr(0, kTestFileLimit + 1 - head.size()));
    search.Feed(chunk);
  }
  if (IsTestFile(head)) verdict.names.push_back(kTestFileName);
  for (size_t i = 0; i < signatures_.size(); ++i)
    if (search.found()[i]) verdict.names.push_back(signatures_[i].name);
  verdict.kind = verdict.names.empty() ? EngineVerdict::Kind::kClean : EngineVerdict::Kind::kInfected;
  return verdict;
}

CureOutcome BuiltinEngine::Cure(TargetFile& file, const EngineVerdict& found) {
  CureOutcome outcome;
  outcome.reason = file.CureBlocked();
  if (!outcome.reason.empty()) return outcome;
  TemporaryFile cured;
  if (!cured.Create(file.CureFolder(), outcome.reason)) return outcome;

  const bool testFile = std::find(found.names.begin(), found.names.end(), kTestFileName) != found.names.end();
  if (testFile) {
    outcome.removed.push_back(kTestFileName);  // it becomes empty
  } else {
    TemporaryOutput output(cured.handle());
    SignatureCutter cutter(signatures_, output);
    if (!file.Rewind(outcome.reason)) return outcome;
    for (;;) {
      size_t got = 0;
      if (!file.Read(buffer_.data(), buffer_.size(), got, outcome.reason)) return outcome;
      if (got == 0) break;
      if (!cutter.Feed(std::string_view(buffer_.data(), got))) {
        outcome.reason = output.error();
        return outcome;
      }
    }
    // What is left may be the test file itself, which goes too.
    if (cutter.WhollyHeld() && IsTestFile(cutter.held())) outcome.removed.push_back(kTestFileName);
    else if (!cutter.Finish()) {
      outcome.reason = output.error();
      return outcome;
    }
    for (size_t i = 0; i < signatures_.size(); ++i)
      if (cutter.cut()[i]) outcome.removed.push_back(signatures_[i].name);
  }
  // The copy must have reached the disk before it takes the original's place.
  if (!FlushFileBuffers(cured.handle())) {
    outcome.reason = "the cured copy cannot be written (" + DescribeError(GetLastError()) + ")";
    return outcome;
  }
  outcome.cured = file.Replace(cured, outcome.reason);
  return outcome;
}

}  // namespace mdl32cli
