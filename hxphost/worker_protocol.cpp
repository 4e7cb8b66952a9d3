/*
 * Carries requests and replies over a byte pipe as records, each a four-byte length, low byte
 * first, and then that many payload bytes. The encoders and decoders turn fields into a payload
 * and back, so each pair must agree on order and size. Texts travel as raw wchar_t units, which
 * both ends must lay out alike.
 */
#include "hxphost/worker_protocol.h"

#include <cstring>

namespace hxphost {
namespace {

bool WriteAll(HANDLE pipe, const char* data, size_t size) {
  while (size > 0) {
    DWORD wrote = 0;
    if (!WriteFile(pipe, data, static_cast<DWORD>(size), &wrote, nullptr) || wrote == 0) return false;
    data += wrote;
    size -= wrote;
  }
  return true;
}

bool ReadAll(HANDLE pipe, char* data, size_t size) {
  while (size > 0) {
    DWORD got = 0;
    // A pipe may hand over fewer bytes than asked for, so the loop goes on where the last read
    // stopped. The pipe's end gives false, even in the middle of a record.
    if (!ReadFile(pipe, data, static_cast<DWORD>(size), &got, nullptr) || got == 0) return false;
    data += got;
    size -= got;
  }
  return true;
}

void AppendWide(std::string& out, const std::wstring& text) {
  out.append(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
  // The NUL is the only separator, so a text must not hold one itself.
  out.append(sizeof(wchar_t), '\0');
}

// The next NUL-ended UTF-16 text from `at`.
bool TakeWide(const std::string& in, size_t& at, std::wstring& text) {
  text.clear();
  for (; at + sizeof(wchar_t) <= in.size(); at += sizeof(wchar_t)) {
    wchar_t c;
    std::memcpy(&c, in.data() + at, sizeof c);
    if (c == L'\0') {
      at += sizeof(wchar_t);
      return true;
    }
    text += c;
  }
  return false;
}

}  // namespace

bool WriteRecord(HANDLE pipe, const std::string& payload) {
  if (payload.size() > kMaxRecordBytes) return false;
  const auto size = static_cast<uint32_t>(payload.size());
  const char length[4] = {static_cast<char>(size), static_cast<char>(size >> 8), static_cast<char>(size >> 16),
                          static_cast<char>(size >> 24)};
  return WriteAll(pipe, length, sizeof length) && WriteAll(pipe, payload.data(), payload.size());
}

bool ReadRecord(HANDLE pipe, std::string& payload) {
  unsigned char length[4];
  if (!ReadAll(pipe, reinterpret_cast<char*>(length), sizeof length)) return false;
  const uint32_t size = length[0] | length[1] << 8 | length[2] << 16 | static_cast<uint32_t>(length[3]) << 24;
  // Checked before the resize, so that a garbled length cannot ask for a huge buffer.
  if (size > kMaxRecordBytes) return false;
  payload.resize(size);
  return ReadAll(pipe, payload.data(), size);
}

std::string EncodeRequest(const Found& found, const std::wstring& reach) {
  std::string out;
  AppendWide(out, found.name);
  AppendWide(out, found.literal);
  AppendWide(out, reach);
  out += found.listed ? '1' : '0';
  return out;
}

bool DecodeRequest(const std::string& payload, Found& found, std::wstring& reach) {
  size_t at = 0;
  found.problem.clear();
  // Exactly one byte, the listed flag, must be left after the three texts. With name "a", an empty
  // literal and reach "b" they take 4 + 2 + 4 bytes, so `at` is 10 and the payload must be 11.
  if (!TakeWide(payload, at, found.name) || !TakeWide(payload, at, found.literal) || !TakeWide(payload, at, reach) ||
      at + 1 != payload.size() || (payload[at] != '0' && payload[at] != '1'))
    return false;
  found.listed = payload[at] == '1';
  return true;
}

std::string EncodeReply(const FileOutcome& outcome) {
  std::string out;
  out += static_cast<char>(outcome.counted);
  out += static_cast<char>(outcome.status);
  // The line's UTF-16 to the record's end: the record's length ends it.
  out.append(reinterpret_cast<const char*>(outcome.line.data()), outcome.line.size() * sizeof(wchar_t));
  return out;
}

bool DecodeReply(const std::string& payload, FileOutcome& outcome) {
  // Two bytes are the least, for an empty line. kNoVerdict serves as the upper bound, so a Counted
  // value above it would be refused.
  if (payload.size() < 2 || static_cast<unsigned char>(payload[0]) > static_cast<unsigned char>(Counted::kNoVerdict) ||
      payload[1] < 0 || payload[1] > 2)
    return false;
  outcome.counted = static_cast<Counted>(payload[0]);
  outcome.status = payload[1];
  // Counted and status are already set when this fails, so the outcome counts only when the result
  // is true.
  if ((payload.size() - 2) % sizeof(wchar_t) != 0) return false;
  outcome.line.resize((payload.size() - 2) / sizeof(wchar_t));
  std::memcpy(outcome.line.data(), payload.data() + 2, payload.size() - 2);
  return true;
}

}  // namespace hxphost
