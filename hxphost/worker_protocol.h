// What hxphost and its workers say over their two pipes: records of a
// 32-bit little-endian length and that many bytes. The parent sends one
// file per record, its names in UTF-16 each ended by a NUL (a NUL is the one
// character no Windows name holds), and the worker answers each with its
// finished line (UTF-16, to the record's end) and what it counts as, one
// record, in the order sent.
#pragma once

#include <windows.h>

#include <string>

#include "hxphost/file_list.h"
#include "hxphost/file_outcome.h"

namespace hxphost {

// Far above any name or line; a length past it is a broken stream.
inline constexpr size_t kMaxRecordBytes = 1 << 20;

bool WriteRecord(HANDLE pipe, const std::string& payload);
// False at the end of the stream, on a broken or oversized one.
bool ReadRecord(HANDLE pipe, std::string& payload);

// `reach`: the name the worker opens the file by, since its current folder
// is its own (see FileRun::Check).
std::string EncodeRequest(const Found& found, const std::wstring& reach);
bool DecodeRequest(const std::string& payload, Found& found, std::wstring& reach);

std::string EncodeReply(const FileOutcome& outcome);
bool DecodeReply(const std::string& payload, FileOutcome& outcome);

}  // namespace hxphost
