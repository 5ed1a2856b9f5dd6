// Shared pieces of the core services' implementation.
#pragma once
#include <sys/stat.h>

#include <cstdint>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>
#include <corvala/atomicfile.h>
#include <corvala/cp1252.h>
#include <corvala/paths.h>
#include <win/core.h>

namespace winimpl {

// What a file or folder was when something was taken from it (its contents
// read and parsed, its names listed). Taken as unchanged only while it is
// the same file with the same size and times, and only when those times were
// at least two seconds old when it was read: a file changed again within the
// file system's clock tick looks the same.
struct FileSeen {
  bool valid = false;
  ino_t inode = 0;
  off_t size = 0;
  struct timespec mtime {}, ctime {};

  static bool Stat(const std::string& path, struct stat& st) { return ::stat(path.c_str(), &st) == 0; }
  bool Same(const struct stat& st) const {
    return valid && st.st_ino == inode && st.st_size == size && st.st_mtim.tv_sec == mtime.tv_sec &&
           st.st_mtim.tv_nsec == mtime.tv_nsec && st.st_ctim.tv_sec == ctime.tv_sec &&
           st.st_ctim.tv_nsec == ctime.tv_nsec;
  }
  void Take(const struct stat& st) {
    const std::time_t now = std::time(nullptr);
    valid = st.st_mtim.tv_sec + 2 <= now && st.st_ctim.tv_sec + 2 <= now;
    inode = st.st_ino;
    size = st.st_size;
    mtime = st.st_mtim;
    ctime = st.st_ctim;
  }
};

// Kernel objects behind HANDLE values. A handle is the object's address,
// checked against the table before use, so a stale or foreign value is
// refused with ERROR_INVALID_HANDLE instead of being followed.
struct Object {
  enum class Kind { Find, Process, Event, Global, Resource };
  explicit Object(Kind k) : kind(k) {}
  virtual ~Object() = default;
  Kind kind;
};
HANDLE AddHandle(Object* object);
Object* LookupHandle(HANDLE handle, Object::Kind kind);
// Removes the handle and returns the object (the caller deletes it).
Object* TakeHandle(HANDLE handle);
template <class T>
T* Lookup(HANDLE handle, Object::Kind kind) {
  return static_cast<T*>(LookupHandle(handle, kind));
}

// Windows-1252 case mapping.
inline unsigned char ToLower1252(unsigned char c) { return cp1252::ToLower(c); }
inline unsigned char ToUpper1252(unsigned char c) { return cp1252::ToUpper(c); }
inline bool IEquals(const std::string& a, const std::string& b) { return cp1252::IEquals(a, b); }  // lstrcmpiA == 0

// Text in the C locale.
std::string Lower(std::string s);

// The shared file helpers.
using cvfs::EnvOr;
using cvfs::FileLock;
using cvfs::MakeDirs;
using cvfs::ProgramDir;
using cvfs::ProgramPath;
using cvfs::ReadWholeFile;

// Maps errno to an ERROR_* code.
DWORD ErrorFromErrno(int err);

}  // namespace winimpl
