// Profile (INI) files with Windows semantics. A file name without a folder
// is in the settings folder ($XDG_CONFIG_HOME/corvala, where "QUERBALT.INI"
// lives), matched without regard to case; other names go through
// winpath::ToLocal. Section and key names are compared without regard to
// case; values lose surrounding blanks and one pair of surrounding quotes.
// Files are read with CR LF or LF and written with CR LF, atomically and
// under a lock. The profile of GetProfileStringA is "WIN.INI" in the
// settings folder.
#pragma once
#include <win/types.h>

// Copies the value (or lpDefault, whose trailing blanks are dropped; null
// means "") into lpReturnedString, truncated to nSize - 1 characters, and
// returns the characters copied. A null lpKeyName lists the section's keys,
// a null lpAppName the sections, each zero-terminated with an extra zero at
// the end; a list that does not fit is cut and ends with two zeros and the
// result is nSize - 2.
DWORD GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault,
                               LPSTR lpReturnedString, DWORD nSize, LPCSTR lpFileName);
// The value's leading decimal number (a leading '-' allowed, "0x" hex), or
// nDefault when the key is missing; a value without digits gives 0.
UINT GetPrivateProfileIntA(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault, LPCSTR lpFileName);
// lpString null deletes the key; lpKeyName null deletes the section. The
// section and key are created as needed. FALSE with GetLastError when the
// file cannot be written.
BOOL WritePrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString,
                                LPCSTR lpFileName);
// "key=value" lines of the section, each zero-terminated, an extra zero at
// the end; truncated as for a key list.
DWORD GetPrivateProfileSectionA(LPCSTR lpAppName, LPSTR lpReturnedString, DWORD nSize,
                                LPCSTR lpFileName);
BOOL WritePrivateProfileSectionA(LPCSTR lpAppName, LPCSTR lpString, LPCSTR lpFileName);
DWORD GetProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault,
                        LPSTR lpReturnedString, DWORD nSize);
UINT GetProfileIntA(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault);
BOOL WriteProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString);

#define GetPrivateProfileString GetPrivateProfileStringA
#define GetPrivateProfileInt GetPrivateProfileIntA
#define WritePrivateProfileString WritePrivateProfileStringA
#define GetProfileString GetProfileStringA
