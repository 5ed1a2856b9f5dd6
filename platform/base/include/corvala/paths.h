// The mapping of Windows paths to local ones and the name check, in one place
// for the whole system (the platform layer and the console compiler alike).
//
// winpath::ToLocal:
//   - "NUL" (any case, with or without a drive or folder, or "NUL.ext") is
//     /dev/null;
//   - backslashes become slashes;
//   - a drive "X:" maps to $XDG_DATA_HOME/corvala/drives/x (default
//     ~/.local/share/corvala/drives/x), "X:\a" to .../drives/x/a, and a
//     drive-relative "X:a" the same way;
//   - a path starting with one backslash is rooted at drive c;
//   - a UNC path "\\server\share\..." maps to .../drives/unc/server/share/...;
//   - relative paths stay relative to the current folder;
//   - each component that does not exist with its exact case is looked up
//     without regard to case in its folder (the first match in name order).
// Local absolute paths (starting with '/') are kept as they are.
#pragma once
#include <string>

namespace winpath {

std::string ToLocal(const char* windowsPath);
// The folder a drive letter maps to (no trailing slash); created on first
// use, as a drive's root always exists.
std::string DriveRoot(char drive);
// Folders of this system (no trailing slash), created on first use:
std::string ConfigDir();   // $XDG_CONFIG_HOME/corvala (~/.config/corvala)
std::string DataDir();     // $XDG_DATA_HOME/corvala (~/.local/share/corvala)
// The run-time tree: $QRB when set (a Windows or local path), else DataDir().
std::string RuntimeDir();
// The include folder of library builds: $KXSCE_INCLUDE when set, else
// RuntimeDir() + "/include".
std::string IncludeDir();

// Checks a name that comes from a file, a server, or a user before it is
// joined into a path. Refused, with a message in *error: an empty name,
// '/', '\\', ':', "..", '*', '?', control characters (below 32 and 127), a
// name longer than 255 characters, the names "." and "..", and the names
// of devices (CON, PRN, AUX, NUL, CLOCK$, COM1-9, LPT1-9, with any
// extension, in any case).
bool IsSafeName(const char* name, std::string* error = nullptr);
// Joins a checked name to a Windows folder ("dir\\name"); false and an error
// when the name is refused.
bool JoinChecked(const std::string& windowsDir, const char* name, std::string& out,
                 std::string* error = nullptr);

// Windows '*' and '?' matching without regard to case: '*' any run of
// characters, '?' one character; "*.*" matches every name, and a pattern
// ending in ".*" also matches names without a dot.
bool WildcardMatch(const char* pattern, const char* name);

}  // namespace winpath

namespace cvfs {
// An environment variable, or `fallback` when it is unset or empty.
std::string EnvOr(const char* name, const std::string& fallback);
// The path of the running program and its folder.
std::string ProgramPath();
std::string ProgramDir();
}  // namespace cvfs
