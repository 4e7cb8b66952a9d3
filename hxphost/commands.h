// The commands of hxphost; each returns the exit status.
#pragma once

#include <string>
#include <vector>

#include "hxphost/plugin_module.h"

namespace hxphost {

int ShowInfo(const PluginModule& plugin);

// One line per file; the status is the highest of the files' statuses. A
// name the ANSI code page cannot hold exactly is not handed over and counts
// as no verdict.
int CheckFiles(const PluginModule& plugin, const std::vector<std::wstring>& files);
int CureFiles(const PluginModule& plugin, const std::vector<std::wstring>& files);

// The set-up as the plug-in sees it: 0 when all is fine, 1 on a problem.
int Doctor(const std::wstring& pluginPath);

}  // namespace hxphost
