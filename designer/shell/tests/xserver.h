// A private X server for a test (Xvfb on a display it picks itself) and the
// programs a test runs on it.
#pragma once
#include <string>
#include <vector>

namespace xtest {

class XServer {
 public:
  XServer();
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;
  bool ok() const { return display_ >= 0; }
  std::string Display() const { return ":" + std::to_string(display_); }

 private:
  int pid_ = -1;
  int display_ = -1;
};

// A program started in the background with extra environment entries.
class Process {
 public:
  Process(const std::vector<std::string>& argv, const std::vector<std::string>& env);
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  // The exit status once it ended within the time, else -1.
  int Wait(int milliseconds);
  bool Running();
  int pid() const { return pid_; }

 private:
  int pid_ = -1;
  int status_ = -1;
};

// Runs a command line through the shell; its standard output.
std::string Capture(const std::string& command);

}  // namespace xtest
