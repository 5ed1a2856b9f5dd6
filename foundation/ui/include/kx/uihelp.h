// Small user-interface helpers: the pane layout table, drawing helpers, the
// status-line message, the cancellable message pump and the message boxes.
#pragma once
#include <windows.h>

class BitmapObject;

// The placement of a window: what the layout rules read and write.
struct KXWindowAttr {
  DWORD Style;
  DWORD ExStyle;
  int X;
  int Y;
  int W;
  int H;
};

struct PaneLayout {
  WORD id;
  WORD parentId;
  SHORT x, y, width, height;
  WORD flags;
  SHORT view[6];
  const char* fontName;
  SHORT view7, view8;
};
#define PANE_BORDER 0x01
#define PANE_RIGHT 0x02
#define PANE_BOTTOM 0x04
#define PANE_TO_BOTTOM 0x08
#define PANE_TO_RIGHT 0x10

struct WindowLayout {
  WORD kind;
  SHORT x, y, width, height;
  WORD value;
  WORD paneCount;
  PaneLayout panes[5];
};

struct LayoutTable {
  WORD count;
  WindowLayout kinds[2];
};
extern const LayoutTable g_LayoutTable;

void PlacePane(KXWindowAttr* out, const KXWindowAttr* parent, const PaneLayout* pane);
void GetPaneRect(int* x, int* y, int* w, int* h, const KXWindowAttr* parent, const PaneLayout* pane);
void PlaceWindow(KXWindowAttr* out, const KXWindowAttr* client, const WindowLayout* layout);

// The same rules on a window framework's own attribute block (any type with
// Style, ExStyle, X, Y, W and H).
template <class Attr>
KXWindowAttr KXToWindowAttr(const Attr& a) {
  return KXWindowAttr{DWORD(a.Style), DWORD(a.ExStyle), int(a.X), int(a.Y), int(a.W), int(a.H)};
}
template <class Attr>
void PlacePane(Attr* out, const Attr* parent, const PaneLayout* pane) {
  KXWindowAttr p = KXToWindowAttr(*parent), o = KXToWindowAttr(*out);
  PlacePane(&o, &p, pane);
  out->X = o.X;
  out->Y = o.Y;
  out->W = o.W;
  out->H = o.H;
}
template <class Attr>
void GetPaneRect(int* x, int* y, int* w, int* h, const Attr* parent, const PaneLayout* pane) {
  KXWindowAttr p = KXToWindowAttr(*parent);
  GetPaneRect(x, y, w, h, &p, pane);
}
template <class Attr>
void PlaceWindow(Attr* out, const Attr* client, const WindowLayout* layout) {
  KXWindowAttr c = KXToWindowAttr(*client), o = KXToWindowAttr(*out);
  PlaceWindow(&o, &c, layout);
  out->X = o.X;
  out->Y = o.Y;
  out->W = o.W;
  out->H = o.H;
}

const PaneLayout* FindPaneLayout(WORD id);
BOOL CenterRect(const RECT* outer, int width, int height, RECT* out);
void DrawBevelFrame(HDC dc, HBRUSH light, HBRUSH dark, const RECT* r, int thickness);
void DrawStretchedBitmap(HDC dc, BitmapObject* icon, const RECT* target, int unused);
void ShowStatusMessage(const char* text, BOOL urgent);
int ChangeCursor(int action, int unused, int cursorId);
const char* FindLabelBreak(const char* label, int minimum);
void DisableMainWindow(BOOL disable);
BOOL PumpWaitingMessages();

// Message boxes captioned "Corvala" (the caption argument is not shown).
// Texts have room for 127 characters and are cut there.
int MessageBoxF(const char* format, const char* caption, UINT type, ...);
int MessageBoxId(UINT id, const char* caption, UINT type, ...);
int MessageBoxWndF(HWND owner, const char* format, const char* caption, UINT type, ...);
int MessageBoxWndId(HWND owner, UINT id, const char* caption, UINT type, ...);
int MessageBoxModuleId(HWND owner, HINSTANCE module, UINT id, const char* caption, UINT type, ...);
