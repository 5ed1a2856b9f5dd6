// The designer's settings in "QUERBALT.INI".
#include <corvala/cnum.h>
#include <shell/settings.h>

#include <cctype>
#include <climits>
#include <string>

namespace kxshell {

// Moves the designer's settings between the settings file and memory: option flags, diagnostic and
// log levels, and user fonts. Tables tie each flag or font to its key or section, so reading and
// writing walk the same rows and cannot drift apart. A missing key gives its default. Nothing is
// cached here, and every call goes to the file.
const OptionRow kOptionRows[10] = {
    {kOptStatusLine, "Status Line", true},        {kOptToolBar, "Tool Bar", true},
    {kOptSmartRouting, "Smart Routing", true},    {kOptLabelStubGotos, "Label Stub Gotos", true},
    {kOptConfirmDeletes, "Confirm PB Deletes", false}, {kOptOldVariableTypes, "Old Variable Types", false},
    {kOptSnapToGrid, "Snap to Grid", true},       {kOptPrintGrid, "Print Grid", true},
    {kOptPrintFrame, "Print Frame", true},        {kOptAutoName, "Auto Name", false},
};

// The first text is the name the font has in Fonts, the second its section in the settings file.
const UserFontRow kUserFonts[3] = {
    {"dazozeroru_label", "Edit"}, {"icon_label", "Palette"}, {"default_textnotes", "TextNote"}};

namespace {
std::string ReadText(const char* section, const char* key, const char* def) {
  char buf[128] = {};
  GetPrivateProfileStringA(section, key, def, buf, sizeof buf, kSettingsFile);
  return buf;
}

// Whether the key is there at all (an integer read of it ignores its default).
bool HasKey(const char* section, const char* key) {
  // A default that no ordinary value would equal: getting it back means the key is not there.
  const char kMissing[] = "\x01missing";
  return ReadText(section, key, kMissing) != kMissing;
}

int ReadInt(const char* section, const char* key, int def) {
  return static_cast<int>(GetPrivateProfileIntA(section, key, def, kSettingsFile));
}

// The key's value, or the fallback's when the key is not there; the
// fallback is asked only then.
template <class Fallback>
int ReadIntOr(const char* section, const char* key, Fallback fallback) {
  // INT_MIN stands for a missing key, but the file could hold that very number, so HasKey settles
  // the doubtful case.
  const int value = ReadInt(section, key, INT_MIN);
  return value != INT_MIN || HasKey(section, key) ? value : fallback();
}

void WriteInt(const char* section, const char* key, long value) {
  WritePrivateProfileStringA(section, key, cnum::FormatInt(value).c_str(), kSettingsFile);
}
}  // namespace

Settings ReadSettings() {
  Settings s;
  for (const OptionRow& row : kOptionRows) {
    std::string v = ReadText(kMainSection, row.key, row.on ? "TRUE" : "FALSE");
    for (char& c : v) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Case does not matter, but any other word is off: "yes" turns off even an option whose
    // default is on.
    if (v == "TRUE") s.options |= row.bit;
  }
  s.diagMask = static_cast<DWORD>(ReadInt(kMainSection, "Diag Level", kDiagMedium));
  s.logLevel = ReadInt(kMainSection, "Log Level", 3);
  s.logInterval = ReadInt(kMainSection, "Log Interval", 0);
  return s;
}

void WriteSettings(const Settings& s) {
  for (const OptionRow& row : kOptionRows)
    WritePrivateProfileStringA(kMainSection, row.key, (s.options & row.bit) ? "TRUE" : "FALSE", kSettingsFile);
  WriteInt(kMainSection, "Diag Level", static_cast<long>(s.diagMask));
  WriteInt(kMainSection, "Log Level", s.logLevel);
  WriteInt(kMainSection, "Log Interval", s.logInterval);
}

void ReadUserFonts(Fonts& fonts) {
  for (const UserFontRow& row : kUserFonts) {
    std::string face = ReadText(row.section, "Font Typeface", "");
    // Without a typeface the whole section is ignored and the font already in Fonts stays.
    if (face.empty()) continue;
    // May be null; size, weight and italic then fall back to -11, 400 and upright.
    const FontObject* built = fonts.Find(row.name);
    // The built-in font is measured only when a size or weight is missing.
    int size = ReadIntOr(row.section, "Font Size", [built] { return built ? -built->m_nCharHeight : -11; });
    int weight = ReadIntOr(row.section, "Font Weight", [built] { return built ? int(built->m_nWeight) : 400; });
    int italic = ReadInt(row.section, "Font Italic", built ? built->m_bItalic : 0);
    // A screen font, measured when it is first drawn.
    fonts.Add(new FontObject(row.name, face.c_str(), size, weight, italic ? 1 : 0, nullptr), 1);
  }
}

void WriteUserFonts(const Fonts& fonts) {
  for (const UserFontRow& row : kUserFonts) {
    const FontObject* f = fonts.Find(row.name);
    // A font that is not found leaves its section in the file as it was.
    if (!f) continue;
    // A null face is stored as an empty text, which ReadUserFonts takes as no user font.
    WritePrivateProfileStringA(row.section, "Font Typeface", f->m_pszFace ? f->m_pszFace : "", kSettingsFile);
    // The sign is turned, as in the size fallback of ReadUserFonts: a character height of 11 is
    // stored as -11.
    WriteInt(row.section, "Font Size", -f->m_nCharHeight);
    WriteInt(row.section, "Font Weight", f->m_nWeight);
    WriteInt(row.section, "Font Italic", f->m_bItalic);
  }
}

void WriteUserDefinedExample() {
  const char* section = "User Defined Multimedia Sentence Types";
  // A count other than 0 means the user has types of their own, and nothing is touched. The
  // example leaves the count at 0, so it is written again on each call until that changes.
  if (ReadInt(section, "Number of User Defined Types", 0) != 0) return;
  WritePrivateProfileStringA(section, "Number of User Defined Types", "0", kSettingsFile);
  WritePrivateProfileStringA(section, "User Defined Media 1", "Voice", kSettingsFile);
  WritePrivateProfileStringA(section, "User Defined Name 1", "Example", kSettingsFile);
  WritePrivateProfileStringA(section, "User Defined Language Table 1", "12", kSettingsFile);
}

}  // namespace kxshell
