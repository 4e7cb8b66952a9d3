// The parent's side of `-j N`: N worker processes (hxphost --worker, see
// worker.cpp), each in a private folder of its own and all in one job that
// ends them with its last handle; the files handed out as workers come free,
// the finished lines handed on in the walk's order.
#pragma once

#include <windows.h>

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/win32/unique_any.h"
#include "hxphost/file_list.h"
#include "hxphost/file_outcome.h"

namespace hxphost {

// The reason of a file whose worker ended (killed, crashed) before it
// answered.
inline constexpr char kWorkerEnded[] = "its worker ended before it gave a verdict";

struct WorkerSetup {
  std::wstring program;  // hxphost.exe, full path
  std::wstring plugin;   // the plug-in, full path: the workers run elsewhere
  bool cure = false;
  unsigned workers = 1;
  std::function<void(const FileOutcome&)> deliver;  // in the walk's order, on the caller's thread
  std::function<FileOutcome(const Found&)> checkHere;  // when no worker can be had
  std::function<FileOutcome(const Found&, const std::string& reason)> noVerdict;
};

class WorkerPool {
 public:
  explicit WorkerPool(WorkerSetup setup);
  ~WorkerPool();  // every worker ended, its folder removed
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // The next file of the walk, for a worker that reaches it by `reach`.
  // Waits while many files are queued already. Nothing after an interrupt.
  void Send(const Found& found, const std::wstring& reach);
  // The next file's outcome, made by the caller.
  void Add(const FileOutcome& outcome);
  // Until every file given is delivered, then the workers are let go.
  // False on an interrupt: the workers are ended at once, and what was not
  // delivered by then never is.
  bool Finish();

 private:
  struct Worker;
  class Mailbox;
  struct Item {
    size_t order;
    Found found;
    std::wstring reach;
  };

  bool StartWorker();
  void SendTo(Worker& worker);
  void Pump(bool wait);
  void Dispatch();
  bool Collect();
  void Deliver();
  void EndAll(bool now);
  void Retire(Worker& worker);

  const WorkerSetup setup_;
  tirvex::win32::UniqueHandle job_;
  std::unique_ptr<Mailbox> mail_;
  std::vector<std::unique_ptr<Worker>> workers_;
  std::deque<Item> unsent_;
  std::map<size_t, FileOutcome> ready_;  // answered, waiting for an earlier file
  size_t given_ = 0, delivered_ = 0;
  unsigned nextId_ = 0;
  bool canStart_ = true;
};

}  // namespace hxphost
