// The folders a run uses: the temporary folder for the answer file, the
// current directory for the report, and an old report left there.
#include <windows.h>

#include <string>

#include "bridge/option_line.h"
#include "common/win32/unique_any.h"
#include "common/win32/system_message.h"
#include "hxphost/ansi_text.h"
#include "hxphost/doctor_checks.h"

namespace hxphost {
namespace {

using tirvex::tools::DescribeError;
using tirvex::win32::UniqueHandle;

constexpr char kEveryCheckFails[] = "; until then every check fails";

std::wstring ProbeName() {
  return L"tirvex-doctor-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetTickCount()) +
         L".tmp";
}

// What GetTempPathW gives (TMP, TEMP, the profile or the Windows folder), or
// empty on failure.
std::wstring TemporaryFolder() {
  std::wstring folder(MAX_PATH + 1, L'\0');
  DWORD length = GetTempPathW(static_cast<DWORD>(folder.size()), folder.data());
  if (length > folder.size()) {
    folder.resize(length);
    length = GetTempPathW(static_cast<DWORD>(folder.size()), folder.data());
  }
  folder.resize(length < folder.size() ? length : 0);
  return folder;
}

std::wstring CurrentDirectory() {
  const DWORD size = GetCurrentDirectoryW(0, nullptr);
  std::wstring folder(size, L'\0');
  const DWORD length = size > 0 ? GetCurrentDirectoryW(size, folder.data()) : 0;
  folder.resize(length < size ? length : 0);
  return folder.empty() ? L"." : folder;
}

}  // namespace

// The plug-in makes the scanner's answer file there: without it no scanner
// is started. It uses the folder's Unicode name, so any name will do.
void CheckTemporaryFolder(Findings& findings) {
  const std::string consequence = ": the plug-in makes the scanner's answer file there, so every check fails";
  const std::string remedy = "create it, or set TMP and TEMP to a folder the host's user may write to";
  const std::wstring folder = TemporaryFolder();
  if (folder.empty()) {
    findings.Problem("there is no temporary folder (" + DescribeError(GetLastError()) + ")" + consequence, remedy);
    return;
  }
  const std::string shown = Printable(folder);
  // Without its closing backslash, so that a file of that name is seen as one.
  std::wstring named = folder;
  if (named.size() > 3 && named.back() == L'\\') named.pop_back();
  const DWORD attributes = GetFileAttributesW(named.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    const std::string what = attributes == INVALID_FILE_ATTRIBUTES ? "does not exist" : "is a file, not a folder";
    findings.Problem("the temporary folder " + shown + " (from TMP or TEMP) " + what + consequence, remedy);
    return;
  }
  const std::wstring probe = folder + ProbeName();
  {
    const UniqueHandle file(
        CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY, nullptr));
    if (!file) {
      findings.Problem("the temporary folder " + shown + " is not writable (" + DescribeError(GetLastError()) + ")" +
                           consequence,
                       "let the host's user write there, or set TMP and TEMP to a folder it may write to");
      return;
    }
  }
  if (!DeleteFileW(probe.c_str())) {
    findings.Problem("files in the temporary folder " + shown + " cannot be removed (" +
                         DescribeError(GetLastError()) + "; left " + Printable(probe) +
                         "), so the plug-in's answer files would pile up there",
                     "allow deleting there, or set TMP and TEMP to another folder");
    return;
  }
  findings.Ok("the temporary folder " + shown + " is writable (the plug-in makes its answer file there)");
  std::string ansi;
  if (!ToExactAnsi(folder, ansi))
    findings.Ok("the temporary folder's name holds characters outside the ANSI code page; the plug-in uses its "
                "Unicode name, so that does no harm");
}

// The scanner writes its report into the host's current directory, and the
// plug-in must be able to remove it again.
void CheckWorkingFolder(Findings& findings) {
  const std::string folder = Printable(CurrentDirectory());
  const std::wstring probe = ProbeName();
  {
    const UniqueHandle file(
        CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY, nullptr));
    if (!file) {
      findings.Problem("the current directory " + folder + " is not writable (" + DescribeError(GetLastError()) +
                           "), so the scanner cannot write its report there",
                       "start the host in a folder it may write to");
      return;
    }
  }
  if (!DeleteFileW(probe.c_str())) {
    findings.Problem("files in the current directory " + folder + " cannot be removed (" +
                         DescribeError(GetLastError()) + "; left " + Printable(probe) + ")",
                     "allow deleting there; the plug-in removes the old report before every run");
    return;
  }
  findings.Ok("the current directory " + folder + " is writable");
}

void CheckOldReport(Findings& findings) {
  const std::string name = tirvex::kReportName;
  const DWORD attributes = GetFileAttributesA(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    findings.Ok("no old " + name + " in the current directory");
    return;
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    findings.Problem(name + " in the current directory is a folder", "remove or rename it" + std::string(kEveryCheckFails));
    return;
  }
  if (attributes & FILE_ATTRIBUTE_READONLY) {
    findings.Problem(name + " in the current directory is read-only, so the plug-in cannot remove it",
                     "clear its read-only flag or delete it" + std::string(kEveryCheckFails));
    return;
  }
  // Removing a file that another program holds open, even one that allows
  // deletion, only marks it: it stays until the last holder closes it, and
  // its old verdict could be read. So the file must open with no sharing at
  // all, for deletion, to be removable for real.
  const UniqueHandle report(CreateFileA(name.c_str(), DELETE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!report) {
    const DWORD error = GetLastError();
    if (error == ERROR_SHARING_VIOLATION)
      findings.Problem(name + " in the current directory is held open by another program, so the plug-in cannot "
                              "really remove it (a file stays until its last holder closes it)",
                       "close the program that holds it, or start the host in another folder" +
                           std::string(kEveryCheckFails));
    else
      findings.Problem(name + " in the current directory cannot be removed (" + DescribeError(error) +
                           "; a file whose removal waits for another program to close it gives access denied)",
                       "close the program that holds it or delete it" + std::string(kEveryCheckFails));
    return;
  }
  findings.Ok("an old " + name + " is in the current directory; the plug-in removes it before every run");
}

}  // namespace hxphost
