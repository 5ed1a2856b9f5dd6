// The Qt side of the window layer, for controls that wrap a Qt widget and for
// tests that read what a window shows. Not part of the Windows API.
#pragma once
#include <win/ui.h>

class QWidget;
class QImage;
class QRegion;
class QFont;
class QPoint;
class QString;
class QKeyEvent;

namespace winui {

// The widget that shows a window (its whole window rectangle), null for a
// handle that is not a window.
QWidget* WidgetOf(HWND h);
// The Qt widget a class supplied for the window's client area, or null.
QWidget* InnerWidgetOf(HWND h);
// The window a widget (or one of its ancestors) shows; null when none.
HWND WindowOfWidget(const QWidget* w);
// A class whose windows host a Qt widget: the factory makes it as a child of
// `host` when the window is created (before WM_CREATE); it covers the client
// area and follows its size.
using WidgetFactory = QWidget* (*)(HWND hwnd, QWidget* host);
BOOL SetClassWidgetFactory(LPCSTR className, WidgetFactory f);
// The image of a window's client area (the desktop's for the desktop window);
// every DC of the window draws into it.
const QImage* ClientImage(HWND h);
// The window above all others that shows what was drawn on the desktop's
// DC (null before anything was); shaped to the drawn pixels.
QWidget* DesktopOverlayWidget();
// The shape it was given: the desktop pixels that differ from the background.
QRegion DesktopOverlayRegion();
// The image of a bitmap (RGB32; a 1-bit bitmap holds only black and white).
const QImage* BitmapImage(HBITMAP h);
// Tests: true (the default) lets drawing take its row-wise fast paths,
// false sends everything through the general pixel-by-pixel paths, so the
// two can be compared; returns the previous setting.
bool SetFastDrawing(bool on);
// Tests: true (the default) lets a paint pass of a window that shows whole
// and unobscured draw straight into its top-level widget's backing store,
// false keeps every pass in the client image, so that the two can be
// compared; returns the previous setting.
bool SetStorePainting(bool on);
// Text drawn on a DC whose pages keep their text as text (the printer's):
// the hook gets the realised font, the baseline's start, the text, its
// colour and the clip, all in device pixels, and answers true when it took
// the text (the DC's image then gets no pixels of it). Null removes it;
// returns the hook it replaces.
using TextHook = bool (*)(HDC hdc, const QFont& font, const QPoint& baseline, const QString& text,
                          unsigned int rgb, const QRegion& clip);
TextHook SetTextHook(TextHook hook);
// A key typed into a control that handles its own keys (not through the
// message queue): the modifiers held with it become the ones GetKeyState
// answers with, as a queued key's do when it is taken.
void NoteKeyEvent(const QKeyEvent* e);
// Runs Qt's pending events once, without waiting.
void ProcessQtEvents();
// Image list internals that the Windows calls do not report.
int ImageListGrowth(HIMAGELIST himl);
int ImageListCapacity(HIMAGELIST himl);
// Where a tab at x moves the pen, as TabbedTextOut places it: no stops are
// stops every `defaultStep`, one stop is the distance between stops, more are
// the positions themselves; all are measured from `origin`.
int NextTabStop(int x, int origin, int nTabs, const INT* tabs, int defaultStep);

}  // namespace winui
