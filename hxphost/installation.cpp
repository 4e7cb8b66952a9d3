#include "hxphost/installation.h"

#include <windows.h>

#include "bridge/scanner_protocol.h"
#include "common/win32/unique_any.h"

namespace hxphost {
namespace {

using tirvex::win32::UniqueHkey;

// installer/Tirvex95.wxs: the same for every version, so it finds any of them.
constexpr char kUpgradeCode[] = "{2A993D03-FEEA-4BE2-A775-731ADFD198E5}";
constexpr char kScannerFeature[] = "Scanner";

// Windows Installer's own registration of per-machine products, what
// MsiEnumRelatedProducts and MsiQueryFeatureState read. It is read here
// directly: msi.dll brings up OLE, and under Wine the first window-making
// call in a session starts the desktop process with the caller's standard
// handles, which then holds a pipe the doctor writes to open for ever.
constexpr char kUpgradeCodes[] = "SOFTWARE\\Classes\\Installer\\UpgradeCodes\\";
constexpr char kFeatures[] = "SOFTWARE\\Classes\\Installer\\Features\\";
constexpr char kAbsentMark = '\x06';  // a feature's data starts so when it is not installed

// A GUID as those keys spell it: each part's hex digits reversed, the last
// eight bytes two digits at a time; "" for one of another form.
std::string Packed(const std::string& guid) {
  if (guid.size() != 38 || guid.front() != '{' || guid.back() != '}') return {};
  std::string digits;
  for (char c : guid.substr(1, 36))
    if (c != '-') digits += c;
  if (digits.size() != 32) return {};
  std::string packed;
  for (const auto& [at, length] : {std::pair<size_t, size_t>{0, 8}, {8, 4}, {12, 4}})
    packed.append(digits.rbegin() + static_cast<long>(32 - at - length), digits.rbegin() + static_cast<long>(32 - at));
  for (size_t i = 16; i < 32; i += 2) {
    packed += digits[i + 1];
    packed += digits[i];
  }
  return packed;
}

std::string Unpacked(const std::string& packed) {
  if (packed.size() != 32) return {};
  std::string digits;
  for (const auto& [at, length] : {std::pair<size_t, size_t>{0, 8}, {8, 4}, {12, 4}})
    digits.append(packed.rbegin() + static_cast<long>(32 - at - length), packed.rbegin() + static_cast<long>(32 - at));
  for (size_t i = 16; i < 32; i += 2) {
    digits += packed[i + 1];
    digits += packed[i];
  }
  return "{" + digits.substr(0, 8) + "-" + digits.substr(8, 4) + "-" + digits.substr(12, 4) + "-" +
         digits.substr(16, 4) + "-" + digits.substr(20) + "}";
}

bool OpenKey(const std::string& path, UniqueHkey& key) {
  // The installer's keys are in the system's own view.
  return RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, key.put()) ==
         ERROR_SUCCESS;
}

}  // namespace

Installation FindInstallation() {
  Installation found;
  UniqueHkey products;
  if (!OpenKey(kUpgradeCodes + Packed(kUpgradeCode), products)) return found;
  char name[64];
  DWORD size = sizeof name;
  if (RegEnumValueA(products.get(), 0, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) return found;
  const std::string product = Unpacked(name);
  if (product.empty()) return found;
  found.msi = true;
  found.productCode = product;
  UniqueHkey features;
  if (!OpenKey(kFeatures + std::string(name), features)) return found;
  char data[256];
  DWORD type = 0, length = sizeof data;
  found.scannerFeature = RegQueryValueExA(features.get(), kScannerFeature, nullptr, &type,
                                          reinterpret_cast<BYTE*>(data), &length) == ERROR_SUCCESS &&
                         type == REG_SZ && (length == 0 || data[0] != kAbsentMark);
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
