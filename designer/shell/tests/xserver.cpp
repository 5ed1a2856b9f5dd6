// A private X server and background programs for the tests.
#include "xserver.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

// Starts child programs with fork and exec, keeps their process ids, and ends and reaps them in
// the destructors. The server's constructor blocks until the child reports its display number
// through a pipe, so Display() can be used as soon as ok() is true. For other programs, Running()
// does the reaping and stores the status that Wait() returns.
extern char** environ;

namespace xtest {

XServer::XServer() {
  int fds[2];
  if (::pipe(fds) != 0) return;
  pid_ = ::fork();
  if (pid_ == 0) {
    ::close(fds[0]);
    int devnull = ::open("/dev/null", O_WRONLY);
    ::dup2(devnull, 1);
    ::dup2(devnull, 2);
    std::string fd = std::to_string(fds[1]);
    // No reset when the last client leaves: a reset drops a program that
    // connects meanwhile (a designer started as its launcher ends).
    ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x900x24", "-nolisten", "tcp",
             "-noreset", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  // If the server cannot start, its exit closes the last write end, so the read ends with no text
  // and display_ stays -1. This needs the parent's own write end closed first.
  std::string text;
  char c;
  while (::read(fds[0], &c, 1) == 1 && c != '\n') text += c;
  ::close(fds[0]);
  if (!text.empty()) display_ = std::atoi(text.c_str());
}

XServer::~XServer() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
}

Process::Process(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  pid_ = ::fork();
  if (pid_ == 0) {
    // putenv keeps the pointer itself; the strings last because the child goes straight on to
    // exec.
    for (const std::string& e : env) ::putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
}

Process::~Process() {
  if (Running()) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

bool Process::Running() {
  // A stored status means the child was already reaped, so its id must not be waited on again.
  if (pid_ <= 0 || status_ >= 0) return false;
  int st = 0;
  if (::waitpid(pid_, &st, WNOHANG) == pid_) {
    // A program ended by signal 9 gives 128 + 9 = 137.
    status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return false;
  }
  return true;
}

int Process::Wait(int milliseconds) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (Running() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // Picks up an exit that came during the last sleep.
  Running();
  return status_;
}

std::string Capture(const std::string& command) {
  std::string out;
  if (std::FILE* p = ::popen(command.c_str(), "r")) {
    char buf[256];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

}  // namespace xtest
