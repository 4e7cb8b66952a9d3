/*
 * Finds the line of a scan report that decided a run and shortens it to a text for one line of
 * output. IdentifyReport has to be called before the run and its result given to ReadReportReason
 * afterwards, so that a report the run left untouched gives no reason. The reader passes over
 * everything up to and including the first line with the start marker, then stops at the first
 * line that holds a clean, virus or failure marker.
 */
#include "hxphost/report_reason.h"

#include <string_view>

#include "bridge/scanner_protocol.h"
#include "common/win32/unique_any.h"

namespace hxphost {
namespace {

using tirvex::win32::UniqueHandle;

constexpr size_t kLongestLine = 64 * 1024;  // a longer line is judged by its first part
constexpr size_t kLongestText = 500;        // for one line of output

// A missing report equals nothing, not even another missing one, so a report that first appears
// during the run counts as new. The write time is compared too, since rewriting a file in place
// keeps its volume and index.
bool SameFile(const ReportIdentity& a, const ReportIdentity& b) {
  return a.exists && b.exists && a.volume == b.volume && a.indexHigh == b.indexHigh && a.indexLow == b.indexLow &&
         CompareFileTime(&a.written, &b.written) == 0;
}

ReportIdentity IdentityOf(HANDLE file) {
  ReportIdentity identity;
  BY_HANDLE_FILE_INFORMATION information;
  if (!GetFileInformationByHandle(file, &information)) return identity;
  identity.exists = true;
  identity.volume = information.dwVolumeSerialNumber;
  identity.indexHigh = information.nFileIndexHigh;
  identity.indexLow = information.nFileIndexLow;
  identity.written = information.ftLastWriteTime;
  return identity;
}

std::string Shown(std::string_view text) {
  std::string shown(text.substr(0, kLongestText));
  for (char& c : shown)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  if (text.size() > kLongestText) shown += "...";
  return shown;
}

// A line with more than one marker is decided by the order of the tests: clean, then virus, then
// failure.
ReportReason ReasonOf(std::string_view line) {
  using tirvex::kCleanMarker, tirvex::kFailureMarker, tirvex::kVirusMarker;
  if (line.find(kCleanMarker) != std::string_view::npos) return {Decision::kClean, ""};
  if (const size_t virus = line.find(kVirusMarker); virus != std::string_view::npos) {
    std::string_view rest = line.substr(virus + kVirusMarker.size());
    // ">>> Virus 'NAME' found in file PATH": the name alone.
    const size_t close = rest.find("' found", 1);
    // For "'Eicar' found in file x" close is 6, and the five characters from 1 on are the name.
    // Without such quotes the whole rest of the line is shown.
    if (rest.size() > 1 && rest[0] == '\'' && close != std::string_view::npos) rest = rest.substr(1, close - 1);
    return {Decision::kVirus, Shown(rest)};
  }
  if (const size_t failure = line.find(kFailureMarker); failure != std::string_view::npos)
    return {Decision::kFailure, Shown(line.substr(failure))};
  return {};
}

}  // namespace

// Opened for attributes only and with all sharing allowed, so that a program which has the report
// open is not disturbed.
ReportIdentity IdentifyReport(const wchar_t* path) {
  const UniqueHandle report(CreateFileW(path, FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                        OPEN_EXISTING, 0, nullptr));
  return report ? IdentityOf(report.get()) : ReportIdentity{};
}

ReportReason ReadReportReason(const wchar_t* path, const ReportIdentity& before) {
  // The plug-in's own sharing: nobody may be writing it while we read.
  const UniqueHandle report(
      CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!report || SameFile(IdentityOf(report.get()), before)) return {};

  bool started = false, atLineStart = true;
  std::string line;
  char buffer[16 * 1024];
  DWORD got = 0;
  // The start line is not judged itself: it only sets started, and judging begins with the line
  // after it.
  const auto endLine = [&]() -> ReportReason {
    ReportReason reason;
    if (!started) started = line.find(tirvex::kStartMarker) != std::string::npos;
    else reason = ReasonOf(line);
    line.clear();
    return reason;
  };
  for (bool more = true; more;) {
    more = ReadFile(report.get(), buffer, sizeof buffer, &got, nullptr) && got > 0;
    if (!more) break;
    for (DWORD i = 0; i < got; ++i) {
      const char c = buffer[i];
      if (c == '\x1A' && atLineStart) return {};  // the end mark: the report ends undecided
      atLineStart = c == '\n';
      if (c == '\r') continue;  // never part of a line's text
      if (c != '\n') {
        // Past the limit characters are dropped, but reading goes on to the line end, so the tail
        // is not taken for a line of its own.
        if (line.size() < kLongestLine) line += c;
        continue;
      }
      if (const ReportReason reason = endLine(); reason.decision != Decision::kNone) return reason;
    }
  }
  // After a final LF the line is empty and nothing is left to judge.
  return atLineStart ? ReportReason{} : endLine();  // a last line without a line end still counts
}

}  // namespace hxphost
