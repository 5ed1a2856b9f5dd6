// The registry store: a tree of keys with typed values, kept in one text
// file and changed under a lock file.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <win/types.h>

namespace winimpl {

struct RegValue {
  std::string name;
  DWORD type = 1;
  std::string data;  // the raw bytes; REG_SZ without its terminating zero
};

struct RegKey {
  std::string name;
  std::vector<RegValue> values;
  std::vector<std::unique_ptr<RegKey>> children;
  RegKey* Child(const std::string& n) const;
  RegKey* MakeChild(const std::string& n, bool* created);
  RegValue* Value(const std::string& n);
};

// File form, one line each, fields separated by tabs, text escaped as %XX
// for '%', tab, CR, LF and control characters:
//   key <root>\<path>
//   value <name> <type> <data>      (belongs to the key line above it)
std::string SerializeRegistry(const RegKey& root);
bool ParseRegistry(const std::string& text, RegKey& root, std::string* error);

// Runs `fn` on the store's tree. With `write`, the store file is locked for
// the whole read-modify-write and saved when `fn` returns true. Returns
// false (and sets *error) when the store cannot be read or saved.
bool WithRegistry(bool write, const std::function<bool(RegKey& root)>& fn, DWORD* error);

// The store file's path (for tests).
std::string RegistryPath();

}  // namespace winimpl
