// A worker's own working folder: the scanner writes its report into the
// folder a check runs in, so two workers can never share one.
#pragma once

#include <string>

namespace hxphost {

class PrivateFolder {
 public:
  PrivateFolder() = default;
  ~PrivateFolder() { Remove(); }
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;

  // A new folder in the temporary folder under a name nobody can guess,
  // which only this user may open (its ACL names this process's user alone,
  // and nothing is inherited from above). Never one that was there: made
  // with create-new semantics, another name tried when it exists.
  bool Make();

  // Its files, then the folder; only once nothing runs in it any more.
  // Tries a few times, since a process just ended may hold it a moment.
  void Remove();

  const std::wstring& path() const { return path_; }

 private:
  std::wstring path_;
};

}  // namespace hxphost
