// The commands of hxphost; each returns the exit status.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "hxphost/arguments.h"
#include "hxphost/file_list.h"
#include "hxphost/file_outcome.h"
#include "hxphost/plugin_module.h"

namespace hxphost {

int ShowInfo(const PluginModule& plugin);

// One line per file (folders and patterns expanded, see file_list.h), then a
// summary; the status is the highest of the files' statuses. A name the ANSI
// code page cannot hold exactly is not handed over and counts as no verdict.
int CheckFiles(const PluginModule& plugin, const Arguments& arguments);
int CureFiles(const PluginModule& plugin, const Arguments& arguments);

// A worker's checks or cures, in its current folder: the files `next` gives,
// each made into the line and count the parent prints, handed to `answer`.
// 0 once `next` has no more; 1 when `answer` fails (the parent has gone).
int ServeFiles(const PluginModule& plugin, bool cure,
               const std::function<bool(Found& found, std::wstring& reach)>& next,
               const std::function<bool(const FileOutcome& outcome)>& answer);

// The set-up as the plug-in sees it: 0 when all is fine, 1 on a problem.
// With --config-file or --servers, the scanner's engine report proves those
// instead of the live settings, and the trial check (which the live settings
// serve) is left out.
int Doctor(const Arguments& arguments);

}  // namespace hxphost
