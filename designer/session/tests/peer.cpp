// A second designer: opens an application as a user through the session
// manager, reports what it sees, holds it until its input ends, then closes
// it and ends its session. In "edit" mode it shares the program folder of
// the test, edits the application and lets the auto-save tick write it.
#include "sessionfixture.h"

#include <session/winapp.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <ldap.h>
#include <signal.h>
#include <unistd.h>

// In "save" mode the directory requests of the save are counted as the
// process makes them (these definitions stand before the directory
// library's for every caller in the process); at the chosen one the process
// ends as a kill -9 ends it, before the request reaches the server. In
// "refuse" mode the chosen request is refused instead, as the directory
// refuses a request its access rules do not allow.
namespace {
long g_killAt = 0;  // 0: never
long g_requests = -1;  // -1: not counting
bool g_refuse = false;
// True when the request is to be refused.
bool Step() {
  if (g_requests < 0 || ++g_requests != g_killAt) return false;
  if (!g_refuse) ::kill(::getpid(), SIGKILL);
  return true;
}
template <class F>
F Next(const char* name) {
  return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}
}  // namespace

extern "C" int ldap_search_ext_s(LDAP* ld, const char* base, int scope, const char* filter, char** attrs,
                                 int attrsonly, LDAPControl** sctrls, LDAPControl** cctrls, struct timeval* timeout,
                                 int sizelimit, LDAPMessage** res) {
  if (Step()) return LDAP_INSUFFICIENT_ACCESS;
  static auto real = Next<decltype(&ldap_search_ext_s)>("ldap_search_ext_s");
  return real(ld, base, scope, filter, attrs, attrsonly, sctrls, cctrls, timeout, sizelimit, res);
}
extern "C" int ldap_modify_ext_s(LDAP* ld, const char* dn, LDAPMod** mods, LDAPControl** sctrls,
                                 LDAPControl** cctrls) {
  if (Step()) return LDAP_INSUFFICIENT_ACCESS;
  static auto real = Next<decltype(&ldap_modify_ext_s)>("ldap_modify_ext_s");
  return real(ld, dn, mods, sctrls, cctrls);
}
extern "C" int ldap_add_ext_s(LDAP* ld, const char* dn, LDAPMod** attrs, LDAPControl** sctrls, LDAPControl** cctrls) {
  if (Step()) return LDAP_INSUFFICIENT_ACCESS;
  static auto real = Next<decltype(&ldap_add_ext_s)>("ldap_add_ext_s");
  return real(ld, dn, attrs, sctrls, cctrls);
}
extern "C" int ldap_delete_ext_s(LDAP* ld, const char* dn, LDAPControl** sctrls, LDAPControl** cctrls) {
  if (Step()) return LDAP_INSUFFICIENT_ACCESS;
  static auto real = Next<decltype(&ldap_delete_ext_s)>("ldap_delete_ext_s");
  return real(ld, dn, sctrls, cctrls);
}

int main(int argc, char** argv) {
  if (argc < 6) return 2;
  const bool edit = std::strcmp(argv[5], "edit") == 0;
  g_refuse = std::strcmp(argv[5], "refuse") == 0;
  const bool save = g_refuse || std::strcmp(argv[5], "save") == 0;
  if (!edit && kxsessiontest::MakeProgramDir("peer").empty()) return 2;
  KXWinApp app(::GetModuleHandleA(nullptr), [] { return HWND(nullptr); });
  SetFaultHandler(&app);
  int rc = app.InitSession(kxshell::ParseCommandLine(kxsessiontest::LineFor(argv[1], argv[2])), 3, 0);
  KXUserApp* opened = rc == 0 ? app.OpenApplication(argv[3], std::atoi(argv[4])) : nullptr;
  std::printf("rc=%d blocks=%s\n", opened ? 0 : 1, opened ? kxsessiontest::BlockNames(*opened).c_str() : "");
  std::fflush(stdout);
  if (opened && edit) {
    kxsessiontest::AddBlock(*opened, 393, "Edited", 500, 100);
    std::printf("%s\n", app.OnAutoSaveTimer() == 0 ? "saved" : "not saved");
    std::fflush(stdout);
  }
  if (opened && save) {
    kxsessiontest::AddBlock(*opened, 393, "Edited", 500, 100);
    char line[32] = {};
    for (size_t n = 0; n + 1 < sizeof line && read(0, line + n, 1) == 1 && line[n] != '\n'; ++n) {
    }
    g_killAt = std::atol(line);
    g_requests = 0;
    const int saved = app.SaveApplication(*opened, 1);
    const long requests = g_requests;
    g_requests = -1;
    std::printf("saved=%d requests=%ld\n", saved, requests);
    std::fflush(stdout);
  }
  char c;
  while (read(0, &c, 1) > 0) {
  }
  int closed = opened ? app.CloseApplication(*opened) : -1;
  app.TermSession();
  SetFaultHandler(nullptr);
  std::printf("closed=%d\n", closed);
  std::fflush(stdout);
  return 0;
}
