// The file area and the administration service.
#include "fixture.h"

#include "util.h"

#include <corvala/atomicfile.h>
#include <gtest/gtest.h>
#include <sodium.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <set>

using namespace wdtest;

namespace {

// Drives the file transfer and administration services against a server started in a temporary
// root, then checks the outcome on disk as well as by result code. The root's files/d folder
// stands for the server's drive d:, and mmfs holds the multimedia records. Both fixtures log in
// through the directory first and keep the context id, which later connections pass instead of a
// password. A failed call leaves a text whose leading number, up to the "#", is the code the tests
// compare. Work that has to be killed, raced or limited runs in forked children, which make their
// own connection and leave through _exit.
class FileArea : public ::testing::Test {
 protected:
  // The login object is released at once because the context id outlives it: a context ends at
  // Logout, not at Release. The root must be up before the login, and the client folder lies
  // beside files/ rather than in it, so local files are not part of the served area.
  void SetUp() override {
    ASSERT_TRUE(root_.ok()) << root_.error();
    ILDAPBean* b = LoginBean(kAdmin, kPassword, &ctx_);
    ASSERT_NE(b, nullptr);
    b->Release();
    local_ = root_.path() + "/client";
    ASSERT_TRUE(cvfs::MakeDirs(local_));
  }
  // Returns a connected object that the caller must release, or nullptr after releasing it here
  // when the service refuses. An empty context id gives an anonymous connection, while an id that
  // is not valid gives nullptr.
  IFileTransfer* Connect(const std::string& ctx) {
    IFileTransfer* f = Create<IFileTransfer>(L"Wendrel.AOSClient_FileTransfer", IID_IFileTransfer);
    if (!f) return nullptr;
    Bstr c(ctx), tag("32"), svc("wdfilexfer"), share("_WDAOSFile_"), server("127.0.0.1");
    if (FAILED(f->Connect(c, tag, svc, share, server))) {
      f->Release();
      return nullptr;
    }
    return f;
  }
  TempRoot root_;
  std::string ctx_, local_;
};

TEST_F(FileArea, PathsOutsideTheRootAreRefused) {
  IFileTransfer* f = Connect(ctx_);
  ASSERT_NE(f, nullptr);
  ASSERT_TRUE(cvfs::WriteFileAtomic(local_ + "/a.ed", "design"));
  // A link inside the area pointing out of it.
  ASSERT_EQ(symlink("/etc", (root_.path() + "/files/d/out").c_str()), 0);
  // The two links test different positions. In d:\out\hostname the link is a folder in the middle
  // of the path, in d:\host it is the last part. Neither path holds "..", so the text alone does
  // not show that they leave the area.
  ASSERT_EQ(symlink("/etc/hostname", (root_.path() + "/files/d/host").c_str()), 0);
  Bstr c(ctx_), u(kAdmin), l(local_ + "/a.ed"), back(local_ + "/back.ed");
  for (const char* bad : {"d:\\..\\..\\etc\\passwd", "d:\\apps\\..\\..\\x", "/etc/passwd", "\\\\server\\share\\x",
                          "\\rooted", "d:relative", "d:\\out\\hostname", "d:\\host", "d:\\a*b", "d:\\", "",
                          "d:\\apps\\con\x01trol"}) {
    Bstr p(bad);
    // The same path is tried as a target and then as a source, since a check made in one direction
    // alone would leave the other open. The local file exists, so the refusal can only come from
    // the server path.
    EXPECT_TRUE(FAILED(f->SendFileToServer(c, u, l, p))) << bad;
    EXPECT_EQ(TakeComError().substr(0, 2), "2#") << bad;
    EXPECT_TRUE(FAILED(f->SendFileToClient(c, u, p, back))) << bad;
    TakeComError();
  }
  // The right form works both ways, mixed separators and case included.
  Bstr good("D:\\apps/1_1001_50100.ed");
  // Capital D and a forward slash name the same file as d:\apps\1_1001_50100.ed. The round trip
  // goes to a second local name, so the text compared below has really come back from the server.
  ASSERT_TRUE(SUCCEEDED(f->SendFileToServer(c, u, l, good))) << TakeComError();
  ASSERT_TRUE(SUCCEEDED(f->SendFileToClient(c, u, good, back))) << TakeComError();
  std::string text;
  ASSERT_TRUE(cvfs::ReadWholeFile(local_ + "/back.ed", text));
  EXPECT_EQ(text, "design");
  // A missing server file is an error, and the local file is not made.
  Bstr missing("d:\\apps\\none.ed"), target(local_ + "/none.ed");
  EXPECT_TRUE(FAILED(f->SendFileToClient(c, u, missing, target)));
  // Code 5 tells a well-formed path without a file from a refused path, which gives 2.
  EXPECT_EQ(TakeComError().substr(0, 2), "5#");
  EXPECT_NE(access((local_ + "/none.ed").c_str(), F_OK), 0);
  f->Release();
}

TEST_F(FileArea, AnonymousCallersFetchOnlyTheCertificate) {
  IFileTransfer* f = Connect("");
  ASSERT_NE(f, nullptr);
  Bstr e(""), cert("d:\\tavrin\\ssl\\Wendrel.cer"), local(local_ + "/Wendrel.cer"), ts(local_ + "/Wendrel.ts");
  ASSERT_TRUE(SUCCEEDED(f->SendFileToClient(e, e, cert, local))) << TakeComError();
  std::string got, want;
  // The certificate served under d:\tavrin\ssl must be byte for byte the one the server uses for
  // TLS, since clients fetch it here before they can check a TLS login.
  ASSERT_TRUE(cvfs::ReadWholeFile(local_ + "/Wendrel.cer", got));
  ASSERT_TRUE(cvfs::ReadWholeFile(root_.path() + "/tls/server.crt", want));
  EXPECT_EQ(got, want);
  ASSERT_TRUE(SUCCEEDED(f->FetchTimeStamp(e, e, ts, cert)));
  // The stamp goes into a local file and is compared later without fetching the certificate again.
  // The variable same starts at 0, so the 1 expected below proves that the call wrote its answer.
  LONG same = 0;
  ASSERT_TRUE(SUCCEEDED(f->CompareTimeStamp(e, e, ts, cert, &same)));
  EXPECT_EQ(same, 1);
  // A newer certificate on the server no longer matches the stamp.
  sleep(0);
  // Written straight to disk because the service refuses writes to the certificate folder, even an
  // administrator's. The added newline changes the content and the length.
  ASSERT_TRUE(cvfs::WriteFileAtomic(root_.path() + "/files/d/tavrin/ssl/Wendrel.cer", want + "\n"));
  ASSERT_TRUE(SUCCEEDED(f->CompareTimeStamp(e, e, ts, cert, &same)));
  EXPECT_EQ(same, 0);
  // Nothing else, and no writes.
  ASSERT_TRUE(cvfs::WriteFileAtomic(root_.path() + "/files/d/secret.txt", "x"));
  Bstr other("d:\\secret.txt");
  EXPECT_TRUE(FAILED(f->SendFileToClient(e, e, other, local)));
  // The local certificate exists from the fetch above, so this send is not refused for want of a
  // source file. The record numbers further down are likewise ones a logged-in caller may use,
  // which leaves the missing login as the reason.
  EXPECT_TRUE(FAILED(f->SendFileToServer(e, e, local, cert)));
  Bstr rec("M1_1001");
  EXPECT_TRUE(FAILED(f->SendMMFSRecord(e, e, local, rec, 1, 1, 2)));
  f->Release();
  // A context id that is not valid does not connect.
  EXPECT_EQ(Connect("1000:" + std::string(32, '0')), nullptr);
}

TEST_F(FileArea, ATransferKilledHalfWayLeavesTheOldFile) {
  const std::string server = root_.path() + "/files/d/apps/big.ed";
  ASSERT_TRUE(cvfs::MakeDirs(root_.path() + "/files/d/apps"));
  ASSERT_TRUE(cvfs::WriteFileAtomic(server, "the old file"));
  // 64 MB keeps the copy running long enough for the parent to catch it between the first bytes
  // written and the final replacement.
  std::string big(64u << 20, 'x');
  ASSERT_TRUE(cvfs::WriteFileAtomic(local_ + "/big.ed", big));
  big.clear();
  // clear() keeps the capacity, so the memory is asked back separately before the fork.
  big.shrink_to_fit();
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    IFileTransfer* f = Connect(ctx_);
    Bstr c(ctx_), u(kAdmin), l(local_ + "/big.ed"), p("d:\\apps\\big.ed");
    if (f) f->SendFileToServer(c, u, l, p);
    // _exit ends the child here. Returning would let it run the fixture's TearDown and the
    // remaining tests as a second copy of the test program, on the same root.
    _exit(0);
  }
  // Kill it once its temporary file has grown.
  bool seen = false;
  // Polls for up to 20000 waits of 500 microseconds, at least 10 seconds in all. The folder held
  // big.ed alone, so another name with a size above zero is the transfer's temporary file, already
  // partly written.
  for (int i = 0; i < 20000 && !seen; ++i) {
    DIR* d = opendir((root_.path() + "/files/d/apps").c_str());
    while (dirent* e = d ? readdir(d) : nullptr) {
      std::string n = e->d_name;
      struct stat st{};
      if (n != "." && n != ".." && n != "big.ed" &&
          stat((root_.path() + "/files/d/apps/" + n).c_str(), &st) == 0 && st.st_size > 0)
        seen = true;
    }
    if (d) closedir(d);
    if (!seen) usleep(500);
  }
  // Killing and reaping come before the check of seen, so a failed check leaves no child behind.
  // Until waitpid the child's process id cannot be reused, so the signal is harmless if the child
  // has already ended.
  kill(child, SIGKILL);
  int status;
  waitpid(child, &status, 0);
  ASSERT_TRUE(seen);
  std::string text;
  ASSERT_TRUE(cvfs::ReadWholeFile(server, text));
  // The old text must still be there whole. A transfer writing directly into big.ed would have
  // left a part of the x's instead.
  EXPECT_EQ(text, "the old file");
}

TEST_F(FileArea, MultimediaRecordsGoUnderTheirFile) {
  IFileTransfer* f = Connect(ctx_);
  ASSERT_NE(f, nullptr);
  ASSERT_TRUE(cvfs::WriteFileAtomic(local_ + "/v.wav", "voice"));
  Bstr c(ctx_), u(kAdmin), l(local_ + "/v.wav"), file("M1_1001"), bad("..");
  ASSERT_TRUE(SUCCEEDED(f->SendMMFSRecord(c, u, l, file, 7, 1, 2)));
  std::string text;
  // A record is stored as R<number>.voice in a folder named after its multimedia file: record 7 of
  // M1_1001 is M1_1001/R7.voice.
  ASSERT_TRUE(cvfs::ReadWholeFile(root_.path() + "/mmfs/M1_1001/R7.voice", text));
  EXPECT_EQ(text, "voice");
  // The directory's record entries: copy one record, then the whole file, then move.
  ILDAPBean* b = LoginBean();
  ASSERT_NE(b, nullptr);
  Bstr e(""), r, rec("mmfsfileid=M1_1001+mmfsrecid=7+mmfsrectype=14,o=Wendrel"), op0("mmfsoperationtype~{value}~0");
  ASSERT_TRUE(SUCCEEDED(b->Add(e, rec, op0, r.out())));
  Bstr src("mmfsfileid=M1_1001+mmfsrecid=7+mmfsrectype=0,o=Wendrel"),
      one("mmfsfileid~{value}~M1_1001~{attrib}~mmfsrecid~{value}~7~{attrib}~destmmfsfileid~{value}~M1_1002~{attrib}~"
          "destmmfsrecid~{value}~9~{attrib}~mmfsoperationtype~{value}~22"),
      whole("mmfsfileid~{value}~M1_1001~{attrib}~appprofid~{value}~1001~{attrib}~appvernum~{value}~50100~{attrib}~"
            "destmmfsfileid~{value}~M1_1003~{attrib}~destappprofid~{value}~1001~{attrib}~destappvernum~{value}~50101"),
      file1("mmfsfileid=M1_1001,appprofid=1001,appvernum=50100,o=Wendrel");
  // Copies one record under a new number: record 7 of M1_1001 becomes record 9 of M1_1002, so the
  // directory change has to create R9.voice on disk too.
  ASSERT_TRUE(SUCCEEDED(b->Modify(src, one, e)));
  ASSERT_TRUE(cvfs::ReadWholeFile(root_.path() + "/mmfs/M1_1002/R9.voice", text));
  EXPECT_EQ(text, "voice");
  // No record number is given here, so the whole file is taken and its records keep their numbers:
  // record 7 arrives in M1_1003 as R7.voice.
  ASSERT_TRUE(SUCCEEDED(b->Modify(file1, whole, e)));
  ASSERT_TRUE(cvfs::ReadWholeFile(root_.path() + "/mmfs/M1_1003/R7.voice", text));
  Bstr base(""), flt("(&(objectClass=MMFSRECORD)(mmfsrecid>=7))"), attrs("mmfsfileid,mmfsrecid"), sort("mmfsfileid");
  ASSERT_TRUE(SUCCEEDED(b->Search(base, 2, flt, attrs, 0, sort, 0, e)));
  // All three entries are expected, so both operations left their source in place. Sorting by file
  // name fixes the order of the rows.
  EXPECT_EQ(Drain(b), (std::vector<std::string>{"M1_1001~{value}~7", "M1_1002~{value}~9", "M1_1003~{value}~7"}));
  Bstr recDel("mmfsfileid=M1_1003+mmfsrecid=7+mmfsrectype=14,o=Wendrel");
  // Deleting the directory entry must take the voice file with it, or the two stores would drift
  // apart.
  ASSERT_TRUE(SUCCEEDED(b->Delete(recDel, e)));
  EXPECT_NE(access((root_.path() + "/mmfs/M1_1003/R7.voice").c_str(), F_OK), 0);
  Bstr escape("mmfsfileid~{value}~M1_1001~{attrib}~mmfsrecid~{value}~7~{attrib}~destmmfsfileid~{value}~..~{attrib}~"
              "destmmfsrecid~{value}~9");
  // A destination file name of ".." would lead out of the mmfs folder, so the directory refuses it
  // just as the transfer service does below.
  EXPECT_TRUE(FAILED(b->Modify(src, escape, e)));
  b->Release();
  // Each of these three calls changes one argument of the call that succeeded at the top: the file
  // name, the record number, then the number after it. The refusal can therefore be put down to
  // that argument.
  EXPECT_TRUE(FAILED(f->SendMMFSRecord(c, u, l, bad, 7, 1, 2)));
  EXPECT_TRUE(FAILED(f->SendMMFSRecord(c, u, l, file, 70000, 1, 2)));
  EXPECT_TRUE(FAILED(f->SendMMFSRecord(c, u, l, file, 7, 3, 2)));
  f->Release();
}

TEST_F(FileArea, AdministrationService) {
  auto connect = [&](const std::string& ctx) {
    IConfigWizard* w = Create<IConfigWizard>(L"Wendrel.AOSClient_ConfigWizard", IID_IConfigWizard);
    Bstr c(ctx), tag("32"), server("127.0.0.1");
    // EXPECT is used because an ASSERT returns without a value, which does not compile in a lambda
    // that returns the object. The caller releases what it gets.
    EXPECT_NE(w, nullptr);
    EXPECT_TRUE(w && SUCCEEDED(w->Connect(c, tag, server)));
    return w;
  };
  IConfigWizard* anon = connect("");
  Bstr suffix;
  ASSERT_TRUE(SUCCEEDED(anon->GetLdapSuffix(suffix.out())));
  EXPECT_EQ(suffix.str(), "o=Wendrel");
  Bstr e("");
  LONG id = -1;
  EXPECT_TRUE(FAILED(anon->GetUnusedAppID(e, e, 0, &id)));  // a user's login is needed
  EXPECT_FALSE(TakeComError().empty());
  anon->Release();

  // Ids come from the directory atomically: two processes never get the same.
  int fds[2];
  // The children send their ids back through one pipe, since memory is not shared after a fork.
  ASSERT_EQ(pipe(fds), 0);
  pid_t kids[2];
  for (pid_t& kid : kids) {
    kid = fork();
    ASSERT_GE(kid, 0);
    if (kid == 0) {
      close(fds[0]);
      IConfigWizard* w = Create<IConfigWizard>(L"Wendrel.AOSClient_ConfigWizard", IID_IConfigWizard);
      Bstr c(ctx_), tag("32"), server("127.0.0.1"), u(kAdmin);
      // The exit codes tell the parent which step failed: 1 connecting, 2 getting an id, 3 writing
      // to the pipe.
      if (!w || FAILED(w->Connect(c, tag, server))) _exit(1);
      for (int i = 0; i < 50; ++i) {
        LONG got = -1;
        if (FAILED(w->GetUnusedAppID(c, u, 0, &got))) _exit(2);
        // A write this small is atomic on a pipe, so the ids of the two children cannot be mixed
        // within one value.
        if (write(fds[1], &got, sizeof got) != sizeof got) _exit(3);
      }
      _exit(0);
    }
  }
  // The parent has to close its own write end before reading. While one write end stays open, read
  // waits for more instead of reporting the end, and the loop below would hang.
  close(fds[1]);
  std::set<LONG> ids;
  LONG got;
  int count = 0;
  while (read(fds[0], &got, sizeof got) == sizeof got) {
    ids.insert(got);
    ++count;
  }
  close(fds[0]);
  for (pid_t kid : kids) {
    int status;
    waitpid(kid, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  // Two children with 50 ids each make 100. The count shows that none was lost and the set shows
  // that none was given twice: one shared id would leave the count at 100 and the set at 99.
  EXPECT_EQ(count, 100);
  EXPECT_EQ(ids.size(), 100u);
  EXPECT_GE(*ids.begin(), 1001);

  IConfigWizard* w = connect(ctx_);
  Bstr c(ctx_), u(kAdmin);
  EXPECT_TRUE(FAILED(w->GetUnusedAppID(c, u, -1, &id)));
  TakeComError();
  IKeycode* key = nullptr;
  ASSERT_TRUE(SUCCEEDED(w->GetKeycode(c, u, &key)));
  SHORT type = 0;
  EXPECT_TRUE(SUCCEEDED(key->SwitchType(&type)));
  EXPECT_EQ(type, 1);
  key->Release();
  EXPECT_TRUE(SUCCEEDED(w->StartVersionManager(c, u, 0, 0)));
  // The clean-up removes versions marked deleted with their links.
  ILDAPBean* b = LoginBean();
  ASSERT_NE(b, nullptr);
  Bstr dn("appid=1500+customerid=1,o=Wendrel"), r,
      v("volumeid~{value}~1~{attrib}~lockingpc~{value}~PC~{attrib}~lockinguser~{value}~1000~{attrib}~appname~{value}~X"),
      link("appimpid=1500+customerid=1+appvernum=50100+impedappid=7+impedcustid=1,o=Wendrel"),
      linkValues("appimpid~{value}~1500~{attrib}~customerid~{value}~1~{attrib}~appvernum~{value}~50100~{attrib}~"
                 "impedappid~{value}~7~{attrib}~impedcustid~{value}~1");
  b->Add(e, dn, v, r.out());
  // The link belongs to version 50100 of application 1500, the version marked deleted next, so the
  // clean-up has to follow from the profile to its links.
  ASSERT_TRUE(SUCCEEDED(b->Add(e, link, linkValues, r.out())));
  ASSERT_TRUE(SUCCEEDED(b->Delete(dn, e)));  // the holder deletes its application
  EXPECT_TRUE(SUCCEEDED(w->CleanUpDeleted(c, u, 0)));
  // The filter matches application profiles and links together, so one empty answer proves that
  // both are gone.
  Bstr base(""), f("(|(objectClass=APPPROFILE)(objectClass=APPIMP))"), a("appvernum"), s("");
  ASSERT_TRUE(SUCCEEDED(b->Search(base, 2, f, a, 0, s, 0, e)));
  EXPECT_TRUE(Drain(b).empty());
  b->Release();
  w->Release();
  // A context the directory no longer knows still reaches the service, but
  // nothing that needs the user's login.
  std::string gone;
  ILDAPBean* g = LoginBean(kAdmin, kPassword, &gone);
  ASSERT_NE(g, nullptr);
  Bstr goneCtx(gone);
  ASSERT_TRUE(SUCCEEDED(g->Logout(goneCtx)));
  g->Release();
  // Connecting succeeds here although the context has ended, unlike the file transfer's Connect,
  // which refuses an invalid id. The refusal comes with the calls that need a user.
  IConfigWizard* stale = connect(gone);
  LONG staleId = 0;
  EXPECT_TRUE(FAILED(stale->GetUnusedAppID(goneCtx, u, 1, &staleId)));
  // The text is checked too, so a refusal for some other reason, such as a bad argument, does not
  // pass for this one.
  EXPECT_NE(TakeComError().find("not connected with a user's login"), std::string::npos);
  EXPECT_TRUE(FAILED(stale->StartVersionManager(goneCtx, u, 0, 0)));
  TakeComError();
  IKeycode* staleKey = nullptr;
  EXPECT_TRUE(FAILED(stale->GetKeycode(goneCtx, u, &staleKey)));
  TakeComError();
  stale->Release();
}

TEST_F(FileArea, PasswordEncoderIsKeyedAndOneWay) {
  IPwdEncoder* p = Create<IPwdEncoder>(L"Wendrel.PwdEncoder", IID_IPwdEncoder);
  ASSERT_NE(p, nullptr);
  Bstr pw("1234"), other("1235"), a, b, c;
  ASSERT_TRUE(SUCCEEDED(p->Encode(pw, a.out())));
  ASSERT_TRUE(SUCCEEDED(p->Encode(pw, b.out())));
  ASSERT_TRUE(SUCCEEDED(p->Encode(other, c.out())));
  // Equal input must give equal output under one key, otherwise encoded values could not be
  // compared with each other.
  EXPECT_EQ(a.str(), b.str());
  EXPECT_NE(a.str(), c.str());
  EXPECT_EQ(a.str().size(), 32u);
  EXPECT_EQ(a.str().find("1234"), std::string::npos);
  // Another root (another key) encodes differently; the encoded form does not log in.
  EXPECT_EQ(LoginBean(kAdmin, a.str()), nullptr);
  TempRoot second;
  ASSERT_TRUE(second.ok());
  Bstr d;
  // The same encoder object now answers differently, so the key belongs to the root in use at the
  // call and is not kept from the object's creation.
  ASSERT_TRUE(SUCCEEDED(p->Encode(pw, d.out())));
  EXPECT_NE(a.str(), d.str());
  p->Release();
}

}  // namespace

namespace {

// Rights of the file area's writes: each refusal beside the allowed case.
class FileRights : public ::testing::Test {
 protected:
  // Logs in three users and keeps their contexts at index 0 to 2: the administrator, 2001 and
  // 2002. User 2002 creates application 4242 and user 2001 creates 4343, which makes each the
  // holder of their own. The index order must match the enums in the tests below, which pass it to
  // Send and Record.
  void SetUp() override {
    ASSERT_TRUE(root_.ok()) << root_.error();
    admin_ = LoginBean(kAdmin, kPassword, &ctx_[0]);
    ASSERT_NE(admin_, nullptr);
    ASSERT_TRUE(AddUser(admin_, "2001", "attacker-pw"));
    ASSERT_TRUE(AddUser(admin_, "2002", "holder-pw"));
    ILDAPBean* attacker = LoginBean("2001", "attacker-pw", &ctx_[1]);
    ILDAPBean* holder = LoginBean("2002", "holder-pw", &ctx_[2]);
    ASSERT_NE(attacker, nullptr);
    ASSERT_NE(holder, nullptr);
    for (auto [bean, app] : {std::pair{holder, 4242}, std::pair{attacker, 4343}}) {
      // Both applications get the same lockinguser text, yet the tests tell the two holders apart,
      // so the lock follows the login that made the application and not this text.
      Bstr c(""), dn("appid=" + std::to_string(app) + "+customerid=1,o=Wendrel"), r,
          v("volumeid~{value}~1~{attrib}~lockingpc~{value}~PC~{attrib}~lockinguser~{value}~u~{attrib}~appname~{value}~A");
      bean->Add(c, dn, v, r.out());
      // The new version number comes back under appvernum in the object's text. The profile names
      // below are built with 50100, so setup stops here if another version was given.
      ASSERT_EQ(ErrorText(bean, "appvernum"), "50100");
    }
    // The holder's profile names its run file; the attacker's names the
    // holder's library file as its own run file.
    Bstr c(""), p42("appprofid=4242+customerid=1+appvernum=50100,o=Wendrel"),
        p43("appprofid=4343+customerid=1+appvernum=50100,o=Wendrel"),
        v42("runfilepath~{value}~d:\\tavrin\\apps\\4242.run~{attrib}~rllfilepath~{value}~d:\\tavrin\\apps\\4242.rll"),
        v43("runfilepath~{value}~d:\\tavrin\\apps\\4242.rll");
    ASSERT_TRUE(SUCCEEDED(holder->Modify(p42, v42, c)));
    ASSERT_TRUE(SUCCEEDED(attacker->Modify(p43, v43, c)));
    attacker->Release();
    holder->Release();
    local_ = root_.path() + "/client";
    ASSERT_TRUE(cvfs::MakeDirs(local_));
    ASSERT_TRUE(cvfs::WriteFileAtomic(local_ + "/f", "from the client"));
  }
  void TearDown() override {
    if (admin_) admin_->Release();
  }
  // The answer's code: 0 done, else the number before "#".
  int Send(int who, const std::string& serverPath) {
    // Gives -1 when the connection itself fails, which matches no expected code, so a broken setup
    // is not taken for a refusal.
    IFileTransfer* f = Create<IFileTransfer>(L"Wendrel.AOSClient_FileTransfer", IID_IFileTransfer);
    Bstr c(ctx_[who]), tag("32"), svc("wdfilexfer"), share("_WDAOSFile_"), server("127.0.0.1"), u(""),
        l(local_ + "/f"), p(serverPath);
    if (!f || FAILED(f->Connect(c, tag, svc, share, server))) return -1;
    HRESULT hr = f->SendFileToServer(c, u, l, p);
    f->Release();
    // The error text outlives the released object. atoi stops at the "#", so a text starting with
    // "2#" gives 2.
    return SUCCEEDED(hr) ? 0 : std::atoi(TakeComError().c_str());
  }
  int Record(int who, const std::string& file) {
    IFileTransfer* f = Create<IFileTransfer>(L"Wendrel.AOSClient_FileTransfer", IID_IFileTransfer);
    Bstr c(ctx_[who]), tag("32"), svc("wdfilexfer"), share("_WDAOSFile_"), server("127.0.0.1"), u(""),
        l(local_ + "/f"), id(file);
    if (!f || FAILED(f->Connect(c, tag, svc, share, server))) return -1;
    // Writes record 3 each time, so an accepted call leaves R3.voice in the folder of the named
    // file.
    HRESULT hr = f->SendMMFSRecord(c, u, l, id, 3, 1, 2);
    f->Release();
    return SUCCEEDED(hr) ? 0 : std::atoi(TakeComError().c_str());
  }
  TempRoot root_;
  ILDAPBean* admin_ = nullptr;
  std::string ctx_[3];  // the administrator, the attacker, the holder
  std::string local_;
};

TEST_F(FileRights, WritesNeedTheApplicationsLockOrAnAdministrator) {
  enum { kAdminUser, kAttacker, kHolder };
  const int kRefusedCode = 2;
  struct Row {
    const char* what;
    int who;
    std::string path;
    int code;
  };
  // A name such as 1_4242_50100.ed gives customer, application and version, and the lock on 4242
  // decides, even against an administrator. Files of no known application are left to
  // administrators. 4242.run is named by one profile and its holder may write it, but 4242.rll is
  // named by the profiles of both applications, so even the holder of 4242 is refused.
  const Row rows[] = {
      {"the certificate the login trusts", kAttacker, "d:\\tavrin\\ssl\\Wendrel.cer", kRefusedCode},
      {"the certificate, by an administrator", kAdminUser, "D:/Tavrin/SSL/Wendrel.cer", kRefusedCode},
      {"a new file in the certificate folder", kAdminUser, "d:\\tavrin\\ssl\\Other.cer", kRefusedCode},
      {"another user's locked design file", kAttacker, "d:\\tavrin\\apps\\1_4242_50100.ed", kRefusedCode},
      {"the same, written another way", kAttacker, "D:\\TAVRIN\\apps\\\\1_4242_50100.ED", kRefusedCode},
      {"another user's locked design file, by an administrator", kAdminUser, "d:\\tavrin\\apps\\1_4242_50100.ed",
       kRefusedCode},
      {"the holder's own design file", kHolder, "d:\\tavrin\\apps\\1_4242_50100.ed", 0},
      {"one's own design file", kAttacker, "d:\\tavrin\\apps\\1_4343_50100.ed", 0},
      {"another user's run file", kAttacker, "d:\\tavrin\\apps\\4242.run", kRefusedCode},
      {"the holder's run file", kHolder, "d:\\tavrin\\apps\\4242.run", 0},
      {"another's library file that one's own profile names", kAttacker, "d:\\tavrin\\apps\\4242.rll", kRefusedCode},
      {"the same library file, by its holder", kHolder, "d:\\tavrin\\apps\\4242.rll", kRefusedCode},
      {"a design file of an application not on the server", kAttacker, "d:\\tavrin\\apps\\1_5000_50100.ed",
       kRefusedCode},
      {"the same, by an administrator", kAdminUser, "d:\\tavrin\\apps\\1_5000_50100.ed", 0},
      {"a file of no application", kAttacker, "d:\\other\\notes.txt", kRefusedCode},
      {"the same, by an administrator", kAdminUser, "d:\\other\\notes.txt", 0},
  };
  for (const Row& r : rows) EXPECT_EQ(Send(r.who, r.path), r.code) << r.what;
  std::string cert, real;
  ASSERT_TRUE(cvfs::ReadWholeFile(root_.path() + "/files/d/tavrin/ssl/Wendrel.cer", cert));
  ASSERT_TRUE(cvfs::ReadWholeFile(root_.path() + "/tls/server.crt", real));
  // The codes alone would not show a file changed before its refusal, so the certificate is
  // compared with the server's own copy.
  EXPECT_EQ(cert, real);
  // Multimedia records: the file M<customer>_<id> is its application's.
  EXPECT_EQ(Record(kAttacker, "M1_4242"), kRefusedCode);
  // M1_4242 reads as customer 1, application 4242, so its holder may write it. SHARED has no such
  // form and is treated as belonging to no application, which leaves it to administrators.
  EXPECT_EQ(Record(kHolder, "M1_4242"), 0);
  EXPECT_EQ(Record(kAttacker, "M1_4343"), 0);
  EXPECT_EQ(Record(kAttacker, "SHARED"), kRefusedCode);
  EXPECT_EQ(Record(kAdminUser, "SHARED"), 0);
  EXPECT_NE(access((root_.path() + "/mmfs/SHARED/R3.voice").c_str(), F_OK), -1);
}

// The file area decides on the one file a path maps to: the holder's run
// file written through other spellings that one's own profile names, an
// administrator's file named as one's own run file, each refused beside the
// allowed case.
TEST_F(FileRights, EverySpellingOfALockedFileIsThatFile) {
  enum { kAdminUser, kAttacker, kHolder };
  const int kRefusedCode = 2;
  // The holder's run file as its last save left it, and a file of the
  // administrators'.
  ASSERT_TRUE(cvfs::MakeDirs(root_.path() + "/files/d/tavrin/apps"));
  // Put on disk directly so that the other spellings meet an existing file. Its text differs from
  // the client's, so the check after the loop can tell whether it was replaced.
  ASSERT_TRUE(cvfs::WriteFileAtomic(root_.path() + "/files/d/tavrin/apps/4242.run", "saved"));
  ASSERT_TRUE(cvfs::WriteFileAtomic(root_.path() + "/files/d/tavrin/wendrel.cfg", "the administrators'"));
  ILDAPBean* attacker = LoginBean("2001", "attacker-pw");
  ASSERT_NE(attacker, nullptr);
  // The holder's profile names its run file in a spelling of its own: it is
  // kept in the server's.
  {
    ILDAPBean* holder = LoginBean("2002", "holder-pw");
    ASSERT_NE(holder, nullptr);
    Bstr c(""), dn("appprofid=4242+customerid=1+appvernum=50100,o=Wendrel"),
        v("runfilepath~{value}~D:\\TAVRIN\\Apps\\\\4242.Run"), f("(appprofid=4242)"), a("runfilepath");
    ASSERT_TRUE(SUCCEEDED(holder->Modify(dn, v, c)));
    ASSERT_TRUE(SUCCEEDED(holder->Search(c, 2, f, a, 0, c, 0, c)));
    // The spelling written was D:\TAVRIN\Apps\\4242.Run. It reads back in lower case with single
    // separators, so profile paths can be compared as plain text.
    EXPECT_EQ(Drain(holder), std::vector<std::string>{"d:\\tavrin\\apps\\4242.run"});
    holder->Release();
  }
  // The attacker's own profile names the file as its library file first.
  auto claim = [&](const std::string& path) {
    // Replaces the library file named by the profile of 4343 and tells whether the directory
    // accepted it. Naming a foreign file is accepted here; the refusal comes when the file is
    // written.
    Bstr c(""), dn("appprofid=4343+customerid=1+appvernum=50100,o=Wendrel"), v("rllfilepath~{value}~" + path);
    return SUCCEEDED(attacker->Modify(dn, v, c));
  };
  struct Row {
    const char* what;
    std::string path;
    int who, code;
  };
  // Each refused path is followed by the same path from someone allowed to write it, so a refusal
  // cannot be blamed on the spelling. 1_4242.run is the customer_application form of a run file
  // and is a separate file on disk from 4242.run.
  const Row rows[] = {
      {"the holder's run file in capitals", "D:\\TAVRIN\\APPS\\4242.RUN", kAttacker, kRefusedCode},
      {"the same, by its holder", "D:\\TAVRIN\\APPS\\4242.RUN", kHolder, 0},
      {"with forward slashes", "d:/tavrin/apps/4242.run", kAttacker, kRefusedCode},
      {"the same, by its holder", "d:/tavrin/apps/4242.run", kHolder, 0},
      {"with doubled separators", "d:\\\\tavrin\\\\apps\\4242.run", kAttacker, kRefusedCode},
      {"the same, by its holder", "d:\\\\tavrin\\\\apps\\4242.run", kHolder, 0},
      {"the server's name of the holder's run file", "D:\\tavrin\\apps\\1_4242.run", kAttacker, kRefusedCode},
      {"the same, by its holder", "d:\\tavrin\\apps\\1_4242.run", kHolder, 0},
      {"an administrator's file as one's own", "d:\\tavrin\\wendrel.cfg", kAttacker, kRefusedCode},
      {"the same, by an administrator", "d:\\tavrin\\wendrel.cfg", kAdminUser, 0},
      {"one's own library file", "d:\\tavrin\\apps\\4343.rll", kAttacker, 0},
  };
  for (const Row& r : rows) {
    // For the other users the claim is first set back to 4343.rll, because a file named by two
    // profiles is refused to both holders. Row one claims 4242.RUN for user 2001 and gets 2; row
    // two drops that claim, so the holder gets 0.
    ASSERT_TRUE(claim(r.who == kAttacker ? r.path : "d:\\tavrin\\apps\\4343.rll")) << r.what;
    EXPECT_EQ(Send(r.who, r.path), r.code) << r.what;
  }
  attacker->Release();
  // Every spelling wrote the one file the holder's profile names.
  std::string text;
  ASSERT_TRUE(cvfs::ReadWholeFile(root_.path() + "/files/d/tavrin/apps/4242.run", text));
  EXPECT_EQ(text, "from the client");
  DIR* d = opendir((root_.path() + "/files/d/tavrin/apps").c_str());
  std::set<std::string> names;
  while (dirent* e = d ? readdir(d) : nullptr) names.insert(e->d_name);
  if (d) closedir(d);
  // The exact listing shows that capitals, slashes and doubled separators made no second file or
  // folder, and that neither refused nor finished transfers left a temporary file.
  EXPECT_EQ(names, (std::set<std::string>{".", "..", "4242.run", "1_4242.run", "4343.rll"}));
  ASSERT_TRUE(cvfs::ReadWholeFile(root_.path() + "/files/d/tavrin/wendrel.cfg", text));
  EXPECT_EQ(text, "from the client");
}

// A record move (operation 24) takes records only out of a file whose
// application the caller holds: refused, the records and their files stay.
TEST_F(FileRights, RecordMovesNeedTheSourcesLock) {
  ILDAPBean* attacker = LoginBean("2001", "attacker-pw");
  ILDAPBean* holder = LoginBean("2002", "holder-pw");
  ASSERT_NE(attacker, nullptr);
  ASSERT_NE(holder, nullptr);
  const std::string voice = root_.path() + "/mmfs/M1_4242/R";
  // Each record needs its voice file and its directory entry, since a move has to deal with both.
  // Two records let the move of a whole file be told from the move of one.
  for (int rec : {3, 4}) {
    IFileTransfer* f = Create<IFileTransfer>(L"Wendrel.AOSClient_FileTransfer", IID_IFileTransfer);
    Bstr c(ctx_[2]), tag("32"), svc("wdfilexfer"), share("_WDAOSFile_"), server("127.0.0.1"), u(""),
        l(local_ + "/f"), id("M1_4242");
    ASSERT_TRUE(f && SUCCEEDED(f->Connect(c, tag, svc, share, server)));
    ASSERT_TRUE(SUCCEEDED(f->SendMMFSRecord(c, u, l, id, rec, 1, 2)));
    f->Release();
    Bstr e(""), r, dn("mmfsfileid=M1_4242+mmfsrecid=" + std::to_string(rec) + "+mmfsrectype=14,o=Wendrel"),
        v("mmfsoperationtype~{value}~0");
    ASSERT_TRUE(SUCCEEDED(holder->Add(e, dn, v, r.out()))) << TakeComError();
  }
  auto move = [&](ILDAPBean* who, const std::string& dn, const std::string& values) {
    Bstr c(""), d(dn + ",o=Wendrel"), v(values);
    return SUCCEEDED(who->Modify(d, v, c));
  };
  // The destination M1_4343 belongs to the caller's own application, so the lock on the source is
  // the one thing that can refuse the move.
  const std::string one = "mmfsfileid~{value}~M1_4242~{attrib}~mmfsrecid~{value}~3~{attrib}~destmmfsfileid~{value}~"
                          "M1_4343~{attrib}~destmmfsrecid~{value}~5~{attrib}~mmfsoperationtype~{value}~24";
  const std::string whole = "mmfsfileid~{value}~M1_4242~{attrib}~destmmfsfileid~{value}~M1_4343~{attrib}~"
                            "mmfsoperationtype~{value}~24";
  EXPECT_FALSE(move(attacker, "mmfsfileid=M1_4242+mmfsrecid=3+mmfsrectype=14", one));
  EXPECT_FALSE(move(attacker, "mmfsfileid=M1_4242", whole));
  for (int rec : {3, 4}) EXPECT_EQ(access((voice + std::to_string(rec) + ".voice").c_str(), F_OK), 0) << rec;
  Bstr base(""), flt("(&(objectClass=MMFSRECORD)(|(mmfsfileid=M1_4242)(mmfsfileid=M1_4343)))"), attrs("mmfsfileid,mmfsrecid"), sort("mmfsrecid");
  Bstr c("");
  ASSERT_TRUE(SUCCEEDED(admin_->Search(base, 2, flt, attrs, 0, sort, 0, c)));
  // Searching both files shows that the source entries stayed and that nothing arrived under
  // M1_4343, which a move refused half way through would have left.
  EXPECT_EQ(Drain(admin_), (std::vector<std::string>{"M1_4242~{value}~3", "M1_4242~{value}~4"}));
  // The holder moves its own record.
  const std::string own = "mmfsfileid~{value}~M1_4242~{attrib}~mmfsrecid~{value}~3~{attrib}~destmmfsfileid~{value}~"
                          "M1_4242~{attrib}~destmmfsrecid~{value}~7~{attrib}~mmfsoperationtype~{value}~24";
  EXPECT_TRUE(move(holder, "mmfsfileid=M1_4242+mmfsrecid=3+mmfsrectype=14", own)) << TakeComError();
  // The old file must be gone as well as the new one present. That is what sets operation 24 apart
  // from the copy by operation 22, which keeps its source.
  EXPECT_NE(access((voice + "3.voice").c_str(), F_OK), 0);
  EXPECT_EQ(access((voice + "7.voice").c_str(), F_OK), 0);
  attacker->Release();
  holder->Release();
}

// The temporary files of transfers whose process was killed: gone at the
// next transfer of the same file and at the next start.
TEST_F(FileArea, KilledTransfersLeaveNoTemporaryFiles) {
  ASSERT_TRUE(cvfs::MakeDirs(root_.path() + "/files/d/apps"));
  std::string big(32u << 20, 'x');
  ASSERT_TRUE(cvfs::WriteFileAtomic(local_ + "/big.ed", big));
  // Counts the names that begin with .big.ed.tmp; rfind with position 0 matches at the start
  // alone. A folder that cannot be opened counts as none.
  auto temporaries = [&] {
    int n = 0;
    DIR* d = opendir((root_.path() + "/files/d/apps").c_str());
    while (dirent* e = d ? readdir(d) : nullptr)
      if (std::string(e->d_name).rfind(".big.ed.tmp", 0) == 0) ++n;
    if (d) closedir(d);
    return n;
  };
  auto killHalfWay = [&] {
    pid_t child = fork();
    if (child == 0) {
      IFileTransfer* f = Connect(ctx_);
      Bstr c(ctx_), u(kAdmin), l(local_ + "/big.ed"), p("d:\\apps\\big.ed");
      // The child sends again and again until it is killed, so the parent does not miss its chance
      // if one transfer ends between two polls.
      for (;;)
        if (f) f->SendFileToServer(c, u, l, p);
      _exit(0);
    }
    for (int i = 0; i < 20000 && temporaries() == 0; ++i) usleep(500);
    kill(child, SIGKILL);
    int status;
    waitpid(child, &status, 0);
  };
  killHalfWay();
  ASSERT_GE(temporaries(), 1);
  IFileTransfer* f = Connect(ctx_);
  ASSERT_NE(f, nullptr);
  Bstr c(ctx_), u(kAdmin), small(local_ + "/small.ed"), p("d:\\apps\\big.ed");
  ASSERT_TRUE(cvfs::WriteFileAtomic(local_ + "/small.ed", "small"));
  // A different, small source with the same server path: the clean-up goes by the target file, not
  // by the local one. The count of 0 below also covers this transfer's own temporary file.
  ASSERT_TRUE(SUCCEEDED(f->SendFileToServer(c, u, small, p))) << TakeComError();
  f->Release();
  EXPECT_EQ(temporaries(), 0);
  // A second leftover is needed because the transfer above removed the first. This time no
  // transfer follows, so the restart alone has to clear it.
  killHalfWay();
  ASSERT_GE(temporaries(), 1);
  std::string why;
  ASSERT_TRUE(wendrel::StopRoot(root_.path(), &why)) << why;
  ASSERT_TRUE(wendrel::StartRoot(root_.path(), &why)) << why;
  EXPECT_EQ(temporaries(), 0);
}

// A transfer holds a piece of the file at a time: 1 GB each way with 64 MB
// more address space than the process had before (a child process, so the
// limit binds nothing else).
TEST_F(FileArea, AGigabyteGoesThroughInBoundedMemory) {
  const off_t kSize = off_t(1) << 30;
  {
    int fd = open((local_ + "/huge.bin").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    // ftruncate gives the file its size without writing a gigabyte. Just the last three bytes are
    // written, and the rest reads as zeros.
    ASSERT_EQ(ftruncate(fd, kSize), 0);
    ASSERT_EQ(pwrite(fd, "end", 3, kSize - 3), 3);
    close(fd);
  }
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Connecting before the measurement puts the memory for the libraries and the connection into
    // the baseline, so the 64 MB are left for the transfers.
    IFileTransfer* f = Connect(ctx_);
    if (!f) _exit(2);
    std::string status;
    long vmKb = 0;
    if (cvfs::ReadWholeFile("/proc/self/status", status) && status.find("VmSize:") != std::string::npos)
      vmKb = std::atol(status.c_str() + status.find("VmSize:") + 7);
    rlimit lim{};
    // VmSize is given in kB, hence the factor 1024. With 200000 kB the limit is 204800000 +
    // 67108864 = 271908864 bytes, far too little to hold the file in memory at once.
    lim.rlim_cur = lim.rlim_max = rlim_t(vmKb) * 1024 + (rlim_t(64) << 20);
    // Without a readable size the limit would be a bare 64 MB and failures would say nothing about
    // the transfer, so the child gives up with its own code. Codes 2, 4 and 5 stand for
    // connecting, sending and fetching.
    if (vmKb <= 0 || setrlimit(RLIMIT_AS, &lim) != 0) _exit(3);
    Bstr c(ctx_), u(kAdmin), l(local_ + "/huge.bin"), back(local_ + "/back.bin"), p("d:\\big\\huge.bin");
    if (FAILED(f->SendFileToServer(c, u, l, p))) _exit(4);
    if (FAILED(f->SendFileToClient(c, u, p, back))) _exit(5);
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // A child ended by a signal has no exit status, so this is checked before the status is read.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  struct stat st{};
  ASSERT_EQ(stat((root_.path() + "/files/d/big/huge.bin").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, kSize);
  ASSERT_EQ(stat((local_ + "/back.bin").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, kSize);
  char tail[4] = {};
  int fd = open((local_ + "/back.bin").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  // The right size could come from an empty file stretched to length, so the marker at the very
  // end is read as well. The array starts zeroed and three bytes are read, which leaves the
  // terminator the text comparison needs.
  EXPECT_EQ(pread(fd, tail, 3, kSize - 3), 3);
  close(fd);
  EXPECT_STREQ(tail, "end");
  unlink((local_ + "/huge.bin").c_str());
  unlink((local_ + "/back.bin").c_str());
}

}  // namespace
