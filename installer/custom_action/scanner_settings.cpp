// Built with exceptions, unlike the rest of the custom actions: the
// scanner's settings parser works on std::string, and whatever it throws
// (only bad_alloc) is caught here and becomes kNoMemory.
#include "installer/custom_action/scanner_settings.h"

#include <cstdio>
#include <string>

#include "scanner/config.h"
#include "scanner/settings_file.h"

namespace tirvex::installer {
namespace {

// One property and the key of mdl32cli.ini it becomes.
struct Row {
  const char* property;
  const char* key;
  std::wstring_view value;
  size_t line = 0;  // its line in the file; 0: not written
};

// A value becomes the rest of one line as it is: printable ASCII only (every
// value the scanner takes is), and no comment sign, which would cut it short
// unseen ("a:1 ;b:2" would drop a server).
bool PlainValue(const Row& row, std::string& value, std::string& problem) {
  value.clear();
  for (const wchar_t c : row.value) {
    if (c == L';' || c == L'#') {
      const bool list = c == L';' && std::string_view(row.key) == "servers";
      problem = std::string(row.property) + " holds '" + static_cast<char>(c) +
                "', which would start a comment in mdl32cli.ini and cut the value short" +
                (list ? ": separate servers with commas." : ".");
      return false;
    }
    if (c < 0x20 || c > 0x7E) {
      char code[16];
      std::snprintf(code, sizeof code, "<U+%04X>", static_cast<unsigned>(c));
      problem = std::string(row.property) + " holds " + code +
                ", which no setting of the scanner takes: give it in ASCII, on one line.";
      return false;
    }
    value += static_cast<char>(c);
  }
  return true;
}

// The scanner's problem for the file ("line N: why"), said of the property
// that wrote line N.
std::string ProblemOf(const Row* rows, size_t count, const std::string& text, const std::string& parsed) {
  size_t line = 0, at = 5;  // after "line "
  if (parsed.compare(0, at, "line ") == 0) {
    while (at < parsed.size() && parsed[at] >= '0' && parsed[at] <= '9') line = line * 10 + (parsed[at++] - '0');
  }
  if (line != 0 && parsed.compare(at, 2, ": ") == 0) {
    for (size_t i = 0; i < count; ++i) {
      if (rows[i].line != line) continue;
      std::string value;
      for (const wchar_t c : rows[i].value) value += static_cast<char>(c);  // checked ASCII by now
      return std::string(rows[i].property) + " \"" + value + "\" is refused by the scanner's settings rules: " +
             parsed.substr(at + 2) + ".";
    }
  }
  return "The scanner would refuse the mdl32cli.ini made from CLAMD_SERVERS (" + std::to_string(text.size()) +
         " bytes): " + parsed + ".";
}

SettingsOutcome Compose(const EngineProperties& properties, std::string& text, std::string& problem) {
  Row rows[] = {{"CLAMD_SERVERS", "servers", properties.servers},
                {"CLAMD_ORDER", "order", properties.order},
                {"CLAMD_MAX_SIZE", "max_size", properties.maxSize}};
  constexpr size_t kRows = sizeof rows / sizeof rows[0];
  if (properties.servers.empty()) {
    for (const Row& row : rows) {
      if (row.value.empty()) continue;
      // As the scanner refuses clamd's keys beside the demo engine.
      problem = std::string(row.property) +
                " is given without CLAMD_SERVERS, and means nothing without the servers it is for: give "
                "CLAMD_SERVERS=HOST:PORT,... as well.";
      return SettingsOutcome::kRefused;
    }
    return SettingsOutcome::kNotAsked;
  }

  text =
      "; Settings of the mdl32cli scanner, written by the Tirvex95 installer\r\n"
      "; from its CLAMD_* properties. Upgrade, repair and uninstall keep this\r\n"
      "; file; change it here (mdl32cli.ini.example names every key).\r\n"
      "[engine]\r\n"
      "kind = clamd\r\n";
  size_t line = 5;
  for (Row& row : rows) {
    if (row.value.empty()) continue;
    std::string value;
    if (!PlainValue(row, value, problem)) return SettingsOutcome::kRefused;
    text += std::string(row.key) + " = " + value + "\r\n";
    row.line = ++line;
  }
  // The scanner's whole reading, its size limit too: a value it would refuse
  // (a transform's Property table is not held by any command line's length)
  // is refused here, before anything is installed.
  mdl32cli::EngineConfig config;
  std::string parsed;
  if (!mdl32cli::ReadSettingsBytes(text, config, parsed)) {
    problem = ProblemOf(rows, kRows, text, parsed);
    return SettingsOutcome::kRefused;
  }
  return SettingsOutcome::kReady;
}

}  // namespace

SettingsOutcome ComposeSettings(const EngineProperties& properties, Text& text, Text& problem) {
  try {
    std::string composed, why;
    const SettingsOutcome outcome = Compose(properties, composed, why);
    text = Text(composed);
    problem = Text(why);
    return text.ok() && problem.ok() ? outcome : SettingsOutcome::kNoMemory;
  } catch (...) {
    return SettingsOutcome::kNoMemory;
  }
}

size_t FoundSettingsReadLimit() { return mdl32cli::kSettingsFileLimit + 1; }

FoundSettings JudgeFoundSettings(std::string_view bytes, Text& what) {
  try {
    mdl32cli::EngineConfig config;
    std::string problem, said;
    FoundSettings found = FoundSettings::kUnusable;
    if (!mdl32cli::ReadSettingsBytes(bytes, config, problem)) {
      said = "the scanner cannot use it (" + problem + ")";
    } else if (config.kind == mdl32cli::EngineKind::kBuiltin) {
      found = FoundSettings::kDemo;
      said = "it sets the demo engine (kind = builtin), which finds only the test file and passes real viruses as clean";
    } else {
      found = FoundSettings::kClamd;
      said = "it sets up the clamd engine with servers ";
      for (size_t i = 0; i < config.servers.size(); ++i) said += (i == 0 ? "" : ", ") + config.servers[i].text;
    }
    // A file's own text goes into the log only as ASCII.
    for (char& c : said) c = c < 0x20 || c > 0x7E ? '?' : c;
    what = Text(said);
    return what.ok() ? found : FoundSettings::kNoMemory;
  } catch (...) {
    return FoundSettings::kNoMemory;
  }
}

}  // namespace tirvex::installer
