// How the product was installed, so that the doctor's remedies work for it:
// a Windows Installer package (found by its upgrade code in Windows
// Installer's registration) is repaired, a set-up by hand is mended in the
// registry. And the other view of the registry on 64-bit Windows, where a
// 64-bit program such as reg.exe writes unless told /reg:32.
#pragma once

#include <string>

namespace hxphost {

struct Installation {
  bool msi = false;
  std::string productCode;  // "{...}"
  bool scannerFeature = false;  // the feature that installs the scanner and sets 'Path' is installed
};

// Asked only for a remedy.
Installation FindInstallation();

// The repair that works (also under Wine, whose msiexec does not repair with /f).
std::string RepairCommand(const Installation& installation);

// The reg.exe command that sets 'Path' in the view the plug-in reads.
std::string SetPathCommand(const std::string& folder);

// 'Path' in the 64-bit view, on 64-bit Windows only; false when there is
// none or the system has one view.
bool ReadPathIn64BitView(std::string& folder);

}  // namespace hxphost
