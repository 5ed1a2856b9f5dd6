// The installation folders of the registry key and the local work folder:
// recovery files ("*.ed"), description files (".dsc"), item descriptions in
// "Voice\" and "Fax\" and library files in "Export\". Buffers are 260
// characters; descriptions are read as their first line, at most 99
// characters. Names that come from outside (application, library and item
// names) are checked before they become part of a path: a refused name
// fails with ERROR_INVALID_NAME as the last error.
#pragma once
#include <windows.h>

#define KX_REGISTRY_KEY "SOFTWARE\\Tavrin\\Wendrel\\Corvala"
#define KX_DEFAULT_PROGDIR "C:\\Tavrin\\Qemba\\Uprog\\"
#define KX_DESCRIPTION_MAX 99

int GetProgDir(char* pszDir);      // 1 read; 0 not (key missing: unchanged; value missing: empty)
LONG GetIncludeDir(char* pszDir);  // 0 on success, else the registry error
void GetHelpDir(char* pszDir);

int FindFirstEdFile(char* pszPath);  // 1 found (work folder + name), 0 none (empty)
int FindNextEdFile(char* pszPath);
int CreateDscFile(const char* pszName, const char* pszText);  // never replaces one
int DscFileExists(const char* pszName);
// The first line of "<name>.dsc" of the work folder: 1 read, 0 none (empty).
int ReadAppDescription(const char* pszName, char* pszDescription);
void DeleteAppFiles(const char* pszPath);  // the files "<base name>.<one extension>"
int CreateExportRll(const char* pszName);
int FindFirstExportRll(char* pszName, char* pszDescription);
int FindNextExportRll(char* pszName, char* pszDescription);
// The library file of an imported library in "Export\": the part of the
// library's name after its last "." (the imported application's id) with
// ".rll". 1 when made (260 characters), 0 for a refused name (empty).
int GetExportRllPath(const char* pszLibrary, char* pszPath);
int ReadItemDescription(const char* pszItem, char* pszDescription);
int WriteItemDescription(const char* pszItem, const char* pszText);
int UpdateItemDescription(const char* pszItem, const char* pszText);
void DeleteItemDescription(const char* pszItem);
