// The checksum lines of md5sum, sha1sum and sha256sum, plain and in their
// --tag form, written and read back (-c/--check) as coreutils does.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/codec.h"
#include "cli/io.h"

namespace cli {

// LineForm is how digest_line writes: md5sum's -b, -z and --tag.
struct LineForm {
  std::string tag;  // the algorithm of the BSD form ("SHA256"), or empty
  bool binary = false;  // "<digest> *<name>" (-b) rather than "<digest>  <name>"
  bool zero = false;  // end with a NUL byte and escape nothing (-z)
};

// digest_line returns "<digest>  <name>\n" (" *" for binary), or with a
// tag "<TAG> (<name>) = <digest>\n"; a name holding a backslash, a line feed
// or a carriage return is escaped (\\, \n, \r) and the line marked with a
// leading backslash, so that every line reads back. With zero the name is
// written as it is and the line ends with a NUL byte, as md5sum -z does.
std::string digest_line(std::string_view digest, std::string_view name, const LineForm& form);

struct CheckOptions {
  bool quiet = false;  // no "OK" lines
  bool status = false;  // no lines at all; the exit status says it
  bool strict = false;  // a misformatted line fails the check
  bool warn = false;  // say which lines are misformatted
  bool ignore_missing = false;  // a listed file that does not exist is passed over
};

// check_files reads each checksum file (- is standard input) and checks the
// files its lines name, with digest (which throws FileError for a file that
// cannot be read), writing "NAME: OK" / "NAME: FAILED" / "NAME: FAILED open
// or read" to out and the warnings to standard error, as coreutils does.
// A line holding a NUL byte is improperly formatted, in either form. The
// first write to out that fails ends the run (UsageError).
// tag names the algorithm in --tag lines ("SHA256") and hex_len is the
// length of its hex digest. Returns 0 when every check passed, 1 when one
// failed, 2 when a checksum file could not be read.
int check_files(const std::vector<std::string>& files, std::string_view tag, std::size_t hex_len,
                const std::function<Bytes(const std::string&)>& digest, const CheckOptions& options,
                Output* out);

}  // namespace cli
