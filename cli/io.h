// Input and output of the command. A path of "-" is standard input or
// standard output. Every failure throws UsageError with a message that names
// the file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "cli/codec.h"

namespace cli {

// CHUNK_LEN is the size of one read of a streamed input.
inline constexpr std::int32_t CHUNK_LEN = 64 * 1024;

// display_name returns "standard input" for "-", else path itself.
std::string display_name(const std::string& path);

// read_all returns the whole file at path. A regular file larger than limit
// bytes is refused before anything is allocated or read; other inputs (pipes,
// terminals) are read in chunks and refused as soon as they pass the limit.
// what names the limit in the message ("the most the cipher takes").
Bytes read_all(const std::string& path, std::uint64_t limit, std::string_view what);

// read_chunks streams the file at path to sink in reads of CHUNK_LEN bytes,
// never holding more than one chunk; files of any size work.
void read_chunks(const std::string& path,
                 const std::function<void(const std::uint8_t*, std::int32_t)>& sink);

// stdout_is_terminal says whether standard output is a terminal.
bool stdout_is_terminal();

// Output is where the result goes: standard output for "" or "-", written as
// it comes, or a file replaced only on success. For a file, the bytes go to a
// new temporary file beside it (mkstemp, mode 0666 less the umask); commit()
// flushes it to disk and renames it over path, and an Output destroyed
// without commit() removes it, so a failed run leaves an existing file as it
// was and creates none; so does a run ended by SIGINT, SIGTERM, SIGHUP or
// SIGPIPE, whose handler removes the file and ends the process by the same
// signal. One Output with a file per run. Nothing of an old file (mode,
// owner, links) is kept.
class Output {
 public:
  explicit Output(const std::string& path);
  ~Output();
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  void write(std::string_view bytes);
  void write(const Bytes& bytes);
  void commit();

 private:
  std::string path_;  // empty for standard output
  std::string temp_;  // the temporary file until it is renamed
  int fd_;
};

}  // namespace cli
