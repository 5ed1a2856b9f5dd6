// Registry functions over the per-user store.
#include <algorithm>
#include <cstring>
#include <unordered_set>
#include <win/registry.h>
#include <win/text.h>

#include "internal.h"
#include "store.h"

using winimpl::RegKey;
using winimpl::RegValue;

namespace {

// A handle holds a path, not a node pointer: loads and saves in the store replace the whole tree,
// so a kept RegKey pointer would dangle. Each call therefore walks the path again, and a key
// deleted meanwhile shows up as missing.
struct OpenKey {
  std::vector<std::string> path;  // root name first
};

std::mutex& KeysMutex() {
  static std::mutex m;
  return m;
}
// Handles that are open now. Membership is tested by pointer value alone, so a stale or made-up
// HKEY is rejected without being dereferenced. Guarded by KeysMutex.
std::unordered_set<OpenKey*>& Keys() {
  static auto* k = new std::unordered_set<OpenKey*>;
  return *k;
}

// Null means "not one of these four roots", which callers take as a handle made by NewHandle.
// Other predefined roots therefore fail the lookup in BasePath.
const char* RootName(HKEY h) {
  if (h == HKEY_CLASSES_ROOT) return "HKEY_CLASSES_ROOT";
  if (h == HKEY_CURRENT_USER) return "HKEY_CURRENT_USER";
  if (h == HKEY_LOCAL_MACHINE) return "HKEY_LOCAL_MACHINE";
  if (h == HKEY_USERS) return "HKEY_USERS";
  return nullptr;
}

// The path is copied while the lock is held, so a concurrent RegCloseKey cannot free the OpenKey
// during the read. The lock is released on return, before the store's mutex is taken, so the two
// are never nested.
bool BasePath(HKEY h, std::vector<std::string>& out) {
  if (const char* root = RootName(h)) {
    out = {root};
    return true;
  }
  std::lock_guard<std::mutex> lock(KeysMutex());
  auto* k = reinterpret_cast<OpenKey*>(h);
  if (!h || !Keys().count(k)) return false;
  out = k->path;
  return true;
}

// Appends the parts of `sub` between backslashes and drops empty ones, so "\\A\\\\B\\" adds just A
// and B. A null `sub` adds nothing. On failure the parts before the overlong one stay in `path`,
// so callers must discard it.
bool AppendSubKey(std::vector<std::string>& path, LPCSTR sub) {
  if (!sub) return true;
  std::string s = sub;
  size_t i = 0;
  while (i <= s.size()) {
    size_t j = s.find('\\', i);
    if (j == std::string::npos) j = s.size();
    std::string part = s.substr(i, j - i);
    if (!part.empty()) {
      if (part.size() > 255) return false;
      path.push_back(part);
    }
    i = j + 1;
  }
  return true;
}

HKEY NewHandle(std::vector<std::string> path) {
  auto* k = new OpenKey{std::move(path)};
  std::lock_guard<std::mutex> lock(KeysMutex());
  Keys().insert(k);
  return reinterpret_cast<HKEY>(k);
}

// The key at `path`, or null. The roots always exist.
RegKey* Find(RegKey& root, const std::vector<std::string>& path, bool create, bool* created) {
  RegKey* k = &root;
  if (created) *created = false;
  for (size_t i = 0; i < path.size(); ++i) {
    RegKey* next = k->Child(path[i]);
    if (!next) {
      if (!create) return nullptr;
      bool made = false;
      next = k->MakeChild(path[i], &made);
      // Making the root entry itself (i == 0) does not count as creation. With an empty store,
      // creating HKEY_USERS alone leaves `created` false, while HKEY_USERS\A sets it when i is 1.
      if (made && i > 0 && created) *created = true;
    }
    k = next;
  }
  return k;
}

// Looks up an open key; ERROR_INVALID_HANDLE or ERROR_KEY_DELETED as needed.
template <class Fn>
LSTATUS OnKey(HKEY h, LPCSTR sub, bool write, Fn fn) {
  std::vector<std::string> path;
  if (!BasePath(h, path)) return ERROR_INVALID_HANDLE;
  // Decided from `h`, not from the path, because a handle opened on a root with a null subkey has
  // the same one-element path as the root.
  bool isHandle = RootName(h) == nullptr;
  if (!AppendSubKey(path, sub)) return ERROR_INVALID_PARAMETER;
  LSTATUS result = ERROR_SUCCESS;
  DWORD storeError = 0;
  bool ok = winimpl::WithRegistry(write, [&](RegKey& root) {
    // A root that is not yet in the store is read as empty.
    RegKey* k = nullptr;
    if (path.size() == 1 && !root.Child(path[0])) {
      if (!write) {
        // Shared between calls, but touched only inside WithRegistry, which holds the store's
        // mutex. It is reset each time because `fn` receives a mutable reference.
        static RegKey empty;
        empty = RegKey();
        k = &empty;
      } else {
        k = root.MakeChild(path[0], nullptr);
      }
    } else {
      k = Find(root, path, false, nullptr);
    }
    if (!k) {
      // A handle's key existed when it was opened, so a failed lookup without a subkey means it
      // was deleted since. With a subkey, the missing part may be the subkey, hence the plain
      // not-found code.
      result = isHandle && !sub ? ERROR_KEY_DELETED : ERROR_FILE_NOT_FOUND;
      return false;
    }
    result = fn(*k);
    // False tells WithRegistry to drop the working copy, so a failed write, including a root just
    // made above, leaves nothing in the store.
    return result == ERROR_SUCCESS;
  }, &storeError);
  if (!ok) return static_cast<LSTATUS>(storeError ? storeError : ERROR_CANTREAD);
  return result;
}

std::string ValueName(LPCSTR n) { return n ? n : ""; }

// Strings are stored without their terminator but reported with it: "abc" has 3 stored bytes and
// size 4. Other types, REG_MULTI_SZ included, are kept and counted byte for byte.
DWORD StoredSize(const RegValue& v) {
  bool text = v.type == REG_SZ || v.type == REG_EXPAND_SZ;
  return static_cast<DWORD>(v.data.size() + (text ? 1 : 0));
}

// Follows the Win32 size protocol: null `data` asks for the size, and a short buffer gets
// ERROR_MORE_DATA with the needed size in `*cb` and no data. For "abc" and a 3-byte buffer, `*cb`
// becomes 4. `*type` is set in each of these cases.
LSTATUS CopyOut(const RegValue& v, LPDWORD type, LPBYTE data, LPDWORD cb) {
  if (type) *type = v.type;
  DWORD need = StoredSize(v);
  if (!cb) return data ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
  if (!data) {
    *cb = need;
    return ERROR_SUCCESS;
  }
  if (*cb < need) {
    *cb = need;
    return ERROR_MORE_DATA;
  }
  std::memcpy(data, v.data.data(), v.data.size());
  // Puts back the terminator that StoredSize counted for string types.
  if (need > v.data.size()) data[v.data.size()] = 0;
  *cb = need;
  return ERROR_SUCCESS;
}

// Gives enumeration an order independent of creation order. The pointers lead into the tree and
// are good only inside the store callback. Adding or deleting a key between calls shifts the
// indexes after it.
std::vector<const RegKey*> SortedChildren(const RegKey& k) {
  std::vector<const RegKey*> v;
  for (const auto& c : k.children) v.push_back(c.get());
  std::sort(v.begin(), v.end(), [](const RegKey* a, const RegKey* b) {
    return lstrcmpiA(a->name.c_str(), b->name.c_str()) < 0;
  });
  return v;
}

}  // namespace

// The requested access is ignored, so a handle opened for reading can also write. OnKey runs with
// an empty callback purely to check that the key exists before a handle is made.
LSTATUS RegOpenKeyExA(HKEY hKey, LPCSTR sub, DWORD, REGSAM, PHKEY result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  std::vector<std::string> path;
  if (!BasePath(hKey, path)) return ERROR_INVALID_HANDLE;
  if (!AppendSubKey(path, sub)) return ERROR_INVALID_PARAMETER;
  LSTATUS s = OnKey(hKey, sub, false, [&](RegKey&) { return ERROR_SUCCESS; });
  if (s != ERROR_SUCCESS) return s;
  *result = NewHandle(path);
  return ERROR_SUCCESS;
}

LSTATUS RegOpenKeyA(HKEY hKey, LPCSTR sub, PHKEY result) {
  return RegOpenKeyExA(hKey, sub, 0, KEY_ALL_ACCESS, result);
}

LSTATUS RegCreateKeyExA(HKEY hKey, LPCSTR sub, DWORD, LPSTR, DWORD, REGSAM, const SECURITY_ATTRIBUTES*,
                        PHKEY result, LPDWORD disposition) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  std::vector<std::string> path;
  if (!BasePath(hKey, path)) return ERROR_INVALID_HANDLE;
  if (!AppendSubKey(path, sub)) return ERROR_INVALID_PARAMETER;
  bool created = false;
  DWORD storeError = 0;
  bool ok = winimpl::WithRegistry(true, [&](RegKey& root) {
    Find(root, path, true, &created);
    // Asks for a save only if something below the root was made; opening an existing key leaves
    // the file alone.
    return created;
  }, &storeError);
  if (!ok) return static_cast<LSTATUS>(storeError);
  // One new part anywhere on the path is enough for REG_CREATED_NEW_KEY.
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  *result = NewHandle(path);
  return ERROR_SUCCESS;
}

LSTATUS RegCreateKeyA(HKEY hKey, LPCSTR sub, PHKEY result) {
  return RegCreateKeyExA(hKey, sub, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, result, nullptr);
}

// A null name means the key's default value, stored under the empty name.
LSTATUS RegQueryValueExA(HKEY hKey, LPCSTR name, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD cb) {
  if (data && !cb) return ERROR_INVALID_PARAMETER;
  std::string n = ValueName(name);
  return OnKey(hKey, nullptr, false, [&](RegKey& k) -> LSTATUS {
    RegValue* v = k.Value(n);
    if (!v) return ERROR_FILE_NOT_FOUND;
    return CopyOut(*v, type, data, cb);
  });
}

LSTATUS RegSetValueExA(HKEY hKey, LPCSTR name, DWORD, DWORD type, const BYTE* data, DWORD cb) {
  if (!data && cb) return ERROR_INVALID_PARAMETER;
  RegValue v;
  v.name = ValueName(name);
  v.type = type;
  if (v.name.size() > 16383) return ERROR_INVALID_PARAMETER;
  // Text ends at the first NUL or at `cb`, whichever comes first, so unterminated input is not
  // read past its end. The bytes "ab\0cd" with cb 5 are stored as "ab".
  if (type == REG_SZ || type == REG_EXPAND_SZ) {
    const char* p = reinterpret_cast<const char*>(data);
    size_t len = 0;
    while (len < cb && p[len]) ++len;
    v.data.assign(p ? p : "", len);
  } else if (type == REG_DWORD) {
    // Exactly four bytes are kept, even if `cb` is larger.
    if (cb < 4) return ERROR_INVALID_PARAMETER;
    v.data.assign(reinterpret_cast<const char*>(data), 4);
  } else {
    v.data.assign(reinterpret_cast<const char*>(data), cb);
  }
  return OnKey(hKey, nullptr, true, [&](RegKey& k) -> LSTATUS {
    if (RegValue* old = k.Value(v.name)) {
      old->type = v.type;
      old->data = v.data;  // keeps the name's stored case
    } else {
      // New values go to the end, and RegEnumValueA lists them in this stored order.
      k.values.push_back(v);
    }
    return ERROR_SUCCESS;
  });
}

LSTATUS RegDeleteValueA(HKEY hKey, LPCSTR name) {
  std::string n = ValueName(name);
  return OnKey(hKey, nullptr, true, [&](RegKey& k) -> LSTATUS {
    for (auto it = k.values.begin(); it != k.values.end(); ++it)
      if (winimpl::IEquals(it->name, n)) {
        // The erase invalidates the iterator, so the loop must be left at once.
        k.values.erase(it);
        return ERROR_SUCCESS;
      }
    return ERROR_FILE_NOT_FOUND;
  });
}

LSTATUS RegDeleteKeyA(HKEY hKey, LPCSTR sub) {
  if (!sub || !*sub) return ERROR_INVALID_PARAMETER;
  std::vector<std::string> path;
  if (!BasePath(hKey, path)) return ERROR_INVALID_HANDLE;
  // A root cannot be deleted: at least one name must remain below it.
  if (!AppendSubKey(path, sub) || path.size() < 2) return ERROR_INVALID_PARAMETER;
  std::string last = path.back();
  path.pop_back();
  LSTATUS result = ERROR_SUCCESS;
  DWORD storeError = 0;
  bool ok = winimpl::WithRegistry(true, [&](RegKey& root) {
    RegKey* parent = Find(root, path, false, nullptr);
    if (path.size() == 1 && !root.Child(path[0])) parent = nullptr;
    RegKey* k = parent ? parent->Child(last) : nullptr;
    if (!k) {
      result = ERROR_FILE_NOT_FOUND;
      return false;
    }
    // Only leaf keys can go; callers have to delete the subkeys first.
    if (!k->children.empty()) {
      result = ERROR_ACCESS_DENIED;
      return false;
    }
    auto& ch = parent->children;
    // This frees `k`, so it must not be used afterwards. Handles still open on the key stay in
    // Keys() and get ERROR_KEY_DELETED from OnKey until closed.
    ch.erase(std::remove_if(ch.begin(), ch.end(), [&](const auto& c) { return c.get() == k; }), ch.end());
    return true;
  }, &storeError);
  if (!ok) return static_cast<LSTATUS>(storeError);
  return result;
}

LSTATUS RegEnumKeyExA(HKEY hKey, DWORD index, LPSTR name, LPDWORD cch, LPDWORD, LPSTR cls, LPDWORD cchClass,
                      LPFILETIME time) {
  if (!name || !cch) return ERROR_INVALID_PARAMETER;
  return OnKey(hKey, nullptr, false, [&](RegKey& k) -> LSTATUS {
    auto children = SortedChildren(k);
    if (index >= children.size()) return ERROR_NO_MORE_ITEMS;
    const std::string& n = children[index]->name;
    // On input `*cch` counts the terminator, on success it does not. The name "Fonts" needs 6 and
    // returns 5, so callers must reset `*cch` before each call.
    if (n.size() + 1 > *cch) {
      *cch = static_cast<DWORD>(n.size() + 1);
      return ERROR_MORE_DATA;
    }
    std::memcpy(name, n.c_str(), n.size() + 1);
    *cch = static_cast<DWORD>(n.size());
    if (cls && cchClass && *cchClass) {
      cls[0] = 0;
      *cchClass = 0;
    }
    if (time) *time = FILETIME{0, 0};
    return ERROR_SUCCESS;
  });
}

LSTATUS RegEnumKeyA(HKEY hKey, DWORD index, LPSTR name, DWORD cch) {
  // The size arrives by value, so the needed length written on ERROR_MORE_DATA stays in this
  // local.
  DWORD n = cch;
  return RegEnumKeyExA(hKey, index, name, &n, nullptr, nullptr, nullptr, nullptr);
}

LSTATUS RegEnumValueA(HKEY hKey, DWORD index, LPSTR name, LPDWORD cchName, LPDWORD, LPDWORD type,
                      LPBYTE data, LPDWORD cb) {
  if (!name || !cchName || (data && !cb)) return ERROR_INVALID_PARAMETER;
  return OnKey(hKey, nullptr, false, [&](RegKey& k) -> LSTATUS {
    if (index >= k.values.size()) return ERROR_NO_MORE_ITEMS;
    const RegValue& v = k.values[index];
    if (v.name.size() + 1 > *cchName) return ERROR_MORE_DATA;
    // The name and its length are written before the data is checked, so ERROR_MORE_DATA from
    // CopyOut can come with a valid name and a changed `*cchName`.
    std::memcpy(name, v.name.c_str(), v.name.size() + 1);
    *cchName = static_cast<DWORD>(v.name.size());
    return CopyOut(v, type, data, cb);
  });
}

// Roots are not allocated, so closing one does nothing. For others the erase decides ownership:
// just one caller removes the entry and may delete it, and a second close gets
// ERROR_INVALID_HANDLE.
LSTATUS RegCloseKey(HKEY hKey) {
  if (RootName(hKey)) return ERROR_SUCCESS;
  std::lock_guard<std::mutex> lock(KeysMutex());
  auto* k = reinterpret_cast<OpenKey*>(hKey);
  if (!hKey || !Keys().erase(k)) return ERROR_INVALID_HANDLE;
  delete k;
  return ERROR_SUCCESS;
}

// Changes are saved before the call that made them returns, so nothing is pending and only the
// handle is checked.
LSTATUS RegFlushKey(HKEY hKey) {
  std::vector<std::string> path;
  return BasePath(hKey, path) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}
