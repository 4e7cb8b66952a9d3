#include "mdl32cli/report.h"

#include "common/cure_report.h"
#include "scanner/file_io.h"
#include "scanner/report_lines.h"

namespace mdl32cli {

bool Report::Open(const std::string& path, std::string& error) {
  if (path.empty()) {
    // Standard output is not this object's to close, so it goes into target_ alone and not into
    // the owning file_.
    target_ = GetStdHandle(STD_OUTPUT_HANDLE);
    return true;
  }
  file_.reset(CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file_) {
    error = "Could not create the report " + ReportText(path) + " (" + DescribeError(GetLastError()) + ")";
    return false;
  }
  target_ = file_.get();
  return true;
}

namespace {

// The full path, a drive path's "\\?\" taken off, for comparing two names.
std::wstring FullName(const std::wstring& name) {
  wchar_t full[MAX_PATH * 2];
  const DWORD length = GetFullPathNameW(name.c_str(), MAX_PATH * 2, full, nullptr);
  if (length == 0 || length >= MAX_PATH * 2) return std::wstring();
  const std::wstring path(full, length);
  return path.compare(0, 4, L"\\\\?\\") == 0 && path.size() > 5 && path[5] == L':' ? path.substr(4) : path;
}

// The handle is a plain disk file with one name, made by this open: no
// link, device, pipe or folder.
bool IsOwnPlainFile(HANDLE file) {
  FILE_ATTRIBUTE_TAG_INFO tag = {};
  BY_HANDLE_FILE_INFORMATION info;
  return GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandleEx(file, FileAttributeTagInfo, &tag, sizeof tag) &&
         (tag.FileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) == 0 &&
         GetFileInformationByHandle(file, &info) && info.nNumberOfLinks == 1 && info.nFileSizeHigh == 0 &&
         info.nFileSizeLow == 0;
}

}  // namespace

void Report::CopyToCureReport(const std::string& target) {
  wchar_t folder[MAX_PATH];
  const DWORD length = GetEnvironmentVariableW(tirvex::kCureReportVariable, folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return;
  std::wstring path(folder, length);
  if (path.back() != L'\\' && path.back() != L'/') path += L'\\';
  path += tirvex::kCureReportFile;
  const std::wstring copy = FullName(path);
  if (copy.empty()) return;
  // The file being checked or cured is never the copy, whatever the names.
  const int size = MultiByteToWideChar(CP_ACP, 0, target.c_str(), -1, nullptr, 0);
  std::wstring wideTarget(size > 0 ? size : 0, L'\0');
  if (size > 0) MultiByteToWideChar(CP_ACP, 0, target.c_str(), -1, wideTarget.data(), size);
  wideTarget.resize(wideTarget.empty() ? 0 : wideTarget.size() - 1);
  const std::wstring checked = FullName(wideTarget);
  if (!checked.empty() && CompareStringOrdinal(checked.c_str(), -1, copy.c_str(), -1, TRUE) == CSTR_EQUAL) return;
  // CREATE_NEW with the link itself opened: nothing that is there, file or
  // link, is ever written through.
  tirvex::win32::UniqueHandle file(CreateFileW(copy.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (file && IsOwnPlainFile(file.get())) copy_ = std::move(file);
}

void Report::Line(std::string_view text) {
  std::string line(text);
  line += "\r\n";
  DWORD written = 0;
  if (target_ != nullptr && target_ != INVALID_HANDLE_VALUE)
    WriteFile(target_, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  if (copy_) WriteFile(copy_.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

}  // namespace mdl32cli
