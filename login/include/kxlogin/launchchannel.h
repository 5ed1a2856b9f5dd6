// The private channel that carries the session to the designer.
//
// The designer's command line has the login's fields in their places, but
// the directory context id (field 14) and the encoded password (field 12)
// are written there as "*". Their values come through a pipe the designer
// inherits: the environment variable KXDESK_LOGIN_FD names its read end,
// which holds the context id and the encoded password, each ended by a zero
// byte. The designer reads it once at start-up (ReadLaunchChannel), which
// closes the pipe and removes the variable.
#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace kxlogin {

inline constexpr const char* kLaunchChannelEnv = "KXDESK_LOGIN_FD";
inline constexpr const char* kHiddenField = "*";

// Reads the channel; false (and the outputs empty) when there is none or it
// does not hold two zero-ended texts.
inline bool ReadLaunchChannel(std::string& contextId, std::string& encodedPassword) {
  contextId.clear();
  encodedPassword.clear();
  const char* v = std::getenv(kLaunchChannelEnv);
  if (!v) return false;
  std::string text = v;
  ::unsetenv(kLaunchChannelEnv);
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  long fd = std::strtol(text.c_str(), &end, 10);
  if (errno || !end || *end || fd < 3 || fd > 65535) return false;
  if (::fcntl(static_cast<int>(fd), F_GETFD) < 0) return false;
  std::string data;
  char buf[256];
  for (;;) {
    ssize_t n = ::read(static_cast<int>(fd), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    data.append(buf, static_cast<size_t>(n));
    if (data.size() > 4096) break;
  }
  ::close(static_cast<int>(fd));
  size_t a = data.find('\0');
  if (a == std::string::npos) return false;
  size_t b = data.find('\0', a + 1);
  if (b == std::string::npos || b + 1 != data.size()) return false;
  contextId = data.substr(0, a);
  encodedPassword = data.substr(a + 1, b - a - 1);
  return true;
}

}  // namespace kxlogin
