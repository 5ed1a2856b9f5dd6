// The designer launch.
#include <fcntl.h>
#include <kxlogin/launchchannel.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>
#include <win/process.h>

#include "loginapp.h"

// Starts the designer as a separate process. The ordinary launch values travel on its command
// line, while the context id and the encoded password go through a pipe whose read end the child
// inherits. An environment variable tells the child the number of that descriptor. The pipe is
// filled before the process is created, and the parent closes its own copy afterwards.
extern char** environ;

namespace {

// Field 17 of the command line: the same on every launch, read by no one.
constexpr const char* kLineTag = "10000001";

// Writes the context id and the encoded password into a new pipe and returns
// its read end, open across exec; -1 on failure.
int MakeChannel(const char* contextId, const char* encodedPassword) {
  int fds[2];
  // Both ends are close-on-exec, so the child does not inherit the write end, which would keep the
  // pipe from reporting its end.
  if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
  // Two zero-terminated texts in a row: "ab" and "xyz" give ab, 0, xyz, 0, which is 7 bytes.
  std::string data = std::string(contextId) + '\0' + encodedPassword + '\0';
  const char* p = data.data();
  size_t left = data.size();
  bool ok = true;
  while (left > 0) {
    // Nobody reads until the child runs, so the data has to fit into the pipe's own buffer or this
    // write blocks.
    ssize_t n = ::write(fds[1], p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    // A write may take only part of the data; the loop goes on with the rest.
    p += n;
    left -= static_cast<size_t>(n);
  }
  ::close(fds[1]);
  // A half-written message is not handed on.
  if (!ok) {
    ::close(fds[0]);
    return -1;
  }
  // The child inherits a plain duplicate; the original stays close-on-exec.
  int inherited = ::fcntl(fds[0], F_DUPFD, 3);
  ::close(fds[0]);
  // F_DUPFD picks the lowest free descriptor from 3 up, clear of the standard streams; its own
  // failure value of -1 is passed on.
  return inherited;
}

// The process environment with the channel variable set to fd, as an
// environment block.
std::string EnvironmentWith(int fd) {
  std::string block;
  size_t nameLen = std::strlen(kxlogin::kLaunchChannelEnv);
  for (char** e = environ; e && *e; ++e) {
    // An inherited entry for the channel is dropped, so the child sees just the one added below.
    // The test for '=' keeps variables whose names merely begin with the same text.
    if (std::strncmp(*e, kxlogin::kLaunchChannelEnv, nameLen) == 0 && (*e)[nameLen] == '=') continue;
    block += *e;
    block += '\0';
  }
  block += std::string(kxlogin::kLaunchChannelEnv) + "=" + std::to_string(fd);
  block += '\0';
  // The second zero ends the whole block.
  block += '\0';
  return block;
}

int FailLaunch() {
  mfc::AfxMessageBox("Failed to launch Corvala.", MB_OK | MB_ICONERROR);
  return 0;
}

}  // namespace

int LaunchDesigner(const char* location, const char* systemName, const char* serverAddress,
                   const char* userId, const char* customerId, const char* contextId,
                   const char* locationId, const char* encodedPassword, int sslLevel,
                   int sslPort) {
  std::string binDir;
  if (!ReadDataValue("BinDir", binDir)) {
    WriteLoginLog("Corvala Launcher: BinDir registry entry not found!");
    return FailLaunch();
  }
  std::string program = binDir + "\\" + "kxdesk.exe";
  std::string port = std::to_string(sslPort);
  std::string level = std::to_string(sslLevel);
  // Fields 1 to 16, whose order is their meaning. kHiddenField fills two of the positions; the
  // secrets themselves are not put on the line.
  const std::vector<std::string> fields = {
      location, systemName, "0", serverAddress, "0", "0", "0", userId, "0", customerId, "1",
      kxlogin::kHiddenField, locationId, kxlogin::kHiddenField, port, level};
  std::vector<std::string> args = {program, "Corvala"};
  // Every field is preceded by a ":" argument of its own, so the 17 fields add 34 arguments after
  // the first two.
  for (const std::string& f : fields) {
    args.push_back(":");
    args.push_back(f);
  }
  args.push_back(":");
  args.push_back(kLineTag);

  int fd = -1;
  try {
    fd = MakeChannel(contextId, encodedPassword);
    if (fd < 0) {
      int err = errno;
      WriteLoginLogF("Error launching Corvala. errno = %d, Error text: \"%s\"", err, std::strerror(err));
      return FailLaunch();
    }
    std::string env = EnvironmentWith(fd);
    std::string line = winproc::JoinCommandLine(args);
    // CreateProcessA takes a writable command line, hence the copy with its own terminator.
    std::vector<char> lineBuf(line.begin(), line.end());
    lineBuf.push_back('\0');
    PROCESS_INFORMATION info{};
    STARTUPINFOA si{};
    si.cb = sizeof si;
    errno = 0;
    BOOL started = ::CreateProcessA(program.c_str(), lineBuf.data(), nullptr, nullptr, TRUE, 0,
                                    env.data(), nullptr, &si, &info);
    // Both error codes are read before close, which could overwrite them.
    int err = errno;
    DWORD winErr = ::GetLastError();
    ::close(fd);
    // Marks the descriptor as closed, so that the handler below does not close it a second time.
    fd = -1;
    if (!started) {
      if (winErr == ERROR_FILE_NOT_FOUND || winErr == ERROR_PATH_NOT_FOUND) err = ENOENT;
      // If errno stayed 0, the log would otherwise report a failure with the text for success.
      if (err == 0) err = EINVAL;
      WriteLoginLogF("Error launching Corvala. errno = %d, Error text: \"%s\"", err, std::strerror(err));
      return FailLaunch();
    }
    ::CloseHandle(info.hThread);
    ::CloseHandle(info.hProcess);
  } catch (...) {
    if (fd >= 0) ::close(fd);
    WriteLoginLog("Error: _spawnl thrown an exception");
    return FailLaunch();
  }
  WriteLoginLog("Corvala launched successfully");
  return 1;
}
