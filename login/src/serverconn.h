// The connection to one server system: dial-up, the directory login with
// its version, location and administrator checks, the expired-password
// change, the password encoding and the server's SSL certificate.
#pragma once
#include <kxinfostructs/kxinfostructs.h>
#include <kxlogin/certdb.h>
#include <kxtoolkit/kxtoolkit.h>
#include <mfc/afxstr.h>
#include <server/wendrel.h>

#include <string>
#include <vector>

// One record of the directory's error list.
struct LDAPErrorRecord {
  LONG code = 0;
  LONG level = 0;
  char attribute[64] = {};
  char text1[256] = {};
  char text2[256] = {};
};

class CServerConnection {
 public:
  CServerConnection(const CSystemInfo& system, const CLoginData& login, const char* locationId);
  virtual ~CServerConnection();
  CServerConnection(const CServerConnection&) = delete;
  CServerConnection& operator=(const CServerConnection&) = delete;

  int Initialize();
  int Dial();
  int Login();

  const mfc::CString& GetLastErrorText() const { return m_lastError; }
  const std::wstring& GetContextID() const { return m_contextId; }
  const std::string& GetLocationID() const { return m_locationId; }
  const std::string& GetEncodedPassword() const { return m_encodedPassword; }
  HRESULT GetLastResult() const { return m_lastResult; }
  const std::vector<LDAPErrorRecord>& Errors() const { return m_errors; }

  // The certificate store of the system (see certstore.cpp).
  int CheckSSLCertificate(const char* systemName, int force);
  int GenerateCertificatePath(const char* systemName, int deleteFlag, std::string& dirOut);
  int GetCertificatePath(const char* systemName, std::string& pathOut);
  int IsNewerCertificate(const char* systemName);
  int RetrieveSSLCertificate(const char* systemName, const std::string& localPath,
                             const std::string& stampPath);
  int UpdateSSLDatabase(const char* systemName);

  // Steps of the login.
  int GetLDAPSuffix();
  int GetCorvalaVersion();
  int GetClientIP();
  int QueryServerVersion(std::string& out);
  int QueryLocationID();
  int ChangePassword();
  int IsSpecialAdminstrator(const std::string& mailboxId);
  int EncodePassword(std::string& text);
  int CreateLDAPBean();

  void CollectLDAPErrors(const char* module);
  bool HasLDAPError(LONG code) const;
  void LogCOMError(const char* module);

 private:
  // Sets the last error text; logs it too unless log is false.
  void SetError(const std::string& text, bool log = true);
  // Runs one directory search and reads its first result; -1 failed search,
  // -2 failed read, 0 nothing found, 1 found (first filled).
  int SearchFirst(const std::string& filter, const std::string& attributes, const char* searchModule,
                  const char* readModule, std::vector<std::vector<std::string>>& first);
  HRESULT BeanLogin(const std::string& userId, const std::string& locationId,
                    const std::string& password, long sslPort, const std::string& certDir);
  bool AskToTrust(const char* systemName, const std::string& certPath);

  CRAS m_ras;
  ILDAPBean* m_bean = nullptr;
  mfc::CString m_lastError;
  HRESULT m_lastResult = 0;
  bool m_connected = false;
  bool m_loggedIn = false;
  bool m_initialized = false;
  bool m_comStarted = false;
  CSystemInfo m_system;
  CLoginData m_login;
  std::wstring m_contextId;
  std::wstring m_suffix;
  std::wstring m_appId;
  std::wstring m_version;
  std::wstring m_clientIP;
  std::string m_locationId;
  std::string m_encodedPassword;
  std::vector<LDAPErrorRecord> m_errors;
};

// Initialize, Dial and Login in this order; the first failure is shown in an
// error box and gives 0. On success the three results are copied out and 1
// is returned.
int ConnectAndLogin(CServerConnection& connection, std::string& contextId, std::string& locationId,
                    std::string& encodedPassword);

// Compares dotted version texts ("02.50.00.00") part by part as numbers;
// false when a text is not such a version.
bool VersionAtLeast(const std::string& version, const std::string& floor);

