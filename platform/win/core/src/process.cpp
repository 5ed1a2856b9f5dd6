// Processes, events, time and host names.
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <win/files.h>
#include <win/process.h>

#include "internal.h"

// Carries out Windows-style calls for processes, events, clocks, environment values and host
// addresses with POSIX functions. A program start resolves a name to a local file, builds an
// argument list and goes through Spawn. The child's pid then lives either in a ProcessObject
// behind a handle or in the orphan list, which Spawn clears of ended children before it starts the
// next one. Waiting, exit codes and termination look the handle up and share Poll, which reaps the
// child once and keeps its result in the object.
extern char** environ;

namespace {

using winimpl::Object;

// The state of a child behind a handle. Started makes two objects with the same pid, one for the
// process and one with isThread set; only the first may wait for the child, kill it or hand it to
// the orphan list.
struct ProcessObject : Object {
  ProcessObject() : Object(Kind::Process) {}
  pid_t pid = 0;
  bool isThread = false;  // the thread handle of a process: no operations
  // True once the child was reaped or waitpid knows no such child. From then on the pid must not
  // be used, as the system may give it to another process.
  bool exited = false;
  DWORD exitCode = STILL_ACTIVE;
  // Set by TerminateProcess, so that Poll reports the caller's code and not the one derived from
  // the kill signal.
  bool terminated = false;
  DWORD terminateCode = 0;
  ~ProcessObject() override;
};

// Children that were started without waiting and whose handles are closed:
// reaped whenever another child is started, so none lingers as a zombie.
std::mutex& OrphanMutex() {
  static std::mutex m;
  return m;
}
// Use the list only with OrphanMutex held. It is never freed, so a ProcessObject destroyed during
// program exit can still add its pid.
std::vector<pid_t>& Orphans() {
  static auto* v = new std::vector<pid_t>;
  return *v;
}
void ReapOrphans() {
  std::lock_guard<std::mutex> lock(OrphanMutex());
  auto& v = Orphans();
  for (size_t i = 0; i < v.size();) {
    int status;
    // Zero means still running, and the pid stays. A pid or -1 means reaped or not to be waited
    // for, and the entry goes. The index stays after an erase because the next pid moves into its
    // place.
    if (waitpid(v[i], &status, WNOHANG) != 0) v.erase(v.begin() + static_cast<long>(i));
    else ++i;
  }
}

// Dropping the object does not end a running child. Its pid goes to the orphan list, since nothing
// else would reap it later; the thread object skips this, so the pid is not listed twice.
ProcessObject::~ProcessObject() {
  if (!isThread && !exited && pid > 0) {
    std::lock_guard<std::mutex> lock(OrphanMutex());
    Orphans().push_back(pid);
  }
}

// An ordinary exit gives the child's own code, 0 to 255. A death by signal gives 128 plus the
// signal number, so SIGKILL (9) becomes 137.
DWORD CodeFromStatus(int status) {
  if (WIFEXITED(status)) return static_cast<DWORD>(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return static_cast<DWORD>(128 + WTERMSIG(status));
  return 1;
}

// Polls a child; true once it has ended.
bool Poll(ProcessObject* p, bool block) {
  // A child can be reaped only once, so later calls must answer from the stored result.
  if (p->exited) return true;
  int status = 0;
  pid_t r;
  // A signal handled by this process can interrupt waitpid; that says nothing about the child, so
  // the call is repeated.
  do {
    r = waitpid(p->pid, &status, block ? 0 : WNOHANG);
  } while (r < 0 && errno == EINTR);
  // ECHILD means the child is no longer there to wait for, for example because it was reaped
  // elsewhere. It counts as ended, and as its status is lost the code is 0.
  if (r == p->pid || (r < 0 && errno == ECHILD)) {
    p->exited = true;
    p->exitCode = r == p->pid ? CodeFromStatus(status) : 0;
    if (p->terminated) p->exitCode = p->terminateCode;
    return true;
  }
  return false;
}

// An event is the flag signalled, guarded by mutex, with cv to wake waiters. A manual event stays
// signalled until ResetEvent; otherwise the first wait that succeeds clears it. lockFd is -1
// unless the event has a name and this object holds that name's lock file.
struct EventObject : Object {
  EventObject() : Object(Kind::Event) {}
  std::mutex mutex;
  std::condition_variable cv;
  bool manual = false;
  bool signalled = false;
  int lockFd = -1;
  ~EventObject() override {
    if (lockFd >= 0) close(lockFd);  // releases the instance lock
  }
};

// Folders must be ruled out here, because they usually pass the X_OK test that follows in the
// callers. stat follows links, so a link to a regular file counts.
bool Exists(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The local program for a Windows or local program name; empty when none.
std::string FindProgram(const std::string& name) {
  if (name.empty()) return {};
  std::string local = winpath::ToLocal(name.c_str());
  std::vector<std::string> candidates = {local};
  // "Tool.EXE" is tried as it stands and then as "Tool". The first spelling goes through all
  // places before the second one starts. The length test keeps a bare ".exe" from becoming an
  // empty name.
  std::string lower = winimpl::Lower(local);
  if (lower.size() > 4 && lower.compare(lower.size() - 4, 4, ".exe") == 0)
    candidates.push_back(local.substr(0, local.size() - 4));
  for (const std::string& c : candidates) {
    // A name with a folder is tested only where it points; the program's folder and PATH are for
    // bare names.
    if (c.find('/') != std::string::npos) {
      if (Exists(c) && access(c.c_str(), X_OK) == 0) return c;
      continue;
    }
    std::string beside = winimpl::ProgramDir() + "/" + c;
    if (Exists(beside) && access(beside.c_str(), X_OK) == 0) return beside;
    std::string path = winimpl::EnvOr("PATH", "/usr/bin:/bin");
    size_t i = 0;
    // With "/a:/b" (5 characters) i runs 0, 3, 6: the first two give "/a" and "/b", and 6 ends the
    // loop. Empty parts of PATH are passed over, not taken as the current folder.
    while (i <= path.size()) {
      size_t j = path.find(':', i);
      if (j == std::string::npos) j = path.size();
      std::string dir = path.substr(i, j - i);
      if (!dir.empty()) {
        std::string p = dir + "/" + c;
        if (Exists(p) && access(p.c_str(), X_OK) == 0) return p;
      }
      i = j + 1;
    }
  }
  return {};
}

// Starts the program without waiting; pid is valid only when this returns true. The argument and
// environment arrays hold pointers into args and envBlock, so both must stay unchanged until
// posix_spawn returns. A null envBlock passes on this process's own environment.
bool Spawn(const std::string& program, const std::vector<std::string>& args, const char* dir,
           const char* envBlock, pid_t& pid) {
  ReapOrphans();
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // The block is a run of zero-terminated "NAME=value" texts, ended by an empty text.
  std::vector<char*> envp;
  if (envBlock)
    for (const char* p = envBlock; *p; p += std::strlen(p) + 1) envp.push_back(const_cast<char*>(p));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  std::string localDir;
  if (dir && *dir) {
    localDir = winpath::ToLocal(dir);
    struct stat st;
    // Checked before the start, so that a bad folder is reported as ERROR_DIRECTORY and not as a
    // failure to start the program. The folder change itself happens in the child only.
    if (stat(localDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      posix_spawn_file_actions_destroy(&actions);
      SetLastError(ERROR_DIRECTORY);
      return false;
    }
    posix_spawn_file_actions_addchdir_np(&actions, localDir.c_str());
  }
  int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envBlock ? envp.data() : environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns its error number instead of setting errno. It is copied to errno last, so
  // that the earlier calls cannot overwrite what callers of _spawnv read.
  if (rc != 0) {
    SetLastError(winimpl::ErrorFromErrno(rc));
    errno = rc;
    return false;
  }
  return true;
}

bool IsUrl(const char* s) {
  const char* p = s;
  while (std::isalpha(static_cast<unsigned char>(*p))) ++p;
  return p - s >= 2 && std::strncmp(p, "://", 3) == 0;
}

// Reads one argument with the Windows quoting rules from p (left after it):
// "..." groups and the quotes go; 2n backslashes before a quote give n and
// the quote is a quote mark, 2n+1 give n and a literal quote; other
// backslashes are literal; "" inside quotes is a literal quote. With split,
// a blank or tab outside quotes ends the argument; without, it is kept.
std::string ReadArgument(const char*& p, bool split) {
  // For example, a\\"b c" gives a\b c: two backslashes become one, and the quote then opens a
  // group that keeps the blank. With a\"b the single backslash goes and the quote is literal.
  std::string arg;
  bool quoted = false;
  for (; *p; ++p) {
    if (split && !quoted && (*p == ' ' || *p == '\t')) break;
    if (*p == '\\') {
      size_t n = 0;
      while (*p == '\\') ++n, ++p;
      if (*p == '"') {
        arg.append(n / 2, '\\');
        if (n % 2) {
          arg += '"';
          continue;  // the loop's ++p steps over the quote
        }
        --p;  // let the quote be handled below
        continue;
      }
      arg.append(n, '\\');
      // p already stands behind the backslashes. The step back lets the loop's ++p land on that
      // character, or on the final zero, which must not be stepped over.
      --p;
      continue;
    }
    if (*p == '"') {
      if (quoted && p[1] == '"') {
        arg += '"';
        ++p;
        continue;
      }
      quoted = !quoted;
      continue;
    }
    arg += *p;
  }
  return arg;
}

}  // namespace

namespace winproc {

std::vector<std::string> SplitCommandLine(const char* line) {
  std::vector<std::string> args;
  if (!line) return args;
  const char* p = line;
  while (*p == ' ' || *p == '\t') ++p;
  if (!*p) return args;
  // Argument 0: quotes group, backslashes are plain.
  std::string first;
  if (*p == '"') {
    for (++p; *p && *p != '"'; ++p) first += *p;
    if (*p == '"') ++p;
  } else {
    for (; *p && *p != ' ' && *p != '\t'; ++p) first += *p;
  }
  args.push_back(first);
  for (;;) {
    while (*p == ' ' || *p == '\t') ++p;
    if (!*p) break;
    args.push_back(ReadArgument(p, true));
  }
  return args;
}

// Builds a line that SplitCommandLine takes apart again into the same arguments, provided argument
// 0 holds no quote. Empty arguments get quotes, as they would vanish otherwise.
std::string JoinCommandLine(const std::vector<std::string>& args) {
  std::string out;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (i) out += ' ';
    if (i == 0) {  // argument 0 cannot hold a quote
      bool q = a.empty() || a.find_first_of(" \t") != std::string::npos;
      out += q ? "\"" + a + "\"" : a;
      continue;
    }
    if (!a.empty() && a.find_first_of(" \t\"") == std::string::npos) {
      out += a;
      continue;
    }
    out += '"';
    // Backslashes are held back until the next character is known. Before a quote they are doubled
    // and one more is added, so a\"b is written as "a\\\"b"; before other characters they stay as
    // they are.
    size_t slashes = 0;
    for (char c : a) {
      if (c == '\\') {
        ++slashes;
        continue;
      }
      if (c == '"') out.append(slashes * 2 + 1, '\\');
      else out.append(slashes, '\\');
      slashes = 0;
      out += c;
    }
    out.append(slashes * 2, '\\');
    out += '"';
  }
  return out;
}

// Gives the first IPv4 address found, as dotted text, or an empty string when the name cannot be
// resolved.
std::string HostAddress(const char* host) {
  if (!host) return {};
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* res = nullptr;
  if (getaddrinfo(host, nullptr, &hints, &res) != 0 || !res) return {};
  char buf[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr, buf, sizeof buf);
  freeaddrinfo(res);
  return buf;
}

std::string ClientAddress() {
  char host[256] = {};
  std::string named;
  if (gethostname(host, sizeof host - 1) == 0) named = HostAddress(host);
  if (!named.empty() && named.rfind("127.", 0) != 0) return named;
  std::string found, loopback;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) == 0) {
    for (ifaddrs* i = list; i && found.empty(); i = i->ifa_next) {
      if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_UP)) continue;
      char buf[INET_ADDRSTRLEN] = {};
      if (!inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr, buf, sizeof buf))
        continue;
      // The first loopback address is only remembered, while the first other IPv4 address of an
      // interface that is up ends the search.
      if ((i->ifa_flags & IFF_LOOPBACK) || std::strncmp(buf, "127.", 4) == 0) {
        if (loopback.empty()) loopback = buf;
      } else {
        found = buf;
      }
    }
    freeifaddrs(list);
  }
  if (!found.empty()) return found;
  // Only loopback is left here: the host name's address comes first, then the interface's. The
  // result is empty when neither was found.
  return named.empty() ? loopback : named;
}

}  // namespace winproc

namespace {
// Fills info with two handles for the new child. The pid also serves as thread id, since there is
// no separate one to report.
BOOL Started(pid_t pid, LPPROCESS_INFORMATION info) {
  auto* proc = new ProcessObject;
  proc->pid = pid;
  if (!info) {
    // The destructor puts the pid on the orphan list, which is the reason for making the object at
    // all.
    delete proc;  // becomes an orphan to reap
    SetLastError(ERROR_SUCCESS);
    return TRUE;
  }
  auto* thread = new ProcessObject;
  thread->pid = pid;
  thread->isThread = true;
  info->hProcess = winimpl::AddHandle(proc);
  info->hThread = winimpl::AddHandle(thread);
  info->dwProcessId = static_cast<DWORD>(pid);
  info->dwThreadId = static_cast<DWORD>(pid);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}
}  // namespace

bool winproc::StartProcess(const std::string& programName, const std::vector<std::string>& args,
                           const char* dir, PROCESS_INFORMATION* info) {
  std::string program = FindProgram(programName);
  if (program.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  std::vector<std::string> argv = args;
  // A program expects its own name as argument 0, so an empty list gets the name as the caller
  // gave it, not the path found.
  if (argv.empty()) argv.push_back(programName);
  pid_t pid;
  if (!Spawn(program, argv, dir, nullptr, pid)) return false;
  return Started(pid, info);
}

// app names the program when given, and the command line then supplies only the arguments,
// including argument 0. Without app the program is argument 0 of the line. With neither, the name
// is empty and the call fails with ERROR_INVALID_PARAMETER.
BOOL CreateProcessA(LPCSTR app, LPSTR cmdLine, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL, DWORD,
                    LPVOID env, LPCSTR dir, LPSTARTUPINFOA, LPPROCESS_INFORMATION info) {
  std::vector<std::string> args = winproc::SplitCommandLine(cmdLine);
  std::string programName = app ? app : (args.empty() ? "" : args[0]);
  if (args.empty()) args.push_back(programName);
  if (programName.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string program = FindProgram(programName);
  if (program.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  pid_t pid;
  if (!Spawn(program, args, dir, static_cast<const char*>(env), pid)) return FALSE;
  return Started(pid, info);
}

// Unlike FindProgram this does not look beside the program or in PATH: a bare name means a file in
// the current folder. With _P_WAIT the result is the child's exit code, with the other modes its
// pid, and on failure -1.
intptr_t _spawnv(int mode, const char* cmdname, const char* const* argv) {
  if (!cmdname || !*cmdname || !argv || !argv[0] ||
      (mode != _P_WAIT && mode != _P_NOWAIT && mode != _P_NOWAITO && mode != _P_DETACH)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    errno = EINVAL;
    return -1;
  }
  std::string local = winpath::ToLocal(cmdname);
  std::vector<std::string> candidates = {local};
  std::string lower = winimpl::Lower(local);
  if (lower.size() > 4 && lower.compare(lower.size() - 4, 4, ".exe") == 0)
    candidates.push_back(local.substr(0, local.size() - 4));
  std::string program;
  for (const std::string& c : candidates)
    if (Exists(c) && access(c.c_str(), X_OK) == 0) {
      program = c.find('/') == std::string::npos ? "./" + c : c;
      break;
    }
  if (program.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    errno = ENOENT;
    return -1;
  }
  std::vector<std::string> args;
  // Callers may have quoted arguments as for a command line. The quotes are taken off, so "a b"
  // reaches the child as a b; blanks do not split, and argument 0 is passed unchanged.
  for (const char* const* a = argv; *a; ++a) {
    const char* p = *a;
    args.push_back(a == argv ? std::string(*a) : ReadArgument(p, false));
  }
  pid_t pid;
  if (!Spawn(program, args, nullptr, nullptr, pid)) return -1;
  if (mode != _P_WAIT) {
    std::lock_guard<std::mutex> lock(OrphanMutex());
    Orphans().push_back(pid);  // reaped with the next start
    return pid;
  }
  int status = 0;
  pid_t r;
  do {
    r = waitpid(pid, &status, 0);
  } while (r < 0 && errno == EINTR);
  if (r != pid) return -1;  // errno from waitpid
  return static_cast<intptr_t>(CodeFromStatus(status));
}

// The arguments must end with a null pointer. With a null arg0 the rest is not read, and _spawnv
// rejects the call.
intptr_t _spawnl(int mode, const char* cmdname, const char* arg0, ...) {
  std::vector<const char*> argv = {arg0};
  if (arg0) {
    va_list ap;
    va_start(ap, arg0);
    while (const char* a = va_arg(ap, const char*)) argv.push_back(a);
    va_end(ap);
  }
  argv.push_back(nullptr);
  return _spawnv(mode, cmdname, argv.data());
}

UINT WinExec(LPCSTR cmdLine, UINT) {
  if (!cmdLine) return 0;
  // CreateProcessA takes a writable line, so it gets a copy, including the final zero.
  std::vector<char> line(cmdLine, cmdLine + std::strlen(cmdLine) + 1);
  PROCESS_INFORMATION pi{};
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi))
    return GetLastError() == ERROR_FILE_NOT_FOUND ? 2u : 0u;
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  // Results above 31 mean success to callers of WinExec; the failures above return 2 or 0.
  return 33;
}

// A file that FindProgram accepts is run with params; other files, folders and URLs go to
// xdg-open. Results above 32 mean success, so 42 does, while 2 stands for a file not found and 31
// for nothing able to open it.
HINSTANCE ShellExecuteA(HWND, LPCSTR op, LPCSTR file, LPCSTR params, LPCSTR dir, INT) {
  auto result = [](ULONG_PTR v) { return reinterpret_cast<HINSTANCE>(v); };
  if (!file || !*file) return result(2);
  std::string verb = op ? winimpl::Lower(op) : "open";
  if (verb != "open" && verb != "explore") return result(31);
  std::vector<std::string> args;
  std::string program;
  std::string asProgram = (verb == "open" && !IsUrl(file)) ? FindProgram(file) : std::string();
  if (!asProgram.empty()) {
    program = asProgram;
    // The "x" takes the place of argument 0, so that params is read by the rules for later
    // arguments. It also ensures that args[0] exists for the next line.
    args = winproc::SplitCommandLine((std::string("x ") + (params ? params : "")).c_str());
    args[0] = file;
  } else {
    std::string target = IsUrl(file) ? std::string(file) : winpath::ToLocal(file);
    if (!IsUrl(file)) {
      struct stat st;
      if (stat(target.c_str(), &st) != 0) return result(2);
    }
    program = FindProgram("xdg-open");
    if (program.empty()) return result(31);
    args = {"xdg-open", target};
  }
  pid_t pid;
  if (!Spawn(program, args, dir, nullptr, pid)) return result(GetLastError() == ERROR_FILE_NOT_FOUND ? 2 : 31);
  auto* proc = new ProcessObject;
  proc->pid = pid;
  delete proc;  // reaped later
  return result(42);
}

// Takes process and event handles. A process stays signalled once it has ended, while a wait on an
// event that is not manual uses up its signal.
DWORD WaitForSingleObject(HANDLE h, DWORD ms) {
  if (auto* p = winimpl::Lookup<ProcessObject>(h, Object::Kind::Process)) {
    if (p->isThread) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    if (ms == INFINITE) {
      Poll(p, true);
      return WAIT_OBJECT_0;
    }
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
      // Tested before the clock, so a wait of 0 ms still sees a child that has ended.
      if (Poll(p, false)) return WAIT_OBJECT_0;
      timespec now;
      clock_gettime(CLOCK_MONOTONIC, &now);
      // The nanosecond part may be negative: from 1.9 s to 2.1 s gives 1000 - 800 = 200 ms.
      long long elapsed = (now.tv_sec - start.tv_sec) * 1000LL + (now.tv_nsec - start.tv_nsec) / 1000000;
      if (elapsed >= ms) return WAIT_TIMEOUT;
      usleep(2000);
    }
  }
  if (auto* e = winimpl::Lookup<EventObject>(h, Object::Kind::Event)) {
    std::unique_lock<std::mutex> lock(e->mutex);
    // The flag is tested under the mutex, before sleeping and after each wake-up, so neither an
    // earlier SetEvent nor a false wake-up leads to a wrong result.
    auto ready = [e] { return e->signalled; };
    if (ms == INFINITE) e->cv.wait(lock, ready);
    else if (!e->cv.wait_for(lock, std::chrono::milliseconds(ms), ready)) return WAIT_TIMEOUT;
    // Cleared while the mutex is still held, so of several woken waiters only one gets through.
    if (!e->manual) e->signalled = false;
    return WAIT_OBJECT_0;
  }
  SetLastError(ERROR_INVALID_HANDLE);
  return WAIT_FAILED;
}

// Also reaps the child if it has just ended. A null code pointer is reported as an invalid handle
// too.
BOOL GetExitCodeProcess(HANDLE h, LPDWORD code) {
  auto* p = winimpl::Lookup<ProcessObject>(h, Object::Kind::Process);
  if (!p || p->isThread || !code) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  *code = Poll(p, false) ? p->exitCode : STILL_ACTIVE;
  return TRUE;
}

BOOL TerminateProcess(HANDLE h, UINT code) {
  auto* p = winimpl::Lookup<ProcessObject>(h, Object::Kind::Process);
  if (!p || p->isThread) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (p->exited) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // Set before Poll, which reads both fields when it stores the exit code. The child has not been
  // reaped yet, so its pid cannot belong to another process. Waiting here makes the exit code
  // available as soon as the call returns.
  p->terminated = true;
  p->terminateCode = code;
  kill(p->pid, SIGKILL);
  Poll(p, true);
  return TRUE;
}

DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

// A name is only used to find out whether the event exists already, by a lock on a file. The
// signal itself lives in this object and is not shared through the name.
HANDLE CreateEventA(LPSECURITY_ATTRIBUTES, BOOL manual, BOOL initial, LPCSTR name) {
  auto* e = new EventObject;
  e->manual = manual != FALSE;
  e->signalled = initial != FALSE;
  DWORD error = ERROR_SUCCESS;
  if (name && *name) {
    // Characters that could form a path are replaced, so "Local\App 1" uses the file
    // event-Local_App_1.lock.
    std::string safe;
    for (unsigned char c : std::string(name))
      safe += (std::isalnum(c) || c == '-' || c == '_' || c == '.') ? static_cast<char>(c) : '_';
    std::string dir = winpath::RuntimeDir() + "/locks";
    if (!winimpl::MakeDirs(dir)) {
      delete e;
      SetLastError(ERROR_PATH_NOT_FOUND);
      return nullptr;
    }
    std::string path = dir + "/event-" + safe + ".lock";
    // O_CLOEXEC keeps started programs from inheriting the descriptor, which would hold the lock
    // after this process has ended.
    e->lockFd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (e->lockFd < 0) {
      DWORD err = winimpl::ErrorFromErrno(errno);
      delete e;
      SetLastError(err);
      return nullptr;
    }
    // The lock belongs to this one open call, so a second event of the same name in the same
    // process also finds it taken. The new handle is still returned, with ERROR_ALREADY_EXISTS as
    // last error.
    if (flock(e->lockFd, LOCK_EX | LOCK_NB) != 0) {
      // Held by a live process (the system drops a dead holder's lock).
      close(e->lockFd);
      e->lockFd = -1;
      error = ERROR_ALREADY_EXISTS;
    }
  }
  HANDLE h = winimpl::AddHandle(e);
  SetLastError(error);
  return h;
}

BOOL SetEvent(HANDLE h) {
  auto* e = winimpl::Lookup<EventObject>(h, Object::Kind::Event);
  if (!e) return FALSE;
  {
    std::lock_guard<std::mutex> lock(e->mutex);
    e->signalled = true;
  }
  // All waiters are woken, as a manual event lets each of them pass; otherwise those that find the
  // flag cleared go back to sleep.
  e->cv.notify_all();
  return TRUE;
}

BOOL ResetEvent(HANDLE h) {
  auto* e = winimpl::Lookup<EventObject>(h, Object::Kind::Event);
  if (!e) return FALSE;
  std::lock_guard<std::mutex> lock(e->mutex);
  e->signalled = false;
  return TRUE;
}

void Sleep(DWORD ms) {
  timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  // After a signal nanosleep leaves the remaining time in ts, so repeating it does not lengthen
  // the sleep.
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

// Milliseconds of a clock that is not moved when the time of day is set. The value wraps to 0
// after 2^32 ms, about 49.7 days, so compare times by unsigned subtraction.
DWORD GetTickCount() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  unsigned long long ms = static_cast<unsigned long long>(ts.tv_sec) * 1000ULL +
                          static_cast<unsigned long long>(ts.tv_nsec) / 1000000ULL;
  return static_cast<DWORD>(ms & 0xFFFFFFFFULL);
}

namespace {
// tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1. Weekdays start with
// Sunday as 0 in both.
void Fill(const tm& t, long ms, LPSYSTEMTIME st) {
  st->wYear = static_cast<WORD>(t.tm_year + 1900);
  st->wMonth = static_cast<WORD>(t.tm_mon + 1);
  st->wDayOfWeek = static_cast<WORD>(t.tm_wday);
  st->wDay = static_cast<WORD>(t.tm_mday);
  st->wHour = static_cast<WORD>(t.tm_hour);
  st->wMinute = static_cast<WORD>(t.tm_min);
  st->wSecond = static_cast<WORD>(t.tm_sec);
  st->wMilliseconds = static_cast<WORD>(ms);
}
}  // namespace

void GetLocalTime(LPSYSTEMTIME st) {
  if (!st) return;
  // Seconds and milliseconds come from one clock reading, so they belong together even when a
  // second is just ending.
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  tm t;
  localtime_r(&ts.tv_sec, &t);
  Fill(t, ts.tv_nsec / 1000000, st);
}

void GetSystemTime(LPSYSTEMTIME st) {
  if (!st) return;
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  tm t;
  gmtime_r(&ts.tv_sec, &t);
  Fill(t, ts.tv_nsec / 1000000, st);
}

DWORD GetEnvironmentVariableA(LPCSTR name, LPSTR buf, DWORD size) {
  const char* v = name ? std::getenv(name) : nullptr;
  if (!v) {
    SetLastError(203 /* ERROR_ENVVAR_NOT_FOUND */);
    return 0;
  }
  DWORD n = static_cast<DWORD>(std::strlen(v));
  // For "abc" n is 3: a buffer of 3 is too small and the result is 4, the size needed with the
  // final zero. A buffer of 4 is filled and the result is 3.
  if (!buf || size <= n) return n + 1;
  std::memcpy(buf, v, n + 1);
  return n;
}

int WSAStartup(WORD version, LPWSADATA data) {
  if (data) {
    std::memset(data, 0, sizeof *data);
    data->wVersion = version;
    data->wHighVersion = 0x0202;
    std::strcpy(data->szDescription, "Sockets");
    std::strcpy(data->szSystemStatus, "Running");
  }
  return 0;
}
int WSACleanup() { return 0; }
int WSAGetLastError() { return h_errno ? h_errno : errno; }
