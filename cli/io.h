// Input and output of the command. A path of "-" is standard input or
// standard output. Every failure throws UsageError with a message that names
// the file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "cli/codec.h"
#include "cli/secret.h"

namespace cli {

// CHUNK_LEN is the size of one read of a streamed input.
inline constexpr std::int32_t CHUNK_LEN = 64 * 1024;

// hold_standard_streams, called first in main, puts a descriptor on each of
// 0, 1 and 2 that was closed, so that no file the command opens takes its
// number (a closed standard input would otherwise read the -o temporary
// file). Reading a closed standard input or writing a closed standard output
// then fails with a message that says so.
void hold_standard_streams();

// report_file_size_limit, called first in main, ignores SIGXFSZ, so that a
// write past the file size limit (ulimit -f) fails with EFBIG and is
// reported as a write error, the temporary file removed, rather than
// ending the run with a partial file.
void report_file_size_limit();

// display_name returns "standard input" for "-", else path quoted for a
// message (cli/quote.h).
std::string display_name(const std::string& path);

// Buffer holds one message, resident once whatever its size: its pages come
// from the system (mmap) and grow without a copy (mremap on Linux), and are
// wiped and returned when the Buffer ends. Capacity that is reserved but not
// written costs no memory.
class Buffer {
 public:
  Buffer() = default;
  ~Buffer();
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;

  std::uint8_t* data() { return data_; }
  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return cap_; }
  // reserve makes the capacity at least cap; data() may move.
  void reserve(std::size_t cap);
  // resize sets the size, at most the capacity.
  void resize(std::size_t size);

 private:
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t cap_ = 0;  // the mapping's length, whole pages
  std::size_t used_ = 0;  // the most bytes ever held, wiped at the end
};

enum class Encoding { raw, hex, base64 };

// read_message reads the file at path, in encoding, into out: the message
// bytes at out.data() + head, with capacity for tail more bytes after them
// (room for a cipher to work in place). Encoded text is read and decoded in
// chunks, so only the message is held. A message over limit bytes is
// refused, a regular file by its size before anything is read; encoded text
// over 3 (hex) or 2 (base64) times the limit likewise. what names the limit
// ("the most encrypt takes"). Bad hex or base64 is a UsageError naming the
// file, line and column.
void read_message(const std::string& path, Encoding encoding, std::uint64_t limit,
                  std::string_view what, std::size_t head, std::size_t tail, Buffer* out);

// read_chunks streams the file at path to sink in reads of CHUNK_LEN bytes,
// never holding more than one chunk; files of any size work. The file is
// closed before it returns.
void read_chunks(const std::string& path,
                 const std::function<void(const std::uint8_t*, std::int32_t)>& sink);

// read_small returns the whole file at path, for keys and other small
// inputs of at most limit bytes, in memory that is wiped when freed.
SecretBytes read_small(const std::string& path, std::uint64_t limit, std::string_view what);

// stdout_is_terminal says whether standard output is a terminal.
bool stdout_is_terminal();

// Output is where the result goes, with the permissions of the shell's >:
// - standard output for "" or "-", written as it comes (main refuses an
//   empty -o before it gets here);
// - any other path is first opened as given for writing, creating it if
//   need be, as > opens it (without truncating), so the kernel refuses
//   what it would refuse >: an unwritable file, and the links, FIFOs and
//   files in sticky folders that fs.protected_symlinks, protected_fifos and
//   protected_regular protect (UsageError, the file left as it is). Only
//   then are links followed. A path that did not exist is created and
//   removed if the run fails (the target of a dangling link is created by
//   the open, as > creates it, and stays);
// - anything that is not a regular file (a FIFO, a character device, a
//   terminal) is written directly, never replaced;
// - a regular file with more than one link, one whose owner or group the
//   caller could not give a new file, one in a folder the caller cannot
//   write, or one with an extended attribute the caller could not give a
//   new file: written in place, keeping its links, owner, inode, ACL and
//   attributes. The file is left as it was until commit() or until more
//   than IN_PLACE_HOLD bytes are written; then it is truncated and written.
//   Set-ID bits go as with >: the owner clears them, and the kernel clears
//   them on another user's write;
// - any other regular file, through symbolic links or not: the bytes go to
//   a temporary file in the folder of the final target, which gets the old
//   file's owner, group, extended attributes (its ACL among them) and
//   permission bits, and commit() renames it over that target, so the link
//   stays and the target is replaced at once. A file created by the run
//   gets 0666 less the umask, or the folder's default ACL.
// An Output destroyed without commit() removes the temporary file, so a
// failed run leaves the target as it was; so does a run ended by any
// signal whose default action ends the process (but SIGKILL): the handler
// removes the files and ends the process by the same signal.
// No file that the caller owns or replaces keeps a set-user-ID or
// set-group-ID bit; another's keeps what the kernel leaves it. commit()
// fsyncs the file and, after a new name, its folder; a failure of either, or
// of close, is a UsageError. One Output with a file per run.
class Output {
 public:
  // IN_PLACE_HOLD is how much of the output an in-place write holds back.
  static constexpr std::size_t IN_PLACE_HOLD = 1 << 20;

  explicit Output(const std::string& path);
  ~Output();
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  void write(std::string_view bytes);
  void write(const std::uint8_t* p, std::size_t len);
  void commit();

 private:
  void open(const std::string& path);
  void discard();  // closes the file, removes the temporary and a created file
  void start_in_place();

  std::string name_;  // for messages, quoted
  std::string target_;  // the file renamed over; empty when written directly
  std::string temp_;  // the temporary file until it is renamed
  std::string created_;  // the path, when this run created the file
  SecretBytes pending_;  // in place: what is held back, plaintext maybe
  int fd_ = -1;
  bool owned_ = false;  // fd_ is closed at the end
  bool in_place_ = false;
  bool started_ = false;  // in place: the file has been truncated
  bool strip_mode_ = false;  // in place: clear the set-ID bits to mode_
  unsigned mode_ = 0;
};

}  // namespace cli
