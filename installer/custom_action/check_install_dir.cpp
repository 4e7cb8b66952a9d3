// Refuses an INSTALLDIR whose scanner folder the plug-in would refuse, by the
// plug-in's own rules, before anything is installed.
#include <cwchar>

#include "bridge/install_folder.h"
#include "common/win32/ansi_text.h"
#include "installer/custom_action/msi_session.h"

namespace tirvex::installer {
namespace {

// The longest folder the plug-in takes, as its own check draws the line, so
// that the message follows the rule wherever that is changed.
size_t LongestFolder() {
  char folder[kMaxProgramPath + 2] = "C:\\";
  size_t size = 3;
  while (size <= kMaxProgramPath) {
    folder[size] = 'a';
    if (CheckInstallFolder(std::string_view(folder, size + 1)) != FolderProblem::kNone) break;
    ++size;
  }
  return size;
}

// The text with each character the ANSI code page lacks as <U+XXXX>: the
// log is written in that code page, where it would show as a look-alike.
WideText Printable(std::wstring_view text) {
  WideText shown;
  for (const wchar_t c : text) {
    Text ansi;
    if (c < 0x80 || win32::ToExactAnsi(std::wstring_view(&c, 1), ansi) == win32::AnsiConversion::kExact) {
      shown.Append(std::wstring_view(&c, 1));
    } else {
      wchar_t code[12];
      std::swprintf(code, sizeof code / sizeof *code, L"<U+%04X>", static_cast<unsigned>(c));
      shown.Append(code);
    }
  }
  return shown;
}

}  // namespace

// THISSCANNERPATH is INSTALLDIR and "scanner", set once INSTALLDIR is resolved.
// A problem is shown, and the installation ends with 1603 before it changes anything.
UINT CheckInstallDir(MSIHANDLE install) {
  const MsiSession session(install);
  const WideText folder = session.Property(L"THISSCANNERPATH");
  const WideText installDir = session.Property(L"INSTALLDIR");
  if (!folder.ok() || !installDir.ok()) return ERROR_INSTALL_FAILURE;

  Text ansi;
  WideText message;
  const std::wstring_view given = installDir.view();
  const win32::AnsiConversion exact = win32::ToExactAnsi(folder.view(), ansi);
  if (exact == win32::AnsiConversion::kNotAnsi) {
    message = Join({L"INSTALLDIR \"", Printable(given).view(), L"\" holds characters outside the ANSI code page (",
                    Number(GetACP()).view(), L"): the plug-in cannot name the scanner folder \"",
                    Printable(folder.view()).view(),
                    L"\" exactly and would start no scanner from it. Choose a folder whose full name has only "
                    L"characters of that code page."});
  } else if (exact == win32::AnsiConversion::kOutOfMemory || !ansi.ok()) {
    return ERROR_INSTALL_FAILURE;
  } else {
    switch (CheckInstallFolder(ansi.view())) {
      case FolderProblem::kNone:
        session.Log(Join({L"Tirvex95: the scanner folder \"", folder.view(), L"\" is one the plug-in takes"}).view());
        return ERROR_SUCCESS;
      case FolderProblem::kEmpty:
      case FolderProblem::kNotAbsolute:
        message = Join({L"INSTALLDIR \"", given,
                        L"\" is not an absolute folder: the plug-in starts no scanner from a folder that would be "
                        L"looked up from the host's current directory. Give INSTALLDIR as a full name that starts "
                        L"with a drive (C:\\...) or \\\\server\\share."});
        break;
      case FolderProblem::kTooLong:
        message = Join({L"INSTALLDIR \"", given, L"\" is too long: its scanner folder has ",
                        Number(ansi.size()).view(), L" characters, and the plug-in takes at most ",
                        Number(LongestFolder()).view(),
                        L", so that the scanner and the files beside it fit in a path of ",
                        Number(kMaxProgramPath).view(), L" characters. Choose a shorter folder."});
        break;
    }
  }
  message.Append(L" Nothing was installed.");
  if (!message.ok()) return ERROR_INSTALL_FAILURE;
  session.Log(Join({L"Tirvex95: ", message.view()}).view());
  session.ShowError(message.view());
  return ERROR_INSTALL_FAILURE;
}

}  // namespace tirvex::installer
