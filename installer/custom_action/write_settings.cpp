// mdl32cli.ini from the CLAMD_* properties: checked before anything is
// installed, written beside the installed scanner at the end, and never over
// a settings file that is there already. The file is the administrator's
// from then on: no component owns it, so upgrade, repair and uninstall leave
// it as they leave one written by hand.
#include "common/win32/ansi_text.h"
#include "common/win32/unique_any.h"
#include "installer/custom_action/msi_session.h"
#include "installer/custom_action/scanner_settings.h"

namespace tirvex::installer {
namespace {

constexpr wchar_t kWriteAction[] = L"WriteScannerSettings";  // its CustomActionData: FOLDER, a line break, the text

// Whether the scanner is there once this session is done.
bool ScannerStays(MSIHANDLE install) {
  INSTALLSTATE installed = INSTALLSTATE_UNKNOWN, action = INSTALLSTATE_UNKNOWN;
  if (MsiGetFeatureStateW(install, L"Scanner", &installed, &action) != ERROR_SUCCESS) return false;
  return action == INSTALLSTATE_LOCAL || (action == INSTALLSTATE_UNKNOWN && installed == INSTALLSTATE_LOCAL);
}

}  // namespace

// Immediate, before anything is installed: a value the scanner would refuse
// ends the installation with 1603 and the reason in the log; a sound one is
// handed to WriteScannerSettings.
UINT CheckScannerSettings(MSIHANDLE install) {
  const MsiSession session(install);
  const WideText servers = session.Property(L"CLAMD_SERVERS");
  const WideText order = session.Property(L"CLAMD_ORDER");
  const WideText maxSize = session.Property(L"CLAMD_MAX_SIZE");
  const WideText folder = session.Property(L"THISSCANNERPATH");
  if (!servers.ok() || !order.ok() || !maxSize.ok() || !folder.ok()) return ERROR_INSTALL_FAILURE;

  Text text, problem;
  switch (ComposeSettings({servers.view(), order.view(), maxSize.view()}, text, problem)) {
    case SettingsOutcome::kNotAsked:
      session.Log(L"Tirvex95: CLAMD_SERVERS is not given: the installer writes no mdl32cli.ini");
      return ERROR_SUCCESS;
    case SettingsOutcome::kNoMemory:
      return ERROR_INSTALL_FAILURE;
    case SettingsOutcome::kRefused: {
      WideText message = win32::ToWide(problem.view());
      message.Append(L" Nothing was installed.");
      if (!message.ok()) return ERROR_INSTALL_FAILURE;
      session.Log(Join({L"Tirvex95: ", message.view()}).view());
      session.ShowError(message.view());
      return ERROR_INSTALL_FAILURE;
    }
    case SettingsOutcome::kReady:
      break;
  }
  if (!ScannerStays(install)) {
    session.Log(L"Tirvex95: CLAMD_SERVERS is not written: this installation has no scanner");
    return ERROR_SUCCESS;
  }
  const WideText wide = win32::ToWide(text.view());  // ASCII
  const WideText data = Join({folder.view(), L"\n", wide.view()});
  if (!wide.ok() || !data.ok() || !session.SetProperty(kWriteAction, data.view())) return ERROR_INSTALL_FAILURE;
  session.Log(Join({L"Tirvex95: the scanner takes the settings from CLAMD_SERVERS; they go into \"", folder.view(),
                    L"\\mdl32cli.ini\" unless a settings file is there"})
                  .view());
  return ERROR_SUCCESS;
}

// Deferred, as the last change of the installation: writes the file only
// where none is, so that an administrator's own settings are never replaced.
UINT WriteScannerSettings(MSIHANDLE install) {
  const MsiSession session(install);
  const WideText data = session.Property(L"CustomActionData");
  const size_t split = data.view().find(L'\n');
  if (!data.ok() || split == std::wstring_view::npos) return ERROR_INSTALL_FAILURE;
  const WideText path = Join({data.view().substr(0, split), L"\\mdl32cli.ini"});
  Text bytes;
  if (!path.ok() || win32::ToExactAnsi(data.view().substr(split + 1), bytes) != win32::AnsiConversion::kExact)
    return ERROR_INSTALL_FAILURE;

  win32::UniqueHandle file(
      CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
      session.Log(Join({L"Tirvex95: \"", path.view(),
                        L"\" is there already: it is kept as it is, and CLAMD_SERVERS is not written"})
                      .view());
      return ERROR_SUCCESS;
    }
    session.Log(Join({L"Tirvex95: \"", path.view(), L"\" cannot be made (error ", Number(error).view(), L")"}).view());
    return ERROR_INSTALL_FAILURE;
  }
  DWORD written = 0;
  if (!WriteFile(file.get(), bytes.c_str(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
      written != bytes.size()) {
    const DWORD error = GetLastError();
    file.reset();
    DeleteFileW(path.c_str());  // no half a file: the installation fails and rolls back
    session.Log(Join({L"Tirvex95: \"", path.view(), L"\" cannot be written (error ", Number(error).view(), L")"}).view());
    return ERROR_INSTALL_FAILURE;
  }
  session.Log(Join({L"Tirvex95: wrote \"", path.view(), L"\" from CLAMD_SERVERS"}).view());
  return ERROR_SUCCESS;
}

}  // namespace tirvex::installer
