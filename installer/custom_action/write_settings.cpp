// mdl32cli.ini from the CLAMD_* properties: checked before anything is
// installed, and written beside the installed scanner at the end. A settings
// file that is there already and sets up clamd is the administrator's and
// stays; one the scanner would take for the demo engine or could not use at
// all is moved aside (never deleted) and replaced, since CLAMD_SERVERS says
// that this machine is to be protected by those servers. The file is the
// administrator's from then on: no component owns it, so upgrade, repair and
// uninstall leave it as they leave one written by hand.
#include <cwchar>

#include "common/win32/ansi_text.h"
#include "common/win32/unique_any.h"
#include "installer/custom_action/msi_session.h"
#include "installer/custom_action/scanner_settings.h"

namespace tirvex::installer {
namespace {

constexpr wchar_t kWriteAction[] = L"WriteScannerSettings";  // its CustomActionData: FOLDER, a line break, the text

// Whether mdl32cli.exe is there once this session is done. Its component,
// not the feature: the feature also holds Path's component, which is left
// out while Path is another scanner's.
bool ScannerStays(MSIHANDLE install) {
  INSTALLSTATE installed = INSTALLSTATE_UNKNOWN, action = INSTALLSTATE_UNKNOWN;
  if (MsiGetComponentStateW(install, L"Scanner", &installed, &action) != ERROR_SUCCESS) return false;
  return action == INSTALLSTATE_LOCAL || (action == INSTALLSTATE_UNKNOWN && installed == INSTALLSTATE_LOCAL);
}

bool Missing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

// What `path` holds for the scanner, read as its loader reads it. kMissing
// where the loader finds no file (none there, a link to nothing), as the
// scanner then sets up no engine.
enum class Found { kMissing, kJudged, kNoMemory };
Found Judge(const WideText& path, FoundSettings& settings, WideText& what) {
  win32::UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, 0, nullptr));
  Text said;
  settings = FoundSettings::kUnusable;
  if (!file) {
    const DWORD error = GetLastError();
    if (Missing(error)) return Found::kMissing;  // no folder yet: none before the first install
    what = Join({L"the scanner cannot read it (error ", Number(error).view(), L")"});
    return what.ok() ? Found::kJudged : Found::kNoMemory;
  }
  if (GetFileType(file.get()) != FILE_TYPE_DISK) {
    what = WideText(L"the scanner cannot read it (it is not a plain file)");
    return what.ok() ? Found::kJudged : Found::kNoMemory;
  }
  Text bytes;
  char buffer[16 * 1024];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) {
      what = Join({L"the scanner cannot read it (error ", Number(GetLastError()).view(), L")"});
      return what.ok() ? Found::kJudged : Found::kNoMemory;
    }
    if (got == 0) break;
    bytes.Append(std::string_view(buffer, got));
    if (bytes.size() >= FoundSettingsReadLimit()) break;  // enough to be refused as too large
  }
  if (!bytes.ok()) return Found::kNoMemory;
  settings = JudgeFoundSettings(bytes.view(), said);
  what = win32::ToWide(said.view());  // ASCII
  return settings != FoundSettings::kNoMemory && what.ok() ? Found::kJudged : Found::kNoMemory;
}

// `path` moved to PATH.old-YYYYMMDD-HHMMSS (or -2 ... -9 after it when taken),
// never over anything; the new name in `aside`.
bool MoveAside(const WideText& path, WideText& aside, DWORD& error) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  wchar_t stamp[32];
  std::swprintf(stamp, sizeof stamp / sizeof *stamp, L".old-%04u%02u%02u-%02u%02u%02u", now.wYear, now.wMonth,
                now.wDay, now.wHour, now.wMinute, now.wSecond);
  for (unsigned attempt = 1; attempt <= 9; ++attempt) {
    wchar_t suffix[4] = {};
    if (attempt > 1) std::swprintf(suffix, 4, L"-%u", attempt);
    aside = Join({path.view(), stamp, suffix});
    if (!aside.ok()) {
      error = ERROR_NOT_ENOUGH_MEMORY;
      return false;
    }
    // No MOVEFILE_REPLACE_EXISTING: an earlier copy is never lost.
    if (MoveFileExW(path.c_str(), aside.c_str(), 0)) return true;
    error = GetLastError();
    if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) return false;
  }
  return false;
}

// Path names another scanner's folder, which the plug-in runs instead of
// this installation's scanner.
bool PathIsAnotherScanners(const MsiSession& session, WideText& path) {
  const WideText ours = session.Property(L"SCANNERPATHOURS");
  path = session.Property(L"EXISTINGSCANNERPATH");
  return ours.ok() && path.ok() && ours.empty() && !path.empty();
}

// Without CLAMD_SERVERS (not given, or empty: Windows Installer cannot tell
// them apart), what the scanner will find, in the words an administrator
// reads: a silent install that sets up no engine must not read as protection.
UINT LogEngineWithoutServers(const MsiSession& session, MSIHANDLE install, const WideText& folder) {
  if (!ScannerStays(install)) {
    session.Log(L"Tirvex95: CLAMD_SERVERS is not given, and this installation has no scanner: the installer writes "
                L"no mdl32cli.ini");
    return ERROR_SUCCESS;
  }
  WideText other;
  if (PathIsAnotherScanners(session, other)) {
    session.Log(Join({L"Tirvex95: CLAMD_SERVERS is not given; the plug-in runs the scanner in \"", other.view(),
                      L"\" (Path, another scanner's), whose own settings decide its engine"})
                    .view());
    return ERROR_SUCCESS;
  }
  const WideText path = Join({folder.view(), L"\\mdl32cli.ini"});
  FoundSettings settings = FoundSettings::kUnusable;
  WideText what;
  if (!path.ok()) return ERROR_INSTALL_FAILURE;
  bool there = true;
  switch (Judge(path, settings, what)) {
    case Found::kNoMemory: return ERROR_INSTALL_FAILURE;
    case Found::kMissing: there = false; break;
    case Found::kJudged: break;
  }
  const std::wstring_view verdict =
      settings == FoundSettings::kClamd ? L": the scanner uses it"
      : settings == FoundSettings::kDemo
          ? L": this machine finds no real virus until mdl32cli.ini names clamd servers (kind = clamd, servers = "
            L"HOST:PORT; mdl32cli.ini.example names every key), or an install or repair is given CLAMD_SERVERS"
          : L": this machine gives no verdict on any file until mdl32cli.ini is written (kind = clamd, servers = "
            L"HOST:PORT; mdl32cli.ini.example names every key), or an install or repair is given CLAMD_SERVERS";
  session.Log(Join({L"Tirvex95: CLAMD_SERVERS is not given (or is empty), and \"", path.view(), L"\" ",
                    there ? L"is there: " : L"is not there", there ? what.view() : L"", verdict})
                  .view());
  return ERROR_SUCCESS;
}

UINT Refuse(const MsiSession& session, std::wstring_view why) {
  const WideText message = Join({why, L" Nothing was installed."});
  if (!message.ok()) return ERROR_INSTALL_FAILURE;
  session.Log(Join({L"Tirvex95: ", message.view()}).view());
  session.ShowError(message.view());
  return ERROR_INSTALL_FAILURE;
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
      return LogEngineWithoutServers(session, install, folder);
    case SettingsOutcome::kNoMemory:
      return ERROR_INSTALL_FAILURE;
    case SettingsOutcome::kRefused: {
      const WideText message = win32::ToWide(problem.view());
      return message.ok() ? Refuse(session, message.view()) : ERROR_INSTALL_FAILURE;
    }
    case SettingsOutcome::kReady:
      break;
  }
  if (!ScannerStays(install)) {
    session.Log(L"Tirvex95: CLAMD_SERVERS is not written: this installation has no scanner");
    return ERROR_SUCCESS;
  }
  // The plug-in would never read the servers: success would be a lie, and
  // another scanner's Path and settings are never ours to change.
  WideText other;
  if (PathIsAnotherScanners(session, other)) {
    const WideText why =
        Join({L"Path names another scanner, \"", other.view(), L"\", which the plug-in runs; CLAMD_SERVERS would go "
              L"into \"", folder.view(), L"\\mdl32cli.ini\", where the plug-in does not look. Give the servers in \"",
              other.view(), L"\\mdl32cli.ini\", or remove Path (HKLM\\SOFTWARE\\Tirvex\\Mirdel95) and install again."});
    return why.ok() ? Refuse(session, why.view()) : ERROR_INSTALL_FAILURE;
  }
  const WideText wide = win32::ToWide(text.view());  // ASCII
  const WideText data = Join({folder.view(), L"\n", wide.view()});
  if (!wide.ok() || !data.ok() || !session.SetProperty(kWriteAction, data.view())) return ERROR_INSTALL_FAILURE;
  session.Log(Join({L"Tirvex95: the scanner takes the settings from CLAMD_SERVERS; they go into \"", folder.view(),
                    L"\\mdl32cli.ini\" unless one there already sets up clamd"})
                  .view());
  return ERROR_SUCCESS;
}

// Deferred, as the last change of the installation: writes the file where
// none is, keeps one that sets up clamd, and moves aside and replaces one
// that sets up the demo engine or no engine.
UINT WriteScannerSettings(MSIHANDLE install) {
  const MsiSession session(install);
  const WideText data = session.Property(L"CustomActionData");
  const size_t split = data.view().find(L'\n');
  if (!data.ok() || split == std::wstring_view::npos) return ERROR_INSTALL_FAILURE;
  const WideText path = Join({data.view().substr(0, split), L"\\mdl32cli.ini"});
  Text bytes;
  if (!path.ok() || win32::ToExactAnsi(data.view().substr(split + 1), bytes) != win32::AnsiConversion::kExact)
    return ERROR_INSTALL_FAILURE;
  const auto make = [&] {
    return win32::UniqueHandle(
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  };

  WideText aside;
  win32::UniqueHandle file = make();
  if (!file) {
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
      session.Log(Join({L"Tirvex95: \"", path.view(), L"\" cannot be made (error ", Number(error).view(), L")"}).view());
      return ERROR_INSTALL_FAILURE;
    }
    // The name is taken: by a file, a folder, or a link to nothing.
    FoundSettings settings = FoundSettings::kUnusable;
    WideText what;
    switch (Judge(path, settings, what)) {
      case Found::kNoMemory: return ERROR_INSTALL_FAILURE;
      case Found::kMissing: what = WideText(L"the scanner finds no file by that name (a link to nothing?)"); break;
      case Found::kJudged: break;
    }
    if (!what.ok()) return ERROR_INSTALL_FAILURE;
    if (settings == FoundSettings::kClamd) {
      session.Log(Join({L"Tirvex95: \"", path.view(), L"\" is there already and ", what.view(),
                        L": it is kept as it is, and CLAMD_SERVERS is not written"})
                      .view());
      return ERROR_SUCCESS;
    }
    DWORD moveError = 0;
    if (!MoveAside(path, aside, moveError)) {
      session.Log(Join({L"Tirvex95: \"", path.view(), L"\" is there already and ", what.view(),
                        L", and it cannot be moved aside (error ", Number(moveError).view(),
                        L"): CLAMD_SERVERS cannot be written, so the installation is undone"})
                      .view());
      return ERROR_INSTALL_FAILURE;
    }
    session.Log(Join({L"Tirvex95: \"", path.view(), L"\" was there already and ", what.view(),
                      L": it is moved to \"", aside.view(), L"\" and replaced by one written from CLAMD_SERVERS"})
                    .view());
    file = make();
    if (!file) {
      const DWORD again = GetLastError();
      MoveFileExW(aside.c_str(), path.c_str(), 0);  // as it was
      session.Log(Join({L"Tirvex95: \"", path.view(), L"\" cannot be made (error ", Number(again).view(), L")"}).view());
      return ERROR_INSTALL_FAILURE;
    }
  }
  DWORD written = 0;
  if (!WriteFile(file.get(), bytes.c_str(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
      written != bytes.size()) {
    const DWORD error = GetLastError();
    file.reset();
    DeleteFileW(path.c_str());  // no half a file: the installation fails and rolls back
    if (!aside.empty()) MoveFileExW(aside.c_str(), path.c_str(), 0);
    session.Log(Join({L"Tirvex95: \"", path.view(), L"\" cannot be written (error ", Number(error).view(), L")"}).view());
    return ERROR_INSTALL_FAILURE;
  }
  session.Log(Join({L"Tirvex95: wrote \"", path.view(), L"\" from CLAMD_SERVERS"}).view());
  return ERROR_SUCCESS;
}

}  // namespace tirvex::installer
