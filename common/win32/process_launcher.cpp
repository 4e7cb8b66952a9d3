#include "common/win32/process_launcher.h"

#include <cwchar>

#include "common/win32/deadline.h"
#include "common/win32/inherit_only.h"
#include "common/win32/unique_any.h"

namespace tirvex::win32 {
namespace {

// Once ended, a process is gone in moments; this only keeps a wedged system
// from hanging the caller.
constexpr DWORD kEndWaitMs = 10 * 1000;
constexpr DWORD kPipeBufferBytes = 64 * 1024;
constexpr ULONG_PTR kJobKey = 1;

// The program's standard output and error: a pipe whose end of ours is read
// overlapped, so that one wait sees both the output and the program's exit.
class OutputPipe {
 public:
  bool Create(const OutputSink* sink) {
    sink_ = sink;
    // A name nobody else holds: FILE_FLAG_FIRST_PIPE_INSTANCE refuses one
    // that exists, and the next serial is tried.
    static LONG serial = 0;
    for (int attempt = 0; attempt < 8 && !reader_; ++attempt) {
      wchar_t name[64] = L"\\\\.\\pipe\\tirvex-output-";
      size_t at = wcslen(name);
      at = AppendHex(name, at, GetCurrentProcessId());
      name[at++] = L'-';
      at = AppendHex(name, at, static_cast<DWORD>(InterlockedIncrement(&serial)));
      name[at] = L'\0';
      // One instance, and ours connects at once: a program that got in
      // first makes our connection fail, and nothing is started.
      reader_.reset(CreateNamedPipeW(name, PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                     PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1,
                                     0, kPipeBufferBytes, 0, nullptr));
      if (!reader_) continue;
      SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
      writer_.reset(CreateFileW(name, GENERIC_WRITE, 0, &inheritable, OPEN_EXISTING, 0, nullptr));
    }
    event_.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    overlapped_.hEvent = event_.get();
    active_ = reader_ && writer_ && event_;
    return active_;
  }

  HANDLE writer() const { return writer_.get(); }
  void CloseWriter() { writer_.reset(); }

  enum class Waited { kExited, kTimedOut, kFailed };

  // Waits until `process` has exited, at most until the deadline, taking the
  // output as it comes.
  Waited WaitFor(HANDLE process, const Deadline& deadline) {
    for (;;) {
      Read();
      const HANDLE handles[2] = {process, event_.get()};
      const DWORD woke = WaitForMultipleObjects(pending_ ? 2 : 1, handles, FALSE, deadline.Left());
      if (woke == WAIT_OBJECT_0) return Waited::kExited;
      if (woke == WAIT_FAILED) return Waited::kFailed;
      // A program that writes without pause keeps the event set: the
      // deadline still holds.
      if (woke != WAIT_OBJECT_0 + 1 || deadline.Left() == 0) return Waited::kTimedOut;
      Complete(FALSE);
    }
  }

  // Takes what the ended programs left in the pipe, at most what it holds
  // and one read more; waits for nothing more, since a program that broke
  // away may hold the other end for ever, and may write without end.
  void Drain() {
    for (size_t taken = 0; taken <= kPipeBufferBytes;) {
      Read();
      if (!pending_) return;
      if (WaitForSingleObject(event_.get(), 0) != WAIT_OBJECT_0) {
        CancelIo(reader_.get());
        Complete(TRUE);  // what arrived before the cancel, or the cancel itself
        if (!pending_ && !done_) continue;
        return;
      }
      taken += Complete(FALSE);
    }
    if (pending_) {
      CancelIo(reader_.get());
      Complete(TRUE);
    }
  }

 private:
  static size_t AppendHex(wchar_t* text, size_t at, DWORD value) {
    for (int shift = 28; shift >= 0; shift -= 4) text[at++] = L"0123456789abcdef"[(value >> shift) & 15];
    return at;
  }

  // Leaves one read pending, unless the pipe is done.
  void Read() {
    if (!active_ || pending_ || done_) return;
    if (ReadFile(reader_.get(), buffer_, sizeof buffer_, nullptr, &overlapped_) ||
        GetLastError() == ERROR_IO_PENDING)
      pending_ = true;  // either way the event tells when it is done
    else
      done_ = true;  // every writer has gone
  }

  // How many bytes the read that completed brought.
  DWORD Complete(BOOL wait) {
    DWORD got = 0;
    if (!GetOverlappedResult(reader_.get(), &overlapped_, &got, wait)) {
      if (GetLastError() == ERROR_IO_INCOMPLETE) return 0;
      pending_ = false;
      done_ = true;  // broken pipe or cancelled
      return 0;
    }
    pending_ = false;
    if (got > 0 && sink_ != nullptr && sink_->write != nullptr) sink_->write(sink_->context, buffer_, got);
    return got;
  }

  const OutputSink* sink_ = nullptr;
  UniqueHandle reader_, writer_, event_;
  OVERLAPPED overlapped_ = {};
  bool active_ = false, pending_ = false, done_ = false;
  char buffer_[2048];
};

// The program's job: lets a program leave it on purpose, and says on a
// completion port when its last process has ended.
class Job {
 public:
  // Leaves the job empty (false) when none can be had for the process, as
  // where jobs cannot nest.
  bool Take(HANDLE process, const wchar_t* name) {
    job_.reset(CreateJobObjectW(nullptr, name));
    // Taken already: a run left by a caller that died, or somebody else's.
    if (job_ && name != nullptr && GetLastError() == ERROR_ALREADY_EXISTS)
      job_.reset(CreateJobObjectW(nullptr, nullptr));
    if (!job_) return false;
    // Ended with its last handle: a caller that dies takes its run with it,
    // and no process of the run writes a report into the next caller's.
    // A process that crashes ends at once, not after an error dialog that
    // nobody sees. Breaking away is allowed: a program of the scanner's
    // meant to outlive the run may leave. Where these are refused, the
    // job's count and the time limit still end the run.
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE |
                                              JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION |
                                              JOB_OBJECT_LIMIT_BREAKAWAY_OK;
    SetInformationJobObject(job_.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits);
    if (!AssignProcessToJobObject(job_.get(), process)) job_.reset();
    return static_cast<bool>(job_);
  }

  // A job made elsewhere, opened by name to be ended.
  bool Open(const wchar_t* name) {
    job_.reset(OpenJobObjectW(SYNCHRONIZE | JOB_OBJECT_QUERY | JOB_OBJECT_TERMINATE | JOB_OBJECT_SET_ATTRIBUTES,
                              FALSE, name));
    return static_cast<bool>(job_);
  }

  explicit operator bool() const { return static_cast<bool>(job_); }

  // True once no process is left in the job, waiting at most `ms`. Most
  // programs leave nothing, so the count is asked first; the port is made
  // only for a job that still has processes, and the count asked once more,
  // for one that ended before the port was there. Without a port it only
  // looks, so that what is left is ended at once.
  bool WaitUntilEmpty(DWORD ms) {
    if (Empty()) return true;
    if (!port_ && Watch() && Empty()) return true;
    if (port_) {
      const Deadline deadline(ms);
      OVERLAPPED_ENTRY entries[8];
      ULONG got = 0;
      while (GetQueuedCompletionStatusEx(port_.get(), entries, 8, &got, deadline.Left(), FALSE)) {
        for (ULONG i = 0; i < got; ++i)
          if (entries[i].lpCompletionKey == kJobKey &&
              entries[i].dwNumberOfBytesTransferred == JOB_OBJECT_MSG_ACTIVE_PROCESS_ZERO)
            return true;
      }
    }
    // The system does not promise every message: the job's count decides.
    return Empty();
  }

  bool End(UINT code) { return TerminateJobObject(job_.get(), code) != FALSE; }

 private:
  bool Empty() const {
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION counts = {};
    return QueryInformationJobObject(job_.get(), JobObjectBasicAccountingInformation, &counts, sizeof counts,
                                     nullptr) &&
           counts.ActiveProcesses == 0;
  }

  bool Watch() {
    port_.reset(CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1));
    if (!port_) return false;
    JOBOBJECT_ASSOCIATE_COMPLETION_PORT link = {reinterpret_cast<PVOID>(kJobKey), port_.get()};
    if (!SetInformationJobObject(job_.get(), JobObjectAssociateCompletionPortInformation, &link, sizeof link))
      port_.reset();
    return static_cast<bool>(port_);
  }

  UniqueHandle job_;
  UniqueHandle port_;
};

bool Start(const LaunchRequest& request, const InheritOnly& inherit, HANDLE output,
           UniqueProcessInformation& started) {
  STARTUPINFOEXW startup = {};
  const bool list = inherit.get() != nullptr;
  startup.StartupInfo.cb = list ? sizeof startup : sizeof startup.StartupInfo;
  startup.StartupInfo.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES;
  startup.StartupInfo.wShowWindow = SW_HIDE;
  startup.StartupInfo.hStdInput = request.input;
  startup.StartupInfo.hStdOutput = output;
  startup.StartupInfo.hStdError = output;
  startup.lpAttributeList = inherit.get();
  // Suspended, so that it is in its job before it can start anything.
  const DWORD flags = CREATE_SUSPENDED | request.extraFlags | (list ? EXTENDED_STARTUPINFO_PRESENT : 0) |
                      (request.environment != nullptr ? CREATE_UNICODE_ENVIRONMENT : 0);
  return CreateProcessW(request.application, request.commandLine, nullptr, nullptr, list ? TRUE : FALSE, flags,
                        const_cast<wchar_t*>(request.environment), request.folder, &startup.StartupInfo,
                        started.put()) != FALSE;
}

// Ends the program at its limit, or when it can no longer be waited for,
// with its whole job where it has one. Keeps the last error.
void EndEarly(Job& job, HANDLE process, UINT code) {
  const DWORD error = GetLastError();
  if (job && job.End(code)) {
    job.WaitUntilEmpty(kEndWaitMs);
  } else {
    TerminateProcess(process, code);
  }
  WaitForSingleObject(process, kEndWaitMs);
  SetLastError(error);
}

}  // namespace

LaunchOutcome LaunchAndWait(const LaunchRequest& request) {
  LaunchOutcome outcome;
  const Deadline deadline(request.timeoutMs);
  // Never started with a line the system would cut: the program would be
  // asked about something the caller never said.
  if (request.commandLine != nullptr && wcslen(request.commandLine) > kMaxCommandLine) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return outcome;
  }
  // A failed open handed on as the input would be a handle value that
  // means the caller's own process.
  if (request.input == INVALID_HANDLE_VALUE) {
    SetLastError(ERROR_INVALID_HANDLE);
    return outcome;
  }
  OutputPipe pipe;
  if (request.output != nullptr && !pipe.Create(request.output)) return outcome;

  UniqueProcessInformation started;
  {
    const InheritOnly inherit(request.input, pipe.writer());
    if (!inherit.ready() || !Start(request, inherit, pipe.writer(), started)) return outcome;
  }
  pipe.CloseWriter();  // the program's copy is the one that counts now
  const HANDLE process = started.process();

  // Where jobs cannot nest (Windows 7 inside a job), the program runs
  // without one, and only it is waited for and ended.
  Job job;
  job.Take(process, request.jobName);
  if (ResumeThread(started.thread()) == static_cast<DWORD>(-1)) {
    EndEarly(job, process, ERROR_INVALID_FUNCTION);
    return outcome;
  }

  switch (pipe.WaitFor(process, deadline)) {
    case OutputPipe::Waited::kExited: break;
    case OutputPipe::Waited::kTimedOut:
      EndEarly(job, process, ERROR_TIMEOUT);
      pipe.Drain();
      outcome.end = LaunchEnd::kTimedOut;
      return outcome;
    case OutputPipe::Waited::kFailed:
      // Nothing tells any more when it ends: nothing of it may go on.
      EndEarly(job, process, ERROR_INVALID_HANDLE);
      outcome.end = LaunchEnd::kWaitFailed;
      return outcome;
  }
  GetExitCodeProcess(process, &outcome.exitCode);
  outcome.end = LaunchEnd::kFinished;
  // What it started may still be finishing its work: a short grace, then
  // the rest is ended, so that nothing of this run acts after it.
  if (job && !job.WaitUntilEmpty(deadline.AtMost(request.graceMs)) &&
      (!job.End(ERROR_TIMEOUT) || !job.WaitUntilEmpty(kEndWaitMs)))
    outcome.end = LaunchEnd::kNotEnded;
  pipe.Drain();
  return outcome;
}

bool EndAbandonedRun(const wchar_t* jobName, DWORD timeoutMs) {
  Job job;
  if (!job.Open(jobName)) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
  }
  // Its caller is gone: nothing of the run may write any more.
  job.End(ERROR_PROCESS_ABORTED);
  return job.WaitUntilEmpty(timeoutMs);
}

}  // namespace tirvex::win32
