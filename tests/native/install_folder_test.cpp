#include <gtest/gtest.h>

#include <string>

#include "bridge/install_folder.h"

namespace {

using tirvex::CheckInstallFolder;
using tirvex::FolderProblem;

TEST(CheckInstallFolder, OnlyAbsoluteFoldersThatLeaveRoomForTheScanner) {
  const std::string longest = "C:\\" + std::string(tirvex::kMaxProgramPath - tirvex::kScannerFileName.size() - 3, 'd');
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
      {"C:\\" + std::string(1095, 'd'), FolderProblem::kTooLong},
  };
  for (const auto& c : cases) EXPECT_EQ(CheckInstallFolder(c.folder), c.expected) << '"' << c.folder << '"';
}

}  // namespace
