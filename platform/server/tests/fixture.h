// A server root of a test's own: made in a temporary folder, started, and
// stopped and removed at the end. The components find it through
// CORVALA_SERVER_ROOT.
#pragma once
#include <server/serverroot.h>
#include <server/wendrel.h>

#include <string>
#include <vector>

namespace wdtest {

extern const char* const kAdmin;     // the administrator's user id
extern const char* const kPassword;  // and password

class TempRoot {
 public:
  // Makes and starts a root; `sizeLimit` is the server's search size limit.
  explicit TempRoot(int sizeLimit = 500, int dbSizeMb = 64);
  ~TempRoot();
  bool ok() const { return ok_; }
  const std::string& error() const { return error_; }
  const std::string& path() const { return path_; }
  wendrel::RootInfo Info() const;

 private:
  std::string path_, error_;
  bool ok_ = false;
};

// A new object of a component, or null.
template <class I>
I* Create(const wchar_t* progId, const IID& iid) {
  CLSID clsid;
  if (FAILED(CLSIDFromProgID(progId, &clsid))) return nullptr;
  I* p = nullptr;
  if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, reinterpret_cast<void**>(&p)))) return nullptr;
  return p;
}

// A BSTR that frees itself.
class Bstr {
 public:
  Bstr() = default;
  Bstr(const char* utf8);
  Bstr(const std::string& utf8) : Bstr(utf8.c_str()) {}
  ~Bstr() { SysFreeString(s_); }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  operator BSTR() const { return s_; }
  BSTR* out() {
    SysFreeString(s_);
    s_ = nullptr;
    return &s_;
  }
  std::string str() const;  // UTF-8
  bool null() const { return s_ == nullptr; }

 private:
  BSTR s_ = nullptr;
};

// A logged-in directory object (the administrator by default).
ILDAPBean* LoginBean(const std::string& user = kAdmin, const std::string& password = kPassword,
                     std::string* contextId = nullptr);
// The codes of the bean's error list, and the Text1 of the first record with
// `attribute` (for granted operations).
std::vector<long> ErrorCodes(ILDAPBean* bean);
std::string ErrorText(ILDAPBean* bean, const std::string& attribute);
// All GetNext texts of the last search.
std::vector<std::string> Drain(ILDAPBean* bean);
// Adds a user (as the administrator) with this mailbox number and password.
bool AddUser(ILDAPBean* admin, const std::string& user, const std::string& password);
// The thread's COM error description, taken.
std::string TakeComError();

}  // namespace wdtest
