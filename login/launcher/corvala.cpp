// The launcher: shows the login and starts the designer.
#include <kxlogin/kxlogin.h>
#include <win/setup.h>

#include <cstdio>
#include <string>

int main() {
  std::string error;
  if (!winsetup::EnsureFirstStart(&error)) {
    std::fprintf(stderr, "corvala: the settings could not be made: %s\n", error.c_str());
    return 1;
  }
  return KXCorvalaLogin() == KX_STATUS_OK ? 0 : 1;
}
