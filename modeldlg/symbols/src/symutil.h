// Small helpers shared by this group's dialogs.
#pragma once

#include <cstdlib>
#include <cstring>
#include <string>

#include <windows.h>
#include <win/controls.h>

#include <kxmodel/messages.h>
#include <kxmodel/program.h>

namespace symutil {

// Name look-ups and reference texts of the program see every page's
// symbols while it lives.
struct AllScopes {
  TProgram* p;
  int saved;
  explicit AllScopes(TProgram* program) : p(program), saved(program ? program->ScopedLookup : 0) {
    if (p) p->ScopedLookup = 0;
  }
  ~AllScopes() {
    if (p) p->ScopedLookup = saved;
  }
  AllScopes(const AllScopes&) = delete;
  AllScopes& operator=(const AllScopes&) = delete;
};

// The model's error box: stop icon, OK.
inline void Stop(HWND owner, const char* text, const char* caption = "") {
  ModelMessageBox(owner, text, caption, MB_OK | MB_ICONSTOP);
}

// At most limit characters of a dialog item's text.
inline std::string Text(HWND dlg, int id, int limit) {
  std::string text(static_cast<std::size_t>(limit) + 1, '\0');
  const int n = ::GetDlgItemTextA(dlg, id, text.data(), limit + 1);
  text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return text;
}

// A list box line ("" for no line).
inline std::string ListText(HWND list, LRESULT index) {
  if (index < 0) return {};
  const LRESULT len = ::SendMessageA(list, LB_GETTEXTLEN, index, 0);
  if (len < 0) return {};
  std::string text(static_cast<std::size_t>(len) + 1, '\0');
  ::SendMessageA(list, LB_GETTEXT, index, reinterpret_cast<LPARAM>(text.data()));
  text.resize(std::strlen(text.c_str()));
  return text;
}

inline std::string SelectedListText(HWND dlg, int id) {
  HWND list = ::GetDlgItem(dlg, id);
  return ListText(list, ::SendMessageA(list, LB_GETCURSEL, 0, 0));
}

// A whole number (blanks around it allowed).
inline bool WholeNumber(const std::string& text, long* out) {
  const char* s = text.c_str();
  while (*s == ' ') ++s;
  if (!*s) return false;
  char* end = nullptr;
  const long v = std::strtol(s, &end, 10);
  while (end && *end == ' ') ++end;
  if (!end || *end) return false;
  *out = v;
  return true;
}

}  // namespace symutil
