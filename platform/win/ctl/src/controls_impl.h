// What the standard controls share: the layer's record of each control, the
// helpers every control uses, and each control's widget factory and window
// procedure, which controls.cpp registers.
#pragma once
#include "ctlimpl.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <map>
#include <memory>
#include <string>
#include <vector>

class QPainter;
class QRect;
class QComboBox;

namespace winctl::controls {

enum class Kind { Button, Edit, Static, ListBox, ComboBox, ScrollBar };

struct Ctl {
  Kind kind;
  HWND h = nullptr;
  QPointer<QWidget> w;
  int check = BST_UNCHECKED;
  bool pushed = false;
  HANDLE image = nullptr;
  int imageType = 0;
  int programmatic = 0;  // > 0 while the program changes the widget
  int limit = 32767;
  bool dropped = false;
  int dropHeight = 0;  // drop-down combo boxes: the height with the list dropped
  int wantHeight = 0;  // list boxes: the height asked for, before whole lines
  std::vector<int> tabStops;  // list boxes: LB_SETTABSTOPS, in dialog units
  // What the parent's WM_CTLCOLOR* answer chose for the last paint.
  QColor textColor = Qt::black, bkColor = Qt::white;
  bool opaqueText = true;
  bool seeThrough = false;  // last painted with the parent's pixels
  // scroll bars
  int sbMin = 0, sbMax = 100, sbPage = 0, sbPos = 0;
};

std::map<HWND, std::unique_ptr<Ctl>>& Ctls();
Ctl* CtlOf(HWND h);
DWORD StyleOf(HWND h);

struct Quiet {
  explicit Quiet(Ctl* c) : c_(c) { ++c_->programmatic; }
  ~Quiet() { --c_->programmatic; }
  Ctl* c_;
};

std::string TextArg(LPARAM lp);
LRESULT GetTextInto(const std::string& s, WPARAM n, LPARAM lp);
QColor ColorOf(COLORREF c);
QColor SysQColor(int i);

int ButtonType(HWND h);
bool IsRadio(int t);
bool IsCheck(int t);
bool IsPush(int t);
bool IsDropDown(HWND h);

// The dotted focus rectangle: every other pixel inverted.
void DrawFocusMark(QPainter& p, const QRect& r);
// The system colours as a Qt palette, so that what Qt draws of a control
// matches what the program draws with GetSysColor.
QPalette ClassicPalette();
// Records the control h hosted in widget w.
Ctl* Attach(HWND h, Kind k, QWidget* w);

// Text as DrawText shows it: '&' marks the next character's underline and
// "&&" is one '&', unless the control says SS_NOPREFIX.
int MnemonicFlag(bool prefix);
// Disabled text in the classic embossed look.
void DrawControlText(QPainter& p, const QRect& r, int flags, const QString& text, bool enabled,
                     const QColor& color);
// A 1-pixel edge: top-left in one colour, bottom-right in another.
void Edge(QPainter& p, const QRect& e, const QColor& tl, const QColor& br);

// The widget covers the client area, inside the window's border or edge.
void PlaceInner(Ctl* c);
void Repaint(Ctl* c);
// Messages every control answers alike; returns true when handled.
bool Common(Ctl* c, UINT m, WPARAM wp, LPARAM lp, LRESULT& r);

// --- list items shared by list and combo boxes (listitems.cpp) -------------

constexpr int kTextRole = Qt::UserRole + 1;
constexpr int kDataRole = Qt::UserRole + 2;

std::string ItemText(const QVariant& v);
// Case-insensitive prefix / exact search from after `start`, wrapping.
int FindIn(const std::vector<std::string>& items, int start, const std::string& s, bool exact);

// The place a sorted list gives a new entry among n: after every entry it
// does not sort before, found by halving; before(i) says whether the new
// entry sorts before entry i.
template <class Before>
int SortedPos(int n, Before before) {
  int lo = 0, hi = n;
  while (lo < hi) {
    int mid = lo + (hi - lo) / 2;
    if (before(mid))
      hi = mid;
    else
      lo = mid + 1;
  }
  return lo;
}

// Whether text s sorts before an entry's text: the word sort, without case.
bool TextBefore(const std::string& s, const QVariant& entry);
// Whether the parent of control h puts item data `data`, not yet in the
// list, before entry i with item data `other` (WM_COMPAREITEM).
bool ParentPutsBefore(HWND h, UINT type, ULONG_PTR data, int i, ULONG_PTR other);
// An item's text as shown: tabs stay for the list box to expand at its tab
// stops, or show as spaces where it does not expand them.
QString Display(const std::string& s, bool tabs);
// A closed drop-down combo box is one text line high.
int ClosedHeight(QComboBox* b);
// Windows treats the height given to a drop-down combo box as the height
// with the list dropped, and to a list box as a limit cut to whole lines.
void FitHeight(Ctl* c, WINDOWPOS* p);
// Sizes the window again after its font changed.
void Refit(Ctl* c, int height);

// --- the controls, one file each -------------------------------------------

QWidget* MakeButton(HWND h, QWidget* host);
LRESULT ButtonProc(HWND h, UINT m, WPARAM wp, LPARAM lp);
QWidget* MakeEdit(HWND h, QWidget* host);
LRESULT EditProc(HWND h, UINT m, WPARAM wp, LPARAM lp);
QWidget* MakeStatic(HWND h, QWidget* host);
LRESULT StaticProc(HWND h, UINT m, WPARAM wp, LPARAM lp);
QWidget* MakeListBox(HWND h, QWidget* host);
LRESULT ListBoxProc(HWND h, UINT m, WPARAM wp, LPARAM lp);
QWidget* MakeComboBox(HWND h, QWidget* host);
LRESULT ComboBoxProc(HWND h, UINT m, WPARAM wp, LPARAM lp);
QWidget* MakeScrollBar(HWND h, QWidget* host);
LRESULT ScrollBarProc(HWND h, UINT m, WPARAM wp, LPARAM lp);

}  // namespace winctl::controls
