/*
 * Sets up a live server root for a test and wraps the directory component's COM calls in plain C++
 * strings and vectors. A TempRoot has to be up before LoginBean or AddUser is used, since its
 * constructor publishes the root's path in the process environment. The bean from LoginBean is
 * then passed to the other helpers, which read its last error list or its pending search rows.
 * Those reads release every COM object they obtain, while the bean itself stays the caller's to
 * release.
 */
#include "fixture.h"

#include "util.h"

#include <corvala/atomicfile.h>
#include <corvala/paths.h>

#include <cstdlib>
#include <unistd.h>

namespace wdtest {

const char* const kAdmin = "1000";
const char* const kPassword = "s3cret pass~{word";

TempRoot::TempRoot(int sizeLimit, int dbSizeMb) {
  std::string base = cvfs::EnvOr("CORVALA_TEST_WORK", "/tmp");
  cvfs::MakeDirs(base);
  std::string tmpl = base + "/root-XXXXXX";
  if (!mkdtemp(tmpl.data())) {
    error_ = "mkdtemp failed";
    return;
  }
  // Set before InitRoot and StartRoot, so the destructor also removes a root that failed halfway;
  // after a failed mkdtemp it stays empty and nothing is deleted.
  path_ = tmpl;
  wendrel::InitOptions o;
  o.adminUser = kAdmin;
  o.adminPassword = kPassword;
  o.sizeLimit = sizeLimit;
  o.dbSizeMb = dbSizeMb;
  o.registerRoot = false;
  if (!wendrel::InitRoot(path_, o, &error_)) return;
  if (!wendrel::StartRoot(path_, &error_)) return;
  // The variable is process-wide and the destructor unsets it without restoring an earlier value,
  // so two roots must not overlap in one process.
  setenv("CORVALA_SERVER_ROOT", path_.c_str(), 1);
  ok_ = true;
}

TempRoot::~TempRoot() {
  if (!path_.empty()) {
    wendrel::StopRoot(path_, nullptr);
    std::string out;
    wendrel::util::Run({"rm", "-rf", path_}, "", &out);
  }
  unsetenv("CORVALA_SERVER_ROOT");
}

wendrel::RootInfo TempRoot::Info() const {
  wendrel::RootInfo info;
  wendrel::ReadRootInfo(path_, info, nullptr);
  return info;
}

Bstr::Bstr(const char* utf8) : s_(wendrel::util::Bstr(utf8 ? utf8 : "")) {}
std::string Bstr::str() const { return wendrel::util::Utf8(s_); }

ILDAPBean* LoginBean(const std::string& user, const std::string& password, std::string* contextId) {
  ILDAPBean* bean = Create<ILDAPBean>(L"Wendrel.LDAPBean", IID_ILDAPBean);
  if (!bean) return nullptr;
  Bstr server("127.0.0.1"), cert(""), suffix(""), uid(user), loc("2"), pw(password), ctx(""), ver("1.0"),
      addr("127.0.0.1");
  if (FAILED(bean->Login(1, server, 389, 636, cert, suffix, uid, loc, pw, ctx, 1, ver, addr))) {
    bean->Release();
    return nullptr;
  }
  if (contextId) {
    Bstr c;
    bean->GetContextID(c.out());
    *contextId = c.str();
  }
  return bean;
}

std::vector<long> ErrorCodes(ILDAPBean* bean) {
  std::vector<long> out;
  IDirErrorList* list = nullptr;
  if (FAILED(bean->GetLastError(&list)) || !list) return out;
  LONG n = 0;
  list->Count(&n);
  for (LONG i = 0; i < n; ++i) {
    IDirError* e = nullptr;
    if (SUCCEEDED(list->Item(i, &e)) && e) {
      LONG code = 0;
      e->Code(&code);
      out.push_back(code);
      e->Release();
    }
  }
  list->Release();
  return out;
}

std::string ErrorText(ILDAPBean* bean, const std::string& attribute) {
  IDirErrorList* list = nullptr;
  std::string out = "<none>";
  if (FAILED(bean->GetLastError(&list)) || !list) return out;
  LONG n = 0;
  list->Count(&n);
  for (LONG i = 0; i < n && out == "<none>"; ++i) {
    IDirError* e = nullptr;
    if (SUCCEEDED(list->Item(i, &e)) && e) {
      Bstr a, t;
      e->Attribute(a.out());
      e->Text1(t.out());
      if (a.str() == attribute) out = t.str();
      e->Release();
    }
  }
  list->Release();
  return out;
}

std::vector<std::string> Drain(ILDAPBean* bean) {
  std::vector<std::string> out;
  for (;;) {
    Bstr t;
    // An empty row ends the drain just as a failure or null does, so rows after it stay unread.
    if (FAILED(bean->GetNext(t.out())) || t.null() || t.str().empty()) break;
    out.push_back(t.str());
  }
  return out;
}

bool AddUser(ILDAPBean* admin, const std::string& user, const std::string& password) {
  wendrel::RootInfo info;
  wendrel::ReadRootInfo(wendrel::FindServerRoot(), info, nullptr);
  // The suffix comes from the root named in the environment, not from the bean.
  Bstr ctx(""), dn("userid=" + user + "," + info.suffix),
      values("usermailboxnum~{value}~" + user + "~{attrib}~locationid~{value}~2~{attrib}~isadministrator~{value}~0"
             "~{attrib}~mailboxid~{value}~" + user + "~{attrib}~userPassword~{value}~" + password),
      result;
  return SUCCEEDED(admin->Add(ctx, dn, values, result.out()));
}

std::string TakeComError() {
  IErrorInfo* info = nullptr;
  // GetErrorInfo returns S_FALSE when there is no error object, which FAILED would let through. It
  // also clears the thread's error, so a second call gives "".
  if (GetErrorInfo(0, &info) != S_OK || !info) return "";
  BSTR d = nullptr;
  info->GetDescription(&d);
  std::string out = wendrel::util::Utf8(d);
  SysFreeString(d);
  info->Release();
  return out;
}

}  // namespace wdtest
