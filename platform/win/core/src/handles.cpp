// The table of kernel-object handles.
#include <unordered_set>

#include "internal.h"

namespace winimpl {
namespace {
// Keeps the set of live Object addresses that serve as handles. Adding, looking up and removing
// hold the same mutex, so of two threads closing one handle just one gets the object to delete.
std::mutex& TableMutex() {
  static std::mutex m;
  return m;
}
std::unordered_set<Object*>& Table() {
  static auto* t = new std::unordered_set<Object*>;  // outlives static destructors
  return *t;
}
}  // namespace

HANDLE AddHandle(Object* object) {
  std::lock_guard<std::mutex> lock(TableMutex());
  Table().insert(object);
  return object;
}

Object* LookupHandle(HANDLE handle, Object::Kind kind) {
  std::lock_guard<std::mutex> lock(TableMutex());
  auto* o = static_cast<Object*>(handle);
  // Membership is tested before o->kind is read, because a stale handle may point at freed memory.
  if (!handle || !Table().count(o) || o->kind != kind) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return o;
}

Object* TakeHandle(HANDLE handle) {
  std::lock_guard<std::mutex> lock(TableMutex());
  auto* o = static_cast<Object*>(handle);
  if (!handle || !Table().erase(o)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return o;
}
}  // namespace winimpl

BOOL CloseHandle(HANDLE h) {
  winimpl::Object* o = winimpl::TakeHandle(h);
  if (!o) return FALSE;
  delete o;
  return TRUE;
}
