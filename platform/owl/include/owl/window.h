// The framework's window: a C++ object bound to a window handle, with a
// response table searched before the default handling of each message, and
// the frame window that holds a client window, a menu and accelerators.
#pragma once
#include <owl/geometry.h>
#include <owl/module.h>

#include <string>
#include <vector>

// One message as the response tables see it.
struct TEventInfo {
  UINT Msg;
  UINT Id;  // the command id for WM_COMMAND, else 0
  WPARAM WParam;
  LPARAM LParam;
  LRESULT Result = 0;
};

// A response table entry: a message (0 for a menu or control command) and a
// command id, with a handler that either takes no arguments (commands) or
// the message's parameters.
template <class T>
struct TResponseEntry {
  UINT Msg;
  UINT Id;
  void (T::*Command)();
  LRESULT (T::*Handler)(WPARAM, LPARAM);
};

// Searches a table for the event and runs the first matching entry.
template <class T, size_t N>
bool FindInTable(T* self, const TResponseEntry<T> (&table)[N], TEventInfo& ev) {
  for (const TResponseEntry<T>& e : table) {
    bool match = e.Msg == 0 ? (ev.Msg == WM_COMMAND && ev.Id == e.Id) : (ev.Msg == e.Msg);
    if (!match) continue;
    if (e.Command) {
      (self->*e.Command)();
      ev.Result = 0;
    } else if (e.Handler) {
      ev.Result = (self->*e.Handler)(ev.WParam, ev.LParam);
    }
    return true;
  }
  return false;
}

// Window flags.
enum : unsigned {
  wfAlias = 0x0001,          // made around a foreign handle
  wfDeleteOnClose = 0x0002,  // the object is deleted with its window
  wfMainWindow = 0x0004,
  wfDialog = 0x0008,         // a dialog: unhandled messages go back to the dialog manager
};

class TWindow {
 public:
  struct TWindowAttr {
    DWORD Style = WS_CHILD | WS_VISIBLE;
    DWORD ExStyle = 0;
    int X = CW_USEDEFAULT, Y = CW_USEDEFAULT, W = CW_USEDEFAULT, H = CW_USEDEFAULT;
    int Id = 0;
    std::string Menu;         // menu resource name (frames)
    std::string AccelTable;   // accelerator resource name
    LPVOID Param = nullptr;
  };

  TWindow(TWindow* parent, const char* title = nullptr, TModule* module = nullptr);
  // An alias around a window this framework did not make; never destroys it.
  // Over a window bound to an object already, that object stays bound.
  TWindow(HWND handle, TModule* module = nullptr);
  virtual ~TWindow();
  TWindow(const TWindow&) = delete;
  TWindow& operator=(const TWindow&) = delete;

  // Makes the window (registering the class first) and runs SetupWindow;
  // false when it cannot be made.
  virtual bool Create();
  // After the window exists: makes the child windows.
  virtual void SetupWindow();
  virtual void CleanupWindow() {}
  virtual bool CanClose();
  // Closes the window when CanClose agrees.
  virtual void CloseWindow(int retVal = 0);
  virtual void Destroy(int retVal = 0);
  virtual bool PreProcessMsg(MSG& msg);
  // The response-table look-up; derived classes search their table, then
  // their base's.
  virtual bool Find(TEventInfo& ev);
  virtual LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp);
  // The processing the window's class (or the subclassed control) gives.
  LRESULT DefaultProcessing();
  // The default procedure of windows of this framework's own classes.
  virtual LRESULT DefProc(UINT msg, WPARAM wp, LPARAM lp) { return ::DefWindowProcA(HWindow, msg, wp, lp); }
  virtual const char* GetClassName();
  virtual void GetWindowClass(WNDCLASSA& wc);

  // Default handlers.
  virtual void EvSize(UINT sizeType, const TSize& size);
  virtual LRESULT EvSysCommand(UINT cmd, LPARAM lp);
  virtual void EvClose();
  virtual LRESULT EvCommand(UINT id, HWND ctl, UINT notify);

  HWND GetHandle() const { return HWindow; }
  operator HWND() const { return HWindow; }
  TWindow* GetParent() const { return Parent; }
  TModule* GetModule() const { return Module; }
  bool IsWindow() const { return HWindow && ::IsWindow(HWindow); }
  // Leaves the parent's list of children (the parent no longer deletes it).
  void DetachFromParent() {
    if (Parent) Parent->RemoveChild(this);
    Parent = nullptr;
  }
  void SetFlag(unsigned f) { Flags |= f; }
  void ClearFlag(unsigned f) { Flags &= ~f; }
  bool IsFlagSet(unsigned f) const { return (Flags & f) != 0; }

  void SetCaption(const char* title);
  std::string GetCaption() const;
  TRect GetClientRect() const;
  TRect GetWindowRect() const;
  bool MoveWindow(const TRect& r, bool repaint = false);
  bool ShowWindow(int cmd) { return ::ShowWindow(HWindow, cmd); }
  HWND SetFocus() { return ::SetFocus(HWindow); }
  LRESULT SendMessage(UINT m, WPARAM wp = 0, LPARAM lp = 0) { return ::SendMessageA(HWindow, m, wp, lp); }
  bool PostMessage(UINT m, WPARAM wp = 0, LPARAM lp = 0) { return ::PostMessageA(HWindow, m, wp, lp); }
  bool SetMenu(HMENU m) { return ::SetMenu(HWindow, m); }
  void DrawMenuBar() { ::DrawMenuBar(HWindow); }
  void Invalidate(bool erase = true) { ::InvalidateRect(HWindow, nullptr, erase); }
  int MessageBox(const char* text, const char* caption = nullptr, UINT type = MB_OK);

  // The window object kept for a handle, or null.
  static TWindow* FromHandle(HWND h);

  TWindowAttr Attr;
  std::string Title;
  HWND HWindow = nullptr;

 protected:
  void AddChild(TWindow* c);
  void RemoveChild(TWindow* c);
  // Binds the object to a handle it made or subclassed.
  void Attach(HWND h);
  void Detach();

  TWindow* Parent = nullptr;
  TModule* Module = nullptr;
  std::vector<TWindow*> Children;
  unsigned Flags = 0;
  WNDPROC DefaultProc = nullptr;  // the subclassed control's own procedure

  friend LRESULT OwlStdWndProc(HWND, UINT, WPARAM, LPARAM);
  friend LRESULT OwlDispatch(TWindow* w, UINT m, WPARAM wp, LPARAM lp, bool* unhandled);
  friend class TFrameWindow;
  friend class TDialog;
  friend class TMDIChild;
  friend class TDecoratedMDIFrame;
  // Binds the next window created on this thread to the object.
  static void SetCreating(TWindow* w);

 private:
  UINT curMsg_ = 0;
  int depth_ = 0;               // messages being handled (nested sends)
  bool unhandled_ = false;      // a dialog's message went to the default processing
  bool deletePending_ = false;  // deleted once the outermost message returns
  WPARAM curWp_ = 0;
  LPARAM curLp_ = 0;
};

LRESULT OwlStdWndProc(HWND h, UINT m, WPARAM wp, LPARAM lp);
// Runs one message through a window object (its response table and
// handlers), deleting the object afterwards when its window went away.
LRESULT OwlDispatch(TWindow* w, UINT m, WPARAM wp, LPARAM lp, bool* unhandled = nullptr);

// A top-level frame with an optional client window that fills its client
// area, a menu and an accelerator table from its module.
class TFrameWindow : public TWindow {
 public:
  TFrameWindow(TWindow* parent, const char* title = nullptr, TWindow* client = nullptr,
               bool shrinkToClient = false, TModule* module = nullptr);
  ~TFrameWindow() override;
  void SetupWindow() override;
  bool PreProcessMsg(MSG& msg) override;
  void EvSize(UINT sizeType, const TSize& size) override;
  bool AssignMenu(const char* name);
  TWindow* GetClientWindow() const { return ClientWnd; }
  void SetClientWindow(TWindow* c) { ClientWnd = c; }
  // The part of the client area below the menu bar.
  TRect GetUsableClientRect() const;

 protected:
  TWindow* ClientWnd = nullptr;
  HACCEL HAccel = nullptr;
  HMENU HMenu = nullptr;
};
