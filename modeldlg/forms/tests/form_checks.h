// Checks of an opened dialog's look: no two visible controls overlap (a
// group box may hold others) and no text is wider than its control.
#pragma once

#include <string>
#include <vector>

#include <win/gdi.h>
#include <win/user.h>

namespace formtest {

// Shown with its dialog (a scripted dialog itself stays hidden).
inline bool Shown(HWND h) { return h && (GetWindowLongA(h, GWL_STYLE) & WS_VISIBLE); }

// Gives an empty string for a null handle, so a missing control reads like an empty one. Text
// beyond 511 characters is cut.
inline std::string ControlText(HWND h) {
  char text[512] = {};
  if (h) GetWindowTextA(h, text, sizeof text);
  return text;
}

inline std::string ClassOf(HWND h) {
  char cls[32] = {};
  GetClassNameA(h, cls, sizeof cls);
  return cls;
}

// The class has to be checked along with the style: the low four style bits mean something else in
// other classes, where a static frame can have the same value.
inline bool IsGroupBox(HWND h) {
  return lstrcmpiA(ClassOf(h).c_str(), "Button") == 0 && (GetWindowLongA(h, GWL_STYLE) & 0xF) == BS_GROUPBOX;
}

// Collects the visible children in dialog coordinates, compares each pair, then measures the
// labels. Returns one string naming each problem with its control ids, empty when there is none,
// so tests compare it with "".
inline std::string LayoutProblems(HWND dlg) {
  struct Item {
    HWND h;
    RECT r;
    int id;
    bool box;
  };
  std::vector<Item> items;
  // 14 dialog units turned into pixels for this dialog's font: the height taken for a closed
  // drop-down field.
  RECT unit{0, 0, 4, 14};
  MapDialogRect(dlg, &unit);
  for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    if (!Shown(c)) continue;
    RECT r{};
    GetWindowRect(c, &r);
    // A RECT is laid out as two POINTs, so one call moves both corners from screen to dialog
    // coordinates.
    MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&r), 2);
    if (r.right - r.left <= 0 || r.bottom - r.top <= 0) continue;
    // A drop-down list's window reaches over its list; the field is its top.
    if (lstrcmpiA(ClassOf(c).c_str(), "ComboBox") == 0 && r.bottom - r.top > unit.bottom) r.bottom = r.top + unit.bottom;
    items.push_back({c, r, GetDlgCtrlID(c), IsGroupBox(c)});
  }
  std::string problems;
  for (size_t a = 0; a < items.size(); ++a)
    for (size_t b = a + 1; b < items.size(); ++b) {
      const RECT& p = items[a].r;
      const RECT& q = items[b].r;
      // The comparisons are strict, so controls that only touch, one ending at 50 and the next
      // starting at 50, do not overlap.
      const bool overlap = p.left < q.right && q.left < p.right && p.top < q.bottom && q.top < p.bottom;
      if (!overlap) continue;
      auto inside = [](const RECT& in, const RECT& out) {
        return in.left >= out.left && in.right <= out.right && in.top >= out.top && in.bottom <= out.bottom;
      };
      // Only a group box may hold another control, and only entirely; a control across the box's
      // border is still reported.
      if ((items[a].box && inside(q, p)) || (items[b].box && inside(p, q))) continue;
      problems += "controls " + std::to_string(items[a].id) + " and " + std::to_string(items[b].id) + " overlap; ";
    }
  RECT client{};
  GetClientRect(dlg, &client);
  HFONT font = reinterpret_cast<HFONT>(SendMessageA(dlg, WM_GETFONT, 0, 0));
  HDC dc = GetDC(dlg);
  // Without a dialog font the device context keeps its default font, and there is nothing to put
  // back later.
  HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
  for (const Item& it : items) {
    if (it.r.right > client.right || it.r.bottom > client.bottom)
      problems += "control " + std::to_string(it.id) + " is cut by the dialog's edge; ";
    const std::string cls = ClassOf(it.h);
    const bool labelled = lstrcmpiA(cls.c_str(), "Static") == 0 || lstrcmpiA(cls.c_str(), "Button") == 0;
    if (!labelled) continue;
    const std::string text = ControlText(it.h);
    if (text.empty()) continue;
    std::string shown;
    // An ampersand marks the access key and is not drawn, so it must not add to the width.
    for (char ch : text)
      if (ch != '&') shown += ch;
    SIZE size{};
    GetTextExtentPoint32A(dc, shown.c_str(), static_cast<int>(shown.size()), &size);
    const LONG style = GetWindowLongA(it.h, GWL_STYLE) & 0xF;
    const bool boxed = lstrcmpiA(cls.c_str(), "Button") == 0 &&
                       (style == BS_AUTOCHECKBOX || style == BS_CHECKBOX || style == BS_AUTORADIOBUTTON ||
                        style == BS_RADIOBUTTON || style == BS_AUTO3STATE || style == BS_3STATE);
    // Takes off 16 pixels for a check or radio mark and 8 for a group box's frame: a check box 100
    // wide has 84 left for its text.
    int room = static_cast<int>(it.r.right - it.r.left) - (boxed ? 16 : 0) - (it.box ? 8 : 0);
    // A static as tall as several lines wraps its text over them.
    if (lstrcmpiA(cls.c_str(), "Static") == 0 && size.cy > 0) {
      // Whole lines only: a static 30 high with text 13 high has two lines, so its room doubles.
      const int lines = static_cast<int>(it.r.bottom - it.r.top) / size.cy;
      if (lines > 1) room *= lines;
    }
    if (size.cx > room)
      problems += "text \"" + text + "\" of control " + std::to_string(it.id) + " is wider than it (" +
                  std::to_string(size.cx) + " > " + std::to_string(room) + "); ";
  }
  // The dialog's font must be out of the context before the context is released.
  if (old) SelectObject(dc, old);
  ReleaseDC(dlg, dc);
  return problems;
}

}  // namespace formtest
