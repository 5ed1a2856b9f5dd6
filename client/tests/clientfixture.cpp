/*
 * Gives a test its own server root, program folder and registry values, and drives the client
 * through its exported functions. ServerTest builds the folders in SetUp, logs a user in and
 * starts the session in Start, and keeps the ids of open applications so that TearDown can close
 * them before the session and the root go. Holder runs a second client in a child process, joined
 * by two pipes, so that a lock can be held from outside the test's own session.
 */
#include "clientfixture.h"

#include <corvala/atomicfile.h>
#include <corvala/paths.h>
#include <win/registry.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <signal.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kxtest {

// A missing file reads as empty, so Log also works before there is one.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << data;
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// The size counts the terminating zero, as REG_SZ expects. A failed ASSERT leaves this function
// but not its caller.
void SetValue(const char* name, const std::string& value) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tavrin\\Wendrel\\Corvala", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            0);
  RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), DWORD(value.size() + 1));
  RegCloseKey(key);
}

std::string MakeProgramDir(const std::string& tag) {
  std::string base = cvfs::EnvOr("CORVALA_TEST_WORK", "/tmp");
  cvfs::MakeDirs(base);
  // mkdtemp fills in the six X in place and needs them at the end, so the slash is added
  // afterwards. Log relies on that slash.
  std::string tmpl = base + "/prog-" + tag + "-XXXXXX";
  if (!mkdtemp(tmpl.data())) return "";
  std::string dir = tmpl + "/";
  cvfs::MakeDirs(dir + "default");
  WriteFile(dir + "default/default.ed", "{FileHeader}\r\ndefault design\r\n");
  SetValue("ProgDir", dir);
  SetValue("Corvala Version", "8.05.0");
  return dir;
}

std::string ContextOf(const std::string& user, const std::string& password) {
  std::string ctx;
  ILDAPBean* bean = wdtest::LoginBean(user, password, &ctx);
  if (bean) bean->Release();
  return ctx;
}

KXOpenRequest Request(int id, const char* name, int volume) {
  KXOpenRequest r{};
  r.customerid = 1;
  r.appid = id;
  std::snprintf(r.appname, sizeof r.appname, "%s", name);
  r.volumeid = volume;
  return r;
}

void ServerTest::SetUp() {
  root_ = std::make_unique<wdtest::TempRoot>(sizeLimit_, dbSizeMb_);
  ASSERT_TRUE(root_->ok()) << root_->error();
  prog_ = MakeProgramDir("client");
  ASSERT_FALSE(prog_.empty());
}

int ServerTest::Start(const std::string& user, const std::string& password) {
  std::string ctx = ContextOf(user, password);
  EXPECT_FALSE(ctx.empty());
  int rc = KXInitCorvala(0, 1, 0, "credential", "system", "127.0.0.1", 0, user.c_str(), 3, 0, ctx.c_str(), "2", 636,
                         0);
  // Set whatever rc says, so TearDown calls KXTermCorvala after a failed start too.
  started_ = true;
  return rc;
}

void ServerTest::TearDown() {
  for (int id : open_) KXFileClose(1, id);
  open_.clear();
  if (started_) KXTermCorvala();
  started_ = false;
  root_.reset();
}

KXAppRecord ServerTest::NewApp(int id, const char* name) {
  KXOpenRequest req = Request(id, name);
  KXAppRecord rec{};
  EXPECT_EQ(KXFileNew(&req, &rec), 0) << name;
  open_.push_back(id);
  return rec;
}

void ServerTest::Close(int id) {
  EXPECT_EQ(KXFileClose(1, id), 0);
  // Taken off the list so that TearDown does not close it a second time.
  open_.erase(std::remove(open_.begin(), open_.end(), id), open_.end());
}

std::string ServerTest::Log() const { return ReadFile(prog_ + "CorvalaLog.txt"); }

std::string ServerTest::MmfsFile(const KXAppRecord& r, const std::string& record) const {
  return root_->path() + "/mmfs/" + r.misafilepath + "/" + record;
}

// ---- the lock holder

Holder::Holder(const std::string& user, const std::string& password, int appId, const char* name) {
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) return;
  std::string tool = cvfs::EnvOr("KXCLIENT_HOLDER", "");
  std::string config = cvfs::EnvOr("CORVALA_TEST_WORK", "/tmp") + "/holder-" + user;
  pid_ = fork();
  if (pid_ == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    // The child's copy of the write end has to go, or closing toChild_ in the parent would not
    // give the child an end of input.
    close(in[1]);
    close(out[0]);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    std::string id = std::to_string(appId);
    execl(tool.c_str(), tool.c_str(), user.c_str(), password.c_str(), id.c_str(), name, (char*)nullptr);
    // _exit skips the exit handlers inherited from the test process. As no line was written, the
    // parent reads end of file and result_ stays -1.
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  toChild_ = in[1];
  fromChild_ = out[0];
  // The child reports its open as one line.
  std::string line;
  char c;
  while (read(fromChild_, &c, 1) == 1 && c != '\n') line += c;
  if (line.rfind("rc=", 0) == 0) result_ = std::atoi(line.c_str() + 3);
}

void Holder::Release() {
  if (pid_ <= 0) return;
  // Closing the pipe is the child's signal to end; waitpid then blocks until it has gone.
  close(toChild_);
  toChild_ = -1;
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
}

// SIGKILL cannot be caught, so the child gets no chance to close its application. The pipe ends
// are left to the destructor.
void Holder::Kill() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
}

Holder::~Holder() {
  Release();
  if (toChild_ >= 0) close(toChild_);
  if (fromChild_ >= 0) close(fromChild_);
}

}  // namespace kxtest
