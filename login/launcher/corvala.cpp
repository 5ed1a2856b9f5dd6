// The launcher: shows the login and starts the designer, the kxdesk beside
// this program.
#include <kxlogin/kxlogin.h>
#include <unistd.h>
#include <win/registry.h>
#include <win/setup.h>

#include <cstdio>
#include <string>

namespace {

// The folder of this program, with a trailing slash; empty when unknown.
std::string OwnFolder() {
  char path[4096] = {};
  ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return {};
  std::string p(path, size_t(n));
  size_t slash = p.rfind('/');
  return slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
}

// The login starts the designer from the folder the setting BinDir names;
// with a designer beside the launcher, that folder is the launcher's own.
bool PointBinDirHere(std::string* error) {
  const std::string folder = OwnFolder();
  if (folder.empty() || ::access((folder + "kxdesk").c_str(), X_OK) != 0) return true;
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, CORVALA_REGISTRY_KEY, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                      nullptr) != ERROR_SUCCESS) {
    *error = "the registry key cannot be opened";
    return false;
  }
  LSTATUS rc = RegSetValueExA(key, "BinDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                              static_cast<DWORD>(folder.size() + 1));
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS) {
    *error = "BinDir cannot be written";
    return false;
  }
  return true;
}

}  // namespace

int main() {
  std::string error;
  if (!winsetup::EnsureFirstStart(&error) || !PointBinDirHere(&error)) {
    std::fprintf(stderr, "corvala: the settings could not be made: %s\n", error.c_str());
    return 1;
  }
  return KXCorvalaLogin() == KX_STATUS_OK ? 0 : 1;
}
