// Shared pieces of the core services' implementation.
#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>
#include <win/core.h>

namespace winimpl {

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
unsigned char ToLower1252(unsigned char c);
unsigned char ToUpper1252(unsigned char c);
bool IEquals(const std::string& a, const std::string& b);  // lstrcmpiA == 0

// Text in the C locale.
std::string Lower(std::string s);
std::string EnvOr(const char* name, const std::string& fallback);

// Whole-file helpers. WriteFileAtomic writes a temporary file beside the
// target, flushes it and renames it into place; false with errno on failure.
bool ReadWholeFile(const std::string& path, std::string& out);
bool WriteFileAtomic(const std::string& path, const std::string& data);
bool MakeDirs(const std::string& path);

// An exclusive advisory lock on a lock file, held for the object's life.
class FileLock {
 public:
  explicit FileLock(const std::string& lockPath);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool ok() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// Maps errno to an ERROR_* code.
DWORD ErrorFromErrno(int err);

// The path of the running program and its folder.
std::string ProgramPath();
std::string ProgramDir();

}  // namespace winimpl
