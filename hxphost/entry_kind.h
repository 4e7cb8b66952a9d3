// What a folder listing's entry is, from the listing alone: its attributes
// and, for a reparse point, its tag. Opening a name to ask would let the
// system's name rules ("x " taken as "x") answer for a neighbour, so nothing
// here touches the file system. Portable: the few bits it reads are its own
// constants, which file_list.cpp holds against <windows.h>.
#pragma once

#include <cstdint>

namespace hxphost {

enum class EntryKind {
  kFile,    // checked (a cloud placeholder, a deduplicated file, an app-exec link are files too)
  kFolder,  // listed and, with -r, walked
  kLink,    // a name surrogate (symbolic link, junction and the like): neither checked nor entered
};

inline constexpr std::uint32_t kAttributeDirectory = 0x10;      // FILE_ATTRIBUTE_DIRECTORY
inline constexpr std::uint32_t kAttributeReparsePoint = 0x400;  // FILE_ATTRIBUTE_REPARSE_POINT
inline constexpr std::uint32_t kTagNameSurrogate = 0x20000000;  // the bit IsReparseTagNameSurrogate tests

// `tag` is WIN32_FIND_DATAW::dwReserved0, which holds the reparse tag only
// when `attributes` has the reparse point bit.
EntryKind ClassifyEntry(std::uint32_t attributes, std::uint32_t tag);

}  // namespace hxphost
