// What the scanner was asked to do.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace mdl32cli {

struct ScanOptions {
  std::string reportPath;  // "-p=FILE"; empty: the report goes to standard output
  bool cure = false;       // "-di"
  std::string file;        // the last argument
};

// Arguments that cannot be understood; the text says which one.
class ArgumentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "-f -s -nc -nb -all -ss -mac" are accepted and change nothing. The last
// argument is the file unless it is one of the options: a file whose name
// looks like an option is given as ".\-name". The report name is kept even
// when an error is thrown, so that the error can still be reported there.
ScanOptions ParseOptions(const std::vector<std::string>& arguments, std::string& reportPath);

}  // namespace mdl32cli
