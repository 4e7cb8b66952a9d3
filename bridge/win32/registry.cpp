#include "bridge/win32/registry.h"

#include "common/win32/ansi_text.h"
#include "common/win32/unique_any.h"

namespace tirvex::win32 {
namespace {

// Why a key or value cannot be had; `notFound` is what a missing one is.
RegistryText::Status Unreachable(LONG error, RegistryText::Status notFound) {
  if (error == ERROR_FILE_NOT_FOUND) return notFound;
  if (error == ERROR_ACCESS_DENIED) return RegistryText::Status::kAccessDenied;
  return RegistryText::Status::kFailed;
}

}  // namespace

RegistryText ReadRegistryString(HKEY root, const char* keyPath, const char* valueName) {
  using Status = RegistryText::Status;
  RegistryText result;
  const WideText key_name = ToWide(keyPath);
  const WideText value_name = ToWide(valueName);
  if (!key_name.ok() || !value_name.ok()) {
    result.status = Status::kOutOfMemory;
    return result;
  }

  UniqueHkey key;
  // Query rights only: a user who may read the key but not change it must
  // still find the scanner.
  result.error = RegOpenKeyExW(root, key_name.c_str(), 0, KEY_QUERY_VALUE, key.put());
  if (result.error != ERROR_SUCCESS) {
    result.status = Unreachable(result.error, Status::kNoKey);
    return result;
  }

  // One read into a buffer that fits any folder a scanner can be started
  // from; only a longer value takes a second read at its own size.
  wchar_t fits[MAX_PATH + 1];
  WideText larger;
  const wchar_t* text = fits;
  DWORD type = REG_NONE;
  DWORD size = sizeof fits - sizeof(wchar_t);
  LONG read = RegQueryValueExW(key.get(), value_name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(fits), &size);
  if (read == ERROR_MORE_DATA) {
    if (!larger.Resize(size / sizeof(wchar_t) + 1).ok()) {  // one unit more, to end an odd or unterminated text
      result.status = Status::kOutOfMemory;
      return result;
    }
    read = RegQueryValueExW(key.get(), value_name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(larger.data()),
                            &size);
    if (read != ERROR_SUCCESS) {
      result.status = Status::kReadFailed;
      result.error = read;
      return result;
    }
    text = larger.c_str();
  } else if (read != ERROR_SUCCESS) {
    result.status = Unreachable(read, Status::kNoValue);
    result.error = read;
    return result;
  }
  result.type = type;
  if (size == 0) return result;  // no data counts as no value, whatever its type
  if (type != REG_SZ && type != REG_EXPAND_SZ) {
    result.status = Status::kInvalidType;
    return result;
  }
  int length = 0;
  const int units = static_cast<int>(size / sizeof(wchar_t));
  while (length < units && text[length] != L'\0') ++length;
  // The ANSI functions would quietly map a character the code page lacks to a
  // look-alike and so name another folder than the one set.
  const std::wstring_view stored(text, static_cast<size_t>(length));
  switch (ToExactAnsi(stored, result.text)) {
    case AnsiConversion::kExact: break;
    case AnsiConversion::kNotAnsi:
      result.status = Status::kNotAnsi;
      result.stored = WideText(stored);
      break;
    case AnsiConversion::kOutOfMemory: result.status = Status::kOutOfMemory; break;
  }
  return result;
}

Text DescribeRegistryError(RegistryText::Status status, const char* valueName) {
  using Status = RegistryText::Status;
  Text message;
  switch (status) {
    case Status::kOk:
    case Status::kNoKey:
    case Status::kNoValue:
    case Status::kAccessDenied:
    case Status::kFailed: return message;
    case Status::kOutOfMemory: return Text("Out of memory");
    case Status::kInvalidType: message.Append("Invalid data type for '"); break;
    case Status::kReadFailed: message.Append("Failed to get data for '"); break;
    case Status::kNotAnsi: message.Append("Characters outside the ANSI code page in '"); break;
  }
  message.Append(valueName).Append("'");
  return message;
}

}  // namespace tirvex::win32
