/*
 * Saves a file by filling a hidden temporary sibling and renaming it over the target, and adds
 * related POSIX helpers for reading, making and syncing folders, and locking. Open sets up the
 * stream and both paths, Write records trouble in failed_ and error_, and Commit or Abort ends the
 * save. A non-empty temp_ means a temporary file still has to be removed; both endings clear it,
 * so the destructor can simply call Abort. Cleanup calls may change errno, so the code saves the
 * first error before them and puts it back afterwards.
 */
#include <corvala/atomicfile.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace cvfs {

namespace {

// "a.txt" gives ".", "/a.txt" gives "/" and "/x/a.txt" gives "/x".
std::string FolderOf(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A name for the temporary file that no other save in this or another process
// picks at the same time (O_EXCL refuses a clash; the caller tries again).
std::string TempName(const std::string& target, unsigned attempt) {
  // The process id separates processes and the counter separates saves within one process. The
  // name stays in the target's own folder because rename cannot cross file systems.
  static std::atomic<unsigned> counter{0};
  unsigned long stamp = static_cast<unsigned long>(std::time(nullptr));
  char tail[64];
  std::snprintf(tail, sizeof tail, ".tmp%ld.%u.%lx.%u", static_cast<long>(getpid()), counter++, stamp, attempt);
  std::string folder = FolderOf(target);
  std::string dir = folder == "/" ? "/" : folder + "/";
  return dir + "." + BaseOf(target) + tail;
}

}  // namespace

AtomicFile::~AtomicFile() { Abort(); }

bool AtomicFile::Open(const std::string& target, int mode) {
  // Reusing the object first drops an unfinished save, so its temporary file is not left behind.
  Abort();
  failed_ = false;
  error_ = 0;
  if (target.empty() || target.back() == '/') {
    error_ = EINVAL;
    errno = error_;
    return false;
  }
  // The target's own permissions when it exists; otherwise 0666, less the
  // umask, as the kernel applies it to a newly created file.
  struct stat st;
  bool replace = stat(target.c_str(), &st) == 0;
  if (replace && S_ISDIR(st.st_mode)) {
    error_ = EISDIR;
    errno = error_;
    return false;
  }
  int fd = -1;
  std::string temp;
  // Only a name clash is worth another try, with a fresh name; an error such as a missing folder
  // would just repeat, so it ends the loop at once.
  for (unsigned attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = TempName(target, attempt);
    fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode >= 0 ? (mode & 0777) : 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    error_ = errno;
    return false;
  }
  // A private file stays private even when the old one was not.
  const bool chmod_needed = mode >= 0 || replace;
  // The kernel takes the umask off the mode given to open, but not off fchmod's. With umask 022, a
  // wanted 0664 is created as 0644 and becomes 0664 here.
  const mode_t wanted = mode >= 0 ? static_cast<mode_t>(mode & 07777) : st.st_mode & 07777;
  if (chmod_needed && fchmod(fd, wanted) != 0) {
    error_ = errno;
    close(fd);
    unlink(temp.c_str());
    errno = error_;
    return false;
  }
  // From here the stream owns fd and fclose closes it; when fdopen fails, fd must still be closed
  // by hand.
  file_ = fdopen(fd, "wb");
  if (!file_) {
    error_ = errno;
    close(fd);
    unlink(temp.c_str());
    errno = error_;
    return false;
  }
  // Set only after every step has worked, so a failed Open leaves temp_ empty and Abort has
  // nothing to remove.
  target_ = target;
  temp_ = temp;
  return true;
}

bool AtomicFile::Write(const void* data, std::size_t size) {
  if (!file_ || failed_) return false;
  if (size && std::fwrite(data, 1, size, file_) != size) {
    error_ = errno ? errno : EIO;
    failed_ = true;
    return false;
  }
  return true;
}

bool AtomicFile::Commit() {
  if (!file_) {
    if (!error_) error_ = EBADF;
    errno = error_;
    return false;
  }
  // The order matters: fflush hands stdio's buffer to the kernel and fsync puts it on the disk,
  // both before the rename, or a crash could leave the target's name on incomplete data.
  bool ok = !failed_ && !std::ferror(file_);
  if (ok && std::fflush(file_) != 0) ok = false;
  if (ok && sync_ == Sync::Durable && fsync(fileno(file_)) != 0) ok = false;
  if (!ok && !error_) error_ = errno ? errno : EIO;
  // The stream is closed even after a failure, to release it; an error from closing counts only
  // when nothing failed earlier.
  if (std::fclose(file_) != 0 && ok) {
    ok = false;
    error_ = errno;
  }
  file_ = nullptr;
  if (ok && std::rename(temp_.c_str(), target_.c_str()) != 0) {
    ok = false;
    error_ = errno;
  }
  if (!ok) {
    unlink(temp_.c_str());
  } else if (sync_ == Sync::Durable) {
    SyncFolder(FolderOf(target_));
  }
  temp_.clear();
  if (!ok) errno = error_;
  return ok;
}

void AtomicFile::Abort() {
  if (file_) {
    std::fclose(file_);
    file_ = nullptr;
  }
  if (!temp_.empty()) {
    unlink(temp_.c_str());
    temp_.clear();
  }
}

bool SyncFolder(const std::string& folder) {
  int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = fsync(fd) == 0 || errno == EINVAL;  // some file systems cannot sync folders
  close(fd);
  return ok;
}

bool WriteFileAtomic(const std::string& target, std::string_view data, int mode) {
  AtomicFile f;
  if (!f.Open(target, mode)) return false;
  if (!f.Write(data)) {
    int e = f.error();
    f.Abort();
    errno = e;
    return false;
  }
  return f.Commit();
}

bool ReadWholeFile(const std::string& path, std::string& out) {
  out.clear();
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(fd);
    errno = EISDIR;
    return false;
  }
  // The size only saves reallocations. The loop reads until read returns 0, so a file that reports
  // size 0 or grows meanwhile is still read to its end.
  if (st.st_size > 0) out.reserve(static_cast<std::size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      close(fd);
      errno = e;
      return false;
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  close(fd);
  return true;
}

bool MakeDirs(const std::string& path) {
  if (path.empty()) return false;
  std::string cur;
  std::size_t i = 0;
  if (path[0] == '/') {
    cur = "/";
    i = 1;
  }
  // Makes one level per turn and skips empty parts: "/a//b" makes "/a", then "/a/b". An existing
  // name is accepted here, even a plain file, so the stat at the end decides the result.
  while (i <= path.size()) {
    std::size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    std::string part = path.substr(i, j - i);
    if (!part.empty()) {
      if (!cur.empty() && cur.back() != '/') cur += '/';
      cur += part;
      if (mkdir(cur.c_str(), 0777) != 0 && errno != EEXIST) return false;
    }
    i = j + 1;
  }
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

FileLock::FileLock(const std::string& lockPath) {
  fd_ = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd_ < 0) return;
  // Waits until another holder releases the lock. A signal can interrupt the wait, which then
  // starts again; other errors leave fd_ at -1, so ok() is false.
  while (flock(fd_, LOCK_EX) != 0) {
    if (errno != EINTR) {
      close(fd_);
      fd_ = -1;
      return;
    }
  }
}

FileLock::~FileLock() {
  if (fd_ >= 0) close(fd_);  // closing releases the lock
}

}  // namespace cvfs
