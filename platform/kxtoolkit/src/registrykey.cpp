// Registry values.
#include <kxtoolkit/kxtoolkit.h>

#include <vector>

CRegistryKey::CRegistryKey(HKEY root, const char* subKey, REGSAM access) {
  HKEY k = nullptr;
  // key_ is set only on success, so a failed open leaves it null and the other methods return
  // false.
  if (::RegOpenKeyExA(root, subKey, 0, access, &k) == ERROR_SUCCESS) key_ = k;
}

CRegistryKey::~CRegistryKey() {
  if (key_) ::RegCloseKey(key_);
}

bool CRegistryKey::GetValue(const char* name, std::string& out) const {
  if (!key_) return false;
  DWORD type = 0, size = 0;
  // With no buffer, this call yields just the type and the size in bytes.
  if (::RegQueryValueExA(key_, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return false;
  if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
  // The extra zero byte ends the text even if the value was stored without a terminator.
  std::vector<BYTE> buf(size + 1, 0);
  DWORD got = size;
  if (::RegQueryValueExA(key_, name, nullptr, &type, buf.data(), &got) != ERROR_SUCCESS) return false;
  out.assign(reinterpret_cast<const char*>(buf.data()));
  return true;
}

bool CRegistryKey::SetValue(const char* name, const char* value) {
  if (!key_ || !value) return false;
  return ::RegSetValueExA(key_, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                          static_cast<DWORD>(std::char_traits<char>::length(value) + 1)) ==
         ERROR_SUCCESS;
}

bool CRegistryKey::DeleteValue(const char* name) {
  return key_ && ::RegDeleteValueA(key_, name) == ERROR_SUCCESS;
}
