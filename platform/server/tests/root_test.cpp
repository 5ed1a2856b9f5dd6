#include "fixture.h"

#include "util.h"

#include <corvala/atomicfile.h>
#include <corvala/paths.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <csignal>
#include <thread>

using namespace wdtest;

namespace {

std::string Tool() { return cvfs::EnvOr("CORVALA_SERVER_TOOL", "corvala-server"); }

TEST(ServerRoot, InitStartStatusStopWithTheTool) {
  std::string base = cvfs::EnvOr("CORVALA_TEST_WORK", "/tmp") + "/tool-XXXXXX";
  ASSERT_TRUE(mkdtemp(base.data()));
  std::string root = base + "/root", out;
  struct Cleanup {
    std::string base, root;
    ~Cleanup() {
      std::string o;
      wendrel::StopRoot(root, nullptr);
      wendrel::util::Run({"rm", "-rf", base}, "", &o);
    }
  } cleanup{base, root};
  // The password comes from standard input; an empty one is refused.
  EXPECT_NE(wendrel::util::Run({Tool(), "init", root, "--no-register"}, "\n", &out), 0);
  ASSERT_EQ(wendrel::util::Run({Tool(), "init", root, "--no-register", "--admin", "77"}, "pw from stdin\n", &out), 0)
      << out;
  // Nothing secret in the clear, and the private files are the owner's alone.
  std::string conf, key;
  ASSERT_TRUE(cvfs::ReadWholeFile(root + "/slapd.conf", conf));
  EXPECT_EQ(conf.find("pw from stdin"), std::string::npos);
  struct stat st{};
  for (const char* f : {"/selvo.key", "/tls/server.key", "/slapd.conf"}) {
    ASSERT_EQ(stat((root + f).c_str(), &st), 0) << f;
    EXPECT_EQ(st.st_mode & 077, 0u) << f;
  }
  unsigned char k[16];
  std::string why;
  EXPECT_TRUE(wendrel::ReadShortHashKey(root, k, &why)) << why;
  // A second init of a used root is refused.
  EXPECT_NE(wendrel::util::Run({Tool(), "init", root, "--no-register", "--password", "x"}, "", &out), 0);

  EXPECT_EQ(wendrel::util::Run({Tool(), "status", root}, "", &out), 3);
  ASSERT_EQ(wendrel::util::Run({Tool(), "start", root}, "", &out), 0) << out;
  wendrel::RootInfo a, b;
  ASSERT_TRUE(wendrel::ReadRootInfo(root, a, nullptr));
  EXPECT_GT(a.ldapPort, 0);
  EXPECT_GT(a.ldapsPort, 0);
  int pid = wendrel::RootPid(root);
  EXPECT_GT(pid, 0);
  // Starting again is idempotent: same process, same ports.
  ASSERT_EQ(wendrel::util::Run({Tool(), "start", root}, "", &out), 0) << out;
  ASSERT_TRUE(wendrel::ReadRootInfo(root, b, nullptr));
  EXPECT_EQ(b.ldapPort, a.ldapPort);
  EXPECT_EQ(wendrel::RootPid(root), pid);
  EXPECT_EQ(wendrel::util::Run({Tool(), "status", root}, "", &out), 0);
  // Only loopback listens.
  std::string ss;
  wendrel::util::Run({"sh", "-c", "cat /proc/net/tcp /proc/net/tcp6"}, "", &ss);
  char hex[8];
  std::snprintf(hex, sizeof hex, ":%04X", a.ldapPort);
  size_t at = ss.find(hex);
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(ss.substr(at - 8, 8), "0100007F");

  // The administrator logs in with the password given to init.
  setenv("CORVALA_SERVER_ROOT", root.c_str(), 1);
  ILDAPBean* bean = LoginBean("77", "pw from stdin");
  ASSERT_NE(bean, nullptr);
  // The tool's root has the default security profile.
  Bstr top(""), f("(objectClass=SECURITYPROF)"), attrs("minpsswdlen"), sort(""), ctx("");
  ASSERT_TRUE(SUCCEEDED(bean->Search(top, 2, f, attrs, 0, sort, 0, ctx)));
  const std::vector<std::string> profiles = Drain(bean);
  ASSERT_EQ(profiles.size(), 1u);
  EXPECT_NE(profiles[0].find("4"), std::string::npos) << profiles[0];
  bean->Release();
  EXPECT_EQ(LoginBean("77", "wrong"), nullptr);
  unsetenv("CORVALA_SERVER_ROOT");

  ASSERT_EQ(wendrel::util::Run({Tool(), "stop", root}, "", &out), 0) << out;
  EXPECT_EQ(wendrel::RootPid(root), 0);
  EXPECT_EQ(wendrel::util::Run({Tool(), "status", root}, "", &out), 3);
}

TEST(ServerRoot, RestartAfterKillKeepsEveryAcknowledgedWrite) {
  TempRoot root;
  ASSERT_TRUE(root.ok()) << root.error();
  std::string ctx;
  ILDAPBean* bean = LoginBean(kAdmin, kPassword, &ctx);
  ASSERT_NE(bean, nullptr);
  std::string suffix = root.Info().suffix;
  // A writer child adds entries and reports each acknowledged one; the server
  // is killed while it writes.
  int pipefd[2];
  ASSERT_EQ(pipe(pipefd), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(pipefd[0]);
    ILDAPBean* b = LoginBean(kAdmin, kPassword);
    for (int i = 1; b && i < 100000; ++i) {
      Bstr c(""), dn("rplid=" + std::to_string(i) + "," + suffix), v("rplname~{value}~list " + std::to_string(i)), r;
      if (FAILED(b->Add(c, dn, v, r.out()))) break;
      if (write(pipefd[1], &i, sizeof i) != sizeof i) break;
    }
    _exit(0);
  }
  close(pipefd[1]);
  int last = 0, got;
  while (last < 200 && read(pipefd[0], &got, sizeof got) == sizeof got) last = got;
  kill(wendrel::RootPid(root.path()), SIGKILL);
  while (read(pipefd[0], &got, sizeof got) == sizeof got) last = got;
  close(pipefd[0]);
  int status;
  waitpid(child, &status, 0);
  ASSERT_GE(last, 200);
  bean->Release();

  std::string why;
  ASSERT_TRUE(wendrel::StartRoot(root.path(), &why)) << why;
  bean = LoginBean();
  ASSERT_NE(bean, nullptr);
  Bstr base(""), f("(objectClass=RESTRICTIONPERMISSION)"), attrs("rplid"), sort("rplid"), c("");
  // Read back past the size limit in pages of ids.
  std::vector<int> ids;
  for (int from = 0;;) {
    Bstr page("(&(objectClass=RESTRICTIONPERMISSION)(!(rplid<=" + std::to_string(from) + ")))");
    HRESULT hr = bean->Search(base, 2, page, attrs, 0, sort, 0, c);
    auto rows = Drain(bean);
    for (auto& r : rows) ids.push_back(std::stoi(r));
    if (SUCCEEDED(hr) || rows.empty()) break;
    from = ids.back();
  }
  ASSERT_GE(int(ids.size()), last);
  for (int i = 0; i < last; ++i) ASSERT_EQ(ids[size_t(i)], i + 1);
  bean->Release();
}

}  // namespace

namespace {

// The directory servers running for a root.
// A loopback port no one listens on now.
int FreePort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  int port = 0;
  if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  if (fd >= 0) close(fd);
  return port;
}

int Servers(const std::string& root) {
  int n = 0;
  DIR* d = opendir("/proc");
  while (dirent* e = d ? readdir(d) : nullptr) {
    std::string cmd;
    if (std::isdigit(static_cast<unsigned char>(e->d_name[0])) &&
        cvfs::ReadWholeFile(std::string("/proc/") + e->d_name + "/cmdline", cmd) &&
        cmd.find(root + "/slapd.conf") != std::string::npos) {
      std::string stat;
      cvfs::ReadWholeFile(std::string("/proc/") + e->d_name + "/stat", stat);
      size_t paren = stat.rfind(')');
      if (paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] != 'Z') ++n;
    }
  }
  if (d) closedir(d);
  return n;
}

// Two starts of one root at the same moment: one server, and both callers
// are told its ports.
TEST(ServerRoot, TwoStartsAtOnceShareOneServer) {
  TempRoot root;
  ASSERT_TRUE(root.ok()) << root.error();
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    std::string why;
    ASSERT_TRUE(wendrel::StopRoot(root.path(), &why)) << why;
    std::string out[2];
    int rc[2] = {-1, -1};
    std::thread starts[2];
    for (int k = 0; k < 2; ++k)
      starts[k] = std::thread([&, k] { rc[k] = wendrel::util::Run({Tool(), "start", root.path()}, "", &out[k]); });
    for (auto& t : starts) t.join();
    ASSERT_EQ(rc[0], 0) << out[0];
    ASSERT_EQ(rc[1], 0) << out[1];
    EXPECT_EQ(out[0], out[1]);
    wendrel::RootInfo info = root.Info();
    EXPECT_NE(out[0].find("ports " + std::to_string(info.ldapPort) + " (ldap)"), std::string::npos) << out[0];
    EXPECT_EQ(Servers(root.path()), 1);
    ILDAPBean* b = LoginBean();
    ASSERT_NE(b, nullptr) << "the ports told do not answer";
    b->Release();
  }
}

// A start killed while it held the start lock, or half-way through the
// start, leaves nothing that stops the next one.
TEST(ServerRoot, AKilledStartIsRecovered) {
  TempRoot root;
  ASSERT_TRUE(root.ok()) << root.error();
  std::string why;
  ASSERT_TRUE(wendrel::StopRoot(root.path(), &why)) << why;
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t holder = fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    cvfs::FileLock lock(root.path() + "/run/start.lock");
    char c = lock.ok() ? 'y' : 'n';
    if (write(ready[1], &c, 1) != 1) _exit(1);
    pause();
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  close(ready[0]);
  close(ready[1]);
  ASSERT_TRUE(wendrel::StartRoot(root.path(), &why)) << why;
  // Starts killed at moments along their way, each followed by a whole one.
  for (int delayMs : {0, 2, 5, 10, 20, 40, 80}) {
    SCOPED_TRACE(delayMs);
    ASSERT_TRUE(wendrel::StopRoot(root.path(), &why)) << why;
    pid_t start = fork();
    ASSERT_GE(start, 0);
    if (start == 0) {
      std::string tool = Tool();
      execl(tool.c_str(), tool.c_str(), "start", root.path().c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    kill(start, SIGKILL);
    waitpid(start, nullptr, 0);
    ASSERT_TRUE(wendrel::StartRoot(root.path(), &why)) << why;
    EXPECT_EQ(Servers(root.path()), 1);
    ILDAPBean* b = LoginBean();
    ASSERT_NE(b, nullptr);
    b->Release();
  }
  // A server a killed start left running that the pid file does not name
  // (it names a process that is gone, or the file is missing): found by
  // its configuration, and ended before the one server starts.
  for (bool pidFile : {true, false}) {
    SCOPED_TRACE(pidFile);
    ASSERT_TRUE(wendrel::StopRoot(root.path(), &why)) << why;
    // (On a port free a moment ago, as the start takes them: a few tries.)
    std::string out;
    int rc = -1;
    for (int attempt = 0; attempt < 5 && rc != 0; ++attempt)
      rc = wendrel::util::Run(
          {"/usr/sbin/slapd", "-f", root.path() + "/slapd.conf", "-h", "ldap://127.0.0.1:" + std::to_string(FreePort()) + "/"},
          "", &out);
    ASSERT_EQ(rc, 0) << out;
    ASSERT_EQ(Servers(root.path()), 1);
    if (pidFile) ASSERT_TRUE(cvfs::WriteFileAtomic(root.path() + "/run/slapd.pid", "999999999\n"));
    else unlink((root.path() + "/run/slapd.pid").c_str());
    ASSERT_TRUE(wendrel::StartRoot(root.path(), &why)) << why;
    EXPECT_EQ(Servers(root.path()), 1);
    ILDAPBean* b = LoginBean();
    ASSERT_NE(b, nullptr);
    b->Release();
  }
}

}  // namespace
