#include "cli/io.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "cli/errors.h"

namespace cli {
namespace {

[[noreturn]] void fail(const std::string& name, int error) {
  throw UsageError(name + ": " + std::strerror(error));
}

// An open input; standard input is borrowed, a file is closed at the end.
class Input {
 public:
  explicit Input(const std::string& path) : name_(display_name(path)) {
    fd_ = path == "-" ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) fail(name_, errno);
    owned_ = path != "-";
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
  int fd_;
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

std::string base_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The temporary file of the one Output of a run, removed by the handler of a
// signal that ends the run, so an interrupted run leaves nothing behind.
char g_temp_path[PATH_MAX];
volatile std::sig_atomic_t g_temp_set = 0;

extern "C" void remove_temp_and_die(int sig) {
  if (g_temp_set != 0) ::unlink(g_temp_path);
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

void watch_temp(const std::string& path) {
  if (path.size() >= sizeof g_temp_path) return;
  std::memcpy(g_temp_path, path.c_str(), path.size() + 1);
  g_temp_set = 1;
  struct sigaction action = {};
  action.sa_handler = remove_temp_and_die;
  sigemptyset(&action.sa_mask);
  for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
    ::sigaction(sig, &action, nullptr);
}

void unwatch_temp() { g_temp_set = 0; }

mode_t file_mode_from_umask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return static_cast<mode_t>(0666 & ~mask);
}

}  // namespace

std::string display_name(const std::string& path) { return path == "-" ? "standard input" : path; }

Bytes read_all(const std::string& path, std::uint64_t limit, std::string_view what) {
  const Input in(path);
  const std::int64_t size = in.size();
  if (size >= 0 && static_cast<std::uint64_t>(size) > limit) too_large(in.name(), limit, what);
  Bytes out;
  // A regular file is read in one buffer of its size (plus one byte to see
  // the end); anything else grows chunk by chunk.
  out.resize(size >= 0 ? static_cast<std::size_t>(size) + 1 : std::size_t{CHUNK_LEN});
  std::size_t used = 0;
  for (;;) {
    if (used == out.size()) out.resize(out.size() * 2);
    const std::size_t n = in.read(out.data() + used, out.size() - used);
    if (n == 0) break;
    used += n;
    if (used > limit) too_large(in.name(), limit, what);
  }
  out.resize(used);
  return out;
}

void read_chunks(const std::string& path,
                 const std::function<void(const std::uint8_t*, std::int32_t)>& sink) {
  const Input in(path);
  Bytes chunk(CHUNK_LEN);
  for (;;) {
    const std::size_t n = in.read(chunk.data(), chunk.size());
    if (n == 0) return;
    sink(chunk.data(), static_cast<std::int32_t>(n));
  }
}

bool stdout_is_terminal() { return ::isatty(STDOUT_FILENO) == 1; }

Output::Output(const std::string& path) : fd_(STDOUT_FILENO) {
  if (path.empty() || path == "-") return;
  path_ = path;
  std::string name = parent_of(path) + "/." + base_of(path) + ".XXXXXX";
  fd_ = ::mkstemp(name.data());
  if (fd_ < 0) {
    const int error = errno;
    throw UsageError(path + ": cannot create a temporary file beside it: " + std::strerror(error));
  }
  temp_ = name;
  watch_temp(temp_);
}

Output::~Output() {
  if (temp_.empty()) return;
  ::close(fd_);
  ::unlink(temp_.c_str());
  unwatch_temp();
}

void Output::write(std::string_view bytes) {
  write_fully(fd_, bytes.data(), bytes.size(), path_.empty() ? "standard output" : path_);
}

void Output::write(const Bytes& bytes) {
  write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void Output::commit() {
  if (temp_.empty()) return;
  if (::fchmod(fd_, file_mode_from_umask()) != 0 || ::fsync(fd_) != 0) fail(path_, errno);
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) fail(path_, errno);
  if (::rename(temp_.c_str(), path_.c_str()) != 0) fail(path_, errno);
  temp_.clear();
  unwatch_temp();
  // The rename itself reaches the disk with the directory.
  const int dir = ::open(parent_of(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

}  // namespace cli
