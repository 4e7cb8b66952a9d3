/*
 * Prints what the loaded plug-in says of itself, then the file versions of hxphost and of the
 * scanner. The plug-in's answers come through the export table that PluginModule has already bound
 * and initialised; the file versions are read without the plug-in, and the scanner is not started
 * for it.
 */
#include <cstdio>

#include "hxphost/ansi_text.h"
#include "hxphost/commands.h"
#include "hxphost/file_version.h"
#include "hxphost/result_names.h"

namespace hxphost {

int ShowInfo(const PluginModule& plugin) {
  const PluginExports& hxp = plugin.exports();
  std::printf("plug-in:        %s\n", plugin.path().c_str());
  std::printf("name:           %s\n", ReadIdentityText(hxp.GetName).c_str());
  std::printf("version:        %s\n", ReadIdentityText(hxp.GetVersion).c_str());
  std::printf("status:         %s\n", ResultText(hxp.GetStatus()).c_str());
  // RESULT_OK means the service is offered.
  std::printf("FileChecking:   %s\n", ResultText(hxp.FileChecking()).c_str());
  std::printf("MemoryChecking: %s\n", ResultText(hxp.MemoryChecking()).c_str());
  std::printf("StreamChecking: %s\n", ResultText(hxp.StreamChecking()).c_str());
  const std::wstring host = ThisProgramPath();
  std::printf("hxphost:        %s, %s\n", Printable(host).c_str(), DescribeFileVersion(host).c_str());
  const std::wstring scanner = FoundScannerPath();
  if (scanner.empty())
    std::printf("scanner:        none: 'Path' names no folder to start it from (run 'hxphost doctor')\n");
  else
    std::printf("scanner:        %s, %s\n", Printable(scanner).c_str(), DescribeFileVersion(scanner).c_str());
  // A bad status or a missing scanner is only printed, so the exit status is 0 once the plug-in
  // has loaded.
  return 0;
}

}  // namespace hxphost
