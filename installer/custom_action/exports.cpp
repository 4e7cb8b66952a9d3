// The custom actions the installer calls from its Binary table, stdcall as
// Windows Installer calls them. Nothing runs at load.
#include "installer/custom_action/msi_session.h"

namespace tirvex::installer {
UINT CheckInstallDir(MSIHANDLE install);
UINT DecideScannerPath(MSIHANDLE install);
UINT ForgetScannerPath(MSIHANDLE install);
UINT CheckScannerSettings(MSIHANDLE install);
UINT WriteScannerSettings(MSIHANDLE install);
}  // namespace tirvex::installer

extern "C" {

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }

UINT __stdcall CheckInstallDir(MSIHANDLE install) { return tirvex::installer::CheckInstallDir(install); }
UINT __stdcall DecideScannerPath(MSIHANDLE install) { return tirvex::installer::DecideScannerPath(install); }
UINT __stdcall ForgetScannerPath(MSIHANDLE install) { return tirvex::installer::ForgetScannerPath(install); }
UINT __stdcall CheckScannerSettings(MSIHANDLE install) { return tirvex::installer::CheckScannerSettings(install); }
UINT __stdcall WriteScannerSettings(MSIHANDLE install) { return tirvex::installer::WriteScannerSettings(install); }

}  // extern "C"
