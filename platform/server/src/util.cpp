/*
 * Low-level support for the server components: file writing and cleanup, child programs, password
 * and secret hashes, number parsing, and conversion between UTF-8 and wide text. The functions
 * stand alone and keep no changing state between calls apart from the once-only SIGPIPE setup. New
 * file contents go through the cvfs atomic writer, and the cleanup functions find its leftovers by
 * the process id in their names. The functions that hash or draw random bytes call sodium_init
 * themselves and abort the process if it fails.
 */
#include "util.h"

#include <corvala/atomicfile.h>
#include <corvala/cnum.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sodium.h>

#include <mutex>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cerrno>
#include <vector>
#include <cstdlib>
#include <cstring>

namespace wendrel::util {

// Joins text only: "..", "." and symbolic links stay as they are, and the path need not exist.
// When the working directory cannot be read, a relative path comes back unchanged.
std::string Absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char buf[PATH_MAX];
  if (!getcwd(buf, sizeof buf)) return path;
  return std::string(buf) + "/" + path;
}

// A folder that cannot be opened, or does not exist, counts as not empty.
bool IsEmptyDir(const std::string& path) {
  DIR* d = opendir(path.c_str());
  if (!d) return false;
  bool empty = true;
  while (dirent* e = readdir(d)) {
    if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) {
      empty = false;
      break;
    }
  }
  closedir(d);
  return empty;
}

bool WritePrivateFile(const std::string& path, const std::string& data) {
  // The atomic writer keeps an existing target's mode: make it 0600 first.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link, so nothing
  // is written through one.
  if (fd < 0) return false;
  // The mode given to open applies only when it creates the file; this also narrows a file that
  // was there before.
  fchmod(fd, 0600);
  close(fd);
  return cvfs::WriteFileAtomic(path, data);
}

// Standard output and error share one pipe, so *output holds both in the order they were written.
// argv[0] is looked up on PATH. A child that cannot execute the program exits with 127, and one
// ended by a signal gives -1.
int Run(const std::vector<std::string>& argv, const std::string& input, std::string* output) {
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0) return -1;
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    return -1;
  }
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    // dup2 clears close-on-exec on the copies, so 0, 1 and 2 survive the exec.
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(out[1], 2);
    // The detached server must not keep our pipes open.
    for (int fd = 3; fd < 1024; ++fd) close(fd);
    execvp(args[0], args.data());
    _exit(127);
  }
  // The parent must drop its copies of the child's ends: with out[1] still open here, the read
  // below would never see the end of the output.
  close(in[0]);
  close(out[1]);
  size_t written = 0;
  std::string got;
  bool inOpen = true;
  // With nothing to send, the child sees the end of its input at once.
  if (input.empty()) {
    close(in[1]);
    inOpen = false;
  }
  for (;;) {
    // poll passes over an entry with a negative descriptor, so after the input is closed only the
    // output is waited for.
    pollfd fds[2] = {{out[0], POLLIN, 0}, {inOpen ? in[1] : -1, POLLOUT, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (inOpen && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t n = write(in[1], input.data() + written, input.size() - written);
      if (n > 0) written += size_t(n);
      // A failed write ends the input but not the run; the output is still collected.
      if (n < 0 || written == input.size()) {
        close(in[1]);
        inOpen = false;
      }
    }
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      char buf[4096];
      ssize_t n = read(out[0], buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, size_t(n));
    }
  }
  if (inOpen) close(in[1]);
  close(out[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
  if (output) *output = got;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

static std::string Base64(const unsigned char* data, size_t n) {
  // The encoded length counts the terminating zero, which the resize below cuts off again.
  std::string out(sodium_base64_encoded_len(n, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), data, n, sodium_base64_VARIANT_ORIGINAL);
  out.resize(std::strlen(out.c_str()));
  return out;
}

std::string HashPassword(const std::string& password) {
  if (sodium_init() < 0) std::abort();
  // The digest takes the first 32 bytes and the salt the last 8. They are encoded together, 40
  // bytes as 56 characters, so that MatchesHash can get the salt back.
  unsigned char buf[crypto_hash_sha256_BYTES + 8];
  unsigned char* salt = buf + crypto_hash_sha256_BYTES;
  randombytes_buf(salt, 8);
  crypto_hash_sha256_state st;
  crypto_hash_sha256_init(&st);
  crypto_hash_sha256_update(&st, reinterpret_cast<const unsigned char*>(password.data()), password.size());
  crypto_hash_sha256_update(&st, salt, 8);
  crypto_hash_sha256_final(&st, buf);
  return "{SSHA256}" + Base64(buf, sizeof buf);
}

// Hashes the password again with the salt stored in the value. Another tag, bad base64 or a
// decoded length other than 40 bytes gives false.
bool MatchesHash(const std::string& password, const std::string& hashed) {
  if (sodium_init() < 0) std::abort();
  static const std::string kTag = "{SSHA256}";
  if (hashed.compare(0, kTag.size(), kTag) != 0) return false;
  unsigned char buf[crypto_hash_sha256_BYTES + 8];
  size_t len = 0;
  if (sodium_base642bin(buf, sizeof buf, hashed.data() + kTag.size(), hashed.size() - kTag.size(), nullptr, &len,
                        nullptr, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      len != sizeof buf)
    return false;
  unsigned char h[crypto_hash_sha256_BYTES];
  crypto_hash_sha256_state st;
  crypto_hash_sha256_init(&st);
  crypto_hash_sha256_update(&st, reinterpret_cast<const unsigned char*>(password.data()), password.size());
  crypto_hash_sha256_update(&st, buf + crypto_hash_sha256_BYTES, 8);
  crypto_hash_sha256_final(&st, h);
  // Compares in constant time, so the duration does not tell how many bytes agree.
  return sodium_memcmp(h, buf, sizeof h) == 0;
}

// There is no salt, so equal secrets give equal texts.
std::string HashSecret(const std::string& secret) {
  if (sodium_init() < 0) std::abort();
  unsigned char h[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(h, reinterpret_cast<const unsigned char*>(secret.data()), secret.size());
  return "{SHA256}" + Base64(h, sizeof h);
}

void IgnoreBrokenPipes() {
  static std::once_flag once;
  std::call_once(once, [] {
    // With SA_SIGINFO the handler is not in sa_handler, so the flag is tested before that field is
    // compared.
    struct sigaction old {};
    if (sigaction(SIGPIPE, nullptr, &old) == 0 && !(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_DFL)
      signal(SIGPIPE, SIG_IGN);
  });
}

bool CopyAtomic(int in, const std::string& target, int& err) {
  cvfs::AtomicFile out;
  if (!out.Open(target)) {
    // The writer's own error goes first; errno serves when it reports none.
    err = out.error() ? out.error() : errno;
    return false;
  }
  std::vector<char> buf(1 << 16);
  for (;;) {
    ssize_t n = read(in, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      err = errno;
      return false;  // the writer's destructor drops the temporary file
    }
    if (n == 0) break;
    if (!out.Write(buf.data(), size_t(n))) {
      err = out.error() ? out.error() : EIO;
      return false;
    }
  }
  if (!out.Commit()) {
    err = out.error() ? out.error() : errno;
    return false;
  }
  return true;
}

namespace {

// The process id in a temporary file's name ".<base>.tmp<pid>.<more>", or 0.
long TemporaryOwner(const std::string& name, const std::string& base) {
  std::string head = "." + base + ".tmp";
  if (name.size() <= head.size() || name.compare(0, head.size(), head) != 0) return 0;
  // For base "a.txt" and name ".a.txt.tmp123.x" the head is 10 characters long and the next dot is
  // at 13, which leaves "123".
  size_t dot = name.find('.', head.size());
  if (dot == std::string::npos) return 0;
  return ToInt(name.substr(head.size(), dot - head.size()), 0);
}

// Signal 0 only asks whether the process exists. EPERM means that it does, under another user, so
// only ESRCH counts as ended. Zero and negative ids would address process groups and are kept out.
bool ProcessEnded(long pid) { return pid > 0 && kill(pid_t(pid), 0) != 0 && errno == ESRCH; }

}  // namespace

void RemoveDeadTemporaries(const std::string& target) {
  size_t slash = target.rfind('/');
  if (slash == std::string::npos) return;
  std::string folder = target.substr(0, slash), base = target.substr(slash + 1);
  DIR* d = opendir(folder.c_str());
  if (!d) return;
  while (dirent* e = readdir(d))
    if (ProcessEnded(TemporaryOwner(e->d_name, base))) unlinkat(dirfd(d), e->d_name, 0);
  closedir(d);
}

void RemoveDeadTemporariesUnder(const std::string& folder) {
  DIR* d = opendir(folder.c_str());
  if (!d) return;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st{};
    // Links are not followed, so a link to a folder is never entered and the walk stays below the
    // starting folder.
    if (fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      RemoveDeadTemporariesUnder(folder + "/" + name);
      continue;
    }
    // ".<base>.tmp<pid>...": the base is what comes before ".tmp<digits>.".
    size_t at = name.rfind(".tmp");
    // The base may contain ".tmp" itself, so each one is tried from the right. In ".a.tmp42.tmpx"
    // the last gives no process id, and the one before gives base "a" and process 42.
    while (at != std::string::npos && at > 1) {
      if (S_ISREG(st.st_mode) && name[0] == '.' && ProcessEnded(TemporaryOwner(name, name.substr(1, at - 1)))) {
        unlinkat(dirfd(d), e->d_name, 0);
        break;
      }
      at = name.rfind(".tmp", at - 1);
    }
  }
  closedir(d);
}

// Parsed wider than int and then checked: 2147483648 gives the fallback instead of wrapping.
int ToInt(const std::string& text, int fallback) {
  long long v;
  if (!cnum::ParseInt(text, v) || v < INT_MIN || v > INT_MAX) return fallback;
  return int(v);
}

std::string Utf8(const OLECHAR* t) {
  std::string out;
  for (; t && *t; ++t) {
    char32_t c = char32_t(*t);
    // Surrogates and values past the Unicode range have no UTF-8 form and become U+FFFD.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c < 0x80) {
      out.push_back(char(c));
    } else if (c < 0x800) {
      out.push_back(char(0xC0 | (c >> 6)));
      out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      // U+20AC, for example, becomes the bytes E2 82 AC.
      out.push_back(char(0xE0 | (c >> 12)));
      out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(char(0x80 | (c & 0x3F)));
    } else {
      out.push_back(char(0xF0 | (c >> 18)));
      out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(char(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

std::wstring Wide(const std::string& s) {
  std::wstring out;
  for (size_t i = 0; i < s.size();) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    char32_t c;
    int n;
    if (b < 0x80) { c = b; n = 1; }
    else if ((b & 0xE0) == 0xC0) { c = b & 0x1F; n = 2; }
    else if ((b & 0xF0) == 0xE0) { c = b & 0x0F; n = 3; }
    else if ((b & 0xF8) == 0xF0) { c = b & 0x07; n = 4; }
    else { out.push_back(L'\uFFFD'); ++i; continue; }
    // A sequence cut off by the end of the text gives one U+FFFD for all that is left.
    if (i + size_t(n) > s.size()) { out.push_back(L'\uFFFD'); break; }
    bool ok = true;
    for (int k = 1; k < n; ++k) {
      unsigned char cb = static_cast<unsigned char>(s[i + size_t(k)]);
      if ((cb & 0xC0) != 0x80) { ok = false; break; }
      c = (c << 6) | (cb & 0x3F);
    }
    // Only the lead byte is skipped, since the byte that broke the sequence may start a character:
    // C3 41 gives U+FFFD and then "A".
    if (!ok) { out.push_back(L'\uFFFD'); ++i; continue; }
    out.push_back(wchar_t(c));
    i += size_t(n);
  }
  return out;
}

BSTR Bstr(const std::string& utf8) {
  std::wstring w = Wide(utf8);
  // The length is passed on, so zero characters inside the text are kept. The caller frees the
  // result with SysFreeString.
  return SysAllocStringLen(w.data(), UINT(w.size()));
}

std::string RandomHex(size_t bytes) {
  if (sodium_init() < 0) std::abort();
  std::vector<unsigned char> b(bytes);
  randombytes_buf(b.data(), bytes);
  // One character more than the digits, for the zero that sodium_bin2hex writes; pop_back removes
  // it.
  std::string hex(bytes * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), b.data(), bytes);
  hex.pop_back();
  sodium_memzero(b.data(), bytes);
  return hex;
}

}  // namespace wendrel::util
