/*
 * Opens the report and lets ReadReport pull its bytes through a callback into one 64 KiB buffer,
 * turning what it finds into the verdict.
 */
#include "scan_report_file.h"

#include <windows.h>

#include <memory>
#include <new>

#include "option_line.h"
#include "scan_report.h"
#include "unique_handle.h"

namespace tirvex::win32 {
namespace {

constexpr DWORD kChunkSize = 64 * 1024;

}  // namespace

HXP_RESULT ReadScanReport() noexcept {
  try {
    // Others may read along, but nobody may be writing it while we read.
    UniqueHandle report(CreateFileA(kReportName, GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!report) return RESULT_FAILED;

    // On the heap, as 64 KiB would be a large bite out of a host thread's stack.
    std::unique_ptr<char[]> buffer(new char[kChunkSize]);
    auto read = [&report](char* into, size_t capacity) -> size_t {
      DWORD got = 0;
      if (!ReadFile(report.get(), into, static_cast<DWORD>(capacity), &got, nullptr)) return 0;
      return got;
    };
    return ReadReport(read, buffer.get(), kChunkSize);
  } catch (...) {
    // Catches a failed new as well; an exception leaving a noexcept function would terminate the
    // host.
    return RESULT_FAILED;
  }
}

}  // namespace tirvex::win32
