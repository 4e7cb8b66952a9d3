// The commands of hxphost; each returns the exit status.
#pragma once

#include <string>
#include <vector>

#include "hxphost/arguments.h"
#include "hxphost/plugin_module.h"

namespace hxphost {

int ShowInfo(const PluginModule& plugin);

// One line per file (folders and patterns expanded, see file_list.h), then a
// summary; the status is the highest of the files' statuses. A name the ANSI
// code page cannot hold exactly is not handed over and counts as no verdict.
int CheckFiles(const PluginModule& plugin, const Arguments& arguments);
int CureFiles(const PluginModule& plugin, const Arguments& arguments);

// The set-up as the plug-in sees it: 0 when all is fine, 1 on a problem.
// With --config-file or --servers, the scanner's engine report proves those
// instead of the live settings, and the trial check (which the live settings
// serve) is left out.
int Doctor(const Arguments& arguments);

}  // namespace hxphost
