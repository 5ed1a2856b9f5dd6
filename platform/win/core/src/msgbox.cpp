// Message boxes through Qt, and the scripted answers for tests.
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <cstdlib>
#include <deque>
#include <win/msgbox.h>
#include <win/testhook.h>

#include "internal.h"

namespace {

struct Expectation {
  std::string caption;
  std::string text;
  int answer;
};

struct Script {
  std::mutex mutex;
  bool active = false;  // set by ExpectBox
  std::deque<Expectation> expected;
  std::vector<wintest::BoxSeen> seen;
  std::vector<std::string> problems;
};

Script& S() {
  static auto* s = new Script;
  return *s;
}

winmsgbox::OwnerResolver ownerResolver = nullptr;

bool Scripted() {
  const char* v = std::getenv("CORVALA_SCRIPTED_ANSWERS");
  return (v && std::string(v) == "1") || S().active;
}

bool HasButton(UINT type, int id) {
  switch (type & MB_TYPEMASK) {
    case MB_OK: return id == IDOK;
    case MB_OKCANCEL: return id == IDOK || id == IDCANCEL;
    case MB_ABORTRETRYIGNORE: return id == IDABORT || id == IDRETRY || id == IDIGNORE;
    case MB_YESNOCANCEL: return id == IDYES || id == IDNO || id == IDCANCEL;
    case MB_YESNO: return id == IDYES || id == IDNO;
    case MB_RETRYCANCEL: return id == IDRETRY || id == IDCANCEL;
    case MB_CANCELTRYCONTINUE: return id == IDCANCEL || id == IDTRYAGAIN || id == IDCONTINUE;
    default: return id == IDOK;
  }
}

int CloseAnswer(UINT type) {
  UINT set = type & MB_TYPEMASK;
  if (set == MB_OK) return IDOK;
  if (set == MB_YESNO || set == MB_ABORTRETRYIGNORE) return -1;  // no way to close
  return IDCANCEL;
}

std::string Describe(const std::string& caption, const std::string& text) {
  return "\"" + caption + "\": \"" + text + "\"";
}

int ScriptedAnswer(const std::string& caption, const std::string& text, UINT type) {
  Script& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  int answer;
  if (!s.expected.empty() && (s.expected.front().caption.empty() || s.expected.front().caption == caption) &&
      (s.expected.front().text.empty() || s.expected.front().text == text)) {
    answer = s.expected.front().answer;
    s.expected.pop_front();
    if (!HasButton(type, answer))
      s.problems.push_back("box " + Describe(caption, text) + " answered " + std::to_string(answer) +
                           ", which is not one of its buttons");
  } else {
    std::string why = "unexpected box " + Describe(caption, text);
    if (!s.expected.empty())
      why += " (expected " + Describe(s.expected.front().caption, s.expected.front().text) + ")";
    s.problems.push_back(why);
    answer = (type & MB_TYPEMASK) == MB_OK ? IDOK : IDCANCEL;
  }
  s.seen.push_back({caption, text, type, answer});
  return answer;
}

int ShowBox(HWND owner, const QString& text, const QString& caption, UINT type) {
  static int argc = 1;
  static char name[] = "corvala";
  static char* argv[] = {name, nullptr};
  if (!QApplication::instance()) new QApplication(argc, argv);  // lives for the process
  QWidget* parent = nullptr;
  if (owner && ownerResolver) parent = static_cast<QWidget*>(ownerResolver(owner));
  QMessageBox box(parent);
  box.setWindowTitle(caption);
  box.setText(text);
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
  std::vector<std::pair<QPushButton*, int>> made;
  for (const B& b : buttons) made.emplace_back(box.addButton(QString::fromLatin1(b.label), b.role), b.id);
  size_t def = ((type & MB_DEFMASK) >> 8);
  if (def < made.size()) box.setDefaultButton(made[def].first);
  int close = CloseAnswer(type);
  for (auto& m : made)
    if (m.second == close) box.setEscapeButton(m.first);
  if (type & (MB_SYSTEMMODAL | MB_TASKMODAL | MB_TOPMOST)) {
    box.setWindowModality(Qt::ApplicationModal);
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
  }
  box.exec();
  QAbstractButton* pressed = box.clickedButton();
  for (auto& m : made)
    if (m.first == pressed) return m.second;
  return close > 0 ? close : IDCANCEL;
}

QString FromAnsi(const char* s) {
  // Windows-1252 text to Qt.
  std::wstring w;
  int n = s ? MultiByteToWideChar(CP_ACP, 0, s, -1, nullptr, 0) : 0;
  if (n <= 0) return QString();
  w.resize(static_cast<size_t>(n));
  MultiByteToWideChar(CP_ACP, 0, s, -1, w.data(), n);
  w.resize(static_cast<size_t>(n - 1));
  return QString::fromStdWString(w);
}

}  // namespace

int MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType) {
  std::string text = lpText ? lpText : "";
  std::string caption = lpCaption ? lpCaption : "Error";
  if (Scripted()) return ScriptedAnswer(caption, text, uType);
  return ShowBox(hWnd, FromAnsi(text.c_str()), FromAnsi(caption.c_str()), uType);
}

int MessageBoxExA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType, WORD) {
  return MessageBoxA(hWnd, lpText, lpCaption, uType);
}

BOOL MessageBeep(UINT) {
  if (!Scripted() && QApplication::instance()) QApplication::beep();
  return TRUE;
}

namespace winmsgbox {
void SetOwnerResolver(OwnerResolver resolver) { ownerResolver = resolver; }
}  // namespace winmsgbox

namespace wintest {
void ExpectBox(std::string caption, std::string text, int answer) {
  Script& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.active = true;
  s.expected.push_back({std::move(caption), std::move(text), answer});
}

const std::vector<BoxSeen>& BoxesSeen() { return S().seen; }

std::string Verify() {
  Script& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  std::string report;
  for (const std::string& p : s.problems) report += p + "\n";
  for (const Expectation& e : s.expected)
    report += "box " + Describe(e.caption, e.text) + " was expected but not shown\n";
  s.expected.clear();
  s.seen.clear();
  s.problems.clear();
  return report;
}

void Reset() {
  Script& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.expected.clear();
  s.seen.clear();
  s.problems.clear();
}
}  // namespace wintest
