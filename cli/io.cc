#include "cli/io.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <new>
#include <vector>

#include "base/wipe.h"
#include "cli/errors.h"
#include "cli/quote.h"

using namespace cryptor;  // the library's C++ API

namespace cli {
namespace {

[[noreturn]] void fail(const std::string& name, int error) {
  throw FileError(name + ": " + std::strerror(error), error);
}

// Which of the standard streams were closed when the run began.
bool g_closed[3] = {false, false, false};

// An open input; standard input is borrowed, a file is closed at the end.
class Input {
 public:
  explicit Input(const std::string& path) : name_(display_name(path)) {
    if (path == "-") {
      if (g_closed[STDIN_FILENO]) throw UsageError("standard input is closed");
      fd_ = STDIN_FILENO;
      return;
    }
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) fail(name_, errno);
    owned_ = true;
  }
  ~Input() {
    if (owned_) ::close(fd_);
  }
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  // size returns the length of a regular file, or -1 for any other input.
  std::int64_t size() const {
    struct stat st;
    if (::fstat(fd_, &st) != 0) fail(name_, errno);
    return S_ISREG(st.st_mode) ? static_cast<std::int64_t>(st.st_size) : -1;
  }

  // read fills up to len bytes at buf and returns how many; 0 at the end.
  std::size_t read(std::uint8_t* buf, std::size_t len) const {
    for (;;) {
      const ssize_t n = ::read(fd_, buf, len);
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) fail(name_, errno);
    }
  }

  const std::string& name() const { return name_; }

 private:
  std::string name_;
  int fd_ = -1;
  bool owned_ = false;
};

[[noreturn]] void too_large(const std::string& name, std::uint64_t limit, std::string_view what) {
  throw UsageError(name + ": input is over " + std::to_string(limit) + " bytes, " +
                   std::string(what));
}

void write_fully(int fd, const char* p, std::size_t len, const std::string& name) {
  while (len > 0) {
    const ssize_t n = ::write(fd, p, len);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(name, errno);
    }
    p += n;
    len -= static_cast<std::size_t>(n);
  }
}

std::string parent_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The path a chain of symbolic links at path ends on, which need not exist;
// path itself when it is no link.
std::string final_target(const std::string& path) {
  std::string at = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
    std::string link(PATH_MAX, '\0');
    const ssize_t n = ::readlink(at.c_str(), link.data(), link.size());
    if (n < 0) fail(quote(path), errno);
    link.resize(static_cast<std::size_t>(n));
    at = link.starts_with('/') ? link : parent_of(at) + "/" + link;
  }
  fail(quote(path), ELOOP);
}

std::size_t page_size() { return static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)); }

// The files of the one Output of a run that a failed run must not leave:
// the temporary file, and a target the run created. The handler of every
// signal that ends the process removes them and ends it by the same signal.
char g_remove[2][PATH_MAX];
volatile std::sig_atomic_t g_remove_set[2] = {0, 0};

// Every signal whose default action ends the process, but SIGKILL, which
// cannot be caught, and SIGXFSZ, which main ignores so that writing past the
// file size limit fails with EFBIG. SIGSTOP and the others that stop or are
// ignored by default leave the process alive.
constexpr int FATAL_SIGNALS[] = {SIGHUP,    SIGINT,  SIGQUIT, SIGILL,    SIGTRAP, SIGABRT,
                                 SIGBUS,    SIGFPE,  SIGUSR1, SIGSEGV,   SIGUSR2, SIGPIPE,
                                 SIGALRM,   SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,
#if defined(SIGSTKFLT)
                                 SIGSTKFLT,
#endif
#if defined(SIGPWR)
                                 SIGPWR,
#endif
                                 SIGSYS};

extern "C" void remove_files_and_die(int sig) {
  for (int i = 0; i < 2; ++i) {
    if (g_remove_set[i] != 0) ::unlink(g_remove[i]);
  }
  ::signal(sig, SIG_DFL);
  ::raise(sig);  // delivered when the handler returns, by the default action
}

void each_fatal_signal(const std::function<void(int)>& fn) {
  for (const int sig : FATAL_SIGNALS)
    fn(sig);
#if defined(SIGRTMIN)
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig)
    fn(sig);
#endif
}

// Blocked blocks every signal for its lifetime, so that a file is not left
// between its creation and its registration in g_remove.
class Blocked {
 public:
  Blocked() {
    sigset_t all;
    sigfillset(&all);
    ::sigprocmask(SIG_BLOCK, &all, &old_);
  }
  ~Blocked() { ::sigprocmask(SIG_SETMASK, &old_, nullptr); }
  Blocked(const Blocked&) = delete;
  Blocked& operator=(const Blocked&) = delete;

 private:
  sigset_t old_;
};

// watch registers path as file slot of g_remove (0: the temporary file, 1:
// a created target), installing the handlers the first time.
void watch(int slot, const std::string& path) {
  if (path.size() >= sizeof g_remove[slot]) return;
  std::memcpy(g_remove[slot], path.c_str(), path.size() + 1);
  g_remove_set[slot] = 1;
  static bool installed = false;
  if (installed) return;
  installed = true;
  struct sigaction action = {};
  action.sa_handler = remove_files_and_die;
  sigfillset(&action.sa_mask);  // one handler at a time
  each_fatal_signal([&](int sig) {
    struct sigaction old = {};
    // A signal the caller set to be ignored stays ignored, as nohup wants.
    if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) return;
    ::sigaction(sig, &action, nullptr);
  });
}

void unwatch(int slot) { g_remove_set[slot] = 0; }

// copy_attributes gives to the extended attributes of from, the ACL
// (system.posix_acl_access) among them, and only those: any that to has
// of its own (a folder's default ACL) is removed. False when one cannot be
// read or written, as a security.capability or trusted.* attribute that
// needs a privilege the caller lacks.
bool copy_attributes(int from, int to) {
  auto names_of = [](int fd, std::vector<char>* names) {
    for (;;) {
      const ssize_t n = ::flistxattr(fd, nullptr, 0);
      if (n < 0) return errno == ENOTSUP;  // a file system without them
      names->resize(static_cast<std::size_t>(n));
      const ssize_t got = ::flistxattr(fd, names->data(), names->size());
      if (got >= 0) {
        names->resize(static_cast<std::size_t>(got));
        return true;
      }
      if (errno != ERANGE) return false;  // ERANGE: grown meanwhile
    }
  };
  std::vector<char> from_names, to_names;
  if (!names_of(from, &from_names) || !names_of(to, &to_names)) return false;
  auto listed = [](const std::vector<char>& names, const char* name) {
    for (std::size_t at = 0; at < names.size(); at += std::strlen(names.data() + at) + 1) {
      if (std::strcmp(names.data() + at, name) == 0) return true;
    }
    return false;
  };
  for (std::size_t at = 0; at < to_names.size(); at += std::strlen(to_names.data() + at) + 1) {
    const char* name = to_names.data() + at;
    if (!listed(from_names, name) && ::fremovexattr(to, name) != 0) return false;
  }
  std::vector<char> value;
  for (std::size_t at = 0; at < from_names.size(); at += std::strlen(from_names.data() + at) + 1) {
    const char* name = from_names.data() + at;
    ssize_t n;
    for (;;) {
      n = ::fgetxattr(from, name, nullptr, 0);
      if (n < 0) return false;
      value.resize(static_cast<std::size_t>(n));
      n = ::fgetxattr(from, name, value.data(), value.size());
      if (n >= 0 || errno != ERANGE) break;
    }
    if (n < 0 || ::fsetxattr(to, name, value.data(), static_cast<std::size_t>(n), 0) != 0)
      return false;
  }
  return true;
}

}  // namespace

void hold_standard_streams() {
  for (int fd = 0; fd < 3; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The root folder, opened for reading: it takes the number, and reads
    // and writes on it fail. Nothing is written anywhere.
    const int held = ::open("/", O_RDONLY | O_DIRECTORY);
    if (held != fd) {
      if (held >= 0) ::close(held);
      continue;
    }
    g_closed[fd] = true;
  }
}

void report_file_size_limit() { ::signal(SIGXFSZ, SIG_IGN); }

std::string display_name(const std::string& path) { return quote_file(path); }

Buffer::~Buffer() {
  if (data_ == nullptr) return;
  secure_wipe(data_, used_);
  ::munmap(data_, cap_);
}

void Buffer::reserve(std::size_t cap) {
  if (cap <= cap_) return;
  const std::size_t page = page_size();
  if (cap > SIZE_MAX - page) throw std::bad_alloc();
  const std::size_t len = (cap + page - 1) / page * page;
  void* p;
  if (data_ == nullptr) {
    p = ::mmap(nullptr, len, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  } else {
#if defined(__linux__)
    // The pages move, none is copied: the old range holds nothing after.
    p = ::mremap(data_, cap_, len, MREMAP_MAYMOVE);
#else
    p = ::mmap(nullptr, len, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p != MAP_FAILED) {
      std::memcpy(p, data_, used_);
      secure_wipe(data_, used_);
      ::munmap(data_, cap_);
    }
#endif
  }
  if (p == MAP_FAILED) throw std::bad_alloc();
  data_ = static_cast<std::uint8_t*>(p);
  cap_ = len;
}

void Buffer::resize(std::size_t size) {
  if (size > cap_) reserve(size);
  size_ = size;
  if (size > used_) used_ = size;
}

void read_message(const std::string& path, Encoding encoding, std::uint64_t limit,
                  std::string_view what, std::size_t head, std::size_t tail, Buffer* out) {
  const Input in(path);
  const std::int64_t size = in.size();
  // Room for a regular file's whole message at once, else a start that
  // grows by doubling; pages reserved and never written cost nothing.
  std::uint64_t text_limit = limit;
  std::uint64_t bound = size >= 0 ? static_cast<std::uint64_t>(size) : std::uint64_t{1} << 20;
  std::string as;
  if (encoding == Encoding::hex) {
    text_limit = 3 * limit;
    bound = bound / 2 + 1;
    as = " as hex";
  } else if (encoding == Encoding::base64) {
    text_limit = 2 * limit;
    bound = bound / 4 * 3 + 3;
    as = " as base64";
  }
  if (size >= 0 && static_cast<std::uint64_t>(size) > text_limit) {
    too_large(in.name(), limit, std::string(what) + as);
  }
  out->reserve(head + static_cast<std::size_t>(bound) + tail + 1);
  std::size_t used = 0;  // message bytes so far
  // Room for n more message bytes, and the tail after them.
  auto room = [&](std::size_t n) {
    const std::size_t need = head + used + n + tail;
    if (need > out->capacity())
      out->reserve(need > 2 * out->capacity() ? need : 2 * out->capacity());
  };
  auto check_limit = [&] {
    if (used > limit) too_large(in.name(), limit, std::string(what) + as);
  };
  if (encoding == Encoding::raw) {
    for (;;) {
      room(1);
      const std::size_t n =
          in.read(out->data() + head + used, out->capacity() - head - used - tail);
      if (n == 0) break;
      used += n;
      check_limit();
    }
    out->resize(head + used);
    return;
  }
  SecretBytes text(CHUNK_LEN);
  HexDecoder hex;
  Base64Decoder base64;
  try {
    for (;;) {
      const std::size_t n = in.read(text.data(), text.size());
      if (n == 0) break;
      room(encoding == Encoding::hex ? n / 2 + 1 : n / 4 * 3 + 3);
      const std::string_view piece(reinterpret_cast<const char*>(text.data()), n);
      used += encoding == Encoding::hex ? hex.feed(piece, out->data() + head + used)
                                        : base64.feed(piece, out->data() + head + used);
      out->resize(head + used);
      check_limit();
    }
    if (encoding == Encoding::hex) {
      hex.finish();
    } else {
      room(2);
      used += base64.finish(out->data() + head + used);
      check_limit();
    }
  } catch (const DecodeError& e) {
    throw UsageError(in.name() + ": " + e.what());
  }
  out->resize(head + used);
}

void read_chunks(const std::string& path,
                 const std::function<void(const std::uint8_t*, std::int32_t)>& sink) {
  const Input in(path);
  SecretBytes chunk(CHUNK_LEN);
  for (;;) {
    const std::size_t n = in.read(chunk.data(), chunk.size());
    if (n == 0) return;
    sink(chunk.data(), static_cast<std::int32_t>(n));
  }
}

SecretBytes read_small(const std::string& path, std::uint64_t limit, std::string_view what) {
  const Input in(path);
  const std::int64_t size = in.size();
  if (size >= 0 && static_cast<std::uint64_t>(size) > limit) too_large(in.name(), limit, what);
  SecretBytes out;
  std::uint8_t chunk[4096];
  for (;;) {
    const std::size_t n = in.read(chunk, sizeof chunk);
    if (n == 0) break;
    out.insert(out.end(), chunk, chunk + n);
    if (out.size() > limit) {
      secure_wipe(chunk, sizeof chunk);
      too_large(in.name(), limit, what);
    }
  }
  secure_wipe(chunk, sizeof chunk);
  return out;
}

bool stdout_is_terminal() { return ::isatty(STDOUT_FILENO) == 1; }

namespace {

// Whether the caller may give a new file uid and gid, as the replaced file
// had: as root, or as its owner in that group.
bool can_keep_owner(uid_t uid, gid_t gid) {
  const uid_t euid = ::geteuid();
  if (euid == 0) return true;
  if (euid != uid) return false;
  if (gid == ::getegid()) return true;
  const int n = ::getgroups(0, nullptr);
  if (n <= 0) return false;
  std::vector<gid_t> groups(static_cast<std::size_t>(n));
  const int got = ::getgroups(n, groups.data());
  for (int i = 0; i < got; ++i) {
    if (groups[static_cast<std::size_t>(i)] == gid) return true;
  }
  return false;
}

}  // namespace

Output::Output(const std::string& path) {
  try {
    open(path);
  } catch (...) {
    discard();  // a destructor does not run for a constructor that throws
    throw;
  }
}

void Output::open(const std::string& path) {
  if (path.empty() || path == "-") {
    name_ = "standard output";
    if (g_closed[STDOUT_FILENO]) throw UsageError("standard output is closed");
    fd_ = STDOUT_FILENO;
    return;
  }
  name_ = quote(path);
  struct stat st;
  // The first open names the path as given, as the shell's > does, so the
  // kernel's rules for links, FIFOs and files in sticky folders
  // (fs.protected_*) judge it before anything is resolved here. A path that
  // did not exist is created at once and removed if the run fails; the
  // target of a dangling link cannot be told from an existing file and
  // stays, as with >.
  constexpr int WRITE = O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC;
  {
    const Blocked blocked;  // never waits: O_EXCL opens no FIFO
    fd_ = ::open(path.c_str(), WRITE | O_EXCL, 0666);
    if (fd_ >= 0) {
      created_ = path;
      watch(1, created_);
    }
  }
  // A FIFO's open waits for a reader, with signals free to end the wait.
  if (fd_ < 0 && errno == EEXIST) fd_ = ::open(path.c_str(), WRITE, 0666);
  if (fd_ < 0) fail(name_, errno);
  owned_ = true;
  if (::fstat(fd_, &st) != 0) fail(name_, errno);
  // A FIFO, a device, a terminal: written as it is, never renamed over.
  if (!S_ISREG(st.st_mode)) return;
  in_place_ = true;
  // What the run may replace is the file it opened: the end of the chain of
  // links, if that still names the same file.
  const std::string target = created_.empty() ? final_target(path) : path;
  struct stat now;
  const std::string folder = parent_of(target);
  const bool replaceable = ::stat(target.c_str(), &now) == 0 && now.st_dev == st.st_dev &&
                           now.st_ino == st.st_ino && st.st_nlink == 1 &&
                           can_keep_owner(st.st_uid, st.st_gid) &&
                           ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
  if ((st.st_mode & (S_ISUID | S_ISGID)) != 0) strip_mode_ = true;
  mode_ = st.st_mode & 07777 & ~static_cast<mode_t>(S_ISUID | S_ISGID);
  // Shared links, another's file, a folder that cannot take a new name:
  // written in place, as > does, once the result is ready.
  if (!replaceable) return;
  // A short name of our own, so that no target name is too long for it.
  std::string name = folder + "/.cryptor.XXXXXX";
  int temp;
  {
    const Blocked blocked;
    temp = ::mkstemp(name.data());
    if (temp < 0) {
      const int error = errno;
      throw UsageError(name_ +
                       ": cannot create a temporary file beside it: " + std::strerror(error));
    }
    watch(0, name);
    temp_ = name;
  }
  // The owner first: a change of owner drops security.capability. Then the
  // attributes, the ACL among them, and the mode, whose group bits are the
  // ACL's mask. Whatever cannot be carried over leaves the write in place.
  if (::fchown(temp, st.st_uid, st.st_gid) != 0 || !copy_attributes(fd_, temp) ||
      ::fchmod(temp, static_cast<mode_t>(mode_)) != 0) {
    ::close(temp);
    ::unlink(name.c_str());
    temp_.clear();
    unwatch(0);
    return;
  }
  ::close(fd_);  // only opened: nothing of it to report
  fd_ = temp;
  in_place_ = false;
  strip_mode_ = false;
  target_ = target;
}

Output::~Output() { discard(); }

void Output::discard() {
  if (owned_ && fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) {
    ::unlink(temp_.c_str());
    temp_.clear();
    unwatch(0);
  }
  if (!created_.empty()) {
    ::unlink(created_.c_str());
    created_.clear();
    unwatch(1);
  }
}

void Output::write(std::string_view bytes) {
  write(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

void Output::write(const std::uint8_t* p, std::size_t len) {
  if (in_place_ && !started_) {
    // The file is left as it was until the result is ready or too large
    // to hold.
    if (pending_.size() + len <= IN_PLACE_HOLD) {
      pending_.insert(pending_.end(), p, p + len);
      return;
    }
    start_in_place();
  }
  write_fully(fd_, reinterpret_cast<const char*>(p), len, name_);
}

void Output::start_in_place() {
  started_ = true;
  // The set-ID bits go as > loses them: the owner (or root) clears them
  // here, and a write by anyone else makes the kernel clear them.
  if (strip_mode_ && ::fchmod(fd_, static_cast<mode_t>(mode_)) != 0 && errno != EPERM)
    fail(name_, errno);
  if (::ftruncate(fd_, 0) != 0) fail(name_, errno);
  write_fully(fd_, reinterpret_cast<const char*>(pending_.data()), pending_.size(), name_);
  SecretBytes().swap(pending_);
}

void Output::commit() {
  if (in_place_) {
    if (!started_) start_in_place();
  } else if (temp_.empty()) {
    return;  // written directly
  }
  if (::fsync(fd_) != 0) fail(name_, errno);
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) fail(name_, errno);
  if (!in_place_) {
    if (::rename(temp_.c_str(), target_.c_str()) != 0) fail(name_, errno);
    temp_.clear();
    unwatch(0);
  }
  // A new name (the rename's, or a created file's) reaches the disk with
  // the folder. A folder the caller may write but not read cannot be
  // opened to sync it.
  const std::string named = in_place_ ? created_ : target_;
  created_.clear();
  unwatch(1);
  if (named.empty()) return;
  const std::string folder = parent_of(named);
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const std::string what = name_ + ": its folder " + quote(folder);
  if (dir < 0) {
    if (errno == EACCES) return;
    fail(what, errno);
  }
  const bool synced = ::fsync(dir) == 0;
  const int error = errno;
  if (::close(dir) != 0 || !synced) fail(what, synced ? errno : error);
}

}  // namespace cli
