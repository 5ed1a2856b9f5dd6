// Path handling of the compiler: Windows-form and local paths alike.
#pragma once

#include <string>

namespace kxc {

inline bool IsNullDevice(const char* path) {
  if (!path) return false;
  return (path[0] == 'N' || path[0] == 'n') && (path[1] == 'U' || path[1] == 'u') &&
         (path[2] == 'L' || path[2] == 'l') && path[3] == '\0';
}

// A path as the compiler is given it ('/' or '\' separators; "NUL" in any
// letter case is the null device) turned into a local path.
inline std::string LocalPath(const char* path) {
  if (IsNullDevice(path)) return "/dev/null";
  std::string s = path ? path : "";
  for (char& c : s)
    if (c == '\\') c = '/';
  return s;
}

}  // namespace kxc
