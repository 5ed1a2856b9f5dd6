/*
 * Builds the surroundings of a session manager test: a temporary server root with two
 * administrators, changes to an open application's blocks, and a second designer process driven
 * over two pipes. The ServerRoot constructor runs its steps in order and stops at the first
 * failure, whose reason error() then returns. The block helpers go from the application through
 * its program to a page and find blocks by name, keeping no state of their own. Peer forks and
 * reads the first report in its constructor; its later calls share pid_, which is positive only
 * while the child still has to be reaped.
 */
#include "sessionfixture.h"

#include "clientfixture.h"

#include <corvala/atomicfile.h>
#include <corvala/paths.h>
#include <flow/dazozeroru.h>
#include <flow/gotoline.h>
#include <flow/host.h>
#include <flow/icons.h>
#include <flow/progfile.h>
#include <flow/program.h>
#include <session/userapp.h>
#include <win/setup.h>

#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <memory>
#include <vector>

namespace kxsessiontest {

namespace {
// A designer user: an administrator of the system (only administrators
// update applications).
bool AddAdministrator(ILDAPBean* admin, const std::string& user, const std::string& password) {
  wendrel::RootInfo info;
  wendrel::ReadRootInfo(wendrel::FindServerRoot(), info, nullptr);
  // Names and values alternate in one string, parted by "~{value}~" and "~{attrib}~". User and
  // password go in as they are, so neither may contain these separators. User "2001" gets the DN
  // "userid=2001," followed by the root's suffix.
  wdtest::Bstr ctx(""), dn("userid=" + user + "," + info.suffix),
      values("usermailboxnum~{value}~" + user + "~{attrib}~locationid~{value}~2~{attrib}~isadministrator~{value}~1"
             "~{attrib}~mailboxid~{value}~" + user + "~{attrib}~userPassword~{value}~" + password),
      result;
  return SUCCEEDED(admin->Add(ctx, dn, values, result.out()));
}
}  // namespace

// Keeps the client fixture's types out of the header.
struct ServerRoot::Impl {
  wdtest::TempRoot root;
  bool users = false;
  std::string error;  // the step that failed
};

ServerRoot::ServerRoot() : impl_(std::make_unique<Impl>()) {
  if (!impl_->root.ok()) {
    impl_->error = impl_->root.error();
    return;
  }
  ILDAPBean* admin = wdtest::LoginBean();
  if (!admin) {
    impl_->error = "the root's administrator could not log in";
    return;
  }
  impl_->users = AddAdministrator(admin, "2001", "a pass") && AddAdministrator(admin, "2002", "b pass");
  if (!impl_->users) {
    impl_->error = "the designer users were not added (directory errors";
    // The codes are asked of the bean that failed, so this has to come before its Release below.
    for (long code : wdtest::ErrorCodes(admin)) impl_->error += " " + std::to_string(code);
    impl_->error += ")";
  }
  admin->Release();
  if (!impl_->users) return;
  // What the designer does at its start: the registry values and the
  // run-time tree (the build's include files among them).
  std::string why;
  if (!winsetup::EnsureFirstStart(&why)) {
    impl_->error = "the designer's first start failed: " + why;
    return;
  }
  // prog_ is still empty after any earlier failure, which is how ok() also covers a failed first
  // start.
  prog_ = MakeProgramDir("session");
  if (prog_.empty()) impl_->error = "no program folder could be made";
}

std::string MakeProgramDir(const std::string& tag) {
  std::string dir = kxtest::MakeProgramDir(tag);
  // The join relies on the folder's name ending in a slash. The result of unlink is ignored, so a
  // folder without the file is fine too.
  if (!dir.empty()) ::unlink((dir + "default/default.ed").c_str());  // a fresh install
  return dir;
}

// Defaulted here because unique_ptr can delete Impl only where its definition is known.
ServerRoot::~ServerRoot() = default;
std::string ServerRoot::path() const { return impl_->root.path(); }

std::string ServerRoot::ServerFile(const std::string& serverPath) const {
  std::string local, why;
  return wendrel::MapServerPath(impl_->root.path(), serverPath, local, &why) ? local : std::string();
}

bool ServerRoot::AddEntry(const std::string& rdn, const std::string& values) const {
  ILDAPBean* admin = wdtest::LoginBean();
  if (!admin) return false;
  // The suffix is appended here, so callers pass only the leading part of the DN, such as
  // "userid=2003".
  wdtest::Bstr ctx(""), dn(rdn + "," + impl_->root.Info().suffix), v(values), result;
  const bool ok = SUCCEEDED(admin->Add(ctx, dn, v, result.out()));
  admin->Release();
  return ok;
}
bool ServerRoot::ModifyEntry(const std::string& rdn, const std::string& values) const {
  ILDAPBean* admin = wdtest::LoginBean();
  if (!admin) return false;
  // Modify takes the DN and values first and the context last, unlike Add.
  wdtest::Bstr dn(rdn + "," + impl_->root.Info().suffix), v(values), ctx("");
  const bool ok = SUCCEEDED(admin->Modify(dn, v, ctx));
  admin->Release();
  return ok;
}
bool ServerRoot::ok() const { return impl_->root.ok() && impl_->users && !prog_.empty(); }
std::string ServerRoot::error() const { return impl_->error; }

std::string LineFor(const std::string& user, const std::string& password) {
  const std::string ctx = kxtest::ContextOf(user, password);
  return "Corvala : location : system : 0 : 127.0.0.1 : 0 : 0 : 0 : " + user + " : 0 : 1 : 1 : credential : 2 : " +
         ctx + " : 636 : 0 : 12345678";
}

void SetProgDir(const std::string& dir) { kxtest::SetValue("ProgDir", dir); }
bool Exists(const std::string& path) { return kxtest::Exists(path); }
// An empty file and an unreadable one give the same result; Exists tells a missing file apart.
std::string ReadText(const std::string& path) {
  std::string text;
  return cvfs::ReadWholeFile(path, text) ? text : std::string();
}
void WriteFile(const std::string& path, const std::string& data) { kxtest::WriteFile(path, data); }

bool AddBlock(KXUserApp& app, int type, const char* name, int x, int y) {
  flow::Program* program = app.GetProgram();
  flow::Page* page = program ? program->GetMainPage() : nullptr;
  if (!page) return false;
  page->Activate();
  flow::DazozEroruIcon* icon = flow::Host().CurrentIcons()->FindIcon(type);
  // Starts as refused: only a constructor that sets it to 0 gets its block onto the page. Until
  // AddDazozEroru the block belongs to this function, hence the delete on refusal.
  int refused = -1;
  auto* b = new flow::DazozEroru(page, name, icon ? icon->GetInfo() : nullptr, icon, x, y, refused);
  if (refused != 0) {
    delete b;
    return false;
  }
  page->AddDazozEroru(b);
  program->SetModified();
  return true;
}

// Either pointer may be null, and both targets stay untouched when the block is not found.
bool FindBlock(const KXUserApp& app, const char* name, int* x, int* y) {
  const flow::Program* program = app.GetProgram();
  flow::Page* page = program ? program->GetMainPage() : nullptr;
  flow::DazozEroru* b = page ? page->FindDazozEroru(name) : nullptr;
  if (!b) return false;
  if (x) *x = b->GetX();
  if (y) *y = b->GetY();
  return true;
}

// The application must have a program open, as neither this nor FinishAll checks for one.
bool MakeComplete(KXUserApp& app, int between) {
  // A new application has its Start block already.
  flow::Page* page = app.GetProgram()->GetMainPage();
  if (!page->FindDazozEroru("Begin") && !AddBlock(app, 142, "Begin", 100, 100)) return false;
  if (!AddBlock(app, 126, "Quit", 300, 100)) return false;
  if (!JoinBlocks(app, "Begin", "Quit")) return false;
  // More ends of the program (no fields, no exits), each a block of its own.
  for (int i = 0; i < between; ++i) {
    const std::string name = "End" + std::to_string(i);
    // Rows of 40 blocks, 80 apart: i = 0 lies at (100, 300), i = 39 at (3220, 300) and i = 40
    // starts the next row at (100, 380).
    if (!AddBlock(app, 126, name.c_str(), 100 + 80 * (i % 40), 300 + 80 * (i / 40))) return false;
  }
  return FinishAll(app);
}

int TypeOfBlock(const KXUserApp& app, const char* name) {
  flow::Page* page = app.GetProgram() ? app.GetProgram()->GetMainPage() : nullptr;
  flow::DazozEroru* b = page ? page->FindDazozEroru(name) : nullptr;
  return b ? b->GetType() : -1;
}

bool CanDeleteBlock(const KXUserApp& app, const char* name) {
  flow::Page* page = app.GetProgram() ? app.GetProgram()->GetMainPage() : nullptr;
  flow::DazozEroru* b = page ? page->FindDazozEroru(name) : nullptr;
  return b && b->CanDelete();
}

bool IsBlockFinished(const KXUserApp& app, const char* name) {
  flow::Page* page = app.GetProgram() ? app.GetProgram()->GetMainPage() : nullptr;
  flow::DazozEroru* b = page ? page->FindDazozEroru(name) : nullptr;
  return b && b->IsFinished();
}

bool JoinBlocks(KXUserApp& app, const char* from, const char* to) {
  flow::Page* page = app.GetProgram() ? app.GetProgram()->GetMainPage() : nullptr;
  flow::DazozEroru* a = page ? page->FindDazozEroru(from) : nullptr;
  flow::DazozEroru* b = page ? page->FindDazozEroru(to) : nullptr;
  // A goto line of the design, as the user draws one: saved with the design
  // and connected again when it is read.
  flow::GotoBlock* out = a ? a->GotoBlockAt(0) : nullptr;
  if (!b || !out) return false;
  page->Activate();
  return a->CreateGoto(b, out->GetLabel(), false) != nullptr;
}

bool FinishAll(KXUserApp& app) {
  // As the blocks' property sheets leave them once their fields are filled.
  for (flow::Page* page : app.GetProgram()->Pages())
    for (flow::DazozEroru* b : page->Blocks()) qrbSDOSetIconFinished(b->GetModelHandle(), 1);
  return app.IsComplete();
}

namespace {
ProfileView ViewOf(const KXAppRecord& r) {
  ProfileView v;
  v.complete = r.compiledok != 0;
  v.exported = r.importable != 0;
  v.passwordEnabled = r.updatepsswdneeded != 0;
  // The record's texts are fixed arrays that may be full without a closing zero, so strnlen bounds
  // each copy by the array's size.
  v.runFile.assign(r.runfilepath, strnlen(r.runfilepath, sizeof r.runfilepath));
  v.rllFile.assign(r.rllfilepath, strnlen(r.rllfilepath, sizeof r.rllfilepath));
  v.description.assign(r.appdescr, strnlen(r.appdescr, sizeof r.appdescr));
  // Binary, so all the bytes are copied, zeros included; CheckValueOf builds its string in the
  // same way and the two can be compared.
  v.check.assign(reinterpret_cast<const char*>(r.updatepsswd), sizeof r.updatepsswd);
  v.customer = r.customerid;
  v.id = r.appprofid;
  v.volume = r.volumeid;
  v.name.assign(r.appname, strnlen(r.appname, sizeof r.appname));
  v.faxNumber.assign(r.verffaxnum, strnlen(r.verffaxnum, sizeof r.verffaxnum));
  v.lockingUser.assign(r.lockinguser, strnlen(r.lockinguser, sizeof r.lockinguser));
  return v;
}
}  // namespace

ProfileView ProgramRecordOf(const std::string& programFile) {
  std::unique_ptr<flow::Program> program(flow::ReadProgramFile(programFile.c_str()));
  // The view holds copies, so it outlives the program freed on return.
  return program ? ViewOf(program->app) : ProfileView{};
}

ProfileView ProfileOf(const KXUserApp& app) {
  return ViewOf(app.Profile());
}

std::string CheckValueOf(const std::string& password) {
  unsigned char check[8] = {};
  if (KXEncryptString(password.c_str(), check) != 0) return "";
  return std::string(reinterpret_cast<const char*>(check), sizeof check);
}

std::string BlockNames(const KXUserApp& app) {
  std::vector<std::string> names;
  if (const flow::Program* program = app.GetProgram())
    for (flow::Page* page : program->Pages())
      for (flow::DazozEroru* b : page->Blocks())
        if (b->GetType() != flow::kBeginType && b->GetType() != flow::kEndType) names.push_back(b->GetName());
  // Sorting makes the result independent of page and block order: "B" and "A" give "A,B".
  std::sort(names.begin(), names.end());
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : ",") + n;
  return out;
}

Peer::Peer(const std::string& user, const std::string& password, const std::string& name, int id, bool edit)
    : Peer(user, password, name, id, edit ? "edit" : "hold") {}

// Returns only once the child has written a line or ended. When the tool cannot be run, the line
// is empty and result_ stays -1.
Peer::Peer(const std::string& user, const std::string& password, const std::string& name, int id, const char* mode) {
  const bool edit = std::strcmp(mode, "edit") == 0;
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) return;
  const std::string tool = cvfs::EnvOr("KXSESSION_PEER", "");
  // User and process id keep the homes of different users and of parallel test runs apart.
  const std::string home = cvfs::EnvOr("CORVALA_TEST_WORK", "/tmp") + "/peer-home-" + user + "-" +
                           std::to_string(::getpid());
  cvfs::MakeDirs(home);
  pid_ = fork();
  if (pid_ == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    // A child holding its own copy of this write end would never see the end of its input, which
    // is what Release uses to tell it to close.
    close(in[1]);
    close(out[0]);
    if (!edit) {
      // Another designer: a home and a program folder of its own.
      setenv("HOME", home.c_str(), 1);
      setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
      setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    }
    const std::string idText = std::to_string(id);
    execl(tool.c_str(), tool.c_str(), user.c_str(), password.c_str(), name.c_str(), idText.c_str(),
          mode, (char*)nullptr);
    // Not exit(), which would run the test process's exit handlers and flush its buffered output a
    // second time.
    _exit(127);
  }
  close(in[0]);
  // With this copy left open, ReadLine would wait forever on a child that died instead of reaching
  // the end of the pipe.
  close(out[1]);
  toChild_ = in[1];
  fromChild_ = out[0];
  const std::string line = ReadLine();
  if (line.rfind("rc=", 0) == 0) result_ = std::atoi(line.c_str() + 3);
  // For "rc=0 blocks=A,B", atoi stops at the space and gives 0, and skipping the 8 characters of "
  // blocks=" leaves "A,B".
  const size_t at = line.find(" blocks=");
  if (at != std::string::npos) blocks_ = line.substr(at + 8);
}

std::string Peer::ReadLine() {
  std::string line;
  char c;
  while (fromChild_ >= 0 && read(fromChild_, &c, 1) == 1 && c != '\n') line += c;
  return line;
}

int Peer::Release() {
  if (pid_ <= 0) return -1;
  close(toChild_);
  toChild_ = -1;
  const std::string line = ReadLine();
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
  // "closed=0" gives 0; a peer that ended without this report gives -1, as does a second Release.
  return line.rfind("closed=", 0) == 0 ? std::atoi(line.c_str() + 7) : -1;
}

void Peer::Send(const std::string& line) {
  const std::string text = line + "\n";
  if (toChild_ >= 0 && write(toChild_, text.data(), text.size()) != ssize_t(text.size())) {
    // After a failed or short write the pipe is given up, and later Sends do nothing.
    close(toChild_);
    toChild_ = -1;
  }
}

// Leaves the child's input open, so send whatever it waits for first. A peer ended by SIGKILL
// gives 9, a normal exit gives 0 whatever its exit code, and an already reaped one gives -1.
int Peer::WaitEnded() {
  if (pid_ <= 0) return -1;
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
  return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

void Peer::Kill() {
  if (pid_ <= 0) return;
  // SIGKILL cannot be caught, so the peer gets no chance to close its application. The wait reaps
  // it, and clearing pid_ keeps a later call from signalling a process that reused the number.
  kill(pid_, SIGKILL);
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
}

Peer::~Peer() {
  // Does nothing when Release or WaitEnded has already reaped the child.
  Kill();
  if (toChild_ >= 0) close(toChild_);
  if (fromChild_ >= 0) close(fromChild_);
}

}  // namespace kxsessiontest
