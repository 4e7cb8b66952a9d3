#include "bridge/win32/scanner_process.h"

#include "common/win32/unique_any.h"

namespace tirvex::win32 {
namespace {

// Once TerminateProcess has been asked, the process is gone in moments; this
// only keeps a wedged system from hanging the host.
constexpr DWORD kTerminateWaitMs = 10 * 1000;

// The attribute list that limits what the scanner inherits to one handle. A
// host's own inheritable handles (pipe ends, events) would otherwise live on
// in the scanner and in whatever it starts.
class InheritOnly {
 public:
  explicit InheritOnly(HANDLE handle) : handle_(handle) {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    if (size == 0 || size > sizeof storage_) return;
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_);
    if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) return;
    if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, &handle_, sizeof handle_, nullptr,
                                   nullptr)) {
      DeleteProcThreadAttributeList(list);
      return;
    }
    list_ = list;
  }
  InheritOnly(const InheritOnly&) = delete;
  InheritOnly& operator=(const InheritOnly&) = delete;
  ~InheritOnly() {
    if (list_ != nullptr) DeleteProcThreadAttributeList(list_);
  }

  LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

 private:
  HANDLE handle_;
  alignas(8) unsigned char storage_[128];
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

bool Start(const ScannerStart& start, LPPROC_THREAD_ATTRIBUTE_LIST inherit, UniqueProcessInformation& started) {
  STARTUPINFOEXW startup = {};
  startup.StartupInfo.cb = inherit != nullptr ? sizeof startup : sizeof startup.StartupInfo;
  startup.StartupInfo.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES;
  startup.StartupInfo.wShowWindow = SW_HIDE;
  startup.StartupInfo.hStdInput = start.input;
  startup.lpAttributeList = inherit;
  // Suspended, so that it is in its job before it can start anything.
  const DWORD flags = CREATE_SUSPENDED | (inherit != nullptr ? EXTENDED_STARTUPINFO_PRESENT : 0);
  return CreateProcessW(start.application, start.commandLine, nullptr, nullptr, TRUE, flags, nullptr, start.folder,
                        &startup.StartupInfo, started.put()) != FALSE;
}

}  // namespace

ProcessEnd RunScannerProcess(const ScannerStart& start, DWORD timeoutMs) {
  UniqueProcessInformation started;
  {
    const InheritOnly inherit(start.input);
    bool ok = Start(start, inherit.get(), started);
    // A system that rejects the list itself still starts the scanner.
    if (!ok && inherit.get() != nullptr && GetLastError() == ERROR_INVALID_PARAMETER)
      ok = Start(start, nullptr, started);
    if (!ok) return ProcessEnd::kStartFailed;
  }
  const HANDLE process = started.process();

  // Without kill-on-close: what a scanner leaves running after a normal exit
  // is its own business. Where jobs cannot nest (Windows 7 inside a job), the
  // scanner runs without one.
  UniqueHandle job(CreateJobObjectW(nullptr, nullptr));
  if (job && !AssignProcessToJobObject(job.get(), process)) job.reset();
  if (ResumeThread(started.thread()) == static_cast<DWORD>(-1)) {
    TerminateProcess(process, ERROR_INVALID_FUNCTION);
    WaitForSingleObject(process, kTerminateWaitMs);
    return ProcessEnd::kStartFailed;
  }

  if (WaitForSingleObject(process, timeoutMs) == WAIT_OBJECT_0) return ProcessEnd::kExited;
  if (!job || !TerminateJobObject(job.get(), ERROR_TIMEOUT)) TerminateProcess(process, ERROR_TIMEOUT);
  WaitForSingleObject(process, kTerminateWaitMs);
  return ProcessEnd::kTimedOut;
}

}  // namespace tirvex::win32
