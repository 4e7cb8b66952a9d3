#include "hxphost/worker_pool.h"

#include <algorithm>
#include <mutex>
#include <thread>
#include <utility>

#include "common/win32/inherit_only.h"
#include "hxphost/interrupt.h"
#include "hxphost/private_folder.h"
#include "hxphost/worker_protocol.h"

namespace hxphost {
namespace {

using tirvex::win32::UniqueHandle;

constexpr DWORD kPipeBytes = 64 * 1024;
// A worker told to go finishes the file it holds first; a check is bounded
// by the plug-in's own limits, this only keeps a wedged one from hanging us.
constexpr DWORD kLeaveWaitMs = 30 * 1000;
constexpr DWORD kEndWaitMs = 10 * 1000;
constexpr DWORD kWakeMs = 500;  // the caller's progress line is redrawn about this often
// Queued beyond this, the walk waits: its entries are small, but a walk of
// millions of files need not be held at once.
constexpr size_t kMaxQueued = 64 * 1024;
// A worker is sent its next file before it answers the one it checks, so
// that it never waits for us between two; a worker that ends takes both.
constexpr size_t kHeldPerWorker = 2;

std::wstring Quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

}  // namespace

struct WorkerPool::Worker {
  PrivateFolder folder;  // first made, last gone: nothing runs in it by then
  unsigned id = 0;
  tirvex::win32::UniqueProcessInformation process;
  UniqueHandle toWorker, fromWorker;
  std::thread reader;
  struct Held {
    size_t order;
    Found found;
  };
  std::deque<Held> held;  // sent, not answered yet: answers come in the order sent
  unsigned answered = 0;
};

// The workers' answers, from their reader threads to the caller's thread.
class WorkerPool::Mailbox {
 public:
  struct Mail {
    unsigned worker;
    bool ended;  // the worker's pipe ended: it has gone, or is made to go
    FileOutcome outcome;
  };

  Mailbox() : event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  bool ok() const { return static_cast<bool>(event_); }
  HANDLE event() const { return event_.get(); }

  void Post(Mail mail) {
    const std::lock_guard<std::mutex> hold(lock_);
    mails_.push_back(std::move(mail));
    SetEvent(event_.get());
  }
  std::deque<Mail> TakeAll() {
    const std::lock_guard<std::mutex> hold(lock_);
    ResetEvent(event_.get());
    return std::exchange(mails_, {});
  }

 private:
  UniqueHandle event_;
  std::mutex lock_;
  std::deque<Mail> mails_;
};

WorkerPool::WorkerPool(WorkerSetup setup) : setup_(std::move(setup)), mail_(std::make_unique<Mailbox>()) {
  // The workers and all they start end with our last handle: a parent that
  // dies or is interrupted leaves no worker and no scanner. The plug-in's
  // own runs are jobs nested in this one.
  job_.reset(CreateJobObjectW(nullptr, nullptr));
  if (job_) {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags =
        JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION;
    if (!SetInformationJobObject(job_.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits))
      job_.reset();
  }
  canStart_ = mail_->ok() && job_;
}

WorkerPool::~WorkerPool() { EndAll(true); }

void WorkerPool::Send(const Found& found, const std::wstring& reach) {
  if (Interrupted()) return;
  unsent_.push_back(Item{given_++, found, reach});
  Pump(false);
  while (unsent_.size() >= kMaxQueued && !Interrupted()) Pump(true);
}

void WorkerPool::Add(const FileOutcome& outcome) {
  if (Interrupted()) return;
  ready_.emplace(given_++, outcome);
  Pump(false);
}

bool WorkerPool::Finish() {
  while (delivered_ < given_ && !Interrupted()) Pump(true);
  const bool whole = !Interrupted();
  EndAll(!whole);
  return whole;
}

bool WorkerPool::StartWorker() {
  auto worker = std::make_unique<Worker>();
  worker->id = nextId_++;
  if (!worker->folder.Make()) return false;
  SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
  UniqueHandle input, output;  // the worker's ends
  if (!CreatePipe(input.put(), worker->toWorker.put(), &inheritable, kPipeBytes) ||
      !CreatePipe(worker->fromWorker.put(), output.put(), &inheritable, kPipeBytes) ||
      !SetHandleInformation(worker->toWorker.get(), HANDLE_FLAG_INHERIT, 0) ||
      !SetHandleInformation(worker->fromWorker.get(), HANDLE_FLAG_INHERIT, 0))
    return false;
  std::wstring line = Quoted(setup_.program) + L" --worker " + (setup_.cure ? L"cure " : L"check ") +
                      Quoted(setup_.plugin);
  const tirvex::win32::InheritOnly inherit(input.get(), output.get());
  if (!inherit.ready()) return false;
  STARTUPINFOEXW startup = {};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = input.get();
  startup.StartupInfo.hStdOutput = output.get();
  startup.lpAttributeList = inherit.get();
  // No console: Ctrl-C reaches the parent alone, which ends the workers
  // itself, so that none is caught in the middle of a cure.
  const DWORD flags = CREATE_SUSPENDED | CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT;
  if (!CreateProcessW(setup_.program.c_str(), line.data(), nullptr, nullptr, TRUE, flags, nullptr,
                      worker->folder.path().c_str(), &startup.StartupInfo, worker->process.put()))
    return false;
  if (!AssignProcessToJobObject(job_.get(), worker->process.process()) ||
      ResumeThread(worker->process.thread()) == static_cast<DWORD>(-1)) {
    TerminateProcess(worker->process.process(), ERROR_INVALID_FUNCTION);
    WaitForSingleObject(worker->process.process(), kEndWaitMs);
    return false;
  }
  Worker* const raw = worker.get();
  Mailbox* const mail = mail_.get();
  worker->reader = std::thread([raw, mail] {
    std::string payload;
    while (ReadRecord(raw->fromWorker.get(), payload)) {
      Mailbox::Mail answer{raw->id, false, {}};
      if (!DecodeReply(payload, answer.outcome)) break;
      mail->Post(std::move(answer));
    }
    // A worker that says what it should not is as good as gone.
    TerminateProcess(raw->process.process(), ERROR_INVALID_DATA);
    mail->Post(Mailbox::Mail{raw->id, true, {}});
  });
  workers_.push_back(std::move(worker));
  return true;
}

void WorkerPool::SendTo(Worker& worker) {
  Item item = std::move(unsent_.front());
  unsent_.pop_front();
  worker.held.push_back(Worker::Held{item.order, std::move(item.found)});
  // A worker that cannot be written to has ended or will be: its reader
  // reports the end, and the file becomes one without a verdict.
  if (!WriteRecord(worker.toWorker.get(), EncodeRequest(worker.held.back().found, item.reach)))
    TerminateProcess(worker.process.process(), ERROR_BROKEN_PIPE);
}

void WorkerPool::Dispatch() {
  for (size_t round = 0; round < kHeldPerWorker; ++round)
    for (auto& worker : workers_)
      if (worker->held.size() <= round && !unsent_.empty()) SendTo(*worker);
  // Workers start as there is work for them, up to N.
  while (!unsent_.empty() && canStart_ && workers_.size() < setup_.workers) {
    if (!StartWorker()) {
      canStart_ = false;
      break;
    }
    SendTo(*workers_.back());
  }
  // With no worker left, and none to be had, the rest is checked here.
  while (!unsent_.empty() && workers_.empty() && !canStart_ && !Interrupted()) {
    Item item = std::move(unsent_.front());
    unsent_.pop_front();
    ready_.emplace(item.order, setup_.checkHere(item.found));
  }
}

bool WorkerPool::Collect() {
  std::deque<Mailbox::Mail> mails = mail_->TakeAll();
  for (Mailbox::Mail& mail : mails) {
    const auto at = std::find_if(workers_.begin(), workers_.end(),
                                 [&](const std::unique_ptr<Worker>& w) { return w->id == mail.worker; });
    if (at == workers_.end()) continue;
    Worker& worker = **at;
    if (!mail.ended) {
      if (worker.held.empty()) {  // an answer nobody asked for
        TerminateProcess(worker.process.process(), ERROR_INVALID_DATA);
        continue;
      }
      ready_.emplace(worker.held.front().order, std::move(mail.outcome));
      worker.held.pop_front();
      ++worker.answered;
      continue;
    }
    for (const Worker::Held& lost : worker.held)
      ready_.emplace(lost.order, setup_.noVerdict(lost.found, kWorkerEnded));
    // One that ends before its first answer would end so again: the others,
    // or this process, go on without a replacement.
    if (worker.answered == 0) canStart_ = false;
    Retire(worker);
    workers_.erase(at);
  }
  return !mails.empty();
}

void WorkerPool::Deliver() {
  for (auto next = ready_.find(delivered_); next != ready_.end(); next = ready_.find(delivered_)) {
    if (Interrupted()) return;
    setup_.deliver(next->second);
    ready_.erase(next);
    ++delivered_;
  }
}

void WorkerPool::Pump(bool wait) {
  Dispatch();
  if (!Collect() && wait) {
    const HANDLE events[2] = {mail_->event(), InterruptEvent()};
    WaitForMultipleObjects(events[1] != nullptr ? 2 : 1, events, FALSE, kWakeMs);
    Collect();
    Dispatch();
  }
  Deliver();
}

void WorkerPool::Retire(Worker& worker) {
  worker.toWorker.reset();  // its end of the stream: it leaves after the file it holds
  const HANDLE process = worker.process.process();
  if (process != nullptr && WaitForSingleObject(process, kLeaveWaitMs) != WAIT_OBJECT_0) {
    TerminateProcess(process, ERROR_TIMEOUT);
    WaitForSingleObject(process, kEndWaitMs);
  }
  if (worker.reader.joinable()) worker.reader.join();
}

void WorkerPool::EndAll(bool now) {
  if (now && job_) TerminateJobObject(job_.get(), ERROR_CANCELLED);
  for (auto& worker : workers_) {
    if (now) TerminateProcess(worker->process.process(), ERROR_CANCELLED);
    worker->toWorker.reset();  // all told at once, then each waited for
  }
  for (auto& worker : workers_) Retire(*worker);
  // What the workers started ends with them (each run is in a job that
  // ends with its last handle, the worker's); wait for it before the folders go.
  if (job_) {
    for (int i = 0; i < 100; ++i) {
      JOBOBJECT_BASIC_ACCOUNTING_INFORMATION counts = {};
      if (!QueryInformationJobObject(job_.get(), JobObjectBasicAccountingInformation, &counts, sizeof counts,
                                     nullptr) ||
          counts.ActiveProcesses == 0)
        break;
      if (i == 50) TerminateJobObject(job_.get(), ERROR_CANCELLED);
      Sleep(20);
    }
  }
  workers_.clear();
  mail_->TakeAll();
}

}  // namespace hxphost
