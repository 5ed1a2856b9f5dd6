// Modules and their resources.
//
// A module is the main program or a shared library. Resources are compiled
// from .rc scripts at build time (corvala_add_resources) into a table that
// registers itself with the module that owns it when that module is loaded.
// Module handles are stable for the life of the process.
//
// LoadLibraryA takes a bare module name ("kxdlg", "kxdlg.dll", any case) and
// loads lib<name>.so from the folder of the running program; names with a
// folder, "..", or wildcards are refused (ERROR_INVALID_NAME), so no caller
// text can load code from elsewhere.
//
// Resource data forms (all numbers little-endian):
//   RT_STRING   block n (name n) holds ids (n-1)*16 .. (n-1)*16+15: 16 entries,
//               each a 16-bit length followed by that many Windows-1252 bytes.
//   RT_RCDATA   the bytes as written in the script (numbers as 16-bit words,
//               numbers with an L suffix as 32-bit, strings without a zero
//               unless written "...\0").
//   RT_BITMAP, RT_ICON, RT_CURSOR: the file's bytes unchanged (for BMP the
//               14-byte file header is kept; see <win/templates.h>).
//   RT_DIALOG, RT_MENU, RT_ACCELERATOR: see <win/templates.h>.
#pragma once
#include <win/types.h>

#define RT_CURSOR MAKEINTRESOURCEA(1)
#define RT_BITMAP MAKEINTRESOURCEA(2)
#define RT_ICON MAKEINTRESOURCEA(3)
#define RT_MENU MAKEINTRESOURCEA(4)
#define RT_DIALOG MAKEINTRESOURCEA(5)
#define RT_STRING MAKEINTRESOURCEA(6)
#define RT_ACCELERATOR MAKEINTRESOURCEA(9)
#define RT_RCDATA MAKEINTRESOURCEA(10)
#define RT_GROUP_CURSOR MAKEINTRESOURCEA(12)
#define RT_GROUP_ICON MAKEINTRESOURCEA(14)

// lpModuleName null: the main program. Otherwise a loaded module by its bare
// name (with or without ".dll"/"lib"/".so"); null and ERROR_MOD_NOT_FOUND when
// not loaded.
HMODULE GetModuleHandleA(LPCSTR lpModuleName);
HMODULE LoadLibraryA(LPCSTR lpLibFileName);
BOOL FreeLibrary(HMODULE hLibModule);
typedef INT_PTR (*FARPROC)();
FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName);
// The module's file path (the main program: the running executable),
// truncated to nSize - 1 characters; returns the length copied.
DWORD GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize);
#define GetModuleHandle GetModuleHandleA
#define LoadLibrary LoadLibraryA
#define GetModuleFileName GetModuleFileNameA

// By integer id (MAKEINTRESOURCE) or name (compared without regard to case;
// "#123" means id 123). hModule null: the main program.
HRSRC FindResourceA(HMODULE hModule, LPCSTR lpName, LPCSTR lpType);
HGLOBAL LoadResource(HMODULE hModule, HRSRC hResInfo);
LPVOID LockResource(HGLOBAL hResData);
DWORD SizeofResource(HMODULE hModule, HRSRC hResInfo);
BOOL FreeResource(HGLOBAL hResData);
#define FindResource FindResourceA

// Copies string uID of the module's table (hInstance null: the main program)
// into lpBuffer, truncated to cchBufferMax - 1 characters, always terminated.
// A missing id gives 0 and an empty text. cchBufferMax 0 stores a read-only
// pointer to the text (not terminated) in *(LPCSTR*)lpBuffer and returns its
// length.
int LoadStringA(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int cchBufferMax);
#define LoadString LoadStringA

namespace winres {

// One compiled resource, as the generated registration code lists them.
struct Entry {
  const char* typeName;  // null when typeId is used
  WORD typeId;
  const char* name;      // null when nameId is used
  WORD nameId;
  const unsigned char* data;
  DWORD size;
};

// Registers a table of resources with the module that contains `anchor` (an
// address inside the module's own code or data). Called from the generated
// code at load time; the table must outlive the module.
void RegisterResources(const void* anchor, const Entry* entries, size_t count);
// Removes the table again (run when the module is unloaded).
void UnregisterResources(const Entry* entries);

}  // namespace winres
