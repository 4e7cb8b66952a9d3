#include <gtest/gtest.h>

#include <string>

#include "bridge/install_folder.h"
#include "engines/builtin/signatures.h"
#include "scanner/config.h"

namespace {

using tirvex::CheckInstallFolder;
using tirvex::FolderProblem;

TEST(CheckInstallFolder, OnlyAbsoluteFoldersThatLeaveRoomForTheScanner) {
  // The system looks the scanner up without the trailing blank, so a
  // 246-character folder gives a 259-character program path, which fits; but
  // the scanner's signature list beside it would not (261), nor at 245 (260).
  const std::string longest = "C:\\" + std::string(241, 'd');
  ASSERT_EQ(longest.size() + std::string_view("\\signatures.txt").size(), tirvex::kMaxProgramPath);
  const struct {
    std::string folder;
    FolderProblem expected;
  } cases[] = {
      {"C:\\Program Files\\Scanner", FolderProblem::kNone},
      {"c:/scanner", FolderProblem::kNone},
      {"C:\\", FolderProblem::kNone},
      {"\\\\server\\share", FolderProblem::kNone},
      {"\\\\server\\share\\scanner\\", FolderProblem::kNone},
      {"", FolderProblem::kEmpty},
      {"scanner", FolderProblem::kNotAbsolute},
      {".\\scanner", FolderProblem::kNotAbsolute},
      {"..\\scanner", FolderProblem::kNotAbsolute},
      {"\\scanner", FolderProblem::kNotAbsolute},
      {"C:scanner", FolderProblem::kNotAbsolute},
      {"C:", FolderProblem::kNotAbsolute},
      {" C:\\scanner", FolderProblem::kNotAbsolute},
      {"\\\\server", FolderProblem::kNotAbsolute},
      {"\\\\server\\", FolderProblem::kNotAbsolute},
      {"\\\\.\\pipe\\x", FolderProblem::kNotAbsolute},
      {"\\\\?\\C:\\scanner", FolderProblem::kNotAbsolute},
      {"1:\\scanner", FolderProblem::kNotAbsolute},
      {longest, FolderProblem::kNone},
      {longest + "d", FolderProblem::kTooLong},
      {longest + "dd", FolderProblem::kTooLong},
      {"\\\\server\\" + std::string(235, 's'), FolderProblem::kNone},
      {"\\\\server\\" + std::string(236, 's'), FolderProblem::kTooLong},
      {"C:\\" + std::string(1095, 'd'), FolderProblem::kTooLong},
  };
  for (const auto& c : cases) EXPECT_EQ(CheckInstallFolder(c.folder), c.expected) << '"' << c.folder << '"';
}

// The scanner keeps its own names for its files: the folder must leave room
// for exactly those, and for the program itself as the system sees it.
TEST(CheckInstallFolder, LeavesRoomForTheFilesTheScannerOpens) {
  EXPECT_EQ(tirvex::kScannerProgramSuffix, "\\mdl32cli.exe");
  EXPECT_EQ(tirvex::kScannerFilesBeside[0], "\\" + std::string(mdl32cli::kConfigName));
  EXPECT_EQ(tirvex::kScannerFilesBeside[1], "\\" + std::string(mdl32cli::kSignatureListName));
}

}  // namespace
