#include <algorithm>
#include <cstdio>

#include "hxphost/ansi_text.h"
#include "hxphost/commands.h"
#include "hxphost/result_names.h"

namespace hxphost {
namespace {

template <class Call, class Meaning, class Status>
int ForEachFile(const std::vector<std::wstring>& files, Call call, Meaning meaning, Status status) {
  int worst = 0;
  for (const std::wstring& file : files) {
    std::string name;
    if (ToExactAnsi(file, name)) {
      const HXP_RESULT result = call(name.c_str(), 0);
      std::printf("%s: %s %s\n", name.c_str(), ResultText(result).c_str(), meaning(result).c_str());
      worst = std::max(worst, status(result));
    } else {
      std::printf("%s: cannot be handed to the plug-in: it holds characters outside the ANSI code page\n",
                  Printable(file).c_str());
      worst = std::max(worst, status(RESULT_FAILED));  // no verdict
    }
    std::fflush(stdout);  // a line per file as it is done, even into a pipe
  }
  return worst;
}

}  // namespace

int CheckFiles(const PluginModule& plugin, const std::vector<std::wstring>& files) {
  return ForEachFile(files, plugin.exports().CheckFile, CheckMeaning, CheckStatus);
}

int CureFiles(const PluginModule& plugin, const std::vector<std::wstring>& files) {
  return ForEachFile(files, plugin.exports().CureFile, CureMeaning, CureStatus);
}

}  // namespace hxphost
