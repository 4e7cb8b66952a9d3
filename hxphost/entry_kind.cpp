#include "hxphost/entry_kind.h"

namespace hxphost {

EntryKind ClassifyEntry(std::uint32_t attributes, std::uint32_t tag) {
  const bool folder = (attributes & kAttributeDirectory) != 0;
  if (attributes & kAttributeReparsePoint) {
    if (tag & kTagNameSurrogate) return EntryKind::kLink;
    // Tag 0 is reserved: no Windows file system gives it. Wine does, for a
    // Unix link to a folder; entering one could walk in a loop. On Windows
    // the rule never applies, so it changes nothing there.
    if (tag == 0 && folder) return EntryKind::kLink;
  }
  return folder ? EntryKind::kFolder : EntryKind::kFile;
}

}  // namespace hxphost
