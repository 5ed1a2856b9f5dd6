// What the designer does before its application object exists: the one
// running copy, the splash picture beside the program, and the exit codes.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

namespace kxshell {

// Exit statuses of start-up failures (the run's own status otherwise).
enum ExitCode : int {
  kExitOk = 0,
  kExitSecondInstance = 1,
  kExitCommandLine = 2,
  kExitChannel = 3,
  kExitNoMainWindow = 4,
  kExitSession = 5,
  kExitSettings = 6,
  kExitWiring = 7,  // a library's seam left unset (named in its message box)
  // The server refused the session: the user was told in a box, and the
  // program ends with kExitOk without a word more.
  kExitSessionRefused = 8,
};

// The named start-up event "CorvalaStartupEvent": held for the whole run by
// the first copy; null and *already set when another copy holds it.
HANDLE ClaimStartupEvent(bool* already);

// The folder of the running program, with a trailing slash.
std::string ProgramFolder();

// A device-independent bitmap read from a file: header, colour table and
// pixel rows checked against the file's size before anything is made.
// Empty (and *error set) when the file is missing, too large or malformed.
struct DibFile {
  std::vector<BYTE> info;  // BITMAPINFO with its colour table
  std::vector<BYTE> bits;
  int width = 0, height = 0;
};
bool ReadDibFile(const std::string& path, DibFile& out, std::string* error);
// The largest splash file read (16 MB).
inline constexpr size_t kMaxDibFile = 16u << 20;

// The bitmap of "splash.bmp" beside the program, or null.
HBITMAP LoadSplashBitmap(std::string* error = nullptr);

}  // namespace kxshell
