// The install folder as the plug-in sees it: the registry value, the form of
// its text, and the scanner in that folder.
#include <windows.h>

#include <string>

#include "bridge/install_folder.h"
#include "bridge/win32/registry.h"
#include "common/win32/system_message.h"
#include "hxphost/ansi_text.h"
#include "hxphost/doctor_checks.h"
#include "hxphost/installation.h"

namespace hxphost {
namespace {

using tirvex::FolderProblem;
using tirvex::tools::DescribeError;
using tirvex::kInstallKeyPath;
using tirvex::kInstallValueName;
using tirvex::kScannerProgram;
using tirvex::win32::RegistryText;
using Status = RegistryText::Status;

// Goes at the end of a problem's text, hence the leading comma. It is left off where the finding
// does not by itself stop the scanner from being started, and in some short messages.
constexpr char kEveryCheckFails[] = ", so every check fails";

// For messages only; the registry is read with the root key and the path passed separately.
std::string KeyName() { return std::string("HKEY_LOCAL_MACHINE\\") + kInstallKeyPath; }

// An unlisted type is shown by its number, so type 8 reads "type 8" and the finding still tells
// what was stored.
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

// Blanks the plug-in keeps as part of the folder's name.
void CheckBlanks(const std::string& text, Findings& findings) {
  // `text` must not be empty, as front() and back() need a character; CheckRegistry returns on an
  // empty value before it calls this. Blanks inside the name are not looked at, since folder names
  // may hold them.
  const bool leading = text.front() == ' ' || text.front() == '\t';
  const bool trailing = text.back() == ' ' || text.back() == '\t';
  if (!leading && !trailing) return;
  // At least one of the two is true here, so the final "ends" is right when `leading` is false.
  const std::string where = leading && trailing ? "begins and ends" : leading ? "begins" : "ends";
  findings.Problem("'Path' \"" + text + "\" " + where +
                       " with a blank, which the plug-in keeps as part of the folder's name: almost always a "
                       "typing slip, and that folder is then missing",
                   "remove the blanks from 'Path'");
}

// False when the plug-in would start no scanner from this folder.
bool CheckFolderForm(const std::string& text, Findings& findings) {
  // The verdict comes from the same folder rules the `tirvex` code defines, and this function adds
  // the wording. An empty folder counts as well formed here because CheckRegistry reports it
  // earlier with a remedy of its own.
  switch (tirvex::CheckInstallFolder(text)) {
    case FolderProblem::kNone:
    case FolderProblem::kEmpty: return true;
    case FolderProblem::kNotAbsolute:
      findings.Problem("'Path' \"" + text +
                           "\" is not an absolute folder: the plug-in starts no scanner from a folder that would "
                           "be looked up from the host's current directory" + kEveryCheckFails,
                       "set 'Path' to the folder's full name, starting with a drive (C:\\...) or \\\\server\\share");
      return false;
    case FolderProblem::kTooLong: {
      // Counted as the system sees it: the program without the blank behind
      // its name, then the longest file the scanner opens beside it.
      const std::string_view program = tirvex::kScannerProgramSuffix;
      // A folder can be too long in two ways, and the message names the path that breaks the
      // limit. Say the limit were 100, the program's part 13 and the longest name beside it 20: a
      // folder of 85 gives 98, which fits, but 105 for the other file; a folder of 90 already
      // gives 103 for the program itself.
      const bool programFits = text.size() + program.size() <= tirvex::kMaxProgramPath;
      const std::string_view name = programFits ? tirvex::kLongestNameBeside : program;
      // The bracket opened here is closed in both branches of `what`, so the two must be changed
      // together.
      const std::string scannerPath = "the scanner's path (the folder and " + std::string(program);
      const std::string what =
          programFits ? scannerPath + ", " + std::to_string(text.size() + program.size()) +
                            " characters) fits, but that of " + std::string(name.substr(1)) + " beside it"
                      : scannerPath + ")";
      findings.Problem("'Path' is " + std::to_string(text.size()) + " characters long: " + what + " would be " +
                           std::to_string(text.size() + name.size()) + " characters, more than the " +
                           std::to_string(tirvex::kMaxProgramPath) +
                           " a path may have, and the plug-in starts no scanner from it" + kEveryCheckFails,
                       "install the scanner in a folder of at most " + std::to_string(tirvex::kMaxInstallFolder) +
                           " characters and set 'Path' to it");
      return false;
    }
  }
  // The listed cases all return, so this is reached only by a value outside them, which then
  // counts as usable.
  return true;
}

// How to get a 'Path' the plug-in reads, for the way the product was installed.
std::string PathRemedy() {
  // The advice depends on the installation: a repair when the installer put the scanner there,
  // otherwise a command with FOLDER for the user to replace. The installer without its scanner
  // feature has no folder to restore, so a repair is not offered then.
  const Installation installed = FindInstallation();
  if (installed.msi && installed.scannerFeature)
    return "repair the installation, which sets it to the installed scanner's folder (as an administrator): " +
           RepairCommand(installed);
  const std::string set = "set it to the folder that holds " + std::string(kScannerProgram) + ": " +
                          SetPathCommand("FOLDER");
  if (installed.msi) return set + " (Tirvex95 " + installed.productCode + " was installed without its scanner)";
  return set + ", or import tirvex-scanner-path.reg from the release ZIP (on 64-bit Windows with "
               "%windir%\\SysWOW64\\regedit.exe)";
}

// A 64-bit reg.exe or regedit writes the 64-bit view, which the 32-bit
// plug-in never reads. True when that is why 'Path' is missing.
bool FoundInTheOtherView(Findings& findings) {
  // Reports the problem itself when it returns true, so a caller must not add a finding of its own
  // for the missing value. When it returns false it has reported nothing.
  std::string other;
  if (!ReadPathIn64BitView(other)) return false;
  const Installation installed = FindInstallation();
  // The folder found in the 64-bit view is put into the command, so the user need not type it
  // again.
  std::string remedy = "write it to the 32-bit view: " + SetPathCommand(other);
  if (installed.msi && installed.scannerFeature) remedy += " (or repair the installation: " + RepairCommand(installed) + ")";
  // The /reg:64 confines the deletion to the 64-bit view; without it a 32-bit reg.exe would delete
  // the value just written to the right place. Only the value is removed, not the key.
  remedy += ", and remove the other: reg delete \"HKLM\\" + std::string(kInstallKeyPath) + "\" /v " +
            kInstallValueName + " /reg:64 /f";
  findings.Problem("'Path' is missing from the 32-bit view of the registry that the plug-in reads (" + KeyName() +
                       ", on 64-bit Windows HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Tirvex\\Mirdel95), but "
                       "the 64-bit view holds \"" + other + "\": it was written to the wrong view (a 64-bit reg add "
                       "or regedit writes there)" + kEveryCheckFails,
                   remedy);
  return true;
}

}  // namespace

// Goes from the value's status to its text and then to the text's form, stopping at the first step
// that leaves no folder to go on with. Problems that leave a folder name are reported without
// stopping, so its return value, not the findings, tells whether there is a folder to look at.
std::string CheckRegistry(Findings& findings) {
  // Read the way the plug-in reads it, so the verdict is the plug-in's own.
  const RegistryText folder = tirvex::win32::ReadRegistryString(HKEY_LOCAL_MACHINE, kInstallKeyPath,
                                                                kInstallValueName);
  const std::string error(tirvex::win32::DescribeRegistryError(folder.status, kInstallValueName).view());
  switch (folder.status) {
    case Status::kOk: break;
    case Status::kNoKey:
      // Asked before the general remedy: a value in the wrong view also shows up as a missing key,
      // but needs different advice.
      if (FoundInTheOtherView(findings)) return {};
      findings.Problem("the key " + KeyName() + " is missing",
                       PathRemedy() + "; on 64-bit Windows a 32-bit host and plug-in read it as "
                                "HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Tirvex\\Mirdel95");
      return {};
    // The value may well be right, so the remedy concerns the user's rights and not the value.
    case Status::kAccessDenied:
      findings.Problem("'Path' in " + KeyName() + " may not be read by this user (" + DescribeError(folder.error) +
                           ")" + kEveryCheckFails,
                       "let the host's user read the key");
      return {};
    case Status::kFailed:
      findings.Problem("'Path' in " + KeyName() + " cannot be read (" + DescribeError(folder.error) + ")" +
                           kEveryCheckFails,
                       PathRemedy());
      return {};
    case Status::kNoValue:
      if (!FoundInTheOtherView(findings))
        findings.Problem("the value 'Path' is missing from " + KeyName(), PathRemedy());
      return {};
    // The stored text goes through Printable, since by definition it has no exact ANSI form to
    // show. The code page number in the remedy, such as 1252, tells which characters a folder's
    // name may use on this machine.
    case Status::kNotAnsi:
      findings.Problem(error + " (" + TypeName(folder.type) + ": " + Printable(folder.stored.view()) +
                           "): the plug-in cannot name that folder exactly, and so starts no scanner from it" +
                           kEveryCheckFails,
                       "install the scanner in a folder whose full name has only characters of the ANSI code "
                       "page (" + std::to_string(GetACP()) + ") and set 'Path' to it");
      return {};
    case Status::kInvalidType:
      findings.Problem(error + " (it is " + TypeName(folder.type) + ")",
                       "make 'Path' a string value (REG_SZ) holding the scanner's folder");
      return {};
    case Status::kReadFailed:
    case Status::kOutOfMemory:
      findings.Problem(error + " (it is " + TypeName(folder.type) + ")", PathRemedy());
      return {};
  }

  const std::string text(folder.text.view());
  // Has to come before CheckBlanks, which reads the first and last character.
  if (text.empty()) {
    findings.Problem("the value 'Path' (" + TypeName(folder.type) + ") is empty", PathRemedy());
    return {};
  }
  findings.Ok("'Path' is " + TypeName(folder.type) + ": \"" + text + "\"");
  // Applies to REG_EXPAND_SZ as well. The check goes on with the text as it stands, because '%' is
  // allowed in a folder's name and such a folder may exist.
  if (text.find('%') != std::string::npos)
    findings.Problem("'Path' holds '%', which the plug-in does not expand", "write the folder out in full");
  CheckBlanks(text, findings);
  // Blanks or '%' leave the text in the result, so the folder can still be looked up under that
  // exact name. A form the plug-in refuses gives an empty result.
  return CheckFolderForm(text, findings) ? text : std::string();
}

// Looks at the folder first and at the scanner in it only if that is a folder, so one wrong 'Path'
// does not also bring a complaint about a missing program. It reads attributes and starts nothing.
void CheckScannerFolder(const std::string& folder, Findings& findings) {
  // A folder named by 'Path' may be the installed scanner's, which a repair
  // puts back. (Windows Installer is asked only when there is a problem.)
  const auto repair = [] {
    // Runs only in the two "not found" branches that call it; for a wrong kind of object or
    // missing rights, a repair is not suggested.
    const Installation installed = FindInstallation();
    return installed.msi && installed.scannerFeature
               ? "; if it is the installed scanner's folder, repair the installation: " + RepairCommand(installed)
               : std::string();
  };
  const DWORD attributes = GetFileAttributesA(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    // Saved at once, because the calls that build the message may change the last error.
    const DWORD error = GetLastError();
    // Both codes mean absence: for C:\A\B, Windows gives "path not found" when C:\A is missing and
    // "file not found" when just B is. Other errors, such as access denied, do not show that the
    // folder is missing, so they get advice about rights.
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
      findings.Problem("the install folder " + folder + " does not exist",
                       "install the scanner there, or set 'Path' to the folder that holds " +
                           std::string(kScannerProgram) + ": " + SetPathCommand("FOLDER") + repair());
    else
      findings.Problem("the install folder " + folder + " cannot be looked at (" + DescribeError(error) + ")",
                       "let the host's user read it, or set 'Path' to the scanner's folder");
    return;
  }
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    findings.Problem("'Path' names the file " + folder + ", not a folder",
                     "set 'Path' to the folder that holds " + std::string(kScannerProgram) + ", without a file name");
    return;
  }
  findings.Ok("the install folder " + folder + " exists");

  const std::string scanner = folder + "\\" + std::string(kScannerProgram);
  // The folder exists by now, yet its content may still be closed to this user, so the same two
  // kinds of error are told apart again.
  const DWORD scannerAttributes = GetFileAttributesA(scanner.c_str());
  if (scannerAttributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
      findings.Problem(std::string(kScannerProgram) + " is missing from " + folder,
                       "put the scanner there or set 'Path' to the folder that holds it" + repair());
    else
      findings.Problem("the scanner " + scanner + " cannot be looked at (" + DescribeError(error) + ")",
                       "let the host's user read and run it");
  } else if (scannerAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    findings.Problem(scanner + " is a folder, not the scanner program", "put the scanner program there");
  } else {
    findings.Ok("the scanner " + scanner + " is there");
  }
}

}  // namespace hxphost
