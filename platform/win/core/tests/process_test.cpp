/*
 * Starts real child processes and checks what reaches them and what comes back: arguments, exit
 * codes, named locks and registry writes. A test picks the child's behaviour with its first
 * argument, such as "args", "exit", "hold" or "regwrite", and reads the result from the exit code
 * or from a file in the test's work folder. Tests that leave a child running wait for its file
 * before they go on, as that is the sign that it got far enough. The remaining tests need no child
 * and cover command line splitting, unnamed events, time and host addresses.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>
#include <windows.h>
#include <ifaddrs.h>
#include <net/if.h>

#include "fixture.h"

namespace {

class Processes : public CleanHome {
 protected:
  void SetUp() override {
    // The base goes first: it sets and empties work_, where the children's files go.
    CleanHome::SetUp();
    const char* c = std::getenv("CORVALA_CHILD");
    ASSERT_NE(c, nullptr);
    child_ = c;
  }
  // A file that can't be opened gives an empty list. Blank lines are kept, so an empty argument
  // still counts as one.
  std::vector<std::string> ReadLines(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
  }
  // Starts the child with the arguments; returns its process handle.
  HANDLE Start(const std::vector<std::string>& args) {
    // The command line carries the program's own name as its first word, so the path is put in
    // front. Joining quotes each argument so that the child splits them at the same places.
    std::vector<std::string> all = {child_};
    all.insert(all.end(), args.begin(), args.end());
    std::string line = winproc::JoinCommandLine(all);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // CreateProcessA takes a writable command line, hence line.data() on a local string.
    EXPECT_TRUE(CreateProcessA(child_.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        << GetLastError();
    // The thread handle isn't needed and is closed here; the caller owns the process handle and
    // must close it. If the start fails, pi is still zeroed and the caller gets null.
    CloseHandle(pi.hThread);
    return pi.hProcess;
  }
  // Polls every 10 ms for up to 500 rounds, at least 5 seconds before giving up. The size is
  // checked because a file exists before its text has been written.
  bool WaitForFile(const std::filesystem::path& p) {
    for (int i = 0; i < 500; ++i) {
      if (std::filesystem::exists(p) && std::filesystem::file_size(p) > 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  std::string child_;
};

// Backslashes are special only in front of a quote. Four of them before a quote become two and the
// quote closes; one before a quote becomes a plain quote character.
TEST(CommandLine, SplitsWithWindowsRules) {
  struct Case {
    const char* line;
    std::vector<std::string> args;
  } cases[] = {
      {"prog a b\tc", {"prog", "a", "b", "c"}},
      {"\"C:\\Program Files\\x.exe\" arg", {"C:\\Program Files\\x.exe", "arg"}},
      {"prog \"a b\" c", {"prog", "a b", "c"}},
      {"prog a\\\\b", {"prog", "a\\\\b"}},            // backslashes without a quote stay
      {"prog a\\\"b", {"prog", "a\"b"}},              // odd count: a literal quote
      {"prog \"a\\\\\\\\\" b", {"prog", "a\\\\", "b"}},  // even count: halved, quote closes
      {"prog \"a\"\"b\"", {"prog", "a\"b"}},          // doubled quote inside quotes
      {"prog \"\" x", {"prog", "", "x"}},
      {"prog ab\"c d\"ef", {"prog", "abc def"}},
      {"  prog   ", {"prog"}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(winproc::SplitCommandLine(c.line), c.args) << c.line;
  // Joining gives the arguments back.
  std::vector<std::string> args = {"C:\\a b\\p.exe", "plain", "two words", "q\"uote", "end\\", "", "a\\\\\"b"};
  // "end\" is the delicate one: if it were quoted without doubling its backslash, the closing
  // quote would be read as text and the next argument would run into it.
  EXPECT_EQ(winproc::SplitCommandLine(winproc::JoinCommandLine(args).c_str()), args);
}

// In "args" mode the child writes the arguments that follow the file name, one per line, and exits
// with 7.
TEST_F(Processes, ArgumentsWithSpacesAndQuotesArriveIntact) {
  auto out = work_ / "args.txt";
  std::vector<std::string> args = {"two words", "say \"hi\"", "back\\slash\\", "", "; rm -rf x", "$(echo no)"};
  std::vector<std::string> all = {"args", out.string()};
  all.insert(all.end(), args.begin(), args.end());
  HANDLE h = Start(all);
  ASSERT_NE(h, nullptr);
  // Waiting for the exit also makes sure the file is complete before it is read.
  EXPECT_EQ(WaitForSingleObject(h, 10000), WAIT_OBJECT_0);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(h, &code));
  EXPECT_EQ(code, 7u);
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_EQ(ReadLines(out), args);  // no shell: nothing was interpreted

  // The same through an argument vector, in a given folder.
  std::filesystem::create_directories(work_ / "run");
  PROCESS_INFORMATION pi{};
  // "Corvala" takes the program name's place and isn't written out. The relative "rel.txt" lands
  // in the run folder only if the child really started there.
  ASSERT_TRUE(winproc::StartProcess(child_, {"Corvala", "args", "rel.txt", "a : b", "\"q\""},
                                    (work_ / "run").c_str(), &pi));
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 10000), WAIT_OBJECT_0);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  EXPECT_EQ(ReadLines(work_ / "run" / "rel.txt"), (std::vector<std::string>{"a : b", "\"q\""}));
}

TEST_F(Processes, ExitCodesWaitingAndFailures) {
  HANDLE h = Start({"exit", "42"});
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(WaitForSingleObject(h, INFINITE), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeProcess(h, &code);
  EXPECT_EQ(code, 42u);
  CloseHandle(h);

  auto flag = work_ / "held.txt";
  // In "hold" mode the child creates the named event, writes the error code it got to the file and
  // stays alive until it is killed.
  h = Start({"hold", "WaitTest", flag.string()});
  ASSERT_TRUE(WaitForFile(flag));
  EXPECT_EQ(WaitForSingleObject(h, 50), static_cast<DWORD>(WAIT_TIMEOUT));
  GetExitCodeProcess(h, &code);
  // A running process has no exit code yet, so STILL_ACTIVE stands in its place.
  EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));
  EXPECT_TRUE(TerminateProcess(h, 9));
  // Nothing waits in between, so TerminateProcess must have settled the exit code by the time it
  // returns.
  GetExitCodeProcess(h, &code);
  EXPECT_EQ(code, 9u);
  CloseHandle(h);

  std::string line = "no_such_program_here arg";
  PROCESS_INFORMATION pi{};
  EXPECT_FALSE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // WinExec reports failure as a value up to 31, here 2 for a file not found; anything above 31
  // means the program started.
  EXPECT_EQ(WinExec("no_such_program_here", SW_SHOW), 2u);
  EXPECT_GT(WinExec((winproc::JoinCommandLine({child_, "exit", "0"})).c_str(), SW_SHOW), 31u);
  // An invented handle must be refused as an error, neither waited on nor taken for a finished
  // process.
  EXPECT_EQ(WaitForSingleObject(reinterpret_cast<HANDLE>(0x42), 0), WAIT_FAILED);

  // ShellExecute starts a program with its parameters split, never a shell.
  auto shellOut = work_ / "shell.txt";
  // ShellExecuteA takes the parameters without the program name. The "x" stands in for it while
  // joining, and substr(2) drops it with the blank after it; this needs a placeholder of one
  // unquoted character.
  std::string params = winproc::JoinCommandLine({"x", "args", shellOut.string(), "one two"}).substr(2);
  // A result above 32 means success. There is no process handle to wait on, so the output file
  // shows when the child has run.
  EXPECT_GT(reinterpret_cast<ULONG_PTR>(ShellExecuteA(nullptr, "open", child_.c_str(), params.c_str(), nullptr, SW_SHOW)),
            32u);
  ASSERT_TRUE(WaitForFile(shellOut));
  EXPECT_EQ(ReadLines(shellOut), std::vector<std::string>{"one two"});
  EXPECT_EQ(reinterpret_cast<ULONG_PTR>(ShellExecuteA(nullptr, "open", "C:\\none\\file.txt", nullptr, nullptr, SW_SHOW)),
            2u);
}

TEST_F(Processes, SpawnPassesTheArgumentListAsItStands) {
  // Waiting: the exit code comes back. Each argument is one argument, read
  // with the quoting rules: quotes that group go, blanks never split.
  auto out = work_ / "spawn.txt";
  std::string outPath = out.string();
  // The quotes in x" -d "/etc pair up and vanish, but the blanks around -d don't split it: the
  // child gets the single argument x -d /etc. In a\"b the backslash goes and the quote stays.
  intptr_t rc = _spawnl(_P_WAIT, child_.c_str(), "Corvala", "args", outPath.c_str(), "two  words", ":",
                        "\"P,,\"", "\"C:\\Data\\My System\\Wendrel.cer\"", "a\\\"b", "say \"hi there\"",
                        "x\" -d \"/etc", "$(echo no); rm x", nullptr);
  EXPECT_EQ(rc, 7);
  EXPECT_EQ(ReadLines(out), (std::vector<std::string>{"two  words", ":", "P,,", "C:\\Data\\My System\\Wendrel.cer",
                                                      "a\"b", "say hi there", "x -d /etc", "$(echo no); rm x"}));

  // Not waiting: the process id at once; ".exe" may be missing on disk.
  auto later = work_ / "later.txt";
  std::string laterPath = later.string();
  std::string exe = child_ + ".exe";
  rc = _spawnl(_P_NOWAIT, exe.c_str(), "Corvala", "args", laterPath.c_str(), "x", nullptr);
  // The value is a process id, not an exit code, so the file has to show that the child ran.
  EXPECT_GT(rc, 0);
  ASSERT_TRUE(WaitForFile(later));
  EXPECT_EQ(ReadLines(later), std::vector<std::string>{"x"});

  // The vector must end with a null pointer, which is how its length is found.
  const char* const argv[] = {"p", "exit", "3", nullptr};
  EXPECT_EQ(_spawnv(P_WAIT, child_.c_str(), argv), 3);

  struct Failure {
    int mode;
    const char* program;
    const char* arg0;
    int error;
  } failures[] = {
      {_P_WAIT, "C:\\no\\such\\kxdesk.exe", "Corvala", ENOENT},
      {_P_NOWAIT, "no_such_program_here", "x", ENOENT},  // never searched on PATH
      {_P_OVERLAY, child_.c_str(), "x", EINVAL},
      {99, child_.c_str(), "x", EINVAL},
      {_P_WAIT, child_.c_str(), nullptr, EINVAL},
      {_P_WAIT, nullptr, "x", EINVAL},
  };
  for (const Failure& f : failures) {
    // Cleared so that a value left by the row before can't satisfy the check. A null arg0 ends the
    // argument list at once, and such a list without a program name is refused with EINVAL.
    errno = 0;
    EXPECT_EQ(_spawnl(f.mode, f.program, f.arg0, nullptr), -1) << f.mode << " " << (f.program ? f.program : "");
    EXPECT_EQ(errno, f.error) << f.mode << " " << (f.program ? f.program : "");
  }
}

TEST_F(Processes, SingleInstanceLockAcrossProcesses) {
  // A child holds the lock: this process sees it taken.
  auto flag = work_ / "first.txt";
  HANDLE h = Start({"hold", "CorvalaStartupEvent", flag.string()});
  ASSERT_TRUE(WaitForFile(flag));
  EXPECT_EQ(ReadLines(flag), std::vector<std::string>{"0"});
  // Opening a taken name still succeeds and returns a handle; only the last error tells the first
  // owner from a later one. Callers must read it before another call can change it.
  HANDLE mine = CreateEventA(nullptr, FALSE, TRUE, "CorvalaStartupEvent");
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  // Closed before the child is killed, so that this process has no handle to the name when the
  // lock is tried again.
  CloseHandle(mine);
  // When the holder dies the lock is free again, and this process takes it.
  TerminateProcess(h, 1);
  CloseHandle(h);
  mine = CreateEventA(nullptr, FALSE, TRUE, "CorvalaStartupEvent");
  ASSERT_NE(mine, nullptr);
  // Nothing here clears the last error, so CreateEventA itself has to set 0 when the name is new.
  EXPECT_EQ(GetLastError(), 0u);
  // Now a second process is refused.
  auto second = work_ / "second.txt";
  h = Start({"hold", "CorvalaStartupEvent", second.string()});
  ASSERT_TRUE(WaitForFile(second));
  // 183 is ERROR_ALREADY_EXISTS, written by the child.
  EXPECT_EQ(ReadLines(second), std::vector<std::string>{"183"});
  TerminateProcess(h, 1);
  CloseHandle(h);
  CloseHandle(mine);
  // Other names are separate locks.
  HANDLE other = CreateEventA(nullptr, FALSE, TRUE, "Other\\Name");
  // A backslash in the name is accepted, and the name is free although other names were used
  // before.
  EXPECT_EQ(GetLastError(), 0u);
  CloseHandle(other);
}

TEST_F(Processes, RegistryWritersDoNotLoseEachOthersChanges) {
  // Three writers, the two children and this process, add 40 values each to one key. If a writer
  // saved an old copy over another's change, fewer than 120 would remain.
  constexpr int kEach = 40;
  HANDLE a = Start({"regwrite", "a", std::to_string(kEach)});
  HANDLE b = Start({"regwrite", "b", std::to_string(kEach)});
  for (int i = 0; i < kEach; ++i) {
    HKEY k = nullptr;
    // The key is opened and closed on each turn, so the changes interleave with the children's
    // instead of going in under one handle.
    ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "Software\\Race", &k), 0);
    DWORD v = static_cast<DWORD>(i);
    // The prefix "c" keeps these names apart from those of the children, which are given "a" and
    // "b"; values sharing a name would overwrite each other and lower the count.
    ASSERT_EQ(RegSetValueExA(k, ("c" + std::to_string(i)).c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4), 0);
    RegCloseKey(k);
  }
  for (HANDLE h : {a, b}) {
    // Both children must have finished before the values are counted.
    EXPECT_EQ(WaitForSingleObject(h, 60000), WAIT_OBJECT_0);
    DWORD code = 1;
    GetExitCodeProcess(h, &code);
    EXPECT_EQ(code, 0u);
    CloseHandle(h);
  }
  HKEY k = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Race", 0, KEY_READ, &k), 0);
  int count = 0;
  for (DWORD i = 0;; ++i) {
    char name[32];
    // Set anew on each turn, because the call replaces it with the length of the name it returned.
    DWORD cch = sizeof name;
    if (RegEnumValueA(k, i, name, &cch, nullptr, nullptr, nullptr, nullptr) != 0) break;
    ++count;
  }
  RegCloseKey(k);
  EXPECT_EQ(count, 3 * kEach);
}

TEST(Events, SignalAndReset) {
  // TRUE, FALSE: manual reset, not signalled at first. The second event below swaps both, so its
  // first wait succeeds and uses up the signal.
  HANDLE e = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(WaitForSingleObject(e, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  SetEvent(e);
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);  // manual reset stays signalled
  ResetEvent(e);
  EXPECT_EQ(WaitForSingleObject(e, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  CloseHandle(e);
  HANDLE a = CreateEventA(nullptr, FALSE, TRUE, nullptr);
  EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(a, 0), static_cast<DWORD>(WAIT_TIMEOUT));  // automatic reset
  CloseHandle(a);
  // A second close of the same handle must be refused.
  EXPECT_FALSE(CloseHandle(a));
}

TEST(Time, TicksAndLocalTime) {
  DWORD t0 = GetTickCount();
  Sleep(20);
  // Unsigned subtraction stays right when the tick counter wraps round. The bound of 15 leaves
  // room for a clock that moves in coarse steps.
  EXPECT_GE(GetTickCount() - t0, 15u);
  SYSTEMTIME st;
  GetLocalTime(&st);
  EXPECT_GE(st.wYear, 2024);
  EXPECT_GE(st.wMonth, 1);
  EXPECT_LE(st.wMonth, 12);
  char host[256];
  ASSERT_EQ(gethostname(host, sizeof host), 0);
  // rfind with position 0 looks only at the start of the text, so it is 0 exactly when the address
  // begins with "127.".
  EXPECT_EQ(winproc::HostAddress("localhost").rfind("127.", 0), 0u);
}

TEST(Host, ClientAddressIsReachableFromPeers) {
  // Dotted IPv4, and not loopback whenever an interface has another address.
  std::string a = winproc::ClientAddress();
  ASSERT_FALSE(a.empty());
  in_addr parsed{};
  // inet_pton returns 1 only for a well-formed address, so a host name would fail here.
  EXPECT_EQ(inet_pton(AF_INET, a.c_str(), &parsed), 1) << a;
  bool other = false;
  ifaddrs* list = nullptr;
  ASSERT_EQ(getifaddrs(&list), 0);
  // An interface may have no address at all, so the pointer is tested before its family is read.
  // Only interfaces that are up and not loopback count.
  for (ifaddrs* i = list; i; i = i->ifa_next)
    if (i->ifa_addr && i->ifa_addr->sa_family == AF_INET && (i->ifa_flags & IFF_UP) &&
        !(i->ifa_flags & IFF_LOOPBACK))
      other = true;
  freeifaddrs(list);
  // On a machine with nothing but loopback, 127.x is an acceptable answer, so the check is left
  // out there.
  if (other) {
    EXPECT_NE(a.rfind("127.", 0), 0u) << a;
  }
}

}  // namespace
