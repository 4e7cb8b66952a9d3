#include "bridge/install_folder.h"

namespace tirvex {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// "\\server\share" with a real server name: not "\\.\" (devices) nor "\\?\"
// (raw names the program-start rules do not apply to).
bool IsUncName(std::string_view folder) {
  // No substr: its range check would bring the C++ runtime's exceptions
  // into the plug-in.
  if (folder.size() < 5 || !IsSeparator(folder[0]) || !IsSeparator(folder[1])) return false;
  size_t server_end = 2;
  while (server_end < folder.size() && !IsSeparator(folder[server_end])) ++server_end;
  const size_t server_size = server_end - 2;
  if (server_size == 0 || server_end + 1 >= folder.size()) return false;
  if (server_size == 1 && (folder[2] == '.' || folder[2] == '?')) return false;
  return !IsSeparator(folder[server_end + 1]);
}

}  // namespace

FolderProblem CheckInstallFolder(std::string_view folder) {
  if (folder.empty()) return FolderProblem::kEmpty;
  const bool drive = folder.size() >= 3 && IsDriveLetter(folder[0]) && folder[1] == ':' && IsSeparator(folder[2]);
  if (!drive && !IsUncName(folder)) return FolderProblem::kNotAbsolute;
  if (folder.size() > kMaxInstallFolder) return FolderProblem::kTooLong;
  return FolderProblem::kNone;
}

}  // namespace tirvex
