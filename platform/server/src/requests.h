// Directory requests sent together before their answers are waited for:
// requests that do not depend on one another cost one round trip to the
// directory together instead of one each. Each answer reads as the
// synchronous libldap call of the same request would have returned it.
#pragma once
#include <ldap.h>

#include <deque>
#include <string>
#include <vector>

namespace wendrel {

class Batch {
 public:
  Batch() = default;
  Batch(const Batch&) = delete;
  Batch& operator=(const Batch&) = delete;
  ~Batch();

  // Each adds a request, sent at once, and gives its place in the batch.
  size_t Search(LDAP* ld, const std::string& base, int scope, const std::string& filter,
                const std::vector<std::string>& attrs, int sizeLimit, const timeval* timeout = nullptr);
  size_t Bind(LDAP* ld, const std::string& dn, const std::string& password);
  size_t Modify(LDAP* ld, const std::string& dn, LDAPMod** mods);

  // Waits for every answer not yet in (in the order asked).
  void Wait();

  // An answer (after Wait): its LDAP result code, its diagnostic text, and
  // for a search its message (entries and result; owned by the batch).
  int Code(size_t i) const { return asked_[i].rc; }
  const std::string& Diagnostic(size_t i) const { return asked_[i].diagnostic; }
  LDAP* Connection(size_t i) const { return asked_[i].ld; }
  LDAPMessage* Result(size_t i) const { return asked_[i].res; }

 private:
  struct Asked {
    LDAP* ld = nullptr;
    int msgid = -1;
    bool search = false, waited = false;
    timeval timeout{};
    bool timed = false;
    int rc = LDAP_SUCCESS;
    std::string diagnostic;
    LDAPMessage* res = nullptr;
  };
  size_t Sent(LDAP* ld, int rc, int msgid, bool search, const timeval* timeout);
  void WaitFor(Asked& a);
  std::deque<Asked> asked_;
};

}  // namespace wendrel
