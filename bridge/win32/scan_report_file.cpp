#include "bridge/win32/scan_report_file.h"

#include <windows.h>

#include "bridge/scan_report.h"
#include "common/text.h"
#include "common/win32/unique_any.h"

namespace tirvex::win32 {
namespace {

constexpr DWORD kChunkSize = 64 * 1024;

}  // namespace

Verdict ReadScanReport(const wchar_t* path) noexcept {
  // Others may read along, but nobody may be writing it while we read.
  const UniqueHandle report(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!report) return Verdict::kNone;
  return ReadOpenScanReport(report.get());
}

Verdict ReadOpenScanReport(HANDLE report, DecidingLine* deciding) noexcept {
  Text buffer;  // on the heap: a host thread may have little stack
  if (!buffer.Resize(kChunkSize).ok()) return Verdict::kNone;
  auto read = [report](char* into, size_t capacity) -> size_t {
    DWORD got = 0;
    if (!ReadFile(report, into, static_cast<DWORD>(capacity), &got, nullptr)) return 0;
    return got;  // a failed read counts as the end of the report
  };
  return ReadReport(read, buffer.data(), kChunkSize, deciding);
}

}  // namespace tirvex::win32
