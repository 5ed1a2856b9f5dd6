// Controls, the search edit and the file edit.
#include <owl/control.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cctype>
#include <cstring>

// --- controls ---------------------------------------------------------------------

TControl::TControl(TWindow* parent, int id, const char* text, int x, int y, int w, int h, TModule* module)
    : TWindow(parent, text, module) {
  Attr.Id = id;
  Attr.X = x;
  Attr.Y = y;
  Attr.W = w;
  Attr.H = h;
  // Derived constructors assign Style afresh instead of adding to it, so WS_GROUP and WS_TABSTOP
  // stay only where a class names them again.
  Attr.Style = WS_CHILD | WS_VISIBLE | WS_GROUP | WS_TABSTOP;
}

// For an item the dialog template makes. Position and style are left alone because the item
// already has its own; bound_ sends Create to BindToItem.
TControl::TControl(TWindow* parent, int resourceId, TModule* module) : TWindow(parent, nullptr, module) {
  Attr.Id = resourceId;
  bound_ = true;
}

bool TControl::BindToItem() {
  // A second call must not subclass again: DefaultProc would then hold OwlStdWndProc itself and
  // the control's own procedure would be lost.
  if (HWindow) return true;
  // The parent's window must exist first; without it, or without an item of this id, the bind
  // fails and the object stays without a handle.
  HWND h = Parent && Parent->HWindow ? GetDlgItem(Parent->HWindow, Attr.Id) : nullptr;
  if (!h) return false;
  // SetWindowLongPtrA returns the procedure it replaces, which is kept so that unhandled messages
  // can still reach the control.
  DefaultProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(h, GWLP_WNDPROC, LONG_PTR(OwlStdWndProc)));
  Attach(h);
  // Runs last because the overrides send messages to the control, such as the text limits, and
  // need the handle in place.
  SetupWindow();
  return true;
}

bool TControl::Create() {
  if (HWindow) return true;
  if (bound_) return BindToItem();
  HWND parent = Parent ? Parent->HWindow : nullptr;
  // For a child window the menu parameter carries the control id, hence the cast.
  HWND h = CreateWindowExA(Attr.ExStyle, GetClassName(), Title.c_str(), Attr.Style, Attr.X, Attr.Y, Attr.W,
                           Attr.H, parent, reinterpret_cast<HMENU>(INT_PTR(Attr.Id)),
                           Module ? Module->GetInstance() : nullptr, Attr.Param);
  if (!h) return false;
  // The control's own procedure runs under the framework's.
  DefaultProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(h, GWLP_WNDPROC, LONG_PTR(OwlStdWndProc)));
  Attach(h);
  // A control made by hand starts with the system font, so it takes over the parent's. Bound items
  // skip this step.
  if (parent) ::SendMessageA(h, WM_SETFONT, WPARAM(::SendMessageA(parent, WM_GETFONT, 0, 0)), FALSE);
  SetupWindow();
  return true;
}

TStatic::TStatic(TWindow* parent, int id, const char* text, int x, int y, int w, int h, UINT textLimit,
                 TModule* module)
    : TControl(parent, id, text, x, y, w, h, module), TextLimit(textLimit) {
  Attr.Style = WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT;
}

TStatic::TStatic(TWindow* parent, int resourceId, UINT textLimit, TModule* module)
    : TControl(parent, resourceId, module), TextLimit(textLimit) {}

std::string TStatic::GetText() const {
  // Before the window exists the text lives in Title, which Create hands to the new window;
  // afterwards the window holds the current text.
  if (!HWindow) return Title;
  int n = GetWindowTextLengthA(HWindow);
  // One extra byte for the zero that GetWindowTextA writes; the resize below drops it again.
  std::string s(size_t(n) + 1, '\0');
  GetWindowTextA(HWindow, s.data(), n + 1);
  s.resize(size_t(n));
  return s;
}

void TStatic::SetText(const char* s) {
  std::string t = s ? s : "";
  // TextLimit counts the ending zero, so a limit of 41 keeps at most 40 characters. A limit of 0
  // means no cutting.
  if (TextLimit && t.size() >= TextLimit) t.resize(TextLimit - 1);
  if (HWindow)
    SetWindowTextA(HWindow, t.c_str());
  else
    Title = t;
}

TButton::TButton(TWindow* parent, int id, const char* text, int x, int y, int w, int h, bool isDefault,
                 TModule* module)
    : TControl(parent, id, text, x, y, w, h, module) {
  Attr.Style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | (isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
}

TButton::TButton(TWindow* parent, int resourceId, TModule* module) : TControl(parent, resourceId, module) {}

TCheckBox::TCheckBox(TWindow* parent, int resourceId, TModule* module) : TButton(parent, resourceId, module) {}
TCheckBox::TCheckBox(TWindow* parent, int id, const char* text, int x, int y, int w, int h, TModule* module)
    : TButton(parent, id, text, x, y, w, h, false, module) {
  Attr.Style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX;
}

TRadioButton::TRadioButton(TWindow* parent, int resourceId, TModule* module)
    : TCheckBox(parent, resourceId, module) {}
TRadioButton::TRadioButton(TWindow* parent, int id, const char* text, int x, int y, int w, int h,
                           TModule* module)
    : TCheckBox(parent, id, text, x, y, w, h, module) {
  // No WS_TABSTOP here, unlike the check box whose style this replaces.
  Attr.Style = WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON;
}

TGroupBox::TGroupBox(TWindow* parent, int resourceId, TModule* module) : TControl(parent, resourceId, module) {}
TGroupBox::TGroupBox(TWindow* parent, int id, const char* text, int x, int y, int w, int h, TModule* module)
    : TControl(parent, id, text, x, y, w, h, module) {
  Attr.Style = WS_CHILD | WS_VISIBLE | BS_GROUPBOX;
}

TListBox::TListBox(TWindow* parent, int resourceId, TModule* module) : TControl(parent, resourceId, module) {}
TListBox::TListBox(TWindow* parent, int id, int x, int y, int w, int h, TModule* module)
    : TControl(parent, id, nullptr, x, y, w, h, module) {
  Attr.Style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY;
}

std::string TListBox::GetString(int i) {
  LRESULT n = SendMessage(LB_GETTEXTLEN, WPARAM(i));
  // LB_ERR is negative, so an index out of range gives an empty string rather than a huge size_t.
  if (n < 0) return std::string();
  std::string s(size_t(n) + 1, '\0');
  SendMessage(LB_GETTEXT, WPARAM(i), LPARAM(s.data()));
  s.resize(size_t(n));
  return s;
}

TComboBox::TComboBox(TWindow* parent, int resourceId, UINT textLimit, TModule* module)
    : TControl(parent, resourceId, module), TextLimit(textLimit) {}
TComboBox::TComboBox(TWindow* parent, int id, int x, int y, int w, int h, DWORD style, UINT textLimit,
                     TModule* module)
    : TControl(parent, id, nullptr, x, y, w, h, module), TextLimit(textLimit) {
  Attr.Style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | style;
}

void TComboBox::SetupWindow() {
  TControl::SetupWindow();
  // The list box part is unaffected; this bounds what can be typed in the edit field, one less
  // than TextLimit to leave room for the zero.
  if (TextLimit) SendMessage(CB_LIMITTEXT, WPARAM(TextLimit - 1));
}

std::string TComboBox::GetText() {
  int n = GetWindowTextLengthA(HWindow);
  std::string s(size_t(n) + 1, '\0');
  GetWindowTextA(HWindow, s.data(), n + 1);
  s.resize(size_t(n));
  return s;
}

// --- edits ------------------------------------------------------------------------

TEdit::TEdit(TWindow* parent, int id, const char* text, int x, int y, int w, int h, UINT textLimit, bool multiline,
             TModule* module)
    : TStatic(parent, id, text, x, y, w, h, textLimit, module) {
  Attr.Style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_LEFT | ES_AUTOHSCROLL;
  // Added to the single-line style, so ES_AUTOHSCROLL stays on and long lines scroll instead of
  // wrapping.
  if (multiline) Attr.Style |= ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL | WS_HSCROLL;
}

TEdit::TEdit(TWindow* parent, int resourceId, UINT textLimit, TModule* module)
    : TStatic(parent, resourceId, textLimit, module) {}

void TEdit::SetupWindow() {
  TStatic::SetupWindow();
  if (TextLimit) SendMessage(EM_LIMITTEXT, WPARAM(TextLimit - 1));
}

void TEdit::GetSelection(int& start, int& end) {
  // The pointer form of EM_GETSEL gives full 32-bit positions; its packed return value has only 16
  // bits for each end.
  DWORD a = 0, b = 0;
  SendMessage(EM_GETSEL, WPARAM(&a), LPARAM(&b));
  start = int(a);
  end = int(b);
}

bool TEdit::Find(TEventInfo& ev) {
  static const TResponseEntry<TEdit> table[] = {
      {0, CM_EDITUNDO, &TEdit::CmEditUndo, nullptr},     {0, CM_EDITCUT, &TEdit::CmEditCut, nullptr},
      {0, CM_EDITCOPY, &TEdit::CmEditCopy, nullptr},     {0, CM_EDITPASTE, &TEdit::CmEditPaste, nullptr},
      {0, CM_EDITDELETE, &TEdit::CmEditDelete, nullptr}, {0, CM_EDITCLEAR, &TEdit::CmEditClear, nullptr},
  };
  // The class's own commands are tried first, then the base's. Each derived edit repeats this
  // pattern, so a command travels from the most derived table down to TStatic.
  return FindInTable(this, table, ev) || TStatic::Find(ev);
}

// --- search -----------------------------------------------------------------------

TEditSearch::TEditSearch(TWindow* parent, int id, const char* text, int x, int y, int w, int h, TModule* module)
    : TEdit(parent, id, text, x, y, w, h, 0, true, module) {
  // The modeless find dialog keeps using this structure and the two buffers after FindTextA
  // returns, so they are members and must live as long as the dialog does.
  SearchData.lStructSize = sizeof SearchData;
  SearchData.Flags = FR_DOWN;
  SearchData.lpstrFindWhat = FindWhat;
  SearchData.wFindWhatLen = sizeof FindWhat;
  SearchData.lpstrReplaceWith = ReplaceWith;
  SearchData.wReplaceWithLen = sizeof ReplaceWith;
}

TEditSearch::~TEditSearch() {
  // The dialog still points into SearchData, so it has to go before this object's memory does. The
  // handle is cleared first so that nothing run during the destruction takes the dialog for an
  // open one.
  if (SearchDialog && ::IsWindow(SearchDialog)) {
    HWND d = SearchDialog;
    SearchDialog = nullptr;
    DestroyWindow(d);
  }
}

bool TEditSearch::Find(TEventInfo& ev) {
  // The dialog reports through a registered message whose number is known only at run time, so it
  // is compared here, ahead of the table of commands.
  static const UINT findMsg = RegisterWindowMessageA(FINDMSGSTRING);
  if (ev.Msg == findMsg) {
    ev.Result = EvFindMsg(ev.WParam, ev.LParam);
    return true;
  }
  static const TResponseEntry<TEditSearch> table[] = {
      {0, CM_EDITFIND, &TEditSearch::CmEditFind, nullptr},
      {0, CM_EDITREPLACE, &TEditSearch::CmEditReplace, nullptr},
      {0, CM_EDITFINDNEXT, &TEditSearch::CmEditFindNext, nullptr},
  };
  return FindInTable(this, table, ev) || TEdit::Find(ev);
}

void TEditSearch::CmEditFind() {
  // Find and Replace share one handle and one SearchData, so while either dialog is open both
  // commands do nothing.
  if (SearchDialog && ::IsWindow(SearchDialog)) return;
  SearchData.hwndOwner = HWindow;
  // Clears the action bits left by the last dialog; direction, case and whole-word choices stay as
  // the user set them. The call below returns at once, and the user's requests arrive later in
  // EvFindMsg.
  SearchData.Flags &= ~DWORD(FR_DIALOGTERM | FR_FINDNEXT | FR_REPLACE | FR_REPLACEALL);
  SearchDialog = FindTextA(&SearchData);
}

void TEditSearch::CmEditReplace() {
  if (SearchDialog && ::IsWindow(SearchDialog)) return;
  SearchData.hwndOwner = HWindow;
  SearchData.Flags &= ~DWORD(FR_DIALOGTERM | FR_FINDNEXT | FR_REPLACE | FR_REPLACEALL);
  SearchDialog = ReplaceTextA(&SearchData);
}

void TEditSearch::CmEditFindNext() {
  // With no earlier search or no search text there is nothing to repeat, so the dialog is opened
  // instead.
  if (!searched_ || !FindWhat[0]) {
    CmEditFind();
    return;
  }
  DoSearch();
}

namespace {
// The cast matters: isalnum is undefined for negative values, which a plain char above 127 may
// have.
bool WordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
}  // namespace

// Searches once from the selection in the direction set in SearchData and selects the match. It
// does not wrap round at either end of the text.
bool TEditSearch::DoSearch() {
  searched_ = true;
  std::string text = GetText();
  std::string what = FindWhat;
  if (what.empty()) return false;
  bool matchCase = SearchData.Flags & FR_MATCHCASE;
  bool whole = SearchData.Flags & FR_WHOLEWORD;
  bool down = SearchData.Flags & FR_DOWN;
  auto eq = [&](char a, char b) {
    return matchCase ? a == b : std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  };
  auto matchAt = [&](size_t i) {
    // Written as a sum because the subtraction would wrap round when the search text is longer
    // than the text. The upward search relies on this test near the end of the text.
    if (i + what.size() > text.size()) return false;
    for (size_t k = 0; k < what.size(); ++k)
      if (!eq(text[i + k], what[k])) return false;
    // The characters on both sides must not be word characters: "cat" is refused in "cats" but
    // accepted in "cat,". The start and end of the text count as boundaries.
    if (whole) {
      if (i > 0 && WordChar(text[i - 1])) return false;
      if (i + what.size() < text.size() && WordChar(text[i + what.size()])) return false;
    }
    return true;
  };
  int a, b;
  GetSelection(a, b);
  long found = -1;
  if (down) {
    // Starting at the selection's end makes a repeated search move on: in "abcabc" with 0..3
    // selected, "abc" is next found at 3.
    for (size_t i = size_t(b); i + what.size() <= text.size(); ++i)
      if (matchAt(i)) {
        found = long(i);
        break;
      }
  } else {
    // Signed, so that the loop can end below zero; with the selection at the very start it does
    // not run at all. With 3..6 selected in "abcabc" it tries 2, 1 and then finds 0.
    for (long i = long(a) - 1; i >= 0; --i)
      if (matchAt(size_t(i))) {
        found = i;
        break;
      }
  }
  // The selection is left as it was. The message belongs to the search dialog while that is open,
  // otherwise to the edit.
  if (found < 0) {
    std::string t = "\"" + what + "\" not found.";
    ::MessageBoxA(SearchDialog && ::IsWindow(SearchDialog) ? SearchDialog : HWindow, t.c_str(), "Find",
                MB_OK | MB_ICONINFORMATION);
    return false;
  }
  SetSelection(int(found), int(found + long(what.size())));
  // Setting the selection alone does not bring it into view.
  ScrollCaret();
  return true;
}

LRESULT TEditSearch::EvFindMsg(WPARAM, LPARAM lp) {
  auto* fr = reinterpret_cast<FINDREPLACEA*>(lp);
  if (!fr) return 0;
  // Tested first: the dialog is closing itself, so only the handle is forgotten and no search
  // runs.
  if (fr->Flags & FR_DIALOGTERM) {
    SearchDialog = nullptr;
    return 0;
  }
  if (fr->Flags & FR_FINDNEXT) {
    DoSearch();
  } else if (fr->Flags & FR_REPLACE) {
    // Replaces the selection when it is the text searched for, then finds the next.
    int a, b;
    GetSelection(a, b);
    std::string text = GetText();
    std::string sel = text.substr(size_t(a), size_t(b - a));
    // Guards against overwriting a selection that is something else: the first Replace then only
    // finds, and the next one replaces what was found.
    bool same = sel.size() == std::strlen(FindWhat) &&
                ((fr->Flags & FR_MATCHCASE) ? sel == FindWhat : lstrcmpiA(sel.c_str(), FindWhat) == 0);
    if (same) Insert(ReplaceWith);
    DoSearch();
  } else if (fr->Flags & FR_REPLACEALL) {
    // Replace All covers the whole text, whatever was selected before.
    SetSelection(0, 0);
    DWORD keep = SearchData.Flags;
    SearchData.Flags |= FR_DOWN;
    std::string what = FindWhat;
    int guard = 0;
    searched_ = true;
    // Every pass reads the text again, since a replacement shifts what follows, and goes on from
    // the selection's end, just past the inserted text. Replacing "a" by "aa" in "aba" therefore
    // matches at 0 and then at 3, and ends. The counter caps the number of replacements.
    while (guard++ < 100000) {
      // A silent search: stop when nothing more matches.
      std::string text = GetText();
      int a, b;
      GetSelection(a, b);
      bool matchCase = SearchData.Flags & FR_MATCHCASE;
      size_t pos = std::string::npos;
      for (size_t i = size_t(b); i + what.size() <= text.size(); ++i) {
        bool ok = true;
        for (size_t k = 0; k < what.size() && ok; ++k) {
          char x = text[i + k], y = what[k];
          ok = matchCase ? x == y : std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
        }
        if (ok && (SearchData.Flags & FR_WHOLEWORD)) {
          if (i > 0 && WordChar(text[i - 1])) ok = false;
          if (i + what.size() < text.size() && WordChar(text[i + what.size()])) ok = false;
        }
        if (ok) {
          pos = i;
          break;
        }
      }
      // An empty search text would match at every position and insert without end, so it stops
      // here before any change.
      if (pos == std::string::npos || what.empty()) break;
      SetSelection(int(pos), int(pos + what.size()));
      Insert(ReplaceWith);
    }
    SearchData.Flags = keep;
  }
  return 0;
}

// --- files ------------------------------------------------------------------------

TEditFile::TEditFile(TWindow* parent, int id, const char* text, int x, int y, int w, int h, const char* fileName,
                     TModule* module)
    : TEditSearch(parent, id, text, x, y, w, h, module), FileName(fileName ? fileName : "") {}

bool TEditFile::Find(TEventInfo& ev) {
  static const TResponseEntry<TEditFile> table[] = {
      {0, CM_FILENEW, &TEditFile::NewFile, nullptr},
      {0, CM_FILEOPEN, &TEditFile::Open, nullptr},
  };
  // Save and SaveAs return bool and so do not fit the table's void handlers; they are called by
  // hand and their result is dropped.
  if (ev.Msg == WM_COMMAND && ev.Id == CM_FILESAVE) {
    Save();
    return true;
  }
  if (ev.Msg == WM_COMMAND && ev.Id == CM_FILESAVEAS) {
    SaveAs();
    return true;
  }
  return FindInTable(this, table, ev) || TEditSearch::Find(ev);
}

void TEditFile::SetFileName(const char* name) {
  FileName = name ? name : "";
  // The parent window shows the name, so every change of FileName should come through here.
  if (Parent) Parent->SetCaption(FileName.empty() ? "Untitled" : FileName.c_str());
}

// Asks before the text is lost; true means the caller may go on. Yes gives the result of the save,
// so a failed or cancelled save also holds back New, Open and closing.
bool TEditFile::CanClear() {
  if (!IsModified()) return true;
  std::string t = "The text in " + (FileName.empty() ? std::string("Untitled") : FileName) +
                  " has changed.\n\nDo you want to save the changes?";
  int r = ::MessageBoxA(HWindow, t.c_str(), "File Changed", MB_YESNOCANCEL | MB_ICONQUESTION);
  if (r == IDCANCEL) return false;
  if (r == IDYES) return Save();
  return true;
}

bool TEditFile::CanClose() { return CanClear(); }

void TEditFile::NewFile() {
  if (!CanClear()) return;
  // The text is emptied before the modified mark is cleared, so the new document starts as
  // unchanged and without a name.
  Clear();
  ClearModify();
  SetFileName(nullptr);
}

void TEditFile::Open() {
  if (!CanClear()) return;
  char path[1024] = "";
  OPENFILENAMEA o{};
  o.lStructSize = sizeof o;
  o.hwndOwner = HWindow;
  // The filter is a list of zero-separated pairs ended by two zeros; the literal's own ending zero
  // is the second.
  o.lpstrFilter = "All Files (*.*)\0*.*\0";
  o.nFilterIndex = 1;
  o.lpstrFile = path;
  o.nMaxFile = sizeof path;
  o.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
  if (!GetOpenFileNameA(&o)) return;
  // The name changes only after a successful read, so after a failure the old text keeps its old
  // name.
  if (Read(path)) SetFileName(path);
}

bool TEditFile::Save() {
  // SaveAs writes through Write and not through Save, so the two cannot call each other in a loop.
  if (FileName.empty()) return SaveAs();
  return Write(FileName.c_str());
}

bool TEditFile::SaveAs() {
  char path[1024] = "";
  // Offers the current name in the dialog. At most 1023 characters fit with the zero in the 1024
  // bytes; a longer name is not offered.
  if (!FileName.empty() && FileName.size() < sizeof path) std::memcpy(path, FileName.c_str(), FileName.size() + 1);
  OPENFILENAMEA o{};
  o.lStructSize = sizeof o;
  o.hwndOwner = HWindow;
  o.lpstrFilter = "All Files (*.*)\0*.*\0";
  o.nFilterIndex = 1;
  o.lpstrFile = path;
  o.nMaxFile = sizeof path;
  o.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
  if (!GetSaveFileNameA(&o)) return false;
  // The new name is taken only once the file is written, so after a failure the next Save still
  // goes to the old file.
  if (!Write(path)) return false;
  SetFileName(path);
  return true;
}

bool TEditFile::Read(const char* file) {
  QFile f(QString::fromStdString(winpath::ToLocal(file)));
  // A file that cannot be opened leaves the text and its modified mark untouched.
  if (!f.open(QIODevice::ReadOnly)) {
    std::string t = std::string("Unable to read file ") + file + ".";
    ::MessageBoxA(HWindow, t.c_str(), "File Error", MB_OK | MB_ICONEXCLAMATION);
    return false;
  }
  QByteArray data = f.readAll();
  std::string s(data.constData(), size_t(data.size()));
  s.erase(std::find(s.begin(), s.end(), '\0'), s.end());  // the text ends at a zero byte
  SetWindowTextA(HWindow, s.c_str());
  ClearModify();
  return true;
}

bool TEditFile::Write(const char* file) {
  std::string text = GetText();
  // Atomic: a temporary beside the target, renamed over it on success.
  QSaveFile f(QString::fromStdString(winpath::ToLocal(file)));
  // The order counts: commit is reached only when every byte was accepted. Otherwise the temporary
  // is discarded and the existing file keeps its contents.
  bool ok = f.open(QIODevice::WriteOnly) && f.write(text.data(), qint64(text.size())) == qint64(text.size()) &&
            f.commit();
  if (!ok) {
    std::string t = std::string("Unable to write file ") + file + ".";
    ::MessageBoxA(HWindow, t.c_str(), "File Error", MB_OK | MB_ICONEXCLAMATION);
    return false;
  }
  // Cleared only after the commit, so text that failed to save still counts as changed and
  // CanClear asks again.
  ClearModify();
  return true;
}
