/*
 * Runs the check or cure export over a list of files, printing one result line per file and
 * returning the highest exit status among them.
 */
#include <algorithm>
#include <cstdio>

#include "tools/hxphost/commands.h"
#include "tools/hxphost/result_names.h"

namespace hxphost {
namespace {

// A failing file does not end the loop. Statuses 1, 2 and 0 give 2, so a missing verdict outranks
// a virus found; an empty list gives 0.
template <class Call, class Meaning, class Status>
int ForEachFile(const std::vector<std::string>& files, Call call, Meaning meaning, Status status) {
  int worst = 0;
  for (const std::string& file : files) {
    const HXP_RESULT result = call(file.c_str(), 0);
    std::printf("%s: %s %s\n", file.c_str(), ResultText(result).c_str(), meaning(result).c_str());
    std::fflush(stdout);  // a line per file as it is done, even into a pipe
    worst = std::max(worst, status(result));
  }
  return worst;
}

}  // namespace

int CheckFiles(const PluginModule& plugin, const std::vector<std::string>& files) {
  return ForEachFile(files, plugin.exports().CheckFile, CheckMeaning, CheckStatus);
}

int CureFiles(const PluginModule& plugin, const std::vector<std::string>& files) {
  return ForEachFile(files, plugin.exports().CureFile, CureMeaning, CureStatus);
}

}  // namespace hxphost
