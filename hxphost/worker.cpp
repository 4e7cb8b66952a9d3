/*
 * Runs the worker's end of the pipes: it loads the plug-in, then takes requests from standard
 * input and writes each outcome as a reply record to standard output. The end of the input and a
 * request that does not decode both stop the supply of files.
 */
#include "hxphost/worker.h"

#include <windows.h>

#include <cwchar>

#include "hxphost/commands.h"
#include "hxphost/host_error.h"
#include "hxphost/plugin_module.h"
#include "hxphost/worker_protocol.h"

namespace hxphost {
namespace {

// The test hook's count; none when the variable is unset.
unsigned long ExitAfter() {
  wchar_t value[16];
  const DWORD length = GetEnvironmentVariableW(kWorkerExitAfterVariable, value, 16);
  if (length == 0 || length >= 16) return 0;
  // One more than the count, so that 0 can mean no limit: a value of 2 gives 3, and the worker
  // exits on receiving its third file.
  return std::wcstoul(value, nullptr, 10) + 1;
}

}  // namespace

int RunWorker(const std::vector<std::wstring>& arguments) {
  if (arguments.size() != 3 || (arguments[1] != L"check" && arguments[1] != L"cure"))
    throw HostError("a worker is started by hxphost -j");
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  const PluginModule plugin(arguments[2]);
  const unsigned long exitAfter = ExitAfter();
  unsigned long received = 0;
  std::string payload;
  return ServeFiles(
      plugin, arguments[1] == L"cure",
      [&](Found& found, std::wstring& reach) {
        if (!ReadRecord(input, payload) || !DecodeRequest(payload, found, reach)) return false;
        // Exiting before the file is handed on leaves it unanswered.
        if (++received == exitAfter) ExitProcess(ERROR_PROCESS_ABORTED);
        return true;
      },
      [&](const FileOutcome& outcome) { return WriteRecord(output, EncodeReply(outcome)); });
}

}  // namespace hxphost
