#include "installer/custom_action/msi_session.h"

namespace tirvex::installer {

WideText MsiSession::Property(const wchar_t* name) const {
  WideText value;
  wchar_t probe[1] = {L'\0'};
  DWORD size = 0;
  if (MsiGetPropertyW(install_, name, probe, &size) != ERROR_MORE_DATA || size == 0) return value;
  // It may grow between the two calls; then it is read once more at its new size.
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (!value.Resize(size).ok()) return value;
    DWORD room = size + 1;
    const UINT read = MsiGetPropertyW(install_, name, value.data(), &room);
    if (read == ERROR_SUCCESS) {
      value.Resize(room);
      return value;
    }
    if (read != ERROR_MORE_DATA) break;
    size = room;
  }
  return WideText();
}

bool MsiSession::SetProperty(const wchar_t* name, std::wstring_view value) const {
  const WideText text(value);
  return text.ok() && MsiSetPropertyW(install_, name, text.c_str()) == ERROR_SUCCESS;
}

void MsiSession::Send(INSTALLMESSAGE kind, std::wstring_view text) const {
  // The text goes in as a field, not as the record's template, so that
  // brackets in a folder's name are not read as property references.
  const UniqueMsiHandle record(MsiCreateRecord(1));
  const WideText line(text);
  if (!record || !line.ok()) return;
  MsiRecordSetStringW(record.get(), 0, L"[1]");
  MsiRecordSetStringW(record.get(), 1, line.c_str());
  MsiProcessMessage(install_, kind, record.get());
}

void MsiSession::Log(std::wstring_view line) const { Send(INSTALLMESSAGE_INFO, line); }

void MsiSession::ShowError(std::wstring_view message) const {
  Send(static_cast<INSTALLMESSAGE>(INSTALLMESSAGE_ERROR | MB_OK | MB_ICONERROR), message);
}

}  // namespace tirvex::installer
