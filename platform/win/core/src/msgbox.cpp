// Message boxes: the scripted answers for tests, else the presenter the
// window library registers.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <win/errors.h>
#include <win/msgbox.h>
#include <win/testhook.h>

#include "internal.h"

namespace {

// Decides how a message box is answered: by the test script when scripting is on, else by the
// registered presenter. ExpectBox queues expected boxes, ScriptedAnswer consumes them in order and
// notes mismatches, and Verify turns the leftovers into a report and clears them. The functions
// that change the script hold its mutex, while resolver and presenter are separate atomics.
struct Expectation {
  std::string caption;
  std::string text;
  int answer;
};

struct Script {
  std::mutex mutex;
  // Verify and Reset leave it set, so after one ExpectBox call later boxes stay scripted.
  bool active = false;  // set by ExpectBox
  std::deque<Expectation> expected;
  std::vector<wintest::BoxSeen> seen;
  std::vector<std::string> problems;
};

Script& S() {
  static auto* s = new Script;
  return *s;
}

std::atomic<winmsgbox::OwnerResolver> ownerResolver{nullptr};
std::atomic<const winmsgbox::Presenter*> presenter{nullptr};

bool Scripted() {
  const char* v = std::getenv("CORVALA_SCRIPTED_ANSWERS");
  return (v && std::string(v) == "1") || S().active;
}

// Icon and default-button flags are masked off before the comparison, and an unknown type counts
// as a plain OK box.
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

std::string Describe(const std::string& caption, const std::string& text) {
  return "\"" + caption + "\": \"" + text + "\"";
}

int ScriptedAnswer(const std::string& caption, const std::string& text, UINT type) {
  Script& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  int answer;
  // Just the front expectation is tried, so the order of boxes matters. An empty caption or text
  // in it matches whatever is shown.
  if (!s.expected.empty() && (s.expected.front().caption.empty() || s.expected.front().caption == caption) &&
      (s.expected.front().text.empty() || s.expected.front().text == text)) {
    answer = s.expected.front().answer;
    s.expected.pop_front();
    // An answer the box can't give is still returned, but Verify will report it.
    if (!HasButton(type, answer))
      s.problems.push_back("box " + Describe(caption, text) + " answered " + std::to_string(answer) +
                           ", which is not one of its buttons");
  } else {
    std::string why = "unexpected box " + Describe(caption, text);
    // The expectation is left queued, so it can match a later box or be reported as not shown.
    if (!s.expected.empty())
      why += " (expected " + Describe(s.expected.front().caption, s.expected.front().text) + ")";
    s.problems.push_back(why);
    answer = (type & MB_TYPEMASK) == MB_OK ? IDOK : IDCANCEL;
  }
  s.seen.push_back({caption, text, type, answer});
  return answer;
}

}  // namespace

int MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType) {
  std::string text = lpText ? lpText : "";
  // A null caption gets the Win32 default title.
  std::string caption = lpCaption ? lpCaption : "Error";
  if (Scripted()) return ScriptedAnswer(caption, text, uType);
  const winmsgbox::Presenter* p = presenter.load();
  if (!p || !p->show) {
    // Nothing can show it: say so where someone may read it, never wait.
    std::fprintf(stderr, "corvala: message box \"%s\": %s\n", caption.c_str(), text.c_str());
    SetLastError(ERROR_NOT_SUPPORTED);
    return 0;
  }
  winmsgbox::OwnerResolver resolve = ownerResolver.load();
  // The owner stays null when no window is given or no resolver is registered.
  void* owner = hWnd && resolve ? resolve(hWnd) : nullptr;
  return p->show(owner, text.c_str(), caption.c_str(), uType);
}

int MessageBoxExA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType, WORD) {
  return MessageBoxA(hWnd, lpText, lpCaption, uType);
}

BOOL MessageBeep(UINT) {
  const winmsgbox::Presenter* p = presenter.load();
  if (!Scripted() && p && p->beep) p->beep();
  return TRUE;
}

namespace winmsgbox {
void SetOwnerResolver(OwnerResolver resolver) { ownerResolver = resolver; }
// The pointer is stored, not the structure, so *p must stay alive while registered.
void SetPresenter(const Presenter* p) { presenter = p; }
}  // namespace winmsgbox

namespace wintest {
void ExpectBox(std::string caption, std::string text, int answer) {
  Script& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.active = true;
  s.expected.push_back({std::move(caption), std::move(text), answer});
}

// The reference follows the live list, which Verify and Reset empty; read it before calling them.
const std::vector<BoxSeen>& BoxesSeen() { return S().seen; }

// An empty result means that the boxes shown matched the expectations, in order and number.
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
