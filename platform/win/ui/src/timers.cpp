// Timers: each a Qt timer that marks it due; the queue hands due timers out
// as WM_TIMER when nothing else is waiting.
#include "wndimpl.h"

#include <algorithm>

namespace winui {

void KillWindowTimers(HWND h) {
  auto& ts = S().timers;
  for (auto it = ts.begin(); it != ts.end();) {
    if ((*it)->hwnd == h) {
      delete (*it)->qt;
      it = ts.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace winui

using namespace winui;

UINT_PTR SetTimer(HWND h, UINT_PTR id, UINT ms, TIMERPROC proc) {
  EnsureApp();
  if (h && !IsWindow(h)) return 0;
  if (!h) id = S().nextTimerId++;
  for (auto& t : S().timers)
    if (t->hwnd == h && t->id == id) {
      t->proc = proc;
      t->qt->start(int(std::max<UINT>(ms, 10)));
      t->due = false;
      return h ? 1 : id;
    }
  auto t = std::make_unique<Timer>();
  t->hwnd = h;
  t->id = id;
  t->proc = proc;
  t->qt = new QTimer;
  Timer* raw = t.get();
  QObject::connect(t->qt, &QTimer::timeout, [raw] { raw->due = true; });
  t->qt->start(int(std::max<UINT>(ms, 10)));
  S().timers.push_back(std::move(t));
  return h ? 1 : id;
}

BOOL KillTimer(HWND h, UINT_PTR id) {
  auto& ts = S().timers;
  for (auto it = ts.begin(); it != ts.end(); ++it)
    if ((*it)->hwnd == h && (*it)->id == id) {
      delete (*it)->qt;
      ts.erase(it);
      return TRUE;
    }
  return FALSE;
}

