/* A test-only shared object, LD_PRELOADed into the cryptor command by
 * cli_test.py, that watches what the command cannot show by its output:
 *
 * CRYPTOR_SHIM_SECRETS=HEX[,HEX...]  every block the command frees (free)
 *   and every mapping it returns (munmap) is searched for each byte string;
 *   one found means key or plaintext bytes were released unwiped: the shim
 *   says so on standard error and ends the process with status 86.
 * CRYPTOR_SHIM_FAIL=WORD[,WORD...]  makes calls fail with EIO: fsync-file
 *   (fsync of a regular file), fsync-dir (of a folder), close-file (close
 *   of a regular file open for writing, which is closed all the same),
 *   open-write (open for writing), ftruncate, readlink.
 *
 * Built only where no sanitizer runtime claims free for itself. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <malloc.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

extern void __libc_free(void* p);

enum { MAX_SECRETS = 8, MAX_SECRET_LEN = 256 };

/* Parsed once, without the heap: free must not allocate. */
static unsigned char secrets[MAX_SECRETS][MAX_SECRET_LEN];
static size_t secret_len[MAX_SECRETS];
static int secret_count = -1;

static int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

static void load_secrets(void) {
  secret_count = 0;
  const char* s = getenv("CRYPTOR_SHIM_SECRETS");
  if (s == NULL) return;
  while (*s != '\0' && secret_count < MAX_SECRETS) {
    size_t n = 0;
    while (s[0] != '\0' && s[0] != ',' && n < MAX_SECRET_LEN) {
      const int hi = hex_value(s[0]), lo = s[1] ? hex_value(s[1]) : -1;
      if (hi < 0 || lo < 0) break;
      secrets[secret_count][n++] = (unsigned char)(hi << 4 | lo);
      s += 2;
    }
    while (*s != '\0' && *s != ',')
      ++s;
    if (*s == ',') ++s;
    if (n > 0) secret_len[secret_count++] = n;
  }
}

static void scan(const void* p, size_t n, const char* how) {
  if (secret_count < 0) load_secrets();
  for (int i = 0; i < secret_count; ++i) {
    if (memmem(p, n, secrets[i], secret_len[i]) != NULL) {
      static const char prefix[] = "cli_shim: secret ";
      char digit = (char)('0' + i);
      (void)!write(2, prefix, sizeof prefix - 1);
      (void)!write(2, &digit, 1);
      (void)!write(2, " released unwiped by ", 21);
      (void)!write(2, how, strlen(how));
      (void)!write(2, "\n", 1);
      _exit(86);
    }
  }
}

void free(void* p) {
  if (p != NULL) scan(p, malloc_usable_size(p), "free");
  __libc_free(p);
}

int munmap(void* addr, size_t len) {
  scan(addr, len, "munmap");
  return (int)syscall(SYS_munmap, addr, len);
}

static int fails(const char* word) {
  const char* f = getenv("CRYPTOR_SHIM_FAIL");
  return f != NULL && strstr(f, word) != NULL;
}

static int is_regular(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

static int is_folder(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
}

int fsync(int fd) {
  if ((fails("fsync-file") && is_regular(fd)) || (fails("fsync-dir") && is_folder(fd))) {
    errno = EIO;
    return -1;
  }
  return (int)syscall(SYS_fsync, fd);
}

int close(int fd) {
  const int writing = is_regular(fd) && (fcntl(fd, F_GETFL) & O_ACCMODE) != O_RDONLY;
  const int result = (int)syscall(SYS_close, fd);
  if (fails("close-file") && writing) {
    errno = EIO;
    return -1;
  }
  return result;
}

/* The command's own open and openat calls; the C library's internal ones
 * (mkstemp's) do not come through here. */
static int opens_for_writing(int flags) { return (flags & O_ACCMODE) != O_RDONLY; }

int open(const char* path, int flags, ...) {
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list ap;
    va_start(ap, flags);
    mode = (mode_t)va_arg(ap, int);
    va_end(ap);
  }
  if (fails("open-write") && opens_for_writing(flags)) {
    errno = EIO;
    return -1;
  }
  return (int)syscall(SYS_openat, AT_FDCWD, path, flags, mode);
}

int open64(const char* path, int flags, ...) __attribute__((alias("open")));

int __open_2(const char* path, int flags) { return open(path, flags); }

int __open64_2(const char* path, int flags) { return open(path, flags); }

int ftruncate(int fd, off_t len) {
  if (fails("ftruncate")) {
    errno = EIO;
    return -1;
  }
  return (int)syscall(SYS_ftruncate, fd, len);
}

int ftruncate64(int fd, off_t len) __attribute__((alias("ftruncate")));

ssize_t readlink(const char* path, char* buf, size_t len) {
  if (fails("readlink")) {
    errno = EIO;
    return -1;
  }
  return (ssize_t)syscall(SYS_readlinkat, AT_FDCWD, path, buf, len);
}
