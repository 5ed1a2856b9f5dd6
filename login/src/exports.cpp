// The exported functions: each runs in the library's own module state and
// inside a catch-all that turns an exception into 60.
#include <kxlogin/kxlogin.h>

#include <string>

#include "logindlg.h"
#include "loginapp.h"

namespace {

// Wraps the library's C entry points so that no C++ exception reaches the caller. Each exported
// function hands its body to Guarded as a lambda and gets back the body's status. The relogin
// collects a context id and an encoded password from the password prompt and copies them to the
// caller. The launch runs that relogin first and starts the designer with its results.
template <class F>
KXStatus Guarded(const char* name, F&& body) {
  // The macro sets up a local object that puts the caller's module state back when Guarded
  // returns, so the logging in the handler below is covered too.
  AFX_MANAGE_STATE(mfc::AfxGetStaticModuleState());
  try {
    return body();
  } catch (...) {
    // Building the message and writing the log can throw as well; without this inner try that
    // second exception would leave an extern "C" function.
    try {
      WriteLoginLog((std::string("Unhandled exception in ") + name).c_str());
    } catch (...) {
    }
    return KX_STATUS_FAILED;
  }
}

// A std::string must not be built from a null pointer, so null arguments from C callers become
// empty texts.
const char* Text(const char* s) { return s ? s : ""; }

}  // namespace

extern "C" {

KXStatus KXCorvalaLogin(void) {
  return Guarded("KXCorvalaLogin", [] {
    WriteLoginLog("KXCorvalaLogin");
    return RunLoginDialog() ? KX_STATUS_OK : KX_STATUS_FAILED;
  });
}

KXStatus KXCorvalaRelogin(const char* userId, const char* customerId, const char* systemName,
                          const char* serverAddress, const char* locationId, int sslLevel,
                          int sslPort, char* contextIdOut, char* encodedPasswordOut) {
  return Guarded("KXCorvalaRelogin", [&] {
    WriteLoginLog("KXCorvalaRelogin");
    // Tested before the prompt, so the user is not asked for a password that could not be
    // returned.
    if (!contextIdOut || !encodedPasswordOut) return KX_STATUS_FAILED;
    std::string contextId, encodedPassword;
    if (!RunPasswordPrompt(Text(userId), Text(customerId), Text(systemName), Text(serverAddress),
                           Text(locationId), sslLevel, sslPort, contextId, encodedPassword))
      return KX_STATUS_FAILED;
    if (contextId.empty() || encodedPassword.empty()) return KX_STATUS_FAILED;
    // The callers pass buffers of 64 bytes: a longer text is refused rather
    // than written past them.
    if (contextId.size() >= kReloginBufferSize || encodedPassword.size() >= kReloginBufferSize) {
      WriteLoginLog("KXCorvalaRelogin: the new login does not fit the caller's buffers");
      return KX_STATUS_FAILED;
    }
    // Both texts have at most 63 characters here, so with the terminating zero they fill at most
    // the 64 bytes and CopyOut cuts nothing.
    CopyOut(contextId, contextIdOut, kReloginBufferSize);
    CopyOut(encodedPassword, encodedPasswordOut, kReloginBufferSize);
    return KX_STATUS_OK;
  });
}

KXStatus KXLaunchCorvala(const char* location, const char* systemName, const char* serverAddress,
                         const char* userId, const char* customerId, const char* /*unused1*/,
                         const char* locationId, const char* /*unused2*/, int sslLevel,
                         int sslPort) {
  return Guarded("KXLaunchCorvala", [&] {
    WriteLoginLog("KXLaunchCorvala");
    // Zero-filled and exactly the size the relogin requires of its output buffers.
    char contextId[kReloginBufferSize] = {};
    char encodedPassword[kReloginBufferSize] = {};
    KXStatus rc = KXCorvalaRelogin(userId, customerId, serverAddress, serverAddress, locationId,
                                   sslLevel, sslPort, contextId, encodedPassword);
    // A refused or cancelled relogin ends here with its own status, and no process is started.
    if (rc != KX_STATUS_OK) return rc;
    return LaunchDesigner(Text(location), Text(systemName), Text(serverAddress), Text(userId),
                          Text(customerId), contextId, Text(locationId), encodedPassword, sslLevel,
                          sslPort)
               ? KX_STATUS_OK
               : KX_STATUS_FAILED;
  });
}

KXStatus KXLoginLog(const char* text) {
  return Guarded("KXLoginLog", [&] {
    WriteLoginLog(Text(text));
    return KX_STATUS_OK;
  });
}

KXStatus KXGetCorvalaVersion(char* buffer, int size) {
  return Guarded("KXGetCorvalaVersion", [&] {
    std::string version;
    // The tests run left to right, so a null buffer or a size of zero or less fails before the
    // registry is read.
    if (!buffer || size <= 0 || !CLoginApp::GetCorvalaVersion(version)) return KX_STATUS_FAILED;
    CopyOut(version, buffer, size);
    return KX_STATUS_OK;
  });
}

KXStatus KXGetClientIP(char* buffer, int size) {
  return Guarded("KXGetClientIP", [&] {
    std::string address;
    if (!buffer || size <= 0 || !CLoginApp::GetClientIP(address)) return KX_STATUS_FAILED;
    CopyOut(address, buffer, size);
    return KX_STATUS_OK;
  });
}

}  // extern "C"
