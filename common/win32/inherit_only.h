// One of the launcher's pieces that hxphost's workers start with too.
#pragma once

#include <windows.h>

namespace tirvex::win32 {

// The attribute list that limits what the program inherits to the handles
// named. A host's own inheritable handles (pipe ends, events) would otherwise
// live on in the program and in whatever it starts.
class InheritOnly {
 public:
  InheritOnly(HANDLE first, HANDLE second) {
    if (first != nullptr) handles_[count_++] = first;
    if (second != nullptr) handles_[count_++] = second;
    if (count_ == 0) return;  // inheritance is simply off
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    if (size == 0 || size > sizeof storage_) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return;
    }
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_);
    if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) return;
    if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_, count_ * sizeof(HANDLE),
                                   nullptr, nullptr)) {
      const DWORD error = GetLastError();
      DeleteProcThreadAttributeList(list);
      SetLastError(error);
      return;
    }
    list_ = list;
  }
  InheritOnly(const InheritOnly&) = delete;
  InheritOnly& operator=(const InheritOnly&) = delete;
  ~InheritOnly() {
    if (list_ != nullptr) DeleteProcThreadAttributeList(list_);
  }

  // Without the list nothing is started: inheriting every handle instead
  // would hand the host's handles to a program of somebody else's.
  bool ready() const { return count_ == 0 || list_ != nullptr; }
  LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

 private:
  HANDLE handles_[2] = {};
  DWORD count_ = 0;
  alignas(8) unsigned char storage_[128];
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

}  // namespace tirvex::win32
