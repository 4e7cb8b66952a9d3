#include "answer_file.h"

#include <cstdio>

#include "scanner_error.h"

namespace tirvex::win32 {
namespace {

constexpr char kAnswers[] = "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n";
constexpr DWORD kAnswersSize = sizeof kAnswers - 1;  // 20 bytes, no NUL
static_assert(kAnswersSize == 20);

constexpr int kNameAttempts = 64;

// Makes up names until one is free; CREATE_NEW never opens an existing file.
UniqueHandle CreateFresh(std::string& path) {
  char folder[MAX_PATH + 1];
  const DWORD length = GetTempPathA(sizeof folder, folder);
  if (length == 0 || length > MAX_PATH) throw ScannerError("Cannot create file in the temporary folder");

  static LONG sequence = 0;  // constant-initialized: nothing runs at load
  const DWORD process = GetCurrentProcessId();
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    char name[64];
    std::snprintf(name, sizeof name, "tvx%lx-%lx-%lx.tmp", static_cast<unsigned long>(process),
                  static_cast<unsigned long>(GetTickCount()),
                  static_cast<unsigned long>(InterlockedIncrement(&sequence)));
    path = std::string(folder) + name;
    UniqueHandle file(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file) return file;
    if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  throw ScannerError("Cannot create file " + path);
}

}  // namespace

AnswerFile::AnswerFile() {
  {
    UniqueHandle writer = CreateFresh(path_);
    DWORD written = 0;
    WriteFile(writer.get(), kAnswers, kAnswersSize, &written, nullptr);
  }

  SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
  read_handle_.reset(CreateFileA(path_.c_str(), GENERIC_READ, 0, &inheritable, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!read_handle_) {
    DeleteFileA(path_.c_str());
    throw ScannerError("Cannot open file " + path_);
  }
}

AnswerFile::~AnswerFile() {
  read_handle_.reset();
  DeleteFileA(path_.c_str());  // a failure leaves a stray temporary file, nothing worse
}

}  // namespace tirvex::win32
