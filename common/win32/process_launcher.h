// The one way our programs start another program: hidden, inheriting only
// the handles named here, in a job of its own from its first instruction on,
// and seen to the end together with everything it starts.
#pragma once

#include <windows.h>

#include <cstddef>

namespace tirvex::win32 {

// The longest command line CreateProcessW takes whole, without its NUL
// (32,767 with it). Wine cuts a longer one to this length; Windows refuses it.
inline constexpr size_t kMaxCommandLine = 32766;

// Takes what the program writes to its standard output and error, as it comes.
struct OutputSink {
  void (*write)(void* context, const char* data, size_t size) = nullptr;
  void* context = nullptr;
};

struct LaunchRequest {
  const wchar_t* application = nullptr;  // the program's full path
  wchar_t* commandLine = nullptr;        // its whole command line; the system may write into it
  const wchar_t* folder = nullptr;       // the folder it runs in; null: the caller's current directory
  const wchar_t* environment = nullptr;  // a UTF-16 environment block; null: the caller's environment
  HANDLE input = nullptr;                // its standard input, an inheritable handle; null for none
  const OutputSink* output = nullptr;    // null: standard output and error are null handles
  DWORD extraFlags = 0;                  // added to the creation flags (CREATE_NO_WINDOW)
  DWORD timeoutMs = INFINITE;            // over the whole run, the grace included
  // After the program has exited, how long what it started in its job may
  // take to end before it is ended. Never past the time limit.
  DWORD graceMs = 0;
  // Names the job, so that whoever comes after a caller that died mid-run
  // can find what is left of the run (see EndAbandonedRun). Null: unnamed.
  // A name that is taken already gives an unnamed job: a program is never
  // put in a job somebody else made.
  const wchar_t* jobName = nullptr;
};

enum class LaunchEnd {
  kFinished,     // the program exited, and nothing it started in its job runs any more
  kStartFailed,  // nothing was started (GetLastError says why)
  kTimedOut,     // still running at the limit: the program and its job were ended
  kNotEnded,     // programs it started could not be ended: whatever they write is not the run's
  kWaitFailed,   // the wait itself failed (GetLastError says why): the program and its job were ended
};

struct LaunchOutcome {
  LaunchEnd end = LaunchEnd::kStartFailed;
  DWORD exitCode = 0;  // with kFinished
};

// Starts the program suspended, puts it in a new job (which lets a program
// leave with CREATE_BREAKAWAY_FROM_JOB), lets it run and waits. The job ends
// everything in it when its last handle closes, so a caller that dies takes
// its run with it, and a process of it that crashes ends at once instead of
// waiting on an error dialog. At the limit
// the whole job is ended. After the program exits, the rest of its job has
// `graceMs` to end; what still runs then is ended, and only then does the
// call return. The program inherits exactly `input` and the output pipe's
// end; when that cannot be arranged, nothing is started. Where no job can be
// made (a system that cannot nest jobs), only the program is waited for and
// ended. The output arrives in `output` until the call returns; what comes
// after the program has ended is taken only up to what the pipe holds.
LaunchOutcome LaunchAndWait(const LaunchRequest& request);

// For whoever takes over from a caller of LaunchAndWait that died mid-run:
// ends what is left in the job of that name and waits, at most `timeoutMs`,
// until none of it runs any more. True when nothing of it runs, also when
// there is no such job: the system ended it with its last handle. A job of
// that name that cannot be opened may still run: false.
bool EndAbandonedRun(const wchar_t* jobName, DWORD timeoutMs);

}  // namespace tirvex::win32
