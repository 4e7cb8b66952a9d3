// Everything the plug-in and the scanner program agree on, in one place:
// where the scanner is found, how it is called, and the words of its report
// that decide a verdict.
#pragma once

#include <cstddef>
#include <string_view>

namespace tirvex {

// Where the scanner's install folder is set: HKEY_LOCAL_MACHINE, this key,
// this string value.
inline constexpr char kInstallKeyPath[] = "SOFTWARE\\Tirvex\\Mirdel95";
inline constexpr char kInstallValueName[] = "Path";

// The scanner program's file name, directly in the install folder.
inline constexpr std::string_view kScannerProgram = "mdl32cli.exe";

// Joined directly behind the install folder to name the scanner program. The
// trailing blank is part of the name the scanner has always been started
// by; the system drops it when it looks the program up.
inline constexpr std::string_view kScannerFileName = "\\mdl32cli.exe ";
static_assert(kScannerFileName.size() == kScannerProgram.size() + 2 && kScannerFileName.front() == '\\' &&
                  kScannerFileName.substr(1, kScannerProgram.size()) == kScannerProgram &&
                  kScannerFileName.back() == ' ',
              "the program started is the one the install folder is said to hold");

// The files the scanner opens beside itself, by the same plain paths: its
// settings and the built-in engine's signature list. The scanner keeps its
// own copy of these names: it is a program apart and shares no header with
// the plug-in.
inline constexpr std::string_view kScannerFilesBeside[] = {"\\mdl32cli.ini", "\\signatures.txt"};

// The scanner writes its report under this name ("-p="), in the folder it
// runs in, which is the host's current directory.
inline constexpr char kReportName[] = "tirvex.log";

inline constexpr std::string_view kCheckOptions = "-f -s -nc -nb -all -ss -p=tirvex.log -mac ";
inline constexpr std::string_view kCureOptions = "-f -s -nc -nb -all -ss -di -p=tirvex.log -mac ";

// A cure differs from a check by "-di" alone, standing just before the
// report's option.
constexpr bool IsCheckWithCureOption(std::string_view cure, std::string_view check) {
  constexpr std::string_view kCureOption = "-di ";
  const size_t at = check.find("-p=");
  return at != std::string_view::npos && cure.size() == check.size() + kCureOption.size() &&
         cure.substr(0, at) == check.substr(0, at) && cure.substr(at, kCureOption.size()) == kCureOption &&
         cure.substr(at + kCureOption.size()) == check.substr(at);
}
static_assert(IsCheckWithCureOption(kCureOptions, kCheckOptions), "the cure option string is the check's with -di");

// Whether `options` hands the scanner kReportName as a whole option of its
// own ("-p=" and the name, then a blank), so that the report written is the
// one read back.
constexpr bool NamesTheReport(std::string_view options) {
  constexpr std::string_view kReportOption = "-p=";
  constexpr std::string_view report = kReportName;
  for (size_t at = options.find(kReportOption); at != std::string_view::npos;
       at = options.find(kReportOption, at + 1)) {
    const std::string_view rest = options.substr(at + kReportOption.size());
    const bool starts = at == 0 || options[at - 1] == ' ';
    if (starts && rest.substr(0, report.size()) == report && rest.size() > report.size() &&
        rest[report.size()] == ' ')
      return true;
  }
  return false;
}
static_assert(NamesTheReport(kCheckOptions) && NamesTheReport(kCureOptions),
              "the report name handed to the scanner is the one read back");

// The report's marker words. After the first line holding kStartMarker, the
// first line holding one of the other three decides.
inline constexpr std::string_view kStartMarker = "Sweeping";
inline constexpr std::string_view kCleanMarker = "swept in";
inline constexpr std::string_view kVirusMarker = ">>> Virus ";
inline constexpr std::string_view kFailureMarker = "Could not";

// Longest program name the system starts (MAX_PATH less its NUL), and the
// longest plain path the scanner opens.
inline constexpr size_t kMaxProgramPath = 259;

}  // namespace tirvex
