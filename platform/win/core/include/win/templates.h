// Dialog, menu and accelerator templates compiled from .rc scripts, and the
// reading API the window code builds its dialogs, menus and accelerator
// tables from.
//
// Stored form (little-endian; "str" is a 16-bit length and that many
// Windows-1252 bytes; "nameord" is one byte 0 = none, 1 = ordinal followed
// by a 16-bit value, 2 = text followed by a str):
//   RT_DIALOG:  u16 version (1), u16 flags (1 = DIALOGEX), u32 style,
//               u32 exStyle, i16 x, y, cx, cy, nameord menu, nameord class,
//               str caption, u16 pointSize, u16 weight, u8 italic, u8 charset,
//               str face, u32 helpId, u16 item count, then per item:
//               u32 style, u32 exStyle, i16 x, y, cx, cy, u32 id,
//               nameord class, nameord text, u32 helpId, u16 data size, data.
//   RT_MENU:    u16 version (1), u16 flags (1 = MENUEX), then a list:
//               u16 count, per item: u16 flags (MF_*), u32 id, str text,
//               and for MF_POPUP a nested list.
//   RT_ACCELERATOR: u16 version (1), u16 count, per entry: u16 flags (F*),
//               u16 key, u16 id.
// Positions and sizes are in dialog units. A class by ordinal uses the
// predefined atoms 0x0080 button, 0x0081 edit, 0x0082 static, 0x0083 list box,
// 0x0084 scroll bar, 0x0085 combo box.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include <win/types.h>

namespace wintpl {

// A resource name or class that is either a number or a text.
struct NameOrId {
  bool present = false;
  bool isId = false;
  WORD id = 0;
  std::string text;
  static NameOrId Id(WORD v) { return NameOrId{true, true, v, {}}; }
  static NameOrId Text(std::string t) { return NameOrId{true, false, 0, std::move(t)}; }
  bool operator==(const NameOrId&) const = default;
};

enum : WORD {
  kClassButton = 0x0080,
  kClassEdit = 0x0081,
  kClassStatic = 0x0082,
  kClassListBox = 0x0083,
  kClassScrollBar = 0x0084,
  kClassComboBox = 0x0085,
};

struct DialogItem {
  DWORD style = 0;
  DWORD exStyle = 0;
  short x = 0, y = 0, cx = 0, cy = 0;
  DWORD id = 0;
  NameOrId windowClass;  // ordinal atom or class name
  NameOrId text;         // text, or a resource ordinal (icons)
  DWORD helpId = 0;
  std::vector<BYTE> creationData;
  bool operator==(const DialogItem&) const = default;
};

struct DialogTemplate {
  bool extended = false;  // DIALOGEX
  DWORD style = 0;
  DWORD exStyle = 0;
  short x = 0, y = 0, cx = 0, cy = 0;
  NameOrId menu;
  NameOrId windowClass;
  std::string caption;
  WORD pointSize = 0;  // 0: no FONT statement
  WORD weight = 0;
  BYTE italic = 0;
  BYTE charset = 0;
  std::string face;
  DWORD helpId = 0;
  std::vector<DialogItem> items;
  bool operator==(const DialogTemplate&) const = default;
};

// MF_* values of the menu flags.
enum : WORD {
  kMenuGrayed = 0x0001,
  kMenuInactive = 0x0002,  // MF_DISABLED
  kMenuChecked = 0x0008,
  kMenuPopup = 0x0010,
  kMenuBarBreak = 0x0020,
  kMenuBreak = 0x0040,
  kMenuHelp = 0x4000,      // MF_HELP / right-justified
  kMenuSeparator = 0x0800,
};

struct MenuItem {
  WORD flags = 0;
  DWORD id = 0;
  std::string text;  // with '&' mnemonics and '\t' before a shortcut text
  std::vector<MenuItem> children;  // for kMenuPopup
  bool operator==(const MenuItem&) const = default;
};

struct MenuTemplate {
  bool extended = false;
  std::vector<MenuItem> items;
  bool operator==(const MenuTemplate&) const = default;
};

// Accelerator flags (the ACCEL fVirt values).
enum : WORD {
  kAccelVirtKey = 0x01,  // FVIRTKEY
  kAccelNoInvert = 0x02,
  kAccelShift = 0x04,
  kAccelControl = 0x08,
  kAccelAlt = 0x10,
};

struct AccelEntry {
  WORD flags = 0;
  WORD key = 0;
  WORD id = 0;
  bool operator==(const AccelEntry&) const = default;
};

// Each parser returns false and sets *error (if given) on a malformed or
// truncated block; it never reads outside [data, data + size).
bool ParseDialog(const void* data, size_t size, DialogTemplate& out, std::string* error = nullptr);
bool ParseMenu(const void* data, size_t size, MenuTemplate& out, std::string* error = nullptr);
bool ParseAccelerators(const void* data, size_t size, std::vector<AccelEntry>& out,
                       std::string* error = nullptr);

// The writers the resource compiler uses.
std::vector<BYTE> WriteDialog(const DialogTemplate& t);
std::vector<BYTE> WriteMenu(const MenuTemplate& t);
std::vector<BYTE> WriteAccelerators(const std::vector<AccelEntry>& t);

// Finds the resource in the module (null: the main program) and parses it;
// false with GetLastError set when missing (ERROR_RESOURCE_NAME_NOT_FOUND) or
// malformed (ERROR_INVALID_DATA).
bool LoadDialog(HINSTANCE module, LPCSTR name, DialogTemplate& out);
bool LoadMenuTemplate(HINSTANCE module, LPCSTR name, MenuTemplate& out);
bool LoadAccelerators(HINSTANCE module, LPCSTR name, std::vector<AccelEntry>& out);

}  // namespace wintpl
