// The walk's classification of listing entries: only a name surrogate's tag
// makes a link; every other reparse point is a file (or folder) to check.
#include "hxphost/entry_kind.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace hxphost {
namespace {

constexpr std::uint32_t kFile = 0x20;  // FILE_ATTRIBUTE_ARCHIVE
constexpr std::uint32_t kDir = kAttributeDirectory;
constexpr std::uint32_t kReparse = kAttributeReparsePoint;
constexpr std::uint32_t kOffline = 0x1000, kRecallOnDataAccess = 0x400000, kSparse = 0x200;

struct Case {
  const char* what;
  std::uint32_t attributes, tag;
  EntryKind kind;
};

TEST(EntryKind, OnlyNameSurrogatesAreLinks) {
  const Case cases[] = {
      {"plain file", kFile, 0, EntryKind::kFile},
      {"plain folder", kDir, 0, EntryKind::kFolder},
      {"a tag without the reparse bit is not read", kFile, 0xA000000C, EntryKind::kFile},
      {"symbolic link to a file", kFile | kReparse, 0xA000000C, EntryKind::kLink},
      {"symbolic link to a folder", kDir | kReparse, 0xA000000C, EntryKind::kLink},
      {"mount point / junction", kDir | kReparse, 0xA0000003, EntryKind::kLink},
      {"WSL symbolic link", kFile | kReparse, 0xA000001D, EntryKind::kLink},
      {"cloud placeholder", kFile | kReparse | kRecallOnDataAccess, 0x9000001A, EntryKind::kFile},
      {"cloud placeholder, CLOUD_1", kFile | kReparse | kOffline, 0x9000101A, EntryKind::kFile},
      {"cloud placeholder, CLOUD_F", kFile | kReparse, 0x9000F01A, EntryKind::kFile},
      {"cloud placeholder folder", kDir | kReparse, 0x9000001A, EntryKind::kFolder},
      {"deduplicated file", kFile | kReparse | kSparse, 0x80000013, EntryKind::kFile},
      {"app-exec link", kFile | kReparse, 0x8000001B, EntryKind::kFile},
      {"single-instance store", kFile | kReparse, 0x80000012, EntryKind::kFile},
      {"Unix socket (WSL)", kFile | kReparse, 0x80000023, EntryKind::kFile},
      {"Wine's Unix link to a folder (tag 0)", kDir | kReparse, 0, EntryKind::kLink},
      {"tag 0 on a file is checked", kFile | kReparse, 0, EntryKind::kFile},
  };
  for (const Case& c : cases) EXPECT_EQ(ClassifyEntry(c.attributes, c.tag), c.kind) << c.what;
}

}  // namespace
}  // namespace hxphost
