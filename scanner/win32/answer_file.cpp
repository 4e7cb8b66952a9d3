#include "answer_file.h"

namespace tirvex::win32 {
namespace {

constexpr char kAnswers[] = "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n";
constexpr DWORD kAnswersSize = sizeof kAnswers - 1;  // 20 bytes, no NUL
static_assert(kAnswersSize == 20);

constexpr int kNameAttempts = 64;

void AppendHex(Text& text, DWORD value) {
  char digits[8];
  int count = 0;
  do digits[count++] = "0123456789abcdef"[value & 15];
  while ((value >>= 4) != 0);
  while (count > 0) text.Append(1, digits[--count]);
}

}  // namespace

// Makes up names until one is free; CREATE_NEW never opens an existing file.
bool AnswerFile::CreateFresh(UniqueHandle& writer) {
  char folder[MAX_PATH + 1];
  const DWORD length = GetTempPathA(sizeof folder, folder);
  if (length == 0 || length > MAX_PATH) return false;

  static LONG sequence = 0;  // constant-initialized: nothing runs at load
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    path_ = Text(std::string_view(folder, length));
    path_.Append("tvx");
    AppendHex(path_, GetCurrentProcessId());
    path_.Append("-");
    AppendHex(path_, GetTickCount());
    path_.Append("-");
    AppendHex(path_, static_cast<DWORD>(InterlockedIncrement(&sequence)));
    path_.Append(".tmp");
    if (!path_.ok()) return false;
    writer.reset(CreateFileA(path_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
    if (writer) return true;
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return false;
  }
  return false;
}

bool AnswerFile::Create(Text& error) {
  {
    UniqueHandle writer;
    if (!CreateFresh(writer)) {
      error = Text("Cannot create file ");
      error.Append(path_.empty() ? "in the temporary folder" : path_.view());
      return false;
    }
    created_ = true;
    DWORD written = 0;
    WriteFile(writer.get(), kAnswers, kAnswersSize, &written, nullptr);
  }
  // The scanner may pass its standard input on to programs of its own that
  // outlive it; deleting on close removes the file once the last of them lets
  // go, where a DeleteFileA after the run would fail against their handles.
  SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
  read_handle_.reset(CreateFileA(path_.c_str(), GENERIC_READ, 0, &inheritable, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
  if (!read_handle_) {  // the destructor deletes the file by name
    error = Text("Cannot open file ");
    error.Append(path_.view());
    return false;
  }
  return true;
}

AnswerFile::~AnswerFile() {
  // Once reopened, the file goes when its last handle closes; before that it
  // has to be deleted by name. A failure leaves a stray file in the temporary
  // folder, nothing worse.
  if (read_handle_) read_handle_.reset();
  else if (created_) DeleteFileA(path_.c_str());
}

}  // namespace tirvex::win32
