// Menus, accelerator tables and the pre-translation of keys that Qt gives
// straight to hosted widgets.
#include "ctlimpl.h"

#include <win/dlgtesthook.h>
#include <win/templates.h>

#include <QAction>
#include <QFont>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace {

// One menu entry. A popup entry carries its submenu in sub and leaves id at 0; other entries carry
// a command id and no submenu, so either field tells the kinds apart.
struct Item {
  UINT flags = 0;  // MF_* state and kind bits (MF_POPUP, MF_SEPARATOR, ...)
  UINT_PTR id = 0;
  std::string text;
  HMENU sub = nullptr;
};

// The index in items is the position that MF_BYPOSITION calls and WM_INITMENUPOPUP speak of, so
// inserting or erasing an entry renumbers those after it.
struct Menu {
  bool popup = false;
  std::vector<Item> items;
};

// A window's menu bar. The record can outlive both its menu, which DestroyMenu sets to null, and
// its widget, which the QPointer clears when Qt deletes it.
struct Bar {
  HMENU menu = nullptr;
  QPointer<QMenuBar> widget;
  std::string built;  // what the widget's actions were made from
};

struct MenuState {
  std::map<HMENU, std::unique_ptr<Menu>> menus;
  // Handles are plain map keys, not addresses. The counter only grows, so a destroyed menu's
  // handle is not handed out again and a stale one simply fails the lookup.
  uintptr_t next = 0x7000;
  std::map<HWND, Bar> bars;
  std::map<HACCEL, std::vector<ACCEL>> accels;
  uintptr_t nextAccel = 0x9000;
  std::map<HWND, HACCEL> windowAccels;
  std::vector<winctl::PreTranslateHandler> handlers;
  // Scripted choices for TrackPopupMenu, taken from the front, one for each popup tracked.
  std::deque<UINT> popupAnswers;
  // Windows told of a selection in an open menu, to be told when it closes.
  std::set<HWND> hinted;
  // While this is set, keyMods replaces the live keyboard state in KeyModifiers. KeyFilter sets it
  // for the length of one PreTranslate call.
  bool haveKeyMods = false;
  UINT keyMods = 0;
};

MenuState& M() {
  static MenuState s;
  return s;
}

// Gives null for a null, unknown or destroyed handle, which is how the functions below validate
// menus. The pointer stays good until that menu is destroyed, but pointers into its items do not
// survive an insert or erase.
Menu* MenuOf(HMENU h) {
  auto it = M().menus.find(h);
  return it == M().menus.end() ? nullptr : it->second.get();
}

HMENU NewMenu(bool popup) {
  HMENU h = reinterpret_cast<HMENU>(M().next);
  M().next += 4;
  auto m = std::make_unique<Menu>();
  m->popup = popup;
  M().menus[h] = std::move(m);
  return h;
}

// Destroys a menu and the submenus below it. The entry leaves the map before the recursion, so a
// menu met a second time in the same tree is not found and the walk ends.
void DestroyTree(HMENU h) {
  auto it = M().menus.find(h);
  if (it == M().menus.end()) return;
  std::unique_ptr<Menu> m = std::move(it->second);
  M().menus.erase(it);
  for (Item& i : m->items)
    if (i.sub) DestroyTree(i.sub);
}

// Finds an item by command (searching submenus) or by position.
struct Found {
  Menu* menu = nullptr;
  HMENU handle = nullptr;
  size_t index = 0;
};

// Looks through the menu's own items before going into submenus, so with duplicate ids the
// shallower one wins within a menu. Popups and separators never match, and the depth limit ends
// the search if menus contain each other.
bool FindByCommand(HMENU h, UINT id, Found& out, int depth = 0) {
  Menu* m = MenuOf(h);
  if (!m || depth > 32) return false;
  for (size_t i = 0; i < m->items.size(); ++i) {
    Item& it = m->items[i];
    if (!(it.flags & MF_POPUP) && it.id == id && !(it.flags & MF_SEPARATOR)) {
      out = Found{m, h, i};
      return true;
    }
  }
  for (Item& it : m->items)
    if (it.sub && FindByCommand(it.sub, id, out, depth + 1)) return true;
  return false;
}

// MF_BYCOMMAND is zero, so a missing MF_BYPOSITION means a search by command through the whole
// tree. A position counts only in h itself, and one past the end fails.
bool Locate(HMENU h, UINT pos, UINT flags, Found& out) {
  Menu* m = MenuOf(h);
  if (!m) return false;
  if (flags & MF_BYPOSITION) {
    if (pos >= m->items.size()) return false;
    out = Found{m, h, pos};
    return true;
  }
  return FindByCommand(h, pos, out);
}

// The chain of popups from the bar to the item with that command.
bool PathTo(HMENU h, UINT id, std::vector<std::pair<HMENU, int>>& path, int depth = 0) {
  Menu* m = MenuOf(h);
  if (!m || depth > 32) return false;
  for (size_t i = 0; i < m->items.size(); ++i) {
    Item& it = m->items[i];
    if (!(it.flags & MF_POPUP) && !(it.flags & MF_SEPARATOR) && it.id == id) return true;
    if (it.sub) {
      // Pushed before the descent and popped when it fails, so on success only the real chain is
      // left, outermost first. An item in the popup at position 3 of the bar's first popup gives
      // positions 0, 3; an item directly on the bar gives an empty path.
      path.emplace_back(it.sub, int(i));
      if (PathTo(it.sub, id, path, depth + 1)) return true;
      path.pop_back();
    }
  }
  return false;
}

Item MakeItem(UINT flags, UINT_PTR idOrSub, LPCSTR text) {
  Item i;
  // These bits tell a call what to do or how to find an item. They are not part of the item's
  // state, so they are not stored.
  i.flags = flags & ~(MF_BYPOSITION | MF_APPEND | MF_CHANGE | MF_DELETE | MF_REMOVE);
  if (flags & MF_POPUP) {
    i.sub = reinterpret_cast<HMENU>(idOrSub);
    // A menu made with CreateMenu becomes a popup once it hangs below another.
    if (Menu* s = MenuOf(i.sub)) s->popup = true;
  } else {
    i.id = idOrSub;
  }
  // For bitmap and owner-drawn items the text argument need not point to a string, so it must not
  // be read as one.
  if (!(flags & (MF_SEPARATOR | MF_BITMAP | MF_OWNERDRAW)) && text) i.text = text;
  return i;
}

// Turns a parsed template into live menus. Children are built first because the parent's entry
// needs the finished submenu's handle. Beyond 32 levels the menu is returned empty.
HMENU Build(const std::vector<wintpl::MenuItem>& items, bool popup, int depth) {
  HMENU h = NewMenu(popup);
  if (depth > 32) return h;
  for (const wintpl::MenuItem& t : items) {
    if (t.flags & wintpl::kMenuPopup) {
      HMENU sub = Build(t.children, true, depth + 1);
      AppendMenuA(h, (t.flags & 0xFFFF) | MF_POPUP, UINT_PTR(sub), t.text.c_str());
    } else if ((t.flags & wintpl::kMenuSeparator) || (t.id == 0 && t.text.empty())) {
      // An entry with neither id nor text counts as a separator too, even without the separator
      // flag.
      AppendMenuA(h, MF_SEPARATOR, 0, nullptr);
    } else {
      AppendMenuA(h, t.flags & 0xFFFF, t.id, t.text.c_str());
    }
  }
  return h;
}

// Menu labels: '&' mnemonics are Qt's too; a '\t' or a backspace character
// puts the rest right-aligned as the shortcut text.
QString LabelOf(const std::string& text) {
  // Qt splits an action's text at the tab: "Open\aCtrl+O" becomes "Open\tCtrl+O", which shows
  // Ctrl+O in the shortcut column.
  std::string s = text;
  for (char& c : s)
    if (c == '\b' || c == '\a') c = '\t';
  return wintext::ToQt(s);
}

void FillQMenu(QMenu* q, HMENU h, HWND owner, bool post);

// The selection moved in an open menu: the owner hears of the item (a
// command id, or a popup's position with MF_POPUP and the popup's handle).
void TellSelect(HWND owner, UINT item, UINT flags, HMENU menu) {
  if (!IsWindow(owner)) return;
  // Recorded before the message goes out, so a close that happens while the owner handles it still
  // finds the entry.
  M().hinted.insert(owner);
  SendMessageA(owner, WM_MENUSELECT, MAKEWPARAM(item, flags & 0xFFFF), LPARAM(menu));
}

// The menu closed: all-ones flags and no menu, once after a selection.
void TellClosed(HWND owner) {
  // The erase comes first, so a dead window's entry goes as well, and a second call for the same
  // closing finds nothing and sends nothing.
  if (!M().hinted.erase(owner) || !IsWindow(owner)) return;
  SendMessageA(owner, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
}

// A popup of the menu went away: when no other menu took its place (the
// user moved on to the next menu of the bar) the menu is closed.
void ClosedLater(HWND owner) {
  // Qt emits aboutToHide while the popup is still on its way out. The zero timer puts off the
  // check until control is back in the event loop, when a neighbouring popup has had the chance to
  // open.
  QTimer::singleShot(0, [owner]() {
    if (!QApplication::activePopupWidget()) TellClosed(owner);
  });
}

// Adds exactly one action for each item, separators included and in the same order. TrackPopupMenu
// relies on this to map a chosen action back to its item by index.
void AddActions(QWidget* target, HMENU h, HWND owner, bool post) {
  Menu* m = MenuOf(h);
  if (!m) return;
  for (size_t i = 0; i < m->items.size(); ++i) {
    const Item& it = m->items[i];
    if (it.flags & MF_SEPARATOR) {
      auto* sep = new QAction(target);
      sep->setSeparator(true);
      target->addAction(sep);
      continue;
    }
    bool enabled = !(it.flags & (MF_GRAYED | MF_DISABLED));
    if (it.flags & MF_POPUP) {
      auto* sub = new QMenu(LabelOf(it.text), target);
      HMENU subH = it.sub;
      int pos = int(i);
      // The owner gets WM_INITMENUPOPUP first and the popup is refilled afterwards, so items that
      // the owner enables, checks or adds in that message show up in this opening.
      QObject::connect(sub, &QMenu::aboutToShow, sub, [sub, subH, h, pos, owner, post]() {
        (void)h;
        if (IsWindow(owner)) SendMessageA(owner, WM_INITMENUPOPUP, WPARAM(subH), MAKELPARAM(pos, 0));
        FillQMenu(sub, subH, owner, post);
      });
      QObject::connect(sub, &QMenu::aboutToHide, sub, [owner]() { ClosedLater(owner); });
      const UINT flags = it.flags | MF_POPUP;
      QObject::connect(sub->menuAction(), &QAction::hovered, sub,
                       [owner, pos, flags, subH]() { TellSelect(owner, UINT(pos), flags, subH); });
      sub->setEnabled(enabled);
      FillQMenu(sub, subH, owner, post);
      target->addAction(sub->menuAction());
      continue;
    }
    auto* a = new QAction(LabelOf(it.text), target);
    a->setEnabled(enabled);
    if (winctl::IsDefaultMenuItem(h, int(i))) {
      QFont bold = a->font();
      bold.setBold(true);
      a->setFont(bold);
    }
    if (it.flags & MF_CHECKED) {
      a->setCheckable(true);
      a->setChecked(true);
    }
    // The lambdas take copies of the item's values, because the item may have moved or gone by the
    // time the action fires.
    UINT id = UINT(it.id);
    UINT flags = it.flags;
    QObject::connect(a, &QAction::hovered, a, [owner, id, flags, h]() { TellSelect(owner, id, flags, h); });
    QObject::connect(a, &QAction::triggered, a, [owner, id, post]() {
      if (!IsWindow(owner)) return;
      // The menu closes before its command arrives.
      TellClosed(owner);
      if (!post) return;  // a tracked popup tells its choice itself
      // The menu's own state decides at the moment of the choice.
      if (winctl::MenuStateOfCommand(owner, id, false) & (MF_GRAYED | MF_DISABLED)) return;
      // A failed lookup above gives -1, whose bits include the grayed ones, so a command that has
      // left the window's menu posts nothing. Posting makes the command run from the message loop
      // rather than inside Qt's signal.
      PostMessageA(owner, WM_COMMAND, MAKEWPARAM(id, 0), 0);
    });
    target->addAction(a);
  }
}

// Clearing first keeps the action indexes equal to the item positions when a popup is filled
// again.
void FillQMenu(QMenu* q, HMENU h, HWND owner, bool post) {
  q->clear();
  AddActions(q, h, owner, post);
}

// Keeps a menu bar as wide as its window.
class BarResizer : public QObject {
 public:
  // The bar is the parent, so the filter is deleted with it, while the events watched are those of
  // the host window.
  BarResizer(QMenuBar* bar, QWidget* host) : QObject(bar), bar_(bar) { host->installEventFilter(this); }
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Resize && bar_) {
      auto* host = static_cast<QWidget*>(o);
      bar_->setGeometry(0, 0, std::max(host->width(), 1), bar_->sizeHint().height());
    }
    // The resize is only observed; the host must still get it.
    return false;
  }

 private:
  QPointer<QMenuBar> bar_;
};

// What the actions of a menu bar are made from, its popups' items with
// it: a bar drawn again over the same menus keeps the actions it has.
void DescribeMenu(HMENU h, std::string& out, int depth = 0) {
  // Writes nested menus into one string. The first menu handed out, holding one plain item with id
  // 100 and text "Open", gives "28672{0,100,,4:Open;}". The length before the text keeps labels
  // that contain commas or braces from being mistaken for structure.
  Menu* m = MenuOf(h);
  out += std::to_string(reinterpret_cast<uintptr_t>(h));
  if (!m || depth > 16) return;
  out += '{';
  for (size_t i = 0; i < m->items.size(); ++i) {
    const Item& it = m->items[i];
    out += std::to_string(it.flags) + ',' + std::to_string(it.id) + ',' +
           (winctl::IsDefaultMenuItem(h, int(i)) ? "d," : ",") + std::to_string(it.text.size()) + ':' + it.text;
    if (it.flags & MF_POPUP) DescribeMenu(it.sub, out, depth + 1);
    out += ';';
  }
  out += '}';
}

// Brings the bar widget in line with the window's record. SetMenu and DrawMenuBar both end up
// here, so it must cope with a missing menu, a missing widget and an unchanged menu.
void RebuildBar(HWND hwnd) {
  auto it = M().bars.find(hwnd);
  if (it == M().bars.end()) return;
  Bar& b = it->second;
  QWidget* host = winui::WidgetOf(hwnd);
  if (!b.menu || !MenuOf(b.menu) || !host) {
    // Deleted later, not at once, because this call may come from a handler that one of the bar's
    // own actions started.
    if (b.widget) b.widget->deleteLater();
    b.widget = nullptr;
    return;
  }
  if (!b.widget) {
    b.widget = new QMenuBar(host);
    b.widget->setNativeMenuBar(false);
    new BarResizer(b.widget, host);
    // The old description belonged to a widget that is gone; keeping it could leave the new bar
    // without actions.
    b.built.clear();
  }
  std::string now;
  DescribeMenu(b.menu, now);
  // Flags are part of the description, so checking or graying an item is enough to have the
  // actions made again.
  if (now != b.built || b.widget->actions().isEmpty()) {
    b.widget->clear();
    AddActions(b.widget, b.menu, hwnd, true);
    b.built = std::move(now);
  }
  b.widget->setGeometry(0, 0, std::max(host->width(), 1), b.widget->sizeHint().height());
  // Keeps the bar above the host's other child widgets, which share the same area.
  b.widget->raise();
  b.widget->show();
}

// --- key filter ---------------------------------------------------------

class KeyFilter : public QObject {
 public:
  using QObject::QObject;
  // Returning true stops Qt from delivering the key to the control; false lets it go on as usual.
  // Releases are noted for the key state but are not translated.
  bool eventFilter(QObject* obj, QEvent* e) override {
    if (e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease) return false;
    auto* w = qobject_cast<QWidget*>(obj);
    if (!w) return false;
    HWND h = winui::WindowOfWidget(w);
    if (!h) return false;
    QWidget* inner = winui::InnerWidgetOf(h);
    // Keys of a window's own surface travel through its message queue.
    if (!inner || (w != inner && !inner->isAncestorOf(w))) return false;
    auto* ke = static_cast<QKeyEvent*>(e);
    // A control's keys come straight from Qt: the keys held with them are
    // the ones the program reads meanwhile.
    winui::NoteKeyEvent(ke);
    if (e->type() != QEvent::KeyPress) return false;
    UINT vk = winctl::VirtualKeyOf(ke->key(), ke->text());
    if (!vk) return false;
    UINT mods = 0;
    if (ke->modifiers() & Qt::ShiftModifier) mods |= FSHIFT;
    if (ke->modifiers() & Qt::ControlModifier) mods |= FCONTROL;
    if (ke->modifiers() & Qt::AltModifier) mods |= FALT;
    bool alt = mods & FALT;
    // Stands in for the message a real key press would bring: the virtual key in wParam and a
    // repeat count of 1 in lParam. Alt makes it a system key.
    MSG msg{h, UINT(alt ? WM_SYSKEYDOWN : WM_KEYDOWN), vk, 1, DWORD(GetMessageTime()), POINT{0, 0}};
    // The old values are saved and put back because a handler may run its own event loop, in which
    // another key can pass through this filter before the first is done.
    bool had = M().haveKeyMods;
    UINT old = M().keyMods;
    M().haveKeyMods = true;
    M().keyMods = mods;
    bool used = winctl::PreTranslate(&msg);
    M().haveKeyMods = had;
    M().keyMods = old;
    return used;
  }
};

// Accelerators are registered on the top-level window, so a key aimed at a child is looked up by
// its root, and WM_COMMAND goes to that root.
bool WindowAccelHandler(MSG* msg) {
  HWND root = GetAncestor(msg->hwnd, GA_ROOT);
  if (!root) root = msg->hwnd;
  auto it = M().windowAccels.find(root);
  if (it == M().windowAccels.end()) return false;
  return TranslateAcceleratorA(root, it->second, msg) != 0;
}

bool DialogHandler(MSG* msg) {
  HWND root = GetAncestor(msg->hwnd, GA_ROOT);
  if (!root || !winctl::IsLayerDialog(root)) return false;
  return IsDialogMessageA(root, msg) != 0;
}

}  // namespace

namespace winctl {

void EnsureKeyFilter() {
  static bool done = false;
  // Without an application object the flag stays false, so a later call can still install the
  // filter.
  if (done || !QCoreApplication::instance()) return;
  done = true;
  QCoreApplication::instance()->installEventFilter(new KeyFilter(QCoreApplication::instance()));
}

// Windows uses the ASCII codes of capital letters and digits as virtual keys, and F1 to F12 are
// consecutive, so these are computed by offset: F5 is VK_F1 + 4. A result of 0 means no mapping,
// and KeyFilter then leaves the key to Qt.
UINT VirtualKeyOf(int k, const QString& text) {
  if (k >= Qt::Key_A && k <= Qt::Key_Z) return UINT('A' + (k - Qt::Key_A));
  if (k >= Qt::Key_0 && k <= Qt::Key_9) return UINT('0' + (k - Qt::Key_0));
  if (k >= Qt::Key_F1 && k <= Qt::Key_F12) return UINT(VK_F1 + (k - Qt::Key_F1));
  switch (k) {
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as Backtab. Windows has one Tab key, with Shift found in the modifiers.
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_End: return VK_END;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    default: break;
  }
  (void)text;
  return 0;
}

void AddPreTranslateHandler(PreTranslateHandler h) {
  auto& v = M().handlers;
  // A handler added twice is kept once, so it does not see a message twice.
  if (std::find(v.begin(), v.end(), h) == v.end()) v.push_back(h);
}

void RemovePreTranslateHandler(PreTranslateHandler h) {
  auto& v = M().handlers;
  v.erase(std::remove(v.begin(), v.end(), h), v.end());
}

// Offers a message to the registered handlers in the order they were added, then to the window's
// accelerators, then to dialog navigation. The first to return true uses it up, so an accelerator
// wins over a dialog's use of the same key.
bool PreTranslate(MSG* msg) {
  if (!msg) return false;
  // Works on a copy, since a handler may add or remove handlers while it runs. Such changes count
  // from the next message.
  auto handlers = M().handlers;
  for (PreTranslateHandler h : handlers)
    if (h(msg)) return true;
  if (WindowAccelHandler(msg)) return true;
  return DialogHandler(msg);
}

void SetWindowAccelerators(HWND topLevel, HACCEL hAccel) {
  EnsureKeyFilter();
  if (hAccel)
    M().windowAccels[topLevel] = hAccel;
  else
    M().windowAccels.erase(topLevel);
}

UINT KeyModifiers() {
  if (M().haveKeyMods) return M().keyMods;
  UINT m = 0;
  // A negative value means the high bit is set, that is, the key is down.
  if (GetKeyState(VK_SHIFT) < 0) m |= FSHIFT;
  if (GetKeyState(VK_CONTROL) < 0) m |= FCONTROL;
  if (GetKeyState(VK_MENU) < 0) m |= FALT;
  return m;
}

int MenuBarHeight(HWND hWnd) {
  auto it = M().bars.find(hWnd);
  if (it == M().bars.end() || !it->second.widget) return 0;
  return it->second.widget->sizeHint().height();
}

// Returns the item's flags, or -1 when the window has no menu or the menu lacks the command. With
// sendInit the program first gets the messages that opening the menu would bring, so it can update
// the item before its state is read.
int MenuStateOfCommand(HWND hwnd, UINT id, bool sendInit) {
  HMENU bar = GetMenu(hwnd);
  if (!bar) return -1;
  if (sendInit) {
    std::vector<std::pair<HMENU, int>> path;
    if (!PathTo(bar, id, path)) return -1;
    SendMessageA(hwnd, WM_INITMENU, WPARAM(bar), 0);
    for (auto& [sub, pos] : path) {
      // Any of these messages may destroy the window, so it is checked before each further step.
      if (!IsWindow(hwnd)) return -1;
      SendMessageA(hwnd, WM_INITMENUPOPUP, WPARAM(sub), MAKELPARAM(pos, 0));
    }
    if (!IsWindow(hwnd)) return -1;
    // The handlers may have set another menu, so both the bar and the item are looked up afresh.
    bar = GetMenu(hwnd);
  }
  Found f;
  if (!FindByCommand(bar, id, f)) return -1;
  return int(f.menu->items[f.index].flags);
}

// Acts out a user's choice: init messages, selection, closing, then the command. The command is
// sent, not posted, so it has been handled when this returns true. A missing or disabled item
// gives false.
bool ChooseMenuCommand(HWND hWnd, UINT id) {
  int st = MenuStateOfCommand(hWnd, id, true);
  if (st < 0 || (st & (MF_GRAYED | MF_DISABLED))) return false;
  Found f;
  if (FindByCommand(GetMenu(hWnd), id, f)) TellSelect(hWnd, id, UINT(st), f.handle);
  TellClosed(hWnd);
  if (!IsWindow(hWnd)) return false;
  SendMessageA(hWnd, WM_COMMAND, MAKEWPARAM(id, 0), 0);
  return true;
}

}  // namespace winctl

namespace wintest {
void ExpectPopupMenu(UINT id) { M().popupAnswers.push_back(id); }
}  // namespace wintest

// --- menus ------------------------------------------------------------------

HMENU CreateMenu() { return NewMenu(false); }
HMENU CreatePopupMenu() { return NewMenu(true); }

BOOL DestroyMenu(HMENU h) {
  if (!MenuOf(h)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Only the link is cut here. The bar's widget stays up until the next RebuildBar finds no menu
  // and drops it.
  for (auto& [hwnd, bar] : M().bars)
    if (bar.menu == h) bar.menu = nullptr;
  DestroyTree(h);
  return TRUE;
}

BOOL IsMenu(HMENU h) { return MenuOf(h) ? TRUE : FALSE; }

HMENU LoadMenuA(HINSTANCE inst, LPCSTR name) {
  wintpl::MenuTemplate t;
  if (!wintpl::LoadMenuTemplate(inst, name, t)) return nullptr;
  return Build(t.items, false, 0);
}

BOOL AppendMenuA(HMENU h, UINT flags, UINT_PTR idOrSub, LPCSTR text) {
  Menu* m = MenuOf(h);
  if (!m) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  m->items.push_back(MakeItem(flags, idOrSub, text));
  return TRUE;
}

BOOL InsertMenuA(HMENU h, UINT pos, UINT flags, UINT_PTR idOrSub, LPCSTR text) {
  Menu* m = MenuOf(h);
  if (!m) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if ((flags & MF_BYPOSITION) && pos == UINT(-1)) return AppendMenuA(h, flags, idOrSub, text);
  Found f;
  if (!Locate(h, pos, flags, f)) {
    // A position past the end appends: position 7 in a menu of three items lands at index 3. A
    // command that is not found is an error instead, as there is no place to insert before.
    if (flags & MF_BYPOSITION) return AppendMenuA(h, flags, idOrSub, text);
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // In a search by command, f.menu may be a submenu of h; the new item goes in beside the one
  // found.
  f.menu->items.insert(f.menu->items.begin() + long(f.index), MakeItem(flags, idOrSub, text));
  return TRUE;
}

BOOL ModifyMenuA(HMENU h, UINT pos, UINT flags, UINT_PTR idOrSub, LPCSTR text) {
  Found f;
  if (!Locate(h, pos, flags, f)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Item& it = f.menu->items[f.index];
  HMENU oldSub = it.sub;
  // The whole item is replaced, so a check mark or grayed state is lost unless the flags passed
  // here include it.
  it = MakeItem(flags, idOrSub, text);
  // The replaced submenu goes too, unless the caller passed the same one back in.
  if (oldSub && oldSub != it.sub) DestroyTree(oldSub);
  return TRUE;
}

// Shared by DeleteMenu, which destroys the item's submenu, and RemoveMenu, which leaves it alive
// under its handle for reuse.
static BOOL Take(HMENU h, UINT pos, UINT flags, bool destroy) {
  Found f;
  if (!Locate(h, pos, flags, f)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  HMENU sub = f.menu->items[f.index].sub;
  f.menu->items.erase(f.menu->items.begin() + long(f.index));
  if (destroy && sub) DestroyTree(sub);
  return TRUE;
}

BOOL DeleteMenu(HMENU h, UINT pos, UINT flags) { return Take(h, pos, flags, true); }
BOOL RemoveMenu(HMENU h, UINT pos, UINT flags) { return Take(h, pos, flags, false); }

// The last argument both tells how to find the item and gives its new state. MF_ENABLED is zero,
// so passing it clears both disabling bits. Returns the earlier bits, or -1 if there is no such
// item.
BOOL EnableMenuItem(HMENU h, UINT id, UINT enable) {
  Found f;
  if (!Locate(h, id, enable, f)) return BOOL(-1);
  Item& it = f.menu->items[f.index];
  UINT old = it.flags & (MF_GRAYED | MF_DISABLED);
  it.flags = (it.flags & ~UINT(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
  return BOOL(old);
}

DWORD CheckMenuItem(HMENU h, UINT id, UINT check) {
  Found f;
  if (!Locate(h, id, check, f)) return DWORD(-1);
  Item& it = f.menu->items[f.index];
  DWORD old = it.flags & MF_CHECKED;
  it.flags = (it.flags & ~UINT(MF_CHECKED)) | (check & MF_CHECKED);
  return old;
}

// Numbers in the range with no item are skipped. With first 10, last 12 and check 11, item 11 gets
// the mark while 10 and 12 lose theirs.
BOOL CheckMenuRadioItem(HMENU h, UINT first, UINT last, UINT check, UINT flags) {
  bool any = false;
  for (UINT i = first; i <= last; ++i) {
    Found f;
    if (!Locate(h, i, flags, f)) continue;
    any = true;
    Item& it = f.menu->items[f.index];
    it.flags = (it.flags & ~UINT(MF_CHECKED)) | (i == check ? MF_CHECKED : 0);
    if (i == last) break;
  }
  return any ? TRUE : FALSE;
}

HMENU GetSubMenu(HMENU h, int pos) {
  Menu* m = MenuOf(h);
  if (!m || pos < 0 || size_t(pos) >= m->items.size()) return nullptr;
  return m->items[size_t(pos)].sub;
}

int GetMenuItemCount(HMENU h) {
  Menu* m = MenuOf(h);
  if (!m) {
    SetLastError(ERROR_INVALID_HANDLE);
    return -1;
  }
  return int(m->items.size());
}

UINT GetMenuItemID(HMENU h, int pos) {
  Menu* m = MenuOf(h);
  if (!m || pos < 0 || size_t(pos) >= m->items.size()) return UINT(-1);
  const Item& it = m->items[size_t(pos)];
  if (it.flags & MF_POPUP) return UINT(-1);
  return UINT(it.id);
}

UINT GetMenuState(HMENU h, UINT id, UINT flags) {
  Found f;
  if (!Locate(h, id, flags, f)) return UINT(-1);
  const Item& it = f.menu->items[f.index];
  UINT st = it.flags & 0xFFFF;
  if (it.sub) {
    int n = GetMenuItemCount(it.sub);
    // For a popup the second byte holds the item count instead of flags: a plain popup with three
    // items gives 0x0310.
    st = (st & 0xFF) | (UINT(n < 0 ? 0 : n) << 8);
  }
  return st;
}

int GetMenuStringA(HMENU h, UINT id, LPSTR buf, int n, UINT flags) {
  Found f;
  if (!Locate(h, id, flags, f)) {
    if (buf && n > 0) buf[0] = 0;
    return 0;
  }
  const std::string& t = f.menu->items[f.index].text;
  // Without a usable buffer the call reports the text's length.
  if (!buf || n <= 0) return int(t.size());
  return winctl::CopyOut(t, buf, n);
}

BOOL SetMenu(HWND hwnd, HMENU h) {
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (h && !MenuOf(h)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  winctl::EnsureKeyFilter();
  Bar& b = M().bars[hwnd];
  b.menu = h;
  // This must come before the erase: with a null menu, RebuildBar needs the record to find the
  // widget and remove it.
  RebuildBar(hwnd);
  if (!h) M().bars.erase(hwnd);
  return TRUE;
}

HMENU GetMenu(HWND hwnd) {
  auto it = M().bars.find(hwnd);
  if (it == M().bars.end()) return nullptr;
  if (!IsWindow(hwnd)) {
    // Records of destroyed windows are dropped here, when someone next asks for them.
    M().bars.erase(it);
    return nullptr;
  }
  return MenuOf(it->second.menu) ? it->second.menu : nullptr;
}

BOOL DrawMenuBar(HWND hwnd) {
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  RebuildBar(hwnd);
  return TRUE;
}

HMENU GetSystemMenu(HWND, BOOL) { return nullptr; }

BOOL TrackPopupMenu(HMENU h, UINT flags, int x, int y, int, HWND hwnd, const RECT*) {
  Menu* m = MenuOf(h);
  if (!m) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (IsWindow(hwnd) && !(flags & TPM_NONOTIFY)) {
    // Sent before the items are read, so the owner can still change them for this showing.
    SendMessageA(hwnd, WM_INITMENUPOPUP, WPARAM(h), 0);
  }
  UINT chosen = 0;
  // A scripted run shows no menu and takes the next queued answer; an empty queue counts as
  // dismissing the popup.
  if (winctl::Scripted()) {
    if (!M().popupAnswers.empty()) {
      chosen = M().popupAnswers.front();
      M().popupAnswers.pop_front();
    }
  } else {
    winui::ProcessQtEvents();
    QMenu q;
    // With a null owner the selection and init messages are skipped, as the IsWindow checks fail.
    HWND owner = (flags & TPM_NONOTIFY) ? nullptr : hwnd;
    FillQMenu(&q, h, owner, false);
    QAction* a = q.exec(QPoint(x, y));
    TellClosed(owner);
    if (a && !a->isSeparator()) {
      // Find the id of the chosen action by its position in the tree.
      std::function<bool(QMenu*, HMENU)> find = [&](QMenu* qm, HMENU hm) -> bool {
        Menu* mm = MenuOf(hm);
        if (!mm) return false;
        auto acts = qm->actions();
        for (int i = 0; i < acts.size() && size_t(i) < mm->items.size(); ++i) {
          const Item& it = mm->items[size_t(i)];
          if (acts[i] == a && !it.sub) {
            chosen = UINT(it.id);
            return true;
          }
          if (it.sub && acts[i]->menu() && find(acts[i]->menu(), it.sub)) return true;
        }
        return false;
      };
      find(&q, h);
    }
  }
  if (chosen) {
    // Checked against the menu as it now stands, for scripted answers as well: a command that is
    // absent or disabled counts as no choice.
    Found f;
    if (!FindByCommand(h, chosen, f) ||
        (f.menu->items[f.index].flags & (MF_GRAYED | MF_DISABLED)))
      chosen = 0;
  }
  // The caller gets the id itself and no WM_COMMAND is posted. Zero means nothing was chosen.
  if (flags & TPM_RETURNCMD) return BOOL(chosen);
  if (chosen && IsWindow(hwnd)) PostMessageA(hwnd, WM_COMMAND, MAKEWPARAM(chosen, 0), 0);
  return chosen ? TRUE : FALSE;
}

// --- accelerators -------------------------------------------------------------

HACCEL CreateAcceleratorTableA(LPACCEL p, int n) {
  if (!p || n <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  HACCEL h = reinterpret_cast<HACCEL>(M().nextAccel);
  M().nextAccel += 4;
  // The entries are copied, so the caller may free its array.
  M().accels[h] = std::vector<ACCEL>(p, p + n);
  return h;
}

HACCEL LoadAcceleratorsA(HINSTANCE inst, LPCSTR name) {
  std::vector<wintpl::AccelEntry> t;
  if (!wintpl::LoadAccelerators(inst, name, t)) return nullptr;
  std::vector<ACCEL> a;
  for (const auto& e : t) a.push_back(ACCEL{BYTE(e.flags), e.key, e.id});
  if (a.empty()) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  return CreateAcceleratorTableA(a.data(), int(a.size()));
}

BOOL DestroyAcceleratorTable(HACCEL h) {
  // Windows using the table are detached first, so WindowAccelHandler is not left with a dead
  // handle.
  for (auto it = M().windowAccels.begin(); it != M().windowAccels.end();)
    it = it->second == h ? M().windowAccels.erase(it) : std::next(it);
  return M().accels.erase(h) ? TRUE : FALSE;
}

int CopyAcceleratorTableA(HACCEL h, LPACCEL out, int n) {
  auto it = M().accels.find(h);
  if (it == M().accels.end()) return 0;
  if (!out) return int(it->second.size());
  int c = std::min<int>(n, int(it->second.size()));
  for (int i = 0; i < c; ++i) out[i] = it->second[size_t(i)];
  return c;
}

int TranslateAcceleratorA(HWND hwnd, HACCEL h, LPMSG msg) {
  if (!msg || !IsWindow(hwnd)) return 0;
  auto it = M().accels.find(h);
  if (it == M().accels.end()) return 0;
  UINT m = msg->message;
  bool key = m == WM_KEYDOWN || m == WM_SYSKEYDOWN;
  bool chr = m == WM_CHAR || m == WM_SYSCHAR;
  if (!key && !chr) return 0;
  UINT mods = winctl::KeyModifiers();
  if (m == WM_SYSKEYDOWN || m == WM_SYSCHAR) mods |= FALT;
  const UINT modMask = FSHIFT | FCONTROL | FALT;
  for (const ACCEL& a : it->second) {
    bool virt = a.fVirt & FVIRTKEY;
    if (key && virt) {
      // Modifiers must match exactly: an entry for Ctrl+S does not fire on Ctrl+Shift+S.
      if (a.key != WORD(msg->wParam) || (a.fVirt & modMask) != mods) continue;
    } else if (chr && !virt) {
      if (a.key != WORD(msg->wParam)) continue;
      // Shift and Ctrl have already shaped the character itself, so only Alt is compared.
      if ((a.fVirt & FALT) != (mods & FALT)) continue;
    } else {
      continue;
    }
    // A result of -1 means the command is not in the menu, and it is still sent: accelerators need
    // no menu item.
    int st = winctl::MenuStateOfCommand(hwnd, a.cmd, true);
    if (!IsWindow(hwnd)) return 1;
    if (st >= 0 && (st & (MF_GRAYED | MF_DISABLED))) return 1;  // swallowed
    // The 1 in the high word marks the command as coming from an accelerator; menu choices send 0.
    SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(a.cmd, 1), 0);
    return 1;
  }
  return 0;
}
