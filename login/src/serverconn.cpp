// The server connection and the directory login.
#include "serverconn.h"

#include <corvala/cnum.h>
#include <server/valuetext.h>

#include <cstdarg>
#include <cstring>

#include "loginapp.h"
#include "loginutil.h"
#include "pwdchgdlg.h"
#include "resource.h"

using kxl::Bstr;
using kxl::Fmt;
using kxl::LoadText;

namespace {

// Connects to a server and logs a user in to its directory through COM objects. ConnectAndLogin
// runs the steps in the order they need, Initialize, Dial, Login; Login refuses to run until the
// first two have set their flags. Login first goes in anonymously to learn the server's version
// and the location ID, then logs in with the user's data, lets an expired password be changed,
// checks the administrator right and encodes the password. The searches share the bean, the suffix
// and the context ID, and a failure's text goes to m_lastError, which ConnectAndLogin shows.
constexpr const char* kVersionFloor = "02.50.00.00";
// Used twice, and both uses must agree: GetLDAPSuffix passes it to the config wizard as the
// application ID, and IsSpecialAdminstrator looks for it as the text "32" among the user's
// wdmappid values.
constexpr int kApplicationId = 32;
// Directory codes the login acts on.
constexpr LONG kPasswordExpiring = 36110;
constexpr LONG kPasswordExpired = 54734;
constexpr LONG kAccountLocked = 54732;
constexpr LONG kClientNotSupported = 60687;
constexpr LONG kPasswordReused = 54742;
constexpr LONG kPasswordShort = 54740;
// The three trivial-password codes lead to the same message in ChangePassword, and like the reused
// and too-short codes they let the user try another password.
constexpr LONG kPasswordTrivial1 = 54736;
constexpr LONG kPasswordTrivial2 = 54737;
constexpr LONG kPasswordTrivial3 = 54738;
// A login that asks for a new password again and again ends after this many
// rounds.
constexpr int kMaxLoginRounds = 8;

std::wstring Widen(const std::string& s) { return Bstr(s).wstr(); }
std::string Narrow(const std::wstring& s) { return ComAnsiFromWide(s.c_str()); }

// Creates an in-process COM object from its ProgID. *out is null unless creation succeeds. noClass
// may be null; it is set to true when the ProgID has no class ID and is otherwise left alone, so
// the caller must start it at false. That lets callers tell a class that isn't registered from an
// object that couldn't be created.
template <class I>
HRESULT CreateByProgId(const wchar_t* progId, const IID& iid, I** out, bool* noClass) {
  *out = nullptr;
  CLSID clsid;
  HRESULT hr = CLSIDFromProgID(progId, &clsid);
  if (FAILED(hr)) {
    if (noClass) *noClass = true;
    return hr;
  }
  return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, reinterpret_cast<void**>(out));
}

// Copies at most size - 1 characters and ends the buffer itself, because strncpy writes no
// terminator when the source fills the space. size must be at least 1.
void CopyNarrow(char* dst, size_t size, const std::string& src) {
  std::strncpy(dst, src.c_str(), size - 1);
  dst[size - 1] = 0;
}

// Puts the values into the %s places from left to right. A %s left over when the values run out
// stays in the text as it is: "(a=%s)(b=%s)" with one value keeps the second %s. Surplus values
// are ignored. Use this rather than Fmt for search filters, since Fmt would insert the values
// unescaped.
std::string Filter(const char* fmt, std::initializer_list<std::string> values) {
  // Every value is escaped before it enters the filter.
  std::string out;
  auto it = values.begin();
  for (const char* p = fmt; *p; ++p) {
    if (p[0] == '%' && p[1] == 's' && it != values.end()) {
      out += wendrel::EscapeFilterValue(*it++);
      ++p;
    } else {
      out += *p;
    }
  }
  return out;
}

}  // namespace

bool VersionAtLeast(const std::string& version, const std::string& floor) {
  auto parts = [](const std::string& s, std::vector<long long>& out) {
    out.clear();
    size_t i = 0;
    if (s.empty()) return false;
    // The bound is <= so that a trailing dot is caught: for "02.50." the last round starts at i =
    // 6, the size of the text, finds an empty part and returns false. For "02.50" i becomes 6
    // after the last part, past the size of 5, and the loop ends.
    while (i <= s.size()) {
      size_t j = s.find('.', i);
      if (j == std::string::npos) j = s.size();
      long long v = 0;
      if (j == i || !cnum::ParseInt(std::string_view(s).substr(i, j - i), v) || v < 0) return false;
      out.push_back(v);
      i = j + 1;
    }
    return true;
  };
  std::vector<long long> a, b;
  if (!parts(version, a) || !parts(floor, b)) return false;
  size_t n = std::max(a.size(), b.size());
  a.resize(n, 0);
  b.resize(n, 0);
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return a[i] > b[i];
  return true;
}

CServerConnection::CServerConnection(const CSystemInfo& system, const CLoginData& login,
                                     const char* locationId)
    : m_system(system), m_login(login), m_locationId(locationId ? locationId : "") {}

// The bean has to be released before CoUninitialize, since a COM object may not be used once COM
// is shut down on the thread. WSACleanup hangs on m_initialized because Initialize already undoes
// WSAStartup itself when the bean can't be created.
CServerConnection::~CServerConnection() {
  if (m_bean) m_bean->Release();
  m_bean = nullptr;
  std::fill(m_encodedPassword.begin(), m_encodedPassword.end(), '\0');
  if (m_initialized) ::WSACleanup();
  if (m_comStarted) CoUninitialize();
}

// Keeps the text for the user, who sees it in ConnectAndLogin's message box; log decides whether
// it also goes to the login log. A later call replaces the earlier text, so the last error set
// before returning is the one shown.
void CServerConnection::SetError(const std::string& text, bool log) {
  m_lastError = text.c_str();
  if (log) WriteLoginLog(text.c_str());
}

// Returns at once when an earlier call succeeded. m_initialized is set last, after the bean
// exists, so the methods that test it may count on COM, Winsock and a first bean having been set
// up.
int CServerConnection::Initialize() {
  m_lastError.Empty();
  if (!m_initialized) {
    HRESULT hr = CoInitialize(nullptr);
    if (FAILED(hr)) {
      SetError(Fmt("Could not initialize COM libraries, hr= %x", unsigned(hr)).c_str());
      return 0;
    }
    // Set for S_FALSE as well as S_OK: COM counts both as a successful initialization that the
    // destructor must balance with CoUninitialize.
    m_comStarted = true;
    // S_FALSE means COM was already running on this thread. The security settings hold for the
    // whole process and can be set just once, so they are then left as they are.
    if (hr == S_OK) {
      // No authentication, anonymous impersonation.
      hr = CoInitializeSecurity(nullptr, -1, nullptr, nullptr, 1, 1, nullptr, 0, nullptr);
      if (FAILED(hr)) {
        SetError(Fmt("Could not set COM security level, hr= %x", unsigned(hr)).c_str());
        return 0;
      }
    }
    WSADATA data{};
    ::WSAStartup(MAKEWORD(1, 1), &data);
    if (CreateLDAPBean()) {
      m_initialized = true;
    } else {
      ::WSACleanup();
    }
  }
  return m_initialized ? 1 : 0;
}

// Replaces the bean with a fresh one. Initialize calls it for the first bean, and Login calls it
// again before an SSL login so that the user's login doesn't run on the bean that was used
// anonymously. On failure m_bean is null.
int CServerConnection::CreateLDAPBean() {
  WriteLoginLog("Creating LDAP Bean object");
  try {
    if (m_bean) m_bean->Release();
    m_bean = nullptr;
    bool noClass = false;
    HRESULT hr = CreateByProgId(L"Wendrel.LDAPBean", IID_ILDAPBean, &m_bean, &noClass);
    if (noClass) {
      SetError("Could not retrieve LDAP COM class ID");
      return 0;
    }
    if (FAILED(hr) || !m_bean) {
      m_bean = nullptr;
      SetError("Could not create LDAP COM object. Please re-install Corvala.");
      return 0;
    }
  } catch (...) {
    WriteLoginLog("Exception occurred while creating LDAP Bean object");
    return 0;
  }
  WriteLoginLog("Created LDAP Bean object");
  return 1;
}

// Dials for a dial-up system; for other connection types there is nothing to do but mark the
// system connected. Login depends on m_connected, so Dial has to be called in both cases.
int CServerConnection::Dial() {
  m_lastError.Empty();
  m_lastResult = 0;
  if (m_connected) return 1;
  if (m_system.m_connectionType == CSystemInfo::kDialUp) {
    WriteLoginLog("Starting PPP connection...");
    // If the RAS part can't be initialized no call is placed, and ERROR_NOT_SUPPORTED takes the
    // place of a dial result, so both failures go through the same error path.
    DWORD rc = m_ras.Initialize() ? m_ras.Dial(m_system.m_phonebookEntry.c_str()) : ERROR_NOT_SUPPORTED;
    if (rc != 0) {
      std::string text = LoadText(IDS_DIAL_ERROR);
      size_t at = text.find("%s");
      if (at != std::string::npos) text.replace(at, 2, m_ras.GetLatestErrorText());
      SetError(text);
      // Packs the Win32 or RAS code into an HRESULT the way HRESULT_FROM_WIN32 does.
      // ERROR_NOT_SUPPORTED, 50 or 0x32, becomes 0x80070032.
      m_lastResult = HRESULT(0x80070000u | (rc & 0xFFFFu));
      return 0;
    }
  }
  m_connected = true;
  return 1;
}

// Shared by the anonymous and the user's login. Server, suffix, version and client IP come from
// the members, so GetLDAPSuffix, GetCorvalaVersion and GetClientIP must have succeeded first;
// Login sees to that. The context ID goes in empty and is fetched afterwards with GetContextID.
HRESULT CServerConnection::BeanLogin(const std::string& userId, const std::string& locationId,
                                     const std::string& password, long sslPort,
                                     const std::string& certDir) {
  Bstr server(m_system.m_serverAddress), cert(certDir), suffix(m_suffix), user(userId),
      loc(locationId), pw(password), ctx, version(m_version), client(m_clientIP);
  return m_bean->Login(1, server, 389, sslPort, cert, suffix, user, loc, pw, ctx, 1, version, client);
}

// Returns 1 at once if the login is already complete. m_loggedIn is set as the last step, so a
// call that stopped halfway starts over, reusing the suffix, version, client IP and location ID
// found so far.
int CServerConnection::Login() {
  WriteLoginLog("CServerConnection::Login");
  m_lastError.Empty();
  m_lastResult = 0;
  if (!m_initialized) {
    SetError("Initialization is incomplete.", false);
    return 0;
  }
  if (m_loggedIn) return 1;
  if (!m_connected) {
    SetError(LoadText(IDS_NOT_CONNECTED), false);
    m_lastResult = E_FAIL;
    return 0;
  }
  if (!GetLDAPSuffix() || !GetCorvalaVersion() || !GetClientIP()) return 0;

  WriteLoginLog("Start anonymous login.");
  // An anonymous login with empty user and password and location "2". It has to come first because
  // the server version and the location ID are read from the directory, and the location ID is
  // needed for the user's own login.
  if (FAILED(BeanLogin("", "2", "", 636, ""))) {
    CollectLDAPErrors("Login(1)");
    SetError(Fmt("Could not connect to  LDAP server %s at %s", m_system.m_name.c_str(),
                                     m_system.m_serverAddress.c_str())
                 .c_str());
    return 0;
  }
  std::string version;
  if (!QueryServerVersion(version)) return 0;
  if (!VersionAtLeast(version, kVersionFloor)) {
    SetError(Fmt(
                 "You are connecting to Wendrel Server version %s.\nThis Wendrel release is not supported "
                 "by your Corvala client.",
                 version.c_str())
                 .c_str(),
             false);
    return 0;
  }
  // A location ID given to the constructor wins. Without one, the location name from the login
  // data is looked up in the directory, and if that is empty too the ID is "2", the same one the
  // anonymous login uses.
  if (m_locationId.empty()) {
    if (m_login.m_location.empty()) {
      m_locationId = "2";
    } else {
      WriteLoginLog("Retrieve location ID.");
      if (!QueryLocationID()) {
        SetError(Fmt("Could not determine a location ID from Location: %s.",
                                         m_login.m_location.c_str())
                     .c_str());
        return 0;
      }
    }
  }
  std::string certDir;
  // The certificate check and the database directory are needed just for SSL; at level 0 certDir
  // stays empty and the anonymous bean is used again. SSL must be switched on after
  // CreateLDAPBean, because the setting belongs to the bean.
  if (m_system.m_sslLevel > 0) {
    if (!CheckSSLCertificate(m_system.m_name.c_str(), 0)) {
      SetError("SSL connection could not be established.", false);
      return 0;
    }
    certDir = CertificateDatabaseDir();
    if (certDir.empty()) {
      WriteLoginLog("CServerConnection::Login DataDir registry entry not found!");
      return 0;
    }
    if (!CreateLDAPBean()) return 0;
    m_bean->SetSSL(1);
  }

  WriteLoginLog("Start actual login.");
  bool forcedCheck = false;
  // The login call gets at most the first 31 characters, while the user search further down uses
  // the whole m_locationId.
  std::string location = m_locationId.substr(0, 31);
  for (int round = 0;; ++round) {
    // Rounds 0 to 7 may try to log in; round 8 gives up. Both the retry after a password change
    // and the one after the second certificate check use up a round.
    if (round >= kMaxLoginRounds) {
      SetError("Login Failed.  Please check log file and try again.", false);
      return 0;
    }
    HRESULT hr = BeanLogin(m_login.m_userId, location, m_login.m_password, m_system.m_sslPort, certDir);
    if (SUCCEEDED(hr)) break;
    CollectLDAPErrors("Login(2)");
    // The bean reports an expiring password as a failed call, though the login itself holds, so
    // this code is handled like success. It must be tested before the general failure at the end
    // of the loop.
    if (HasLDAPError(kPasswordExpiring)) {
      WriteLoginLog("Ignoring user pwd expiring warning from LDAP (code #36110).");
      break;
    }
    if (HasLDAPError(kPasswordExpired)) {
      Bstr ctx;
      // ChangePassword passes m_contextId to its search and to Modify, so the context ID is
      // fetched before it runs. If there is none, the member keeps its former value.
      if (SUCCEEDED(m_bean->GetContextID(ctx.out()))) m_contextId = ctx.wstr();
      if (!ChangePassword()) return 0;
      continue;
    }
    if (HasLDAPError(kAccountLocked)) {
      SetError("Login Failed.  Please contact your administrator.", false);
      return 0;
    }
    if (HasLDAPError(kClientNotSupported)) {
      SetError("This version of Corvala is not supported by the Wendrel Server.");
      return 0;
    }
    // With SSL in use, a failure that none of the codes above explains gets one more attempt after
    // a certificate check with 1 as its second argument. forcedCheck keeps this from repeating.
    if (m_system.m_sslLevel >= 1 && !forcedCheck) {
      forcedCheck = true;
      CheckSSLCertificate(m_system.m_name.c_str(), 1);
      continue;
    }
    SetError("Login Failed.  Please check log file and try again.", false);
    return 0;
  }
  // Level 1 keeps SSL on for what follows; at the other levels it is switched off once the login
  // is through.
  if (m_system.m_sslLevel != 1) m_bean->SetSSL(0);

  WriteLoginLog("Successful login for user.");
  {
    Bstr ctx;
    HRESULT hr = m_bean->GetContextID(ctx.out());
    if (FAILED(hr)) {
      CollectLDAPErrors("Login(3)");
      SetError(Fmt("Could not retrieve LDAP context ID, hr=%x", unsigned(hr)).c_str());
      return 0;
    }
    m_contextId = ctx.wstr();
  }
  WriteLoginLog("Retrieved context ID.");
  std::vector<std::vector<std::string>> first;
  // The values come back in the order of the attribute list, so first[0] holds isadministrator and
  // first[1] holds mailboxid. Changing that list means changing the indexes below.
  int found = SearchFirst(Filter("(&(usermailboxnum=%s)(locationid=%s)(objectclass=WENDRELUSER))",
                                 {m_login.m_userId, m_locationId}),
                          "isadministrator,mailboxid", "Login(4)", nullptr, first);
  if (found == -1) {
    SetError("Could not check user's administration priviledges.");
    return 0;
  }
  if (found == -2) {
    WriteLoginLog("UserMailbox search could not getNext results.");
    return 0;
  }
  std::string denied =
      Fmt("Access Denied for User: %s", m_login.m_userId.c_str()).c_str();
  if (found == 0) {
    SetError(denied);
    return 0;
  }
  long long flag = 0;
  std::string flagText = !first.empty() && !first[0].empty() ? first[0][0] : "";
  cnum::ScanInt(flagText, flag);
  std::string mailboxId = first.size() > 1 && !first[1].empty() ? first[1][0] : "";
  // A flag of 0 doesn't yet refuse the user: the mailbox may still be listed as a special user for
  // this application. Only when both fail is access denied, and then the session just opened is
  // logged out and its context ID dropped, so that it isn't used again.
  if (flag == 0 && !IsSpecialAdminstrator(mailboxId)) {
    SetError(denied);
    Bstr ctx(m_contextId);
    m_bean->Logout(ctx);
    m_contextId.clear();
    return 0;
  }
  // EncodePassword overwrites its argument, so it works on a copy and m_login keeps the password
  // as typed.
  std::string encoded = m_login.m_password;
  if (!EncodePassword(encoded)) return 0;
  m_encodedPassword = encoded;
  m_loggedIn = true;
  return 1;
}

// Runs a search under the suffix and reads its first entry into first, one list of values for each
// attribute. Returns 1 when an entry was read, 0 when there is none, -1 when the search failed and
// -2 when the answer couldn't be fetched or parsed. Callers must tell the negative results from 0,
// as they mean "unknown" and not "not found". A null readModule logs read errors under
// searchModule.
int CServerConnection::SearchFirst(const std::string& filter, const std::string& attributes,
                                   const char* searchModule, const char* readModule,
                                   std::vector<std::vector<std::string>>& first) {
  first.clear();
  Bstr base(m_suffix), f(filter), attrs(attributes), sort(""), ctx(m_contextId);
  if (FAILED(m_bean->Search(base, 2, f, attrs, 0, sort, 0, ctx))) {
    CollectLDAPErrors(searchModule);
    return -1;
  }
  Bstr result;
  if (FAILED(m_bean->GetNext(result.out()))) {
    CollectLDAPErrors(readModule ? readModule : searchModule);
    return -2;
  }
  // A successful GetNext with a null string means that no entry matched. This must be tested
  // before the parser, which would otherwise be given an empty text.
  if (static_cast<BSTR>(result) == nullptr) return 0;
  std::string text = result.str();
  std::string why;
  if (!wendrel::ParseValueText(text, first, &why)) {
    WriteLoginLogF("The directory's answer could not be read: %s", why.c_str());
    return -2;
  }
  return 1;
}

// Asks the AOS server's config wizard for the suffix, the base of the directory searches, and
// keeps it, so later calls return at once. An empty suffix counts as failure even when the call
// succeeded. Once created, the wizard is released on both the good and the failing paths.
int CServerConnection::GetLDAPSuffix() {
  WriteLoginLog("CServerConnection::GetLDAPSuffix");
  if (!m_suffix.empty()) return 1;
  if (m_appId.empty()) m_appId = Widen(std::to_string(kApplicationId));
  IConfigWizard* wiz = nullptr;
  HRESULT hr = CreateByProgId(L"Wendrel.AOSClient_ConfigWizard", IID_IConfigWizard, &wiz, nullptr);
  if (FAILED(hr) || !wiz) {
    SetError(Fmt(
                 "CAOS::GetLdapSuffix - config wiz client could not be instantiated, hr=%x\n", unsigned(hr))
                 .c_str());
    return 0;
  }
  int ok = 0;
  Bstr empty(""), app(m_appId), server(m_system.m_serverAddress);
  if (FAILED(wiz->Connect(empty, app, server))) {
    LogCOMError("GetLdapSuffix(2)");
    SetError("Could not connect to AOS server.", false);
    WriteLoginLog("CAOS::GetLdapSuffix - config wiz client failed to connect to server");
  } else {
    Bstr suffix;
    if (FAILED(wiz->GetLdapSuffix(suffix.out()))) {
      LogCOMError("GetLdapSuffix(1)");
      SetError("Failed to retrieve LDAP suffix.  Check log file.");
    } else {
      m_suffix = suffix.wstr();
      ok = !m_suffix.empty();
      if (!ok) SetError("Failed to retrieve LDAP suffix.  Check log file.");
    }
  }
  wiz->Release();
  return ok;
}

int CServerConnection::GetCorvalaVersion() {
  WriteLoginLog("CServerConnection::GetCorvalaVersion");
  if (!m_version.empty()) return 1;
  std::string v;
  if (!CLoginApp::GetCorvalaVersion(v)) {
    SetError("Could not read Corvala version.");
    return 0;
  }
  m_version = Widen(v);
  WriteLoginLog("CServerConnection::GetCorvalaVersion. Successfully got Corvala version.");
  return 1;
}

int CServerConnection::GetClientIP() {
  WriteLoginLog("CServerConnection::GetClientIP");
  if (!m_clientIP.empty()) return 1;
  std::string v;
  if (!CLoginApp::GetClientIP(v)) {
    SetError("Could not get client IP address.");
    return 0;
  }
  m_clientIP = Widen(v);
  WriteLoginLog("CServerConnection::GetClientIP. Successfully got client IP address.");
  return 1;
}

int CServerConnection::QueryServerVersion(std::string& out) {
  WriteLoginLog("CServerConnection::QueryServerVersion");
  if (!m_initialized) {
    SetError("Initialization is incomplete.", false);
    return 0;
  }
  out.clear();
  Bstr v;
  if (FAILED(m_bean->GetServerVersion(v.out()))) {
    CollectLDAPErrors("QueryServerVersion(1)");
  } else {
    out = v.str();
  }
  // The directory entry is the second source, used both when the bean's call failed and when it
  // returned an empty version. If this gives nothing either, the result is 0 and Login stops
  // before the version check.
  if (out.empty()) {
    std::vector<std::vector<std::string>> first;
    int found = SearchFirst("(&(objectclass=SYSTEMSERVICEPROF)(sysserviceid=3))", "vernum",
                            "QueryServerVersion(2)", "QueryServerVersion(3)", first);
    if (found < 0) {
      SetError("Cannot not retrieve Wendrel Server version.");
      return 0;
    }
    if (found > 0 && !first.empty() && !first[0].empty()) out = first[0][0];
  }
  if (out.empty()) return 0;
  WriteLoginLogF("Successfully retrieved WD Server Version %s", out.c_str());
  return 1;
}

// Turns the location name of the login data into an ID. m_locationId is written only when a
// non-empty ID was found, and the first value is taken if there are several.
int CServerConnection::QueryLocationID() {
  WriteLoginLog("CServerConnection::QueryLocationID");
  if (!m_initialized) return 0;
  std::vector<std::vector<std::string>> first;
  int found = SearchFirst(Filter("(&(locationname=%s)(objectclass=NETWLOCATION))", {m_login.m_location}),
                          "locationid", "QueryLocationID(1)", "QueryLocationID(2)", first);
  if (found == -1) return 0;
  if (found == -2) {
    WriteLoginLog("Could not getNext for location IDs.");
    return 0;
  }
  if (found == 0 || first.empty() || first[0].empty() || first[0][0].empty()) {
    WriteLoginLog("No location ID returned from LDAP search");
    return 0;
  }
  m_locationId = first[0][0];
  return 1;
}

int CServerConnection::IsSpecialAdminstrator(const std::string& mailboxId) {
  WriteLoginLog("CServerConnection::IsSpecialAdminstrator");
  if (!m_initialized) {
    SetError("Initialization is incomplete.", false);
    return 0;
  }
  std::vector<std::vector<std::string>> first;
  int found = SearchFirst(Filter("(&(objectclass=WDMSPECIALUSER)(specialuserid=%s))", {mailboxId}),
                          "wdmappid", "IsSpecialAdminstrator(1)", "IsSpecialAdminstrator(2)", first);
  if (found == -1) return 0;
  if (found == -2) {
    WriteLoginLog("Could not getNext for special user data.");
    return 0;
  }
  if (found == 0) {
    WriteLoginLogF("The mailbox: %s does not have special admin priviledges", m_login.m_userId.c_str());
    return 0;
  }
  std::string app = std::to_string(kApplicationId);
  // With no attribute lists the loop runs over an empty vector, so first[0] isn't touched and the
  // answer is 0. One matching application ID among several is enough.
  for (const std::string& id : first.empty() ? std::vector<std::string>() : first[0])
    if (id == app) return 1;
  return 0;
}

// Shows the dialog until the server accepts a password, the user cancels, or an error comes up
// that another password wouldn't cure. On success m_login holds the new password, which Login's
// next round then uses.
int CServerConnection::ChangePassword() {
  WriteLoginLog("CServerConnection::ChangePassword");
  int result = 0;
  for (;;) {
    CPwdChgDialog dlg(m_login.m_password.c_str(), nullptr);
    if (dlg.DoModal() != IDOK) {
      SetError("Password change canceled by user.");
      break;
    }
    std::string fresh = static_cast<const char*>(dlg.m_strAccepted);
    std::string entryUser;
    std::vector<std::vector<std::string>> first;
    int found = SearchFirst(Filter("(&(locationid=%s)(usermailboxnum=%s)(objectclass=WENDRELUSER))",
                                   {m_locationId.empty() ? "2" : m_locationId, m_login.m_userId}),
                            "userid", "Change Password", nullptr, first);
    if (found == -2) {
      WriteLoginLog("Could not getNext for User ID search.");
      return 0;
    }
    if (found == 1 && !first.empty() && !first[0].empty()) entryUser = first[0][0];
    // The passwords travel escaped, so no text of theirs adds a value.
    std::string value =
        wendrel::FormatValueString({{"usermailboxpsswd", {fresh, m_login.m_password}}});
    // Names the entry to change by its userid value and the suffix: for userid 7 and suffix "o=x"
    // this gives "userid=7,o=x". The userid has to be searched for first, because the user logs in
    // with the mailbox number instead.
    std::string dn = "userid=" + entryUser + "," + Narrow(m_suffix);
    if (m_system.m_sslLevel > 0) m_bean->SetSSL(1);
    Bstr bdn(dn), bvalue(value), ctx(m_contextId);
    HRESULT hr = m_bean->Modify(bdn, bvalue, ctx);
    // The text holds both the new and the old password, so it is overwritten as soon as Modify has
    // returned, before the result is looked at.
    kxl::Wipe(value);
    if (SUCCEEDED(hr)) {
      if (m_system.m_sslLevel != 1) m_bean->SetSSL(0);
      m_login.m_password = fresh;
      return 1;
    }
    SetError("The password could not be changed.", false);
    WriteLoginLog("Could not modify user password..");
    // Must run before the HasLDAPError tests, which look at the records it collects and not at the
    // result of Modify.
    CollectLDAPErrors("Change Password");
    const char* retry = nullptr;
    if (HasLDAPError(kPasswordReused))
      retry = "A previous password cannot be re-used.  Please try again.";
    else if (HasLDAPError(kPasswordShort))
      retry = "The new password was not long enough for this server.  Please try again.";
    else if (HasLDAPError(kPasswordTrivial1) || HasLDAPError(kPasswordTrivial2) ||
             HasLDAPError(kPasswordTrivial3))
      retry = "A trivial password was entered.  Please try again.";
    if (!retry) break;
    ::MessageBoxA(nullptr, retry, "Password Change", MB_OK | MB_ICONWARNING);
  }
  if (m_system.m_sslLevel != 1) m_bean->SetSSL(0);
  return result;
}

// Replaces text with its encoded form. On failure text is unchanged and 0 is returned, so a caller
// must not take it for encoded without testing the result.
int CServerConnection::EncodePassword(std::string& text) {
  WriteLoginLog("CServerConnection::EncodePassword");
  IPwdEncoder* enc = nullptr;
  try {
    bool noClass = false;
    HRESULT hr = CreateByProgId(L"Wendrel.PwdEncoder", IID_IPwdEncoder, &enc, &noClass);
    if (noClass) {
      SetError("Could not retrieve Password COM class ID. Please re-install Corvala.");
      return 0;
    }
    if (FAILED(hr) || !enc) {
      SetError("Could not create Password COM object. Please re-install Corvala.");
      return 0;
    }
  } catch (...) {
    WriteLoginLog("COM threw exception creating Password COM object");
    return 0;
  }
  Bstr plain(text), encoded;
  HRESULT hr = enc->Encode(plain, encoded.out());
  enc->Release();
  if (FAILED(hr)) {
    SetError(Fmt("Password encoding failed, hr = %x.", unsigned(hr)).c_str());
    return 0;
  }
  text = encoded.str();
  WriteLoginLog("Password successfully encoded!");
  return 1;
}

// Replaces m_errors with the records of the bean's last error and logs them under the given module
// name. The list is cleared first, so HasLDAPError can't find a code from an earlier call, even if
// no new list is available. It must be called right after the failed bean call, since another call
// could change the last error.
void CServerConnection::CollectLDAPErrors(const char* module) {
  m_errors.clear();
  IDirErrorList* list = nullptr;
  if (FAILED(m_bean->GetLastError(&list)) || !list) return;
  LONG count = 0;
  list->Count(&count);
  for (LONG i = 0; i < count; ++i) {
    IDirError* e = nullptr;
    if (FAILED(list->Item(i, &e)) || !e) continue;
    LDAPErrorRecord r;
    Bstr attr, t1, t2;
    e->Code(&r.code);
    e->Level(&r.level);
    e->Attribute(attr.out());
    e->Text1(t1.out());
    e->Text2(t2.out());
    e->Release();
    CopyNarrow(r.attribute, sizeof r.attribute, attr.str());
    CopyNarrow(r.text1, sizeof r.text1, t1.str());
    CopyNarrow(r.text2, sizeof r.text2, t2.str());
    if (module)
      WriteLoginLogF("Module: %s Code: %d, Level:%d, Attribute:%s, Text1:%s, Text2:%s.", module,
                     int(r.code), int(r.level), r.attribute, r.text1, r.text2);
    else
      WriteLoginLogF("LDAP COM Error: Code: %d, Level:%d, Attribute:%s, Text1:%s, Text2:%s.", int(r.code),
                     int(r.level), r.attribute, r.text1, r.text2);
    m_errors.push_back(r);
  }
  list->Release();
}

bool CServerConnection::HasLDAPError(LONG code) const {
  for (const LDAPErrorRecord& r : m_errors)
    if (r.code == code) return true;
  return false;
}

// Logs the description of the thread's last COM error, split at the first '#': "12#No answer" is
// logged as code "12" and text "No answer". Without a '#' the whole description is logged as the
// code. GetErrorInfo returns S_FALSE when there is no error object, hence the comparison with
// S_OK.
void CServerConnection::LogCOMError(const char* module) {
  IErrorInfo* info = nullptr;
  std::string text;
  if (GetErrorInfo(0, &info) == S_OK && info) {
    Bstr d;
    info->GetDescription(d.out());
    text = d.str();
    info->Release();
  }
  size_t hash = text.find('#');
  std::string code = hash == std::string::npos ? text : text.substr(0, hash);
  std::string rest = hash == std::string::npos ? "" : text.substr(hash + 1);
  if (module)
    WriteLoginLogF("Module: %s Code: %s, Text:%s\n", module, code.c_str(), rest.c_str());
  else
    WriteLoginLogF("AOS COM Error: Code: %s, Text:%s\n", code.c_str(), rest.c_str());
}

int ConnectAndLogin(CServerConnection& c, std::string& contextId, std::string& locationId,
                    std::string& encodedPassword) {
  // The || chain stops at the first failing step, so the box shows that step's text. The three
  // output strings are written only after a full login and keep their former values otherwise.
  if (!c.Initialize() || !c.Dial() || !c.Login()) {
    mfc::AfxMessageBox(c.GetLastErrorText(), MB_OK | MB_ICONERROR);
    return 0;
  }
  contextId = Narrow(c.GetContextID());
  locationId = c.GetLocationID();
  encodedPassword = c.GetEncodedPassword();
  return 1;
}
