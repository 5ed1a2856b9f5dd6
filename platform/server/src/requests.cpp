/*
 * Sends LDAP searches, binds and modifies without waiting, so several can be under way at once,
 * and gathers their answers later. Each request becomes an entry in asked_, and the index returned
 * to the caller is its place there. Waiting goes through the entries in sending order and fills in
 * code, diagnostic text and, for searches, the messages. The connection handles must outlive the
 * batch, since its destructor still reads from them.
 */
#include "requests.h"

namespace wendrel {

namespace {

// The handle's own result code and diagnostic text (as a failed
// synchronous call leaves them).
int HandleCode(LDAP* ld, std::string* diagnostic) {
  int rc = LDAP_OTHER;
  ldap_get_option(ld, LDAP_OPT_RESULT_CODE, &rc);
  char* diag = nullptr;
  ldap_get_option(ld, LDAP_OPT_DIAGNOSTIC_MESSAGE, &diag);
  *diagnostic = diag ? diag : "";
  ldap_memfree(diag);
  return rc;
}

// The answer's result code (its message freed when `freeIt`).
int ResultCode(LDAP* ld, LDAPMessage* res, int freeIt) {
  int err = LDAP_SUCCESS;
  // The server's code wins over the parser's own: a server answer of 32 gives 32, while a failed
  // parse that leaves err at success gives rc.
  int rc = ldap_parse_result(ld, res, &err, nullptr, nullptr, nullptr, nullptr, freeIt);
  return err != LDAP_SUCCESS ? err : rc;
}

}  // namespace

Batch::~Batch() {
  // Answers not waited for are read before the connection can go.
  Wait();
  // Search messages belong to the batch until here, so pointers into them end with it.
  for (Asked& a : asked_) ldap_msgfree(a.res);
}

size_t Batch::Sent(LDAP* ld, int rc, int msgid, bool search, const timeval* timeout) {
  Asked a;
  a.ld = ld;
  a.search = search;
  if (timeout) {
    a.timeout = *timeout;
    a.timed = true;
  }
  // A request that could not be sent still takes a slot, already marked as waited for, so no
  // answer is awaited under an invalid id.
  if (rc != LDAP_SUCCESS) {
    a.waited = true;
    a.rc = rc;
    HandleCode(ld, &a.diagnostic);
  } else {
    a.msgid = msgid;
  }
  asked_.push_back(std::move(a));
  return asked_.size() - 1;
}

size_t Batch::Search(LDAP* ld, const std::string& base, int scope, const std::string& filter,
                     const std::vector<std::string>& attrs, int sizeLimit, const timeval* timeout) {
  std::vector<char*> a;
  for (auto& s : attrs) a.push_back(const_cast<char*>(s.c_str()));
  // An empty list would make the server return all user attributes; this asks for none.
  if (attrs.empty()) a.push_back(const_cast<char*>(LDAP_NO_ATTRS));
  a.push_back(nullptr);
  int msgid = -1;
  timeval tv = timeout ? *timeout : timeval{};
  int rc = ldap_search_ext(ld, base.c_str(), scope, filter.empty() ? nullptr : filter.c_str(), a.data(), 0, nullptr,
                           nullptr, timeout ? &tv : nullptr, sizeLimit, &msgid);
  return Sent(ld, rc, msgid, true, timeout);
}

size_t Batch::Bind(LDAP* ld, const std::string& dn, const std::string& password) {
  berval cred{ber_len_t(password.size()), const_cast<char*>(password.data())};
  int msgid = -1;
  int rc = ldap_sasl_bind(ld, dn.empty() ? nullptr : dn.c_str(), LDAP_SASL_SIMPLE, &cred, nullptr, nullptr, &msgid);
  return Sent(ld, rc, msgid, false, nullptr);
}

size_t Batch::Modify(LDAP* ld, const std::string& dn, LDAPMod** mods) {
  int msgid = -1;
  int rc = ldap_modify_ext(ld, dn.c_str(), mods, nullptr, nullptr, &msgid);
  return Sent(ld, rc, msgid, false, nullptr);
}

void Batch::WaitFor(Asked& a) {
  if (a.waited) return;
  // Set before waiting, so a repeated Wait, the destructor's included, does not ask again for an
  // answer already taken.
  a.waited = true;
  timeval tv = a.timeout;
  LDAPMessage* res = nullptr;
  int got = ldap_result(a.ld, a.msgid, LDAP_MSG_ALL, a.timed ? &tv : nullptr, &res);
  if (got <= 0 || !res) {
    // No answer: the connection failed, or the time ran out (the request
    // is then abandoned, as the synchronous calls do).
    ldap_msgfree(res);
    if (got == 0) {
      ldap_abandon_ext(a.ld, a.msgid, nullptr, nullptr);
      a.rc = LDAP_TIMEOUT;
    } else {
      a.rc = HandleCode(a.ld, &a.diagnostic);
    }
    return;
  }
  if (a.search) {
    a.res = res;
    if (got == LDAP_RES_SEARCH_REFERENCE || got == LDAP_RES_INTERMEDIATE) {
      a.rc = HandleCode(a.ld, &a.diagnostic);
      return;
    }
    a.rc = ResultCode(a.ld, res, 0);
  } else {
    a.rc = ResultCode(a.ld, res, 1);
  }
  // Parsing left the diagnostic in the handle, where the next answer would replace it.
  HandleCode(a.ld, &a.diagnostic);
}

void Batch::Wait() {
  for (Asked& a : asked_) WaitFor(a);
}

}  // namespace wendrel
