/*
 * Prints a fixed set of labelled lines on standard output: what the loaded plug-in's exports
 * answer about themselves, then the file versions of hxphost and of the scanner. The findings are
 * only shown, not judged, so the status is 0 even when a service is refused or no scanner is
 * found.
 */
#include "hxphost/ansi_text.h"
#include "hxphost/commands.h"
#include "hxphost/file_version.h"
#include "hxphost/output.h"
#include "hxphost/result_names.h"

namespace hxphost {

int ShowInfo(const PluginModule& plugin) {
  const PluginExports& hxp = plugin.exports();
  PrintLine(std::string("plug-in:        ") + plugin.path());
  PrintLine(std::string("name:           ") + ReadIdentityText(hxp.GetName));
  PrintLine(std::string("version:        ") + ReadIdentityText(hxp.GetVersion));
  PrintLine(std::string("status:         ") + ResultText(hxp.GetStatus()));
  // RESULT_OK means the service is offered.
  PrintLine(std::string("FileChecking:   ") + ResultText(hxp.FileChecking()));
  PrintLine(std::string("MemoryChecking: ") + ResultText(hxp.MemoryChecking()));
  PrintLine(std::string("StreamChecking: ") + ResultText(hxp.StreamChecking()));
  const std::wstring host = ThisProgramPath();
  // Wide, so that the path keeps characters the ANSI code page lacks; the ANSI version text is
  // widened to join it.
  PrintLine(L"hxphost:        " + host + L", " + Widen(DescribeFileVersion(host)));
  const std::wstring scanner = FoundScannerPath();
  if (scanner.empty())
    PrintLine(std::string("scanner:        none: 'Path' names no folder to start it from (run 'hxphost doctor')"));
  else
    PrintLine(L"scanner:        " + scanner + L", " + Widen(DescribeFileVersion(scanner)));
  return 0;
}

}  // namespace hxphost
