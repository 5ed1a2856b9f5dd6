// The login library's application object and the services its parts share:
// the login log, the registry key, the version and the client address.
#pragma once
#include <mfc/afxwin.h>

#include <string>

class CLog;

class CLoginApp : public mfc::CWinApp {
 public:
  CLoginApp();
  BOOL InitInstance() override;
  int ExitInstance() override;
  // Nonzero on success.
  static int GetCorvalaVersion(std::string& out);
  static int GetClientIP(std::string& out);
  CLog* m_pLog = nullptr;
};

CLoginApp* LoginApp();

// Appends one entry to the login log (made on first use).
void WriteLoginLog(const char* text);
void WriteLoginLogF(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// The registry path of the library's values (string IDS_DATA_KEY); false
// when the string cannot be loaded.
bool LoadDataKeyPath(std::string& out);
// A value of that key under the local machine; false when missing.
bool ReadDataValue(const char* name, std::string& out);

// Copies text into a caller's buffer of `size` bytes: at most size bytes,
// with the terminating zero only when it fits.
void CopyOut(const std::string& text, char* buffer, int size);

// Starts the designer (kxdesk) without waiting; nonzero when the process was
// started, else 0 after "Failed to launch Corvala." was shown.
int LaunchDesigner(const char* location, const char* systemName, const char* serverAddress,
                   const char* userId, const char* customerId, const char* contextId,
                   const char* locationId, const char* encodedPassword, int sslLevel, int sslPort);
