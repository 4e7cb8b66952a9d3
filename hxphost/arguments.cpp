/*
 * Turns the argument list into an Arguments in one pass, with a single index moving over options,
 * command and files. Whether an option fits the command can only be judged once the command is
 * known, so those checks come last. All usage errors leave as a HostError, so a returned value has
 * passed the checks, except after a help request, which returns at once.
 */
#include "hxphost/arguments.h"

#include <string>

#include "hxphost/ansi_text.h"
#include "hxphost/host_error.h"

namespace hxphost {
namespace {

// doctor's --config-file and --servers at `arguments[next]`, with its value
// (the next argument, or after '='); false for any other argument.
bool TakeDoctorOption(const std::vector<std::wstring>& arguments, size_t& next, Arguments& parsed) {
  const std::wstring& argument = arguments[next];
  for (const wchar_t* name : {L"--config-file", L"--servers"}) {
    const std::wstring option = name;
    // The '=' must follow the name directly, so "--serversX=a" is not taken for "--servers".
    const bool joined = argument.size() > option.size() && argument.compare(0, option.size(), option) == 0 &&
                        argument[option.size()] == L'=';
    if (argument != option && !joined) continue;
    std::wstring& value = option == L"--config-file" ? parsed.configFile : parsed.servers;
    const std::string text = Printable(option);
    // An empty string stands for "not given", here and in the final checks, which is why an empty
    // value is refused below, as in "--servers=".
    if (!value.empty()) throw HostError(text + " is given twice");
    // With a separate value, `next` is left on that value, and the caller's own ++next then steps
    // past it.
    if (joined) value = argument.substr(option.size() + 1);
    else if (next + 1 < arguments.size()) value = arguments[++next];
    if (value.empty()) throw HostError(text + (option == L"--servers" ? " needs HOST:PORT,..." : " needs a file"));
    return true;
  }
  return false;
}

}  // namespace

Arguments ParseArguments(const std::vector<std::wstring>& arguments) {
  Arguments parsed;
  size_t next = 0;
  bool optionsEnded = false;
  // On "--" the increment still runs before the loop ends, so `next` is past it. The break at the
  // command skips the increment and leaves `next` on the command.
  for (; next < arguments.size() && !optionsEnded; ++next) {
    const std::wstring& argument = arguments[next];
    if (argument == L"--") {
      optionsEnded = true;
    } else if (argument == L"--help" || argument == L"-h" || argument == L"/?") {
      parsed.help = true;
      return parsed;
    } else if (argument == L"-r") {
      parsed.recursive = true;
    } else if (argument == L"--infected") {
      parsed.infectedOnly = true;
    } else if (argument == L"-j") {
      if (++next == arguments.size()) throw HostError("-j needs a number of workers");
      const std::wstring& count = arguments[next];
      unsigned jobs = 0;
      // Once past kMaxJobs, or at a non-digit, the count sticks at kMaxJobs + 1: "999" goes 9, 99,
      // 65. However long the number, it cannot wrap round into the valid range.
      for (const wchar_t c : count)
        jobs = c >= L'0' && c <= L'9' && jobs <= kMaxJobs ? jobs * 10 + (c - L'0') : kMaxJobs + 1;
      if (count.empty() || jobs < 1 || jobs > kMaxJobs)
        throw HostError("-j takes a number of workers from 1 to " + std::to_string(kMaxJobs) + ", not '" +
                        Printable(count) + "'");
      parsed.jobs = jobs;
    } else if (argument == L"--plugin") {
      if (++next == arguments.size()) throw HostError("--plugin needs a path");
      parsed.plugin = arguments[next];
    } else if (TakeDoctorOption(arguments, next, parsed)) {
    } else if (!argument.empty() && argument[0] == L'-') {
      throw HostError("unknown option '" + Printable(argument) + "' (try --help)");
    } else {
      break;  // the command
    }
  }
  if (next == arguments.size()) throw HostError("no command given (try --help)");
  parsed.command = arguments[next++];
  // If a "--" already came before the command, one after it is kept as a file name.
  if (!optionsEnded && next < arguments.size() && arguments[next] == L"--") ++next;
  // The first argument that is not one of doctor's options ends this loop, lands in `files` and is
  // refused below.
  if (parsed.command == L"doctor")
    for (; next < arguments.size(); ++next)
      if (!TakeDoctorOption(arguments, next, parsed)) break;
  parsed.files.assign(arguments.begin() + static_cast<std::ptrdiff_t>(next), arguments.end());

  const std::string command = Printable(parsed.command);
  const bool takesFiles = parsed.command == L"check" || parsed.command == L"cure";
  if (!takesFiles && parsed.command != L"info" && parsed.command != L"doctor")
    throw HostError("unknown command '" + command + "' (try --help)");
  if (takesFiles && parsed.files.empty()) throw HostError(command + " needs at least one file");
  if (!takesFiles && !parsed.files.empty()) throw HostError(command + " takes no file arguments");
  // Zero jobs means -j was not given, since "-j 0" has already been refused.
  if (!takesFiles && (parsed.recursive || parsed.infectedOnly || parsed.jobs != 0))
    throw HostError("-r, --infected and -j are options of check and cure, not of " + command);
  if (parsed.command != L"doctor" && (!parsed.configFile.empty() || !parsed.servers.empty()))
    throw HostError("--config-file and --servers are options of doctor, not of " + command);
  return parsed;
}

}  // namespace hxphost
