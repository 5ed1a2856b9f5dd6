// Processes, events, waiting, time and host names.
// Programs are started with an argument vector and never through a shell.
#pragma once
#include <netdb.h>
#include <unistd.h>
#include <arpa/inet.h>
#include <cstdint>
#include <string>
#include <vector>
#include <win/errors.h>
#include <win/types.h>

typedef struct _STARTUPINFOA {
  DWORD cb;
  LPSTR lpReserved;
  LPSTR lpDesktop;
  LPSTR lpTitle;
  DWORD dwX, dwY, dwXSize, dwYSize, dwXCountChars, dwYCountChars, dwFillAttribute;
  DWORD dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  LPBYTE lpReserved2;
  HANDLE hStdInput, hStdOutput, hStdError;
} STARTUPINFOA, *LPSTARTUPINFOA;
typedef STARTUPINFOA STARTUPINFO;

typedef struct _PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
} PROCESS_INFORMATION, *LPPROCESS_INFORMATION;

#define INFINITE 0xFFFFFFFF
#define WAIT_OBJECT_0 0x00000000L
#define WAIT_TIMEOUT 0x00000102L
#define WAIT_FAILED 0xFFFFFFFF
#define STILL_ACTIVE 259
#define CREATE_NEW_CONSOLE 0x00000010
#define NORMAL_PRIORITY_CLASS 0x00000020
#define STARTF_USESHOWWINDOW 0x00000001

#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_MAXIMIZE 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_RESTORE 9
#define SW_SHOWDEFAULT 10

// lpApplicationName: the program (a Windows or local path; null: the first
// word of the command line). lpCommandLine: split into arguments with the
// Windows rules (winproc::SplitCommandLine); argument 0 is passed as given.
// A program without a folder is looked up beside the running program, then
// on PATH. The process starts in lpCurrentDirectory (mapped) when given.
// Returns at once; wait with WaitForSingleObject and read the exit code with
// GetExitCodeProcess; close both handles with CloseHandle. lpEnvironment is
// a block of "NAME=value" texts ending with an empty one, or null.
BOOL CreateProcessA(LPCSTR lpApplicationName, LPSTR lpCommandLine,
                    LPSECURITY_ATTRIBUTES lpProcessAttributes,
                    LPSECURITY_ATTRIBUTES lpThreadAttributes, BOOL bInheritHandles,
                    DWORD dwCreationFlags, LPVOID lpEnvironment, LPCSTR lpCurrentDirectory,
                    LPSTARTUPINFOA lpStartupInfo, LPPROCESS_INFORMATION lpProcessInformation);
#define CreateProcess CreateProcessA
// Starts the program of the command line without waiting; above 31 on
// success, 2 (file not found) or 0 on failure.
UINT WinExec(LPCSTR lpCmdLine, UINT uCmdShow);
// lpOperation null or "open": a program (lpFile) is started with the
// arguments of lpParameters (split as a command line); any other file is
// handed to the desktop's opener (xdg-open) as one argument. Result above 32
// on success, else an error (2 file not found, 31 no association).
HINSTANCE ShellExecuteA(HWND hwnd, LPCSTR lpOperation, LPCSTR lpFile, LPCSTR lpParameters,
                        LPCSTR lpDirectory, INT nShowCmd);
#define ShellExecute ShellExecuteA

// The C run time's spawn. The program (a Windows or local path; a relative
// one is relative to the current folder, never searched on PATH; ".exe" may
// be missing on disk) is started with one argument for each one given, never
// through a shell. Each argument after argument 0 is read with the quoting
// rules of SplitCommandLine, as the child would read it on Windows (the
// text "P,," with its quotes arrives as P,, and a\"b as a"b), but blanks
// never split it, so no text can add arguments. _P_WAIT waits and returns
// the exit code; _P_NOWAIT, _P_NOWAITO and _P_DETACH return the process id
// at once (the child is reaped here; there is no _cwait). Failure: -1 with
// errno (ENOENT no such program; EINVAL a null program or argument 0, or
// _P_OVERLAY, which is not offered) and GetLastError set.
#define _P_WAIT 0
#define _P_NOWAIT 1
#define _P_OVERLAY 2
#define _P_NOWAITO 3
#define _P_DETACH 4
#define P_WAIT _P_WAIT
#define P_NOWAIT _P_NOWAIT
#define P_OVERLAY _P_OVERLAY
#define P_NOWAITO _P_NOWAITO
#define P_DETACH _P_DETACH
// The argument list ends with a null pointer.
intptr_t _spawnl(int mode, const char* cmdname, const char* arg0, ...);
intptr_t _spawnv(int mode, const char* cmdname, const char* const* argv);
#define _tspawnl _spawnl
#define _tspawnv _spawnv

DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);
BOOL GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode);
BOOL TerminateProcess(HANDLE hProcess, UINT uExitCode);
BOOL CloseHandle(HANDLE hObject);
DWORD GetCurrentProcessId();

// Named events are single-instance locks across processes: the name maps to
// a lock file in the run-time folder (RuntimeDir()/locks), held for as long
// as the handle is open and released by the system when the process dies.
// When another live process holds it, the handle is still returned and
// GetLastError() is ERROR_ALREADY_EXISTS (183); otherwise it is 0. Unnamed
// events and SetEvent/ResetEvent work within the process.
HANDLE CreateEventA(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset, BOOL bInitialState,
                    LPCSTR lpName);
BOOL SetEvent(HANDLE hEvent);
BOOL ResetEvent(HANDLE hEvent);
#define CreateEvent CreateEventA

void Sleep(DWORD dwMilliseconds);
DWORD GetTickCount();  // milliseconds since an arbitrary start, wraps at 2^32
void GetLocalTime(LPSYSTEMTIME lpSystemTime);
void GetSystemTime(LPSYSTEMTIME lpSystemTime);
DWORD GetEnvironmentVariableA(LPCSTR lpName, LPSTR lpBuffer, DWORD nSize);
#define GetEnvironmentVariable GetEnvironmentVariableA

// Windows Sockets start-up for the host look-ups; gethostname,
// gethostbyname and inet_ntoa are the system's own.
typedef struct WSAData {
  WORD wVersion;
  WORD wHighVersion;
  char szDescription[257];
  char szSystemStatus[129];
  unsigned short iMaxSockets;
  unsigned short iMaxUdpDg;
  char* lpVendorInfo;
} WSADATA, *LPWSADATA;
int WSAStartup(WORD wVersionRequested, LPWSADATA lpWSAData);
int WSACleanup();
int WSAGetLastError();

namespace winproc {
// Splits a command line with the Windows rules: blanks and tabs separate
// arguments; "..." groups; 2n backslashes before a quote give n backslashes
// and a quote mark, 2n+1 give n backslashes and a literal quote; other
// backslashes are literal; "" inside quotes gives a literal quote.
std::vector<std::string> SplitCommandLine(const char* commandLine);
// Starts a program with an argument vector as it stands (args[0] is
// argument 0; the program is found as for CreateProcessA). Fills *info as
// CreateProcessA does; with info null the handles are not kept.
bool StartProcess(const std::string& program, const std::vector<std::string>& args,
                  const char* currentDirectory, PROCESS_INFORMATION* info);
// Joins arguments so that SplitCommandLine gives them back.
std::string JoinCommandLine(const std::vector<std::string>& args);
// The first address of the host in dotted form, "" when it has none.
std::string HostAddress(const char* hostName);
// This machine's IPv4 address in dotted form, as a peer would reach it: the
// first address of its host name, unless that is a loopback address (as
// local host tables often give), then the first non-loopback address of an
// interface that is up; loopback only when there is no other. "" when the
// machine has no IPv4 address at all.
std::string ClientAddress();
}  // namespace winproc
