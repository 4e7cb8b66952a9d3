/*
 * Saves the registry value, then enters the fresh folder; teardown undoes both in reverse order.
 */
#include "tests/support/work_folder_test.h"

namespace tirvex::test_support {

void WorkFolderTest::SetUp() {
  savedValue_.emplace();
  folder_.emplace(prefix_);
  work_ = folder_->path();
  ASSERT_TRUE(folder_->made()) << work_;
}

void WorkFolderTest::TearDown() {
  folder_.reset();
  savedValue_.reset();
}

}  // namespace tirvex::test_support
