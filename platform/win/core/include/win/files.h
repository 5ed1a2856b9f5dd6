// Files and folders. The mapping of Windows paths to local ones and the name
// check (winpath::ToLocal, IsSafeName, JoinChecked, WildcardMatch and the
// system's folders) are in <corvala/paths.h>, shared with the console
// compiler.
#pragma once
#include <corvala/paths.h>
#include <string>
#include <win/errors.h>
#include <win/types.h>

#define FILE_ATTRIBUTE_READONLY 0x00000001
#define FILE_ATTRIBUTE_HIDDEN 0x00000002
#define FILE_ATTRIBUTE_SYSTEM 0x00000004
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020
#define FILE_ATTRIBUTE_NORMAL 0x00000080
#define INVALID_FILE_ATTRIBUTES ((DWORD)-1)

typedef struct _WIN32_FIND_DATAA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  CHAR cFileName[MAX_PATH];
  CHAR cAlternateFileName[14];
} WIN32_FIND_DATAA, *PWIN32_FIND_DATAA, *LPWIN32_FIND_DATAA;
typedef WIN32_FIND_DATAA WIN32_FIND_DATA;

// Pattern: a Windows path whose last component may hold '*' and '?'. Names
// match without regard to case; "." and ".." are listed for a folder as on
// Windows. No match: INVALID_HANDLE_VALUE and ERROR_FILE_NOT_FOUND (or
// ERROR_PATH_NOT_FOUND for a missing folder). The end: FALSE and
// ERROR_NO_MORE_FILES.
HANDLE FindFirstFileA(LPCSTR lpFileName, LPWIN32_FIND_DATAA lpFindFileData);
BOOL FindNextFileA(HANDLE hFindFile, LPWIN32_FIND_DATAA lpFindFileData);
BOOL FindClose(HANDLE hFindFile);
#define FindFirstFile FindFirstFileA
#define FindNextFile FindNextFileA

// bFailIfExists: ERROR_FILE_EXISTS when the target exists. The copy is
// written beside the target and renamed into place.
BOOL CopyFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, BOOL bFailIfExists);
BOOL DeleteFileA(LPCSTR lpFileName);  // one exact file, never a pattern
// Fails with ERROR_ALREADY_EXISTS when the target exists.
BOOL MoveFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName);
BOOL CreateDirectoryA(LPCSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes);
BOOL RemoveDirectoryA(LPCSTR lpPathName);
DWORD GetFileAttributesA(LPCSTR lpFileName);
BOOL SetFileAttributesA(LPCSTR lpFileName, DWORD dwFileAttributes);
// The current folder in local form (a Windows path is mapped when set).
DWORD GetCurrentDirectoryA(DWORD nBufferLength, LPSTR lpBuffer);
BOOL SetCurrentDirectoryA(LPCSTR lpPathName);
// The folder for temporary files, with a trailing slash: $TMPDIR or /tmp.
DWORD GetTempPathA(DWORD nBufferLength, LPSTR lpBuffer);
#define CopyFile CopyFileA
#define DeleteFile DeleteFileA
#define MoveFile MoveFileA
#define CreateDirectory CreateDirectoryA
#define RemoveDirectory RemoveDirectoryA
#define GetFileAttributes GetFileAttributesA
#define GetCurrentDirectory GetCurrentDirectoryA
#define SetCurrentDirectory SetCurrentDirectoryA

// Creates a new, empty file with a unique name "<prefix>XXXXXX" in the
// folder (a Windows or local path; null or "": GetTempPathA), owner-only
// access, never replacing an existing file. Stores its local path in *path.
// False with GetLastError set when none can be made.
namespace winfile {
bool CreateTempFile(const char* folder, const char* prefix, std::string* path);
}

#define _MAX_PATH 260
#define _MAX_DRIVE 3
#define _MAX_DIR 256
#define _MAX_FNAME 256
#define _MAX_EXT 256
// Split and join with '\\' and '/' both taken as separators; any out
// pointer may be null; each part is cut to its _MAX_ size.
void _splitpath(const char* path, char* drive, char* dir, char* fname, char* ext);
void _makepath(char* path, const char* drive, const char* dir, const char* fname, const char* ext);
