// A worker of `hxphost -j N` (see worker_pool.h): started as
// `hxphost --worker check|cure PLUGIN` with its standard input and output
// the two pipes of worker_protocol.h, in a folder of its own.
#pragma once

#include <string>
#include <vector>

namespace hxphost {

inline constexpr wchar_t kWorkerOption[] = L"--worker";

// For tests only: a worker exits, without an answer, on the file after
// this many answers, as a worker that crashes would.
inline constexpr wchar_t kWorkerExitAfterVariable[] = L"HXPHOST_TEST_WORKER_EXIT_AFTER";

// `arguments` without the program name, the option first. The exit status:
// 0 at the end of the stream, 3 on a usage error, 1 when the parent went.
int RunWorker(const std::vector<std::wstring>& arguments);

}  // namespace hxphost
