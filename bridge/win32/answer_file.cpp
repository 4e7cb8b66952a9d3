#include "bridge/win32/answer_file.h"

namespace tirvex::win32 {
namespace {

constexpr char kAnswers[] = "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n";
constexpr DWORD kAnswersSize = sizeof kAnswers - 1;  // 20 bytes, no NUL
static_assert(kAnswersSize == 20);

constexpr int kNameAttempts = 64;

void AppendHex(WideText& text, DWORD value) {
  wchar_t digits[8];
  int count = 0;
  do digits[count++] = L"0123456789abcdef"[value & 15];
  while ((value >>= 4) != 0);
  while (count > 0) text.Append(1, digits[--count]);
}

}  // namespace

// Makes up names until one is free; CREATE_NEW never opens an existing file.
// The temporary folder is taken by its UTF-16 name, which is exact whatever
// the ANSI code page.
bool AnswerFile::CreateFresh(UniqueHandle& writer) {
  wchar_t folder[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
  if (length == 0 || length > MAX_PATH) return false;

  static LONG sequence = 0;  // constant-initialized: nothing runs at load
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    path_ = WideText(std::wstring_view(folder, length));
    path_.Append(L"tvx");
    AppendHex(path_, GetCurrentProcessId());
    path_.Append(L"-");
    AppendHex(path_, GetTickCount());
    path_.Append(L"-");
    AppendHex(path_, static_cast<DWORD>(InterlockedIncrement(&sequence)));
    path_.Append(L".tmp");
    if (!path_.ok()) return false;
    writer.reset(CreateFileW(path_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
    if (writer) return true;
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return false;
  }
  return false;
}

bool AnswerFile::Create() {
  {
    UniqueHandle writer;
    if (!CreateFresh(writer)) return false;
    created_ = true;
    // A scanner fed fewer lines than it asks for may wait for the rest.
    DWORD written = 0;
    if (!WriteFile(writer.get(), kAnswers, kAnswersSize, &written, nullptr) || written != kAnswersSize)
      return false;
  }
  // The scanner may pass its standard input on to programs of its own that
  // outlive it; deleting on close removes the file once the last of them lets
  // go, where a DeleteFile after the run would fail against their handles.
  SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
  read_handle_.reset(CreateFileW(path_.c_str(), GENERIC_READ, 0, &inheritable, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
  return static_cast<bool>(read_handle_);  // else the destructor deletes the file by name
}

AnswerFile::~AnswerFile() {
  // Once reopened, the file goes when its last handle closes; before that it
  // has to be deleted by name. A failure leaves a stray file in the temporary
  // folder, nothing worse.
  if (read_handle_) read_handle_.reset();
  else if (created_) DeleteFileW(path_.c_str());
}

}  // namespace tirvex::win32
