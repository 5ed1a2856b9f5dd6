// The message box presenter on Qt Widgets, registered with the core when
// the window library loads.
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <utility>
#include <vector>
#include <win/msgbox.h>
#include <win/qtext.h>

#include "wndimpl.h"

namespace {

// While a box is up the program's windows still paint what needs painting
// (a frame widened just before a start-up question shows all of itself).
void PaintPending() {
  // This is a copy, because painting can run handlers that create or destroy windows and so change
  // the list; IsWindow then skips handles that died meanwhile.
  auto tops = winui::S().topLevels;
  for (HWND h : tops)
    if (IsWindow(h)) UpdateWindow(h);
}

// The answer of closing the box, or -1 when it cannot be closed.
int CloseAnswer(UINT type) {
  UINT set = type & MB_TYPEMASK;
  if (set == MB_OK) return IDOK;
  // -1 matches no button id, so Show names no escape button for these sets.
  if (set == MB_YESNO || set == MB_ABORTRETRYIGNORE) return -1;
  return IDCANCEL;
}

int Show(void* owner, const char* text, const char* caption, UINT type) {
  // QApplication keeps references to argc and argv, so they must live as long as it does.
  static int argc = 1;
  static char name[] = "corvala";
  static char* argv[] = {name, nullptr};
  if (!QApplication::instance()) new QApplication(argc, argv);  // lives for the process
  QMessageBox box(static_cast<QWidget*>(owner));
  box.setWindowTitle(wintext::ToQt(caption));
  box.setText(wintext::ToQt(text));
  switch (type & MB_ICONMASK) {
    case MB_ICONHAND: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONEXCLAMATION: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONASTERISK: box.setIcon(QMessageBox::Information); break;
    default: break;
  }
  struct B { int id; const char* label; QMessageBox::ButtonRole role; };
  std::vector<B> buttons;
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: buttons = {{IDOK, "OK", QMessageBox::AcceptRole}, {IDCANCEL, "Cancel", QMessageBox::RejectRole}}; break;
    case MB_ABORTRETRYIGNORE: buttons = {{IDABORT, "&Abort", QMessageBox::DestructiveRole}, {IDRETRY, "&Retry", QMessageBox::AcceptRole}, {IDIGNORE, "&Ignore", QMessageBox::ActionRole}}; break;
    case MB_YESNOCANCEL: buttons = {{IDYES, "&Yes", QMessageBox::YesRole}, {IDNO, "&No", QMessageBox::NoRole}, {IDCANCEL, "Cancel", QMessageBox::RejectRole}}; break;
    case MB_YESNO: buttons = {{IDYES, "&Yes", QMessageBox::YesRole}, {IDNO, "&No", QMessageBox::NoRole}}; break;
    case MB_RETRYCANCEL: buttons = {{IDRETRY, "&Retry", QMessageBox::AcceptRole}, {IDCANCEL, "Cancel", QMessageBox::RejectRole}}; break;
    case MB_CANCELTRYCONTINUE: buttons = {{IDCANCEL, "Cancel", QMessageBox::RejectRole}, {IDTRYAGAIN, "&Try Again", QMessageBox::AcceptRole}, {IDCONTINUE, "&Continue", QMessageBox::ActionRole}}; break;
    default: buttons = {{IDOK, "OK", QMessageBox::AcceptRole}}; break;
  }
  // Pairs each button with the id to return, in the order added; the box owns the buttons.
  std::vector<std::pair<QPushButton*, int>> made;
  for (const B& b : buttons) made.emplace_back(box.addButton(wintext::ToQt(b.label), b.role), b.id);
  // The default-button bits step by 0x100, so the shift gives a zero-based index: MB_DEFBUTTON2 is
  // 0x100, index 1, which is No in an MB_YESNO box. An index past the last button sets no default.
  size_t def = ((type & MB_DEFMASK) >> 8);
  if (def < made.size()) box.setDefaultButton(made[def].first);
  int close = CloseAnswer(type);
  for (auto& m : made)
    if (m.second == close) box.setEscapeButton(m.first);
  if (type & (MB_SYSTEMMODAL | MB_TASKMODAL | MB_TOPMOST)) {
    box.setWindowModality(Qt::ApplicationModal);
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
  }
  // Paints once at once, since the timer first fires 50 ms into the event loop that exec runs.
  PaintPending();
  QTimer painter;
  QObject::connect(&painter, &QTimer::timeout, &painter, PaintPending);
  painter.start(50);
  box.exec();
  painter.stop();
  QAbstractButton* pressed = box.clickedButton();
  for (auto& m : made)
    if (m.first == pressed) return m.second;
  // Reached when no button of ours was pressed: MB_OK gives IDOK, and a set whose close answer is
  // -1 gives IDCANCEL.
  return close > 0 ? close : IDCANCEL;
}

// Stays silent until a QApplication exists; unlike Show, it does not create one.
void Beep() {
  if (QApplication::instance()) QApplication::beep();
}

// The core is handed this object's address, so it needs static storage.
const winmsgbox::Presenter kPresenter{Show, Beep};

// Ties the registration to the library's lifetime: the constructor runs at load, and the
// destructor clears the pointer at unload so the core is not left with functions that are gone.
struct Registration {
  Registration() { winmsgbox::SetPresenter(&kPresenter); }
  ~Registration() { winmsgbox::SetPresenter(nullptr); }
} registration;

}  // namespace
