/*
 * Builds the phrases and paths that tell which hxphost and which scanner are in use. One function
 * turns a file's version resource into text and puts a failure into that text instead of throwing;
 * the other two find the paths to hand it. A path that cannot be found comes back empty, so a
 * caller tests for that before asking for its version.
 */
#include "hxphost/file_version.h"

#include <windows.h>

#include <vector>

#include "bridge/install_folder.h"
#include "bridge/scanner_protocol.h"
#include "bridge/win32/registry.h"
#include "common/win32/system_message.h"

namespace hxphost {

std::string DescribeFileVersion(const std::wstring& path) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  if (size == 0) {
    // Read at once, before another call can replace the thread's last error.
    const DWORD error = GetLastError();
    // What GetFileVersionInfoSizeW says for a file without the resource.
    if (error == ERROR_RESOURCE_DATA_NOT_FOUND || error == ERROR_RESOURCE_TYPE_NOT_FOUND ||
        error == ERROR_RESOURCE_NAME_NOT_FOUND || error == ERROR_SUCCESS)
      return "no version resource";
    return "no version (" + tirvex::tools::DescribeError(error) + ")";
  }
  std::vector<unsigned char> data(size);
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (!GetFileVersionInfoW(path.c_str(), 0, size, data.data()) ||
      !VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) || length < sizeof *fixed ||
      fixed->dwSignature != VS_FFI_SIGNATURE)
    return "no readable version resource";
  return "file version " + std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
         std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." + std::to_string(HIWORD(fixed->dwFileVersionLS)) + "." +
         std::to_string(LOWORD(fixed->dwFileVersionLS));
}

std::wstring ThisProgramPath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return L"";
    // A result as long as the buffer means the path was cut, so the buffer doubles, 260 to 520 and
    // on, until there is room to spare.
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

std::wstring FoundScannerPath() {
  const tirvex::win32::RegistryText folder =
      tirvex::win32::ReadRegistryString(HKEY_LOCAL_MACHINE, tirvex::kInstallKeyPath, tirvex::kInstallValueName);
  if (folder.status != tirvex::win32::RegistryText::Status::kOk ||
      tirvex::CheckInstallFolder(folder.text.view()) != tirvex::FolderProblem::kNone)
    return L"";
  std::string scanner(folder.text.view());
  scanner += "\\mdl32cli.exe";
  // The folder is exact ANSI text (the registry read makes sure of it).
  const int length = MultiByteToWideChar(CP_ACP, 0, scanner.data(), static_cast<int>(scanner.size()), nullptr, 0);
  std::wstring wide(length, L'\0');
  MultiByteToWideChar(CP_ACP, 0, scanner.data(), static_cast<int>(scanner.size()), wide.data(), length);
  return wide;
}

}  // namespace hxphost
