// The designer's private channel: any bytes in the pipe are read without a
// crash, and two zero-ended texts come back as they were sent.
#include <kxlogin/launchchannel.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4000) return 0;  // a pipe takes it without a reader
  int fds[2];
  if (::pipe(fds) != 0) return 0;
  if (size > 0 && ::write(fds[1], data, size) != static_cast<ssize_t>(size)) {
    ::close(fds[0]);
    ::close(fds[1]);
    return 0;
  }
  ::close(fds[1]);
  ::setenv(kxlogin::kLaunchChannelEnv, std::to_string(fds[0]).c_str(), 1);
  std::string contextId, encoded;
  bool ok = kxlogin::ReadLaunchChannel(contextId, encoded);
  FUZZ_REQUIRE(std::getenv(kxlogin::kLaunchChannelEnv) == nullptr, "the variable is removed");
  FUZZ_REQUIRE(::fcntl(fds[0], F_GETFD) < 0, "the pipe is closed");
  std::string in(reinterpret_cast<const char*>(data), size);
  if (ok) FUZZ_REQUIRE(contextId + '\0' + encoded + '\0' == in, "the texts as sent");
  return 0;
}
