// Shared pieces of the core services' implementation.
#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>
#include <corvala/atomicfile.h>
#include <corvala/cp1252.h>
#include <corvala/paths.h>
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
