// The two kinds of failure the command reports, each with the exit status it
// ends the run with. The message is one line and names the file or option.
#pragma once

#include <stdexcept>
#include <string>

namespace cli {

inline constexpr int EXIT_BAD_DATA = 1;
inline constexpr int EXIT_USAGE = 2;

// UsageError: a bad option or key, unreadable input, unwritable output, bad
// hex or base64, input over a format's limit. Exit status 2.
class UsageError : public std::runtime_error {
 public:
  explicit UsageError(const std::string& what) : std::runtime_error(what) {}
};

// OptionError: a usage error in the options of a command, reported with a
// pointer to that command's --help.
class OptionError : public UsageError {
 public:
  explicit OptionError(const std::string& what) : UsageError(what) {}
};

// FileError: a file that cannot be opened or read, with the errno value.
// A UsageError; the checks tell a missing file (ENOENT) from the others.
class FileError : public UsageError {
 public:
  FileError(const std::string& what, int error) : UsageError(what), error_(error) {}
  int error() const { return error_; }

 private:
  int error_;
};

// DataError: the input is well-formed bytes but does not decrypt. Exit
// status 1.
class DataError : public std::runtime_error {
 public:
  explicit DataError(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace cli
