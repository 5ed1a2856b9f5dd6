// The designer's user options, diagnostic and log levels and user fonts, as
// the settings file "QUERBALT.INI" keeps them: read at start-up, written
// back at shutdown.
#pragma once
#include <windows.h>

#include <kx/named.h>

#include <string>

namespace kxshell {

// Option bits of the application object.
enum : DWORD {
  kOptSmartRouting = 0x1,
  kOptStatusLine = 0x4,
  kOptToolBar = 0x8,
  kOptLabelStubGotos = 0x10,
  kOptSnapToGrid = 0x20,
  kOptOldVariableTypes = 0x40,
  kOptConfirmDeletes = 0x80,
  kOptPrintGrid = 0x100,
  kOptPrintFrame = 0x200,
  kOptAutoName = 0x400,
};

struct OptionRow {
  DWORD bit;
  const char* key;
  bool on;  // the default
};
// In the order they are written back.
extern const OptionRow kOptionRows[10];

// Diagnostic masks and log levels.
enum : DWORD { kDiagNone = 1, kDiagLow = 2, kDiagMedium = 4, kDiagHigh = 8 };

inline constexpr const char* kSettingsFile = "QUERBALT.INI";
inline constexpr const char* kMainSection = "Main";

struct UserFontRow {
  const char* name;
  const char* section;
};
// [Edit] "dazozeroru_label", [Palette] "icon_label", [TextNote] "default_textnotes".
extern const UserFontRow kUserFonts[3];

struct Settings {
  DWORD options = 0;
  DWORD diagMask = kDiagMedium;
  int logLevel = 3;
  int logInterval = 0;
};

// Reads the ten options and the three levels of [Main].
Settings ReadSettings();
// Writes them back ("TRUE"/"FALSE", decimal numbers).
void WriteSettings(const Settings& s);

// Replaces each user font whose section names a face by the font it
// describes; a section without a face keeps the built-in font.
void ReadUserFonts(Fonts& fonts);
void WriteUserFonts(const Fonts& fonts);

// Writes the example of the user-defined sentence types when the file
// holds none (a count of 0 or no count).
void WriteUserDefinedExample();

}  // namespace kxshell
