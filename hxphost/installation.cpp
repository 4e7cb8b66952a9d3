#include "hxphost/installation.h"

#include <windows.h>

#include "bridge/scanner_protocol.h"
#include "common/win32/unique_any.h"
#include "hxphost/ansi_text.h"

namespace hxphost {
namespace {

using tirvex::win32::UniqueHkey;
using tirvex::win32::UniqueModule;

// installer/Tirvex95.wxs: the same for every version, so it finds any of them.
constexpr wchar_t kUpgradeCode[] = L"{2A993D03-FEEA-4BE2-A775-731ADFD198E5}";
constexpr wchar_t kScannerFeature[] = L"Scanner";
// A feature whose files or values are lost is INSTALLSTATE_BROKEN, which is
// just what a repair mends.
constexpr int kInstallStateBroken = 0, kInstallStateLocal = 3, kInstallStateSource = 4;

using EnumRelatedProducts = UINT(WINAPI*)(LPCWSTR, DWORD, DWORD, LPWSTR);
using QueryFeatureState = int(WINAPI*)(LPCWSTR, LPCWSTR);

template <class Fn>
Fn Export(HMODULE module, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace

// msi.dll is loaded only here, from the system folder: the doctor works
// without it, and hxphost's imports stay as few as they are.
Installation FindInstallation() {
  Installation found;
  const UniqueModule msi(LoadLibraryExW(L"msi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
  if (!msi) return found;
  const auto enumRelated = Export<EnumRelatedProducts>(msi.get(), "MsiEnumRelatedProductsW");
  const auto featureState = Export<QueryFeatureState>(msi.get(), "MsiQueryFeatureStateW");
  if (enumRelated == nullptr) return found;
  wchar_t product[39] = {};  // a GUID in braces
  if (enumRelated(kUpgradeCode, 0, 0, product) != ERROR_SUCCESS) return found;
  found.msi = true;
  found.productCode = Printable(std::wstring(product));
  const int state = featureState != nullptr ? featureState(product, kScannerFeature) : -1;
  found.scannerFeature = state == kInstallStateLocal || state == kInstallStateSource || state == kInstallStateBroken;
  return found;
}

std::string RepairCommand(const Installation& installation) {
  return "msiexec /i " + installation.productCode + " REINSTALL=ALL REINSTALLMODE=amus";
}

std::string SetPathCommand(const std::string& folder) {
  return "reg add \"HKLM\\" + std::string(tirvex::kInstallKeyPath) + "\" /v " + tirvex::kInstallValueName +
         " /t REG_SZ /d \"" + folder + "\" /reg:32 /f";
}

bool ReadPathIn64BitView(std::string& folder) {
  BOOL wow64 = FALSE;
  if (!IsWow64Process(GetCurrentProcess(), &wow64) || !wow64) return false;
  UniqueHkey key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, tirvex::kInstallKeyPath, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, key.put()) !=
      ERROR_SUCCESS)
    return false;
  char text[1024];
  DWORD type = 0, size = sizeof text - 1;
  if (RegQueryValueExA(key.get(), tirvex::kInstallValueName, nullptr, &type, reinterpret_cast<BYTE*>(text), &size) !=
          ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ))
    return false;
  text[size] = '\0';
  folder = text;
  return true;
}

}  // namespace hxphost
