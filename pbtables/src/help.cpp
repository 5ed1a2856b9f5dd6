// Block-type visibility flags and the help-topic ids.
#include <kxedit/kxedit.h>

#ifdef KXEDIT_PLATFORM_COMPARE
#include <windows.h>
#endif

namespace {

// One flag per block type number 0..244; the types 123, 135, 142 and 154 are hidden.
constexpr int kVisibleCount = 245;

constexpr bool HiddenType(int code) {
  return code == 123 || code == 135 || code == 142 || code == 154;
}

struct HelpPair {
  const char* name;
  int id;
};

// Searched in this order; the pair with an empty name ends the table.
const HelpPair kHelpPairs[] = {
    {"Start", 10092},
    {"End", 10090},
    {"Continue", 10100},
    {"Set Language", 10110},
    {"Menu", 10120},
    {"Thru-Dial", 10160},
    {"Announcement", 10140},
    {"Fax", 10170},
    {"Time Switch", 10190},
    {"Day Switch", 10200},
    {"Transfer Call", 10210},
    {"Express Messaging", 10520},
    {"Fax Item Maintenance", 10530},
    {"Remote Activation", 10540},
    {"Voice Messaging", 10550},
    {"Prompt Maintenance", 10560},
    {"Rotary Dial", 10102},
    {"Imported Application", 10104},
    {"Add block", 11000},
    {"Rename block", 11005},
    {"Libraries", 11110},
    {"Name Conflicts", 11010},
    {"Voice File List", 11030},
    {"Fax Item List", 11040},
    {"Create Voice File", 11050},
    {"Edit Voice File", 11060},
    {"Create Fax Item", 11070},
    {"Edit Fax Item", 11080},
    {"View Options", 11100},
    {"Import Application", 11110},
    {"Open Application", 11120},
    {"Save Application", 11130},
    {"Block Conflict", 11160},
    {"Item Conflict", 11161},
    {"Idential Item Conflict", 11162},
    {"Auto Save Options", 11163},
    {"Obsolete", 11170},
    {"", 0},
};

#ifndef KXEDIT_PLATFORM_COMPARE
// Stand-in for the platform's case-insensitive comparison until the core
// services provide it: Windows-1252 letters compare without regard to case.
unsigned char FoldCase(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + 32);
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<unsigned char>(c + 32);
  if (c == 0x8A || c == 0x8C || c == 0x8E) return static_cast<unsigned char>(c + 16);
  if (c == 0x9F) return 0xFF;
  return c;
}
#endif

bool SameTextNoCase(const char* a, const char* b) {
#ifdef KXEDIT_PLATFORM_COMPARE
  return lstrcmpiA(a, b) == 0;
#else
  const auto* p = reinterpret_cast<const unsigned char*>(a);
  const auto* q = reinterpret_cast<const unsigned char*>(b);
  for (;; ++p, ++q) {
    if (FoldCase(*p) != FoldCase(*q)) return false;
    if (*p == '\0') return true;
  }
#endif
}

}  // namespace

extern "C" int IsPBVisible(int code) {
  // Numbers outside the flag table answer as an unknown type does.
  if (code < 0 || code >= kVisibleCount) return -1;
  return HiddenType(code) ? 0 : 1;
}

extern "C" int FindHelpID(char* name) {
  if (name == nullptr) return 0;
  for (const HelpPair* p = kHelpPairs; p->name[0] != '\0'; ++p) {
    if (p->name[0] == name[0] && SameTextNoCase(p->name, name)) return p->id;
  }
  return 0;
}
