/*
 * Decides from the text alone, without touching the disk, whether a folder can hold the scanner.
 * The tests run in order: empty, then absolute (a drive with a separator, or a server and share),
 * then length. The first that fails names the problem.
 */
#include "scanner/install_folder.h"

namespace tirvex {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// "\\server\share" with a real server name: not "\\.\" (devices) nor "\\?\"
// (raw names the program-start rules do not apply to).
bool IsUncName(std::string_view folder) {
  // The shortest name that can pass is "\\a\b", five characters.
  if (folder.size() < 5 || !IsSeparator(folder[0]) || !IsSeparator(folder[1])) return false;
  const std::string_view rest = folder.substr(2);
  const size_t server_end = rest.find_first_of("\\/");
  if (server_end == 0 || server_end == std::string_view::npos) return false;
  const std::string_view server = rest.substr(0, server_end);
  if (server == "." || server == "?") return false;
  const std::string_view share = rest.substr(server_end + 1);
  return !share.empty() && !IsSeparator(share.front());
}

}  // namespace

FolderProblem CheckInstallFolder(std::string_view folder) {
  if (folder.empty()) return FolderProblem::kEmpty;
  // "C:" and "C:dir" depend on the drive's current directory, so a separator must follow the
  // colon.
  const bool drive = folder.size() >= 3 && IsDriveLetter(folder[0]) && folder[1] == ':' && IsSeparator(folder[2]);
  if (!drive && !IsUncName(folder)) return FolderProblem::kNotAbsolute;
  if (folder.size() + kScannerFileName.size() > kMaxProgramPath) return FolderProblem::kTooLong;
  return FolderProblem::kNone;
}

}  // namespace tirvex
