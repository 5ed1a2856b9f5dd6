// The script editor window over a caller's text buffer.
#include <kxedit/editwin.h>

#include <owl/owl.h>

#include <cstdlib>
#include <cstring>
#include <map>

namespace {

// Undo, cut, copy and paste are passed to the edit control under the same numbers, so those four
// must stay ids that it handles itself.
enum : UINT {
  kCmNew = 24331,
  kCmOpen = 24332,
  kCmSave = 24333,
  kCmSaveAs = 24334,
  kCmExit = 24310,
  kCmUndo = 24321,
  kCmCut = 24322,
  kCmCopy = 24323,
  kCmPaste = 24324,
  kCmDelete = 24325,
  kCmTab = 24327,
  kCmFind = 24351,
  kCmReplace = 24352,
  kCmFindNext = 24353,
};

constexpr size_t kTitleSize = 128;
// Shared by the editor windows: creating another window changes the title that an older one takes
// up after its next Open or Save As.
char gTitle[kTitleSize] = "";

// Memory from a replacement allocator is later released with std::free, so it must come from
// malloc or be null.
kxedit::Allocator gAlloc = nullptr;
void* Allocate(size_t n) { return gAlloc ? gAlloc(n) : std::malloc(n); }

// The library's module, which holds the menu and accelerator resources.
TModule* EditModule() {
  // Runs once; a failed load is remembered as null, and MakeFileWindow then returns 1 on each
  // call.
  static TModule* module = [] {
    HINSTANCE inst = GetModuleHandleA("kxedit");
    auto* m = new TModule("EditDLL", inst);
    if (!m->Status()) {
      delete m;
      return static_cast<TModule*>(nullptr);
    }
    return m;
  }();
  return module;
}

// Makes the module during static initialization instead of at the first window. The function-local
// static in EditModule keeps this independent of initialization order.
struct LoadTime {
  LoadTime() { EditModule(); }
} loadTime;

// Parent objects made around foreign handles, released with the last
// editor window that uses them.
struct Alias {
  TWindow* window;
  // Editor windows holding this entry; at zero the entry is erased and the object deleted.
  int users;
};
std::map<HWND, Alias>& Aliases() {
  static std::map<HWND, Alias> m;
  return m;
}

class TMyEditFile : public TEditFile {
 public:
  TMyEditFile(TWindow* parent, TModule* module) : TEditFile(parent, 0, "", 0, 0, 300, 300, nullptr, module) {
    Attr.Style &= ~DWORD(WS_BORDER);
  }
};

class TMyFileWindow : public TFrameWindow {
 public:
  // The out pointer is filled here, before any window exists, so MakeFileWindow has to null it
  // again when Create fails.
  TMyFileWindow(TWindow* parent, const char* title, char** buffer, int* openFlag, TWindow** out, int startLine,
                HWND aliasOf)
      : TFrameWindow(parent, nullptr, nullptr, false, EditModule()),
        Buffer(buffer),
        OpenFlag(openFlag),
        StartLine(startLine),
        aliasOf_(aliasOf) {
    Attr.X = 100;
    Attr.Y = 100;
    Attr.W = 300;
    Attr.H = 300;
    Attr.Style = 0x90CF0000;
    Attr.AccelTable = "ACC_FILECOM";
    SetFlag(wfDeleteOnClose);
    if (out) *out = this;
    // One title text for every editor window; longer titles are cut.
    const char* t = title ? title : "";
    std::strncpy(gTitle, t, kTitleSize - 1);
    // strncpy adds no terminator when the title has 127 characters or more.
    gTitle[kTitleSize - 1] = 0;
    Edit = new TMyEditFile(this, EditModule());
  }

  // The order matters: Closing stops EvSize from laying out the edit control, and the frame leaves
  // its parent before ReleaseAlias may delete that parent object.
  ~TMyFileWindow() override {
    Closing = true;
    DetachFromParent();
    ReleaseAlias();
  }

  const char* GetClassName() override { return "MYFileSpecWndClass"; }

  void SetupWindow() override {
    // The base call creates the edit control's window, which the lines below need. The text goes
    // in before the caret is placed, and Layout comes last because the menu bar takes part of the
    // client area.
    TFrameWindow::SetupWindow();
    ::SetWindowTextA(Edit->HWindow, Buffer && *Buffer ? *Buffer : "");
    Edit->ClearModify();
    SetCaption(gTitle);
    GotoLine(StartLine);
    Edit->SetFocus();
    if (HMENU m = Module ? Module->LoadMenu("EDIT_FILECOM") : nullptr) {
      SetMenu(m);
      DrawMenuBar();
    }
    Layout();
  }

  bool Find(TEventInfo& ev) override {
    if (ev.Msg == WM_SYSCOMMAND) {
      // Windows uses the low four bits of a system command internally, so they are masked off
      // before comparing.
      if ((ev.WParam & 0xFFF0) == SC_CLOSE) {
        CloseWindow();
        ev.Result = 0;
        return true;
      }
      return false;
    }
    // A nonzero LParam marks a notification from a control, not a menu or accelerator command.
    if (ev.Msg != WM_COMMAND || ev.LParam) return TFrameWindow::Find(ev);
    switch (ev.Id) {
      case kCmNew: Edit->NewFile(); break;
      case kCmOpen:
        Edit->Open();
        // Puts the shared title back, whatever file was chosen.
        SetCaption(gTitle);
        break;
      case kCmSave: Edit->Save(); break;
      case kCmSaveAs:
        Edit->SaveAs();
        SetCaption(gTitle);
        break;
      case kCmExit:
        ::SendMessageA(HWindow, WM_SYSCOMMAND, SC_CLOSE, 0);
        // Returns without the focus step below, since the frame may be gone after closing.
        return true;
      case kCmUndo:
      case kCmCut:
      case kCmCopy:
      case kCmPaste: Edit->SendMessage(WM_COMMAND, ev.Id, 0); break;
      case kCmDelete: Edit->SendMessage(WM_KEYDOWN, VK_DELETE, 0); break;
      case kCmTab: Edit->Insert("\t"); break;
      // Find and Replace return at once, so focus is not pulled back to the text from their
      // dialogs.
      case kCmFind: Edit->CmEditFind(); return true;
      case kCmReplace: Edit->CmEditReplace(); return true;
      case kCmFindNext: Edit->CmEditFindNext(); break;
      default: return TFrameWindow::Find(ev);
    }
    if (IsWindow() && Edit->IsWindow()) Edit->SetFocus();
    return true;
  }

  void EvSize(UINT type, const TSize& size) override {
    TWindow::EvSize(type, size);
    if (!Closing) Layout();
  }

  // Closing copies the text back first; the window stays open when that fails.
  bool CanClose() override {
    if (!CopyBack()) return false;
    // Cleared after the copy has succeeded, so a caller that sees 0 can take the text from the
    // buffer.
    if (OpenFlag) *OpenFlag = 0;
    return true;
  }

  void GotoLine(int line) {
    if (line <= 0 || !Edit->IsWindow()) return;
    int index = Edit->GetLineIndex(line - 1);
    if (index < 0) return;  // past the last line: the caret stays
    Edit->SetSelection(index, index);
    Edit->ScrollCaret();
  }

  // The old text is freed only once its replacement exists.
  bool CopyBack() {
    // With no buffer or no edit window there is nothing to copy; this counts as success so that it
    // does not block closing.
    if (!Buffer || !Edit->IsWindow()) return true;
    int n = Edit->GetTextLen();
    // An empty text is handed back as a null pointer, not as "".
    if (n <= 0) {
      std::free(*Buffer);
      *Buffer = nullptr;
      return true;
    }
    auto* p = static_cast<char*>(Allocate(size_t(n) + 1));
    if (!p) {
      ::MessageBoxA(HWindow, "Out of Memory", "", MB_ICONSTOP);
      return false;
    }
    int got = ::GetWindowTextA(Edit->HWindow, p, n + 1);
    // Terminates at the length actually copied, which may be less than n.
    p[got < 0 ? 0 : got] = 0;
    // The caller's text must come from malloc, because it is freed here.
    std::free(*Buffer);
    *Buffer = p;
    return true;
  }

 private:
  void Layout() {
    // A size message can arrive before the edit control has its window.
    if (Edit && Edit->IsWindow()) Edit->MoveWindow(GetUsableClientRect(), true);
  }
  void ReleaseAlias() {
    if (!aliasOf_) return;
    auto it = Aliases().find(aliasOf_);
    // Cleared first, so a second call cannot lower the count twice.
    aliasOf_ = nullptr;
    if (it == Aliases().end()) return;
    if (--it->second.users == 0) {
      TWindow* a = it->second.window;
      // The entry leaves the map before the object is deleted, so no lookup can find a dying
      // parent.
      Aliases().erase(it);
      delete a;
    }
  }

  // Points at the caller's own pointer, which must outlive the window.
  char** Buffer;
  int* OpenFlag;
  int StartLine;
  bool Closing = false;
  TMyEditFile* Edit = nullptr;
  HWND aliasOf_;
};

// Gives null for a null pointer and for windows of another class, which the exports below rely on.
TMyFileWindow* EditorOf(TWindow* w) { return dynamic_cast<TMyFileWindow*>(w); }

}  // namespace

// Returns 0 on success, 1 when the module or the frame object is lacking, and 2 when the parent is
// not a window or Create fails. The open flag is not set here; the caller sets it, and closing
// clears it.
extern "C" int MakeFileWindow(HWND parent, const char* title, char** buffer, int* openFlag, TWindow** window,
                              int startLine) {
  if (window) *window = nullptr;
  TModule* module = EditModule();
  if (!module) return 1;
  TWindow* parentObj = nullptr;
  HWND aliasOf = nullptr;
  if (parent) {
    parentObj = TWindow::FromHandle(parent);
    if (!parentObj) {
      if (!::IsWindow(parent)) return 2;
      auto it = Aliases().find(parent);
      // A new entry starts at zero users; the increment below counts this editor, whether the
      // entry is new or reused.
      if (it == Aliases().end()) it = Aliases().emplace(parent, Alias{new TWindow(parent, module), 0}).first;
      parentObj = it->second.window;
      it->second.users++;
      aliasOf = parent;
    }
  }
  TMyFileWindow* frame = new (std::nothrow) TMyFileWindow(parentObj, title, buffer, openFlag, window, startLine, aliasOf);
  if (!frame) {
    // There is no frame whose destructor could give the parent object back, so the count taken
    // above is undone here.
    if (aliasOf && --Aliases()[aliasOf].users == 0) {
      delete Aliases()[aliasOf].window;
      Aliases().erase(aliasOf);
    }
    return 1;
  }
  if (!frame->Create()) {
    // Nothing is handed out for a window that does not exist.
    if (window) *window = nullptr;
    // With the flag cleared, the delete below is the one that destroys the frame; its destructor
    // also releases the parent alias.
    frame->ClearFlag(wfDeleteOnClose);
    delete frame;
    return 2;
  }
  return 0;
}

extern "C" int CGotoLine(TWindow* window, int line) {
  if (TMyFileWindow* f = EditorOf(window)) f->GotoLine(line);
  return 0;
}

// Returns 1 when memory for the copy runs out; a window that is not an editor gives 0, like a
// success.
extern "C" int CUpdateBuffer(TWindow* window) {
  TMyFileWindow* f = EditorOf(window);
  if (!f) return 0;
  return f->CopyBack() ? 0 : 1;
}

namespace kxedit {
// Null brings back malloc.
void SetAllocatorForTest(Allocator a) { gAlloc = a; }
const char* SharedTitle() { return gTitle; }
}  // namespace kxedit
