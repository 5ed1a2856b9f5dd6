// The login library's exports: the login of an outside launcher, the
// relogin of the client library, the designer launch, the login log, and
// the version and client-address queries. Plain C names; texts are
// zero-terminated 8-bit strings.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

#if defined(KXLOGIN_BUILD)
#define KXLOGIN_API __attribute__((visibility("default")))
#else
#define KXLOGIN_API
#endif

// Status of every export: 0 success, 60 failure.
typedef int KXStatus;
#define KX_STATUS_OK 0
#define KX_STATUS_FAILED 60

// Shows the login dialog; 0 when the user logged in (the designer start was
// attempted), else 60.
KXLOGIN_API KXStatus KXCorvalaLogin(void);

// Prompts for the password of a known user and logs in again. On success
// copies the new directory context id into contextIdOut and the encoded
// password into encodedPasswordOut (each at least 64 bytes) and returns 0;
// else 60 with both buffers unchanged.
KXLOGIN_API KXStatus KXCorvalaRelogin(const char* userId, const char* customerId,
                                      const char* systemName, const char* serverAddress,
                                      const char* locationId, int sslLevel, int sslPort,
                                      char* contextIdOut, char* encodedPasswordOut);

// Logs in again through KXCorvalaRelogin, then starts the designer. 0 when
// the designer process was started. unused1 and unused2 are not read.
KXLOGIN_API KXStatus KXLaunchCorvala(const char* location, const char* systemName,
                                     const char* serverAddress, const char* userId,
                                     const char* customerId, const char* unused1,
                                     const char* locationId, const char* unused2, int sslLevel,
                                     int sslPort);

// Appends a text to the login log.
KXLOGIN_API KXStatus KXLoginLog(const char* text);

// Copies the registry value "Corvala Version" into buffer, at most size
// bytes (no terminating zero when the text fills them); 60 when it cannot be
// read, buffer unchanged.
KXLOGIN_API KXStatus KXGetCorvalaVersion(char* buffer, int size);

// Copies this machine's IPv4 address in dotted form into buffer, at most
// size bytes as above; 60 when it cannot be found.
KXLOGIN_API KXStatus KXGetClientIP(char* buffer, int size);

#ifdef __cplusplus
}
#endif
