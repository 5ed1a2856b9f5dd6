// A directory connection for the administration and file services: bound as
// the user of a context id ("userid:secret"), or anonymous without one.
#pragma once
#include <server/serverroot.h>

#include <ldap.h>

#include <string>

namespace wendrel {

class Session {
 public:
  ~Session() { Close(); }
  // False with an error text; `contextId` empty binds anonymously.
  bool Open(const std::string& contextId, std::string* error);
  void Close();
  // Whether the context the session was opened with still holds (it ends at
  // its Logout and after the idle time); asked before each request, so a
  // service connected with a context stops with it. True for an anonymous
  // session, which never had one.
  bool Live();
  LDAP* ld() const { return ld_; }
  bool user() const { return !userDn_.empty(); }
  const std::string& userDn() const { return userDn_; }
  // The last Open failed because the directory refused the context's login.
  bool refused() const { return refused_; }
  const RootInfo& info() const { return info_; }

 private:
  LDAP* ld_ = nullptr;
  std::string userDn_, hash_;
  RootInfo info_;
  bool refused_ = false;
};

}  // namespace wendrel
