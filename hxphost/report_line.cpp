#include "hxphost/report_line.h"

#include <string_view>

#include "bridge/scanner_protocol.h"
#include "bridge/win32/scan_report_file.h"
#include "common/win32/unique_any.h"

namespace hxphost {
namespace {

using tirvex::DecidingLine;
using tirvex::LineKind;
using tirvex::win32::UniqueHandle;

constexpr size_t kLongestText = 500;  // for one line of output

std::string Shown(std::string_view text, bool cut) {
  std::string shown(text.substr(0, kLongestText));
  for (char& c : shown)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  if (cut || text.size() > kLongestText) shown += "...";
  return shown;
}

Reason ReasonOf(const DecidingLine& line) {
  const std::string_view text = line.view();
  switch (line.kind) {
    case LineKind::kVirus: {
      const size_t at = text.find(tirvex::kVirusMarker);
      std::string_view rest = at == std::string_view::npos ? text : text.substr(at + tirvex::kVirusMarker.size());
      // ">>> Virus 'NAME' found in file PATH": the name alone.
      const size_t close = rest.find("' found", 1);
      if (rest.size() > 1 && rest[0] == '\'' && close != std::string_view::npos)
        return {line.kind, Shown(rest.substr(1, close - 1), false)};
      return {line.kind, Shown(rest, line.cut)};
    }
    case LineKind::kFailure: {
      const size_t at = text.find(tirvex::kFailureMarker);
      return {line.kind, Shown(at == std::string_view::npos ? text : text.substr(at), line.cut)};
    }
    case LineKind::kClean: return {line.kind, Shown(text, line.cut)};
    case LineKind::kNone: break;
  }
  return {};
}

// The plug-in's own sharing: nobody may be writing it while we read.
UniqueHandle OpenReport(const wchar_t* path) {
  return UniqueHandle(
      CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
}

// Feeds the reader line by line, each with its LF, so that a line that
// decides ends where the reader's verdict came; `rest` keeps what follows.
class LineFeeder {
 public:
  explicit LineFeeder(HANDLE file) : file_(file) {}

  // Feeds `reader` until it decides or the report ends; true when it decided.
  bool Feed(tirvex::ScanReportReader& reader) {
    for (;;) {
      const size_t lf = pending_.find('\n');
      if (lf == std::string::npos && !ReadMore()) {
        const bool decided = !pending_.empty() && reader.Feed(pending_);
        pending_.clear();
        return decided;
      }
      if (lf == std::string::npos) continue;
      const bool decided = reader.Feed(std::string_view(pending_).substr(0, lf + 1));
      pending_.erase(0, lf + 1);
      if (decided) return true;
    }
  }

 private:
  static constexpr size_t kMostRead = 1024 * 1024;  // a scanner's own report is far shorter

  bool ReadMore() {
    char buffer[16 * 1024];
    DWORD got = 0;
    if (read_ >= kMostRead || !ReadFile(file_, buffer, sizeof buffer, &got, nullptr) || got == 0) return false;
    read_ += got;
    pending_.append(buffer, got);
    return true;
  }

  HANDLE file_;
  std::string pending_;
  size_t read_ = 0;
};

}  // namespace

ReportMark MarkReport(const wchar_t* path) {
  ReportMark mark;
  const UniqueHandle report = tirvex::win32::OpenForAttributes(path);
  mark.exists = report && tirvex::win32::ReadState(report.get(), mark.state);
  return mark;
}

Reason ReadReason(const wchar_t* path, const ReportMark& before) {
  const UniqueHandle report = OpenReport(path);
  tirvex::win32::FileState now;
  if (!report || !tirvex::win32::ReadState(report.get(), now) || (before.exists && now == before.state)) return {};
  DecidingLine line;
  tirvex::win32::ReadOpenScanReport(report.get(), &line);
  return ReasonOf(line);
}

CureRunLines ReadCureRun(const wchar_t* path) {
  const UniqueHandle report = OpenReport(path);
  if (!report) return {};
  LineFeeder lines(report.get());
  tirvex::ScanReportReader first;
  lines.Feed(first);
  first.Finish();
  CureRunLines run{ReasonOf(first.deciding_line()), {}};
  if (run.decided.kind != LineKind::kVirus) return run;
  for (;;) {
    tirvex::ScanReportReader after(tirvex::ReportState::WAIT_VERDICT);
    const bool decided = lines.Feed(after);
    after.Finish();
    if (decided && after.deciding_line().kind == LineKind::kVirus) continue;  // the next virus's line
    run.afterViruses = ReasonOf(after.deciding_line());
    return run;
  }
}

}  // namespace hxphost
