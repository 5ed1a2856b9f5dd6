// Tooltips of a window's child controls, asked of the window by
// TTN_NEEDTEXTA when Qt wants to show one.
#include "ctlimpl.h"

#include <win/commctrl.h>
#include <win/controls.h>

#include <QApplication>
#include <QEvent>
#include <QHelpEvent>
#include <QPointer>
#include <QToolTip>
#include <QWidget>

#include <string>

namespace {

// The text the owner gives for the child, or empty.
std::string AskText(HWND owner, HWND child) {
  TOOLTIPTEXTA t{};
  t.hdr.hwndFrom = nullptr;
  t.hdr.idFrom = UINT_PTR(child);
  t.hdr.code = TTN_NEEDTEXTA;
  t.uFlags = TTF_IDISHWND;
  SendMessageA(owner, WM_NOTIFY, WPARAM(GetDlgCtrlID(child)), LPARAM(&t));
  if (t.lpszText && IS_INTRESOURCE(t.lpszText)) {
    char buf[512] = {};
    if (LoadStringA(t.hinst, UINT(reinterpret_cast<uintptr_t>(t.lpszText)), buf, sizeof buf) > 0) return buf;
    return {};
  }
  if (t.lpszText) return t.lpszText;
  t.szText[sizeof t.szText - 1] = 0;
  return t.szText;
}

// Watches every widget of the owner's window for tooltip events.
class TipFilter : public QObject {
 public:
  TipFilter(HWND owner, QObject* parent) : QObject(parent), owner_(owner) {}
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() != QEvent::ToolTip || !on) return false;
    auto* w = qobject_cast<QWidget*>(o);
    if (!w || !IsWindow(owner_)) return false;
    // The child control of the owner that holds the widget.
    HWND child = nullptr;
    for (QWidget* p = w; p && !child; p = p->parentWidget()) {
      HWND h = winui::WindowOfWidget(p);
      if (h && h != owner_ && GetParent(h) == owner_) child = h;
      if (h == owner_) break;
    }
    if (!child) return false;
    const std::string text = AskText(owner_, child);
    auto* help = static_cast<QHelpEvent*>(e);
    if (text.empty()) {
      QToolTip::hideText();
    } else {
      QToolTip::showText(help->globalPos(), wintext::ToQt(text), w);
    }
    return true;
  }
  bool on = true;

 private:
  HWND owner_;
};

}  // namespace

BOOL EnableChildToolTips(HWND owner, BOOL enable) {
  QWidget* top = winui::WidgetOf(owner);
  if (!IsWindow(owner) || !top) return FALSE;
  TipFilter* f = nullptr;
  for (QObject* o : top->children())
    if ((f = dynamic_cast<TipFilter*>(o))) break;
  if (!f) {
    f = new TipFilter(owner, top);
    // Qt asks the application for tooltip events of every widget: one
    // filter on the application sees those of the owner's children.
    qApp->installEventFilter(f);
  }
  f->on = enable != FALSE;
  return TRUE;
}
