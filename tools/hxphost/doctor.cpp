// Each finding is one line: "ok: ..." or "problem: ... -> what to do".
#include <windows.h>

#include <cstdio>

#include "commands.h"
#include "doctor_engine.h"
#include "host_error.h"
#include "option_line.h"
#include "registry.h"
#include "unique_handle.h"

namespace hxphost {
namespace {

using tirvex::win32::kInstallKeyPath;
using tirvex::win32::kInstallValueName;
using tirvex::win32::RegistryText;
using tirvex::win32::UniqueHandle;
using tirvex::win32::UniqueHkey;

constexpr char kScannerName[] = "mdl32cli.exe";

// Prints each finding at once and remembers whether any was a problem; that flag alone decides the
// exit status of Doctor.
class Findings {
 public:
  void Ok(const std::string& text) { std::printf("ok: %s\n", text.c_str()); }
  void Problem(const std::string& text, const std::string& remedy) {
    std::printf("problem: %s -> %s\n", text.c_str(), remedy.c_str());
    problems_ = true;
  }
  bool problems() const { return problems_; }

 private:
  bool problems_ = false;
};

std::string KeyName() { return std::string("HKEY_LOCAL_MACHINE\\") + kInstallKeyPath; }

// Names the registry type for messages; a type not listed here is shown by its number, such as
// "type 5".
std::string TypeName(DWORD type) {
  switch (type) {
    case REG_SZ: return "REG_SZ";
    case REG_EXPAND_SZ: return "REG_EXPAND_SZ";
    case REG_MULTI_SZ: return "REG_MULTI_SZ";
    case REG_DWORD: return "REG_DWORD";
    case REG_QWORD: return "REG_QWORD";
    case REG_BINARY: return "REG_BINARY";
    case REG_NONE: return "REG_NONE";
    default: return "type " + std::to_string(type);
  }
}

// Loads the plug-in and reads its name and version, which proves that its exports resolve. A
// HostError becomes a finding instead of ending the run, so the remaining checks still happen. The
// module is released at the end of the try block.
void CheckPlugin(const std::string& pluginPath, Findings& findings) {
  try {
    const PluginModule plugin(pluginPath);
    findings.Ok("the plug-in " + plugin.path() + " loads: " + ReadIdentityText(plugin.exports().GetName) + " " +
                ReadIdentityText(plugin.exports().GetVersion));
  } catch (const HostError& e) {
    findings.Problem(e.what(), "put Tirvex95.HXP beside hxphost.exe or name it with --plugin");
  }
}

// The install folder, or empty when the registry holds none.
std::string CheckRegistry(Findings& findings) {
  // Three steps follow, each with its own message: open the key, ask for the type of the value,
  // then read its text. The first failure ends the check with an empty folder, which makes Doctor
  // skip the folder check.
  const std::string remedy = "set the string value 'Path' of " + KeyName() +
                             " to the scanner's folder (see tirvex-scanner-path.reg)";
  UniqueHkey key;
  const LONG opened = RegOpenKeyExA(HKEY_LOCAL_MACHINE, kInstallKeyPath, 0, KEY_QUERY_VALUE, key.put());
  if (opened == ERROR_FILE_NOT_FOUND) {
    findings.Problem("the key " + KeyName() + " is missing",
                     remedy + "; on 64-bit Windows a 32-bit host and plug-in read it as "
                              "HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Tirvex\\Mirdel95");
    return {};
  }
  // The key exists but is refused, so the remedy is about access rights, not about setting the
  // value.
  if (opened != ERROR_SUCCESS) {
    findings.Problem("the key " + KeyName() + " cannot be opened (error " + std::to_string(opened) + ")",
                     "let the host's user read it");
    return {};
  }
  DWORD type = REG_NONE;
  // With no data buffer, this asks only whether the value exists and what type it has, so that
  // later messages can name the type. Errors other than a missing value fall through to the read
  // below, whose status decides.
  const LONG queried = RegQueryValueExA(key.get(), kInstallValueName, nullptr, &type, nullptr, nullptr);
  if (queried == ERROR_FILE_NOT_FOUND) {
    findings.Problem("the value 'Path' is missing from " + KeyName(), remedy);
    return {};
  }

  // Read the way the plug-in reads it, so the verdict is the plug-in's own.
  const RegistryText folder = tirvex::win32::ReadRegistryString(HKEY_LOCAL_MACHINE, kInstallKeyPath,
                                                                kInstallValueName);
  if (folder.status != RegistryText::Status::kOk) {
    const std::string error(tirvex::win32::DescribeRegistryError(folder.status, kInstallValueName).view());
    findings.Problem(error + " (it is " + TypeName(type) + ")",
                     folder.status == RegistryText::Status::kInvalidType
                         ? "make 'Path' a string value (REG_SZ) holding the scanner's folder"
                         : remedy);
    return {};
  }
  const std::string text(folder.text.view());
  if (text.empty()) {
    findings.Problem("the value 'Path' (" + TypeName(type) + ") is empty", remedy);
    return {};
  }
  findings.Ok("'Path' is " + TypeName(type) + ": " + text);
  // This is a problem but not a stop: the text is still returned, and the folder check then tests
  // it literally, as the plug-in would use it.
  if (text.find('%') != std::string::npos)
    findings.Problem("'Path' holds '%', which the plug-in does not expand", "write the folder out in full");
  return text;
}

// Checks the folder first and the scanner in it second, so a wrong folder yields one finding
// instead of two.
void CheckInstallFolder(const std::string& folder, Findings& findings) {
  const DWORD attributes = GetFileAttributesA(folder.c_str());
  // INVALID_FILE_ATTRIBUTES has every bit set, so the directory test alone would take a missing
  // path for a folder.
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    findings.Problem("the install folder " + folder + " does not exist",
                     "install the scanner there or set 'Path' to its folder");
    return;
  }
  findings.Ok("the install folder " + folder + " exists");
  const std::string scanner = folder + "\\" + kScannerName;
  const DWORD scannerAttributes = GetFileAttributesA(scanner.c_str());
  // A folder that bears the scanner's name counts as missing too.
  if (scannerAttributes == INVALID_FILE_ATTRIBUTES || (scannerAttributes & FILE_ATTRIBUTE_DIRECTORY))
    findings.Problem(std::string(kScannerName) + " is missing from " + folder,
                     "put the scanner there or set 'Path' to the folder that holds it");
  else
    findings.Ok("the scanner " + scanner + " is there");
}

// The scanner writes its report into the host's current directory, and the
// plug-in must be able to remove it again.
void CheckWorkingFolder(Findings& findings) {
  char current[MAX_PATH];
  const DWORD length = GetCurrentDirectoryA(MAX_PATH, current);
  // GetCurrentDirectoryA returns 0 on failure and the needed size when the buffer is too small; in
  // both cases the buffer holds no usable path and "." stands in. The name serves only the
  // messages, since the probe is created by relative path.
  const std::string folder = length > 0 && length < MAX_PATH ? std::string(current, length) : ".";
  // Process id and tick count make a clash with an existing file unlikely, and CREATE_NEW below
  // refuses to overwrite one if it happens.
  const std::string probe = "tirvex-doctor-" + std::to_string(GetCurrentProcessId()) + "-" +
                            std::to_string(GetTickCount()) + ".tmp";
  {
    // The inner block closes the handle before the deletion. The file is opened with share mode 0,
    // so DeleteFileA would fail while the handle is still open.
    const UniqueHandle file(
        CreateFileA(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY, nullptr));
    if (!file) {
      findings.Problem("the current directory " + folder + " is not writable (error " +
                           std::to_string(GetLastError()) + "), so the scanner cannot write its report there",
                       "start the host in a folder it may write to");
      return;
    }
  }
  // Creating and deleting need separate rights, so a folder can pass the first step and fail here.
  // The probe then stays behind, which is why the message names it.
  if (!DeleteFileA(probe.c_str())) {
    findings.Problem("files in the current directory " + folder + " cannot be removed (left " + probe + ")",
                     "allow deleting there; the plug-in removes the old report before every run");
    return;
  }
  findings.Ok("the current directory " + folder + " is writable");
}

// Looks for what would stop the plug-in from removing an earlier report, from the plainest cause
// to the least specific: a folder of that name, the read-only flag, then a refused open. An old
// report that can be removed is no problem.
void CheckOldReport(Findings& findings) {
  const std::string name = tirvex::kReportName;
  const DWORD attributes = GetFileAttributesA(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    findings.Ok("no old " + name + " in the current directory");
    return;
  }
  const std::string consequence = "; until then every check fails";
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    findings.Problem(name + " in the current directory is a folder", "remove or rename it" + consequence);
    return;
  }
  // DeleteFileA refuses a read-only file, but opening with DELETE access does not reveal that, so
  // the flag is tested on its own.
  if (attributes & FILE_ATTRIBUTE_READONLY) {
    findings.Problem(name + " in the current directory is read-only, so the plug-in cannot remove it",
                     "clear its read-only flag or delete it" + consequence);
    return;
  }
  // Opening for deletion asks the same as deleting, without doing it.
  const UniqueHandle report(CreateFileA(name.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, 0, nullptr));
  // The open shares reading, writing and deletion, so it fails over missing rights or another
  // program that holds the file without sharing deletion.
  if (!report) {
    findings.Problem(name + " in the current directory cannot be removed (error " +
                         std::to_string(GetLastError()) + ")",
                     "close the program that holds it or delete it" + consequence);
    return;
  }
  findings.Ok("an old " + name + " is in the current directory; the plug-in removes it before every run");
}

}  // namespace

// Runs the checks in order without stopping at a problem, so one run shows them all. Returns 1 if
// at least one problem was printed, otherwise 0.
int Doctor(const std::string& pluginPath) {
  Findings findings;
  CheckPlugin(pluginPath, findings);
  const std::string folder = CheckRegistry(findings);
  if (!folder.empty()) CheckInstallFolder(folder, findings);
  // Runs even when folder is empty, unlike the check above.
  for (const EngineFinding& f : ScannerEngineFindings(folder))
    f.ok ? findings.Ok(f.text) : findings.Problem(f.text, f.remedy);
  CheckWorkingFolder(findings);
  CheckOldReport(findings);
  return findings.problems() ? 1 : 0;
}

}  // namespace hxphost
