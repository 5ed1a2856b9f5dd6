// Common dialogs, built as dialogs of this layer from templates made here.
#include "ctlimpl.h"

#include <win/templates.h>

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// The code CommDlgExtendedError returns. The dialog entry points clear it first, so a FALSE result
// with zero here means the user cancelled, and any other value means a failure. One variable is
// shared by all the dialogs.
DWORD gError = 0;

// --- template building -------------------------------------------------------

struct Tpl {
  // Positions and sizes are in dialog units, so the layout scales with the dialog font.
  wintpl::DialogTemplate t;
  // DS_SETFONT is added to whatever style is passed, because the point size and face set below are
  // ignored without it.
  Tpl(const char* caption, short cx, short cy, DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME) {
    t.style = style | DS_SETFONT;
    t.caption = caption;
    t.cx = cx;
    t.cy = cy;
    t.pointSize = 8;
    t.face = "MS Shell Dlg";
  }
  // Items are created in the order they are added, which also sets the tab order. A label's
  // mnemonic moves the focus to the next control that can take it, so a label has to be added just
  // before its field.
  void Add(WORD cls, const char* text, int id, short x, short y, short cx, short cy, DWORD style) {
    wintpl::DialogItem it;
    it.windowClass = wintpl::NameOrId::Id(cls);
    it.text = wintpl::NameOrId::Text(text ? text : "");
    it.id = DWORD(id);
    it.x = x;
    it.y = y;
    it.cx = cx;
    it.cy = cy;
    it.style = style | WS_CHILD | WS_VISIBLE;
    t.items.push_back(std::move(it));
  }
  void Label(const char* text, int id, short x, short y, short cx, short cy = 9) {
    Add(wintpl::kClassStatic, text, id, x, y, cx, cy, SS_LEFT);
  }
  // A default button is the one Enter presses. All push buttons get the same size of 50 by 14
  // units.
  void Button(const char* text, int id, short x, short y, bool def = false) {
    Add(wintpl::kClassButton, text, id, x, y, 50, 14, (def ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | WS_TABSTOP);
  }
};

// Returns an empty string if the dialog has no such control, so callers can ask without checking
// first.
std::string TextOf(HWND dlg, int id) {
  HWND c = GetDlgItem(dlg, id);
  if (!c) return std::string();
  int n = GetWindowTextLengthA(c);
  // One byte more than the length is needed for the ending zero that GetWindowTextA writes; the
  // resize below cuts it off again.
  std::string s(size_t(n) + 1, '\0');
  GetWindowTextA(c, s.data(), n + 1);
  s.resize(size_t(n));
  return s;
}

// --- open and save -----------------------------------------------------------

struct FileState {
  // Belongs to the caller. Finish writes the result into it, and a change of filter updates its
  // nFilterIndex.
  OPENFILENAMEA* ofn;
  bool save;
  // The folder now listed. Relative names typed by the user are resolved against it, not against
  // the process's current directory.
  QString dir;
  std::vector<std::pair<std::string, std::string>> filters;  // text, patterns
  std::string pattern;  // patterns in use ("*.txt;*.log")
};

// The text "Text\0*.txt\0All\0*.*\0\0" gives two pairs. A null pointer gives an empty list, and
// reading stops after 256 pairs even if no end mark was met.
std::vector<std::pair<std::string, std::string>> ParseFilters(LPCSTR f) {
  std::vector<std::pair<std::string, std::string>> out;
  if (!f) return out;
  // Pairs of texts, each zero-terminated; an empty text ends the list.
  for (int guard = 0; *f && guard < 256; ++guard) {
    std::string text = f;
    f += text.size() + 1;
    // A text with no pattern behind it ends the list and matches all files.
    if (!*f) {
      out.emplace_back(text, "*.*");
      break;
    }
    std::string pat = f;
    f += pat.size() + 1;
    out.emplace_back(text, pat);
  }
  return out;
}

QStringList Patterns(const std::string& p) {
  QStringList out;
  for (const QString& s : wintext::ToQt(p).split(';', Qt::SkipEmptyParts)) {
    QString t = s.trimmed();
    // In Qt "*.*" matches only names that contain a dot, while Windows programs mean every file by
    // it.
    if (t == "*.*") t = "*";
    out << t;
  }
  // A pattern such as ";" leaves nothing after the split, and then all files are listed.
  if (out.isEmpty()) out << "*";
  return out;
}

// Rebuilds the path label and both lists from dir and pattern. Call it after changing either of
// them, since nothing else refreshes the dialog.
void FillFiles(HWND dlg, FileState* st) {
  QDir d(st->dir);
  SetDlgItemTextA(dlg, stc1, wintext::FromQt(QDir::toNativeSeparators(d.absolutePath())).c_str());
  SendDlgItemMessageA(dlg, lst1, LB_RESETCONTENT, 0, 0);
  QDir::Filters ff = QDir::Files;
  for (const QString& f : d.entryList(Patterns(st->pattern), ff, QDir::Name | QDir::IgnoreCase))
    SendDlgItemMessageA(dlg, lst1, LB_ADDSTRING, 0, LPARAM(wintext::FromQt(f).c_str()));
  SendDlgItemMessageA(dlg, lst2, LB_RESETCONTENT, 0, 0);
  // The entry for the parent folder is left out at the root. The brackets mark folders, and
  // FileProc strips them again before it changes to one.
  if (!d.isRoot()) SendDlgItemMessageA(dlg, lst2, LB_ADDSTRING, 0, LPARAM("[..]"));
  for (const QString& f : d.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase))
    SendDlgItemMessageA(dlg, lst2, LB_ADDSTRING, 0, LPARAM(("[" + wintext::FromQt(f) + "]").c_str()));
}

bool HasWildcard(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

// The path a typed name stands for (a Windows path is mapped).
QString Resolve(FileState* st, const std::string& name) {
  QString q;
  // A backslash anywhere or a colon as second character marks a Windows path, such as
  // "C:\docs\a.txt" or "sub\a.txt". Other names are taken as local ones.
  bool windowsForm = name.find('\\') != std::string::npos || (name.size() > 1 && name[1] == ':');
  if (windowsForm)
    q = QString::fromStdString(winpath::ToLocal(name.c_str()));
  else
    q = wintext::ToQt(name);
  QFileInfo fi(q);
  // A relative name is joined to the listed folder, and cleanPath then removes any "." and ".."
  // parts.
  if (fi.isRelative()) fi = QFileInfo(QDir(st->dir), q);
  return QDir::cleanPath(fi.absoluteFilePath());
}

// Writes the accepted path and the fields derived from it into the caller's structure, then closes
// the dialog. Checks on the file itself must be done before, in FileOk.
void Finish(HWND dlg, FileState* st, const QString& path) {
  OPENFILENAMEA* o = st->ofn;
  std::string p = wintext::FromQt(path);
  if (!o->lpstrFile || o->nMaxFile < p.size() + 1) {
    if (o->lpstrFile && o->nMaxFile >= 2) {
      // As in Win32, a buffer that is too small receives the needed size in its first two bytes. A
      // path of 40 bytes gives 41, counting the ending zero, and larger needs are capped at 65535.
      WORD need = WORD(std::min<size_t>(p.size() + 1, 0xFFFF));
      std::memcpy(o->lpstrFile, &need, 2);
    }
    gError = FNERR_BUFFERTOOSMALL;
    // Ending with IDCANCEL makes RunFile return FALSE, and the code in gError tells this case from
    // a real cancel.
    EndDialog(dlg, IDCANCEL);
    return;
  }
  std::memcpy(o->lpstrFile, p.c_str(), p.size() + 1);
  size_t slash = p.find_last_of('/');
  size_t off = slash == std::string::npos ? 0 : slash + 1;
  // For "/home/a/notes.txt" the file offset is 8 and the extension offset 14, the position after
  // the dot.
  o->nFileOffset = WORD(off);
  size_t dot = p.find_last_of('.');
  // The dot must come after the first character of the file name. A dot in a folder name or the
  // leading one of ".profile" therefore gives no extension, reported as 0.
  o->nFileExtension = WORD(dot != std::string::npos && dot > off ? dot + 1 : 0);
  if (o->lpstrFileTitle && o->nMaxFileTitle > 0)
    winctl::CopyOut(p.substr(off), o->lpstrFileTitle, int(o->nMaxFileTitle));
  // Flags is both input and output, so a bit left from an earlier call is cleared before the
  // comparison sets it again.
  o->Flags &= ~DWORD(OFN_EXTENSIONDIFFERENT);
  if (o->lpstrDefExt && *o->lpstrDefExt) {
    std::string ext = o->nFileExtension ? p.substr(o->nFileExtension) : std::string();
    // Case does not matter here: "TXT" equals "txt". A name without an extension counts as
    // different.
    if (lstrcmpiA(ext.c_str(), o->lpstrDefExt) != 0) o->Flags |= OFN_EXTENSIONDIFFERENT;
  }
  // Choosing a file also moves the process to its folder, unless the caller asked to keep the
  // current directory.
  if (!(o->Flags & OFN_NOCHANGEDIR)) QDir::setCurrent(QFileInfo(path).absolutePath());
  EndDialog(dlg, IDOK);
}

// A null or empty title falls back to the standard one. The message boxes use it too, so they
// match the dialog.
const char* TitleOf(FileState* st) {
  return st->ofn->lpstrTitle && *st->ofn->lpstrTitle ? st->ofn->lpstrTitle : st->save ? "Save As" : "Open";
}

// Decides what the typed text means, in this order: a pattern changes the listing, a folder is
// opened, and anything else is checked as a file name. Each early return leaves the dialog open
// for another try.
void FileOk(HWND dlg, FileState* st) {
  std::string name = TextOf(dlg, edt1);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  while (!name.empty() && name.front() == ' ') name.erase(name.begin());
  if (name.empty()) return;
  if (HasWildcard(name)) {
    st->pattern = name;
    FillFiles(dlg, st);
    return;
  }
  QString path = Resolve(st, name);
  if (QFileInfo(path).isDir()) {
    st->dir = path;
    SetDlgItemTextA(dlg, edt1, "");
    FillFiles(dlg, st);
    return;
  }
  OPENFILENAMEA* o = st->ofn;
  if (o->lpstrDefExt && *o->lpstrDefExt && QFileInfo(path).suffix().isEmpty() && !path.endsWith('.')) {
    QString with = path + "." + wintext::ToQt(o->lpstrDefExt);
    // When saving, a name without an extension always gets the default one, so "notes" becomes
    // "notes.txt". When opening, it gets it only if no file "notes" exists. A name ending in a dot
    // is left as typed.
    if (st->save || !QFileInfo::exists(path)) path = with;
  }
  QFileInfo fi(path);
  std::string shown = wintext::FromQt(fi.fileName());
  // Requiring the file implies requiring its folder, so either flag leads to this test, and it
  // runs first to give the more exact message.
  if ((o->Flags & (OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST)) && !fi.absoluteDir().exists()) {
    std::string t = shown + "\nPath does not exist.\nPlease verify the correct path was given.";
    MessageBoxA(dlg, t.c_str(), TitleOf(st), MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  if (!st->save && (o->Flags & OFN_FILEMUSTEXIST) && !fi.isFile()) {
    std::string t = shown + "\nFile not found.\nPlease verify the correct file name was given.";
    MessageBoxA(dlg, t.c_str(), TitleOf(st), MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  if (st->save && (o->Flags & OFN_OVERWRITEPROMPT) && fi.exists()) {
    std::string t = shown + " already exists.\nDo you want to replace it?";
    // Any answer but Yes returns to the dialog with the name still in the field.
    if (MessageBoxA(dlg, t.c_str(), TitleOf(st), MB_YESNO | MB_ICONEXCLAMATION) != IDYES) return;
  }
  Finish(dlg, st, path);
}

// The FileState arrives with WM_INITDIALOG and is kept in DWLP_USER for later messages. Before
// that st is null, so messages handled earlier must not use it.
INT_PTR FileProc(HWND dlg, UINT m, WPARAM wp, LPARAM lp) {
  auto* st = reinterpret_cast<FileState*>(GetWindowLongPtrA(dlg, DWLP_USER));
  switch (m) {
    case WM_INITDIALOG: {
      st = reinterpret_cast<FileState*>(lp);
      SetWindowLongPtrA(dlg, DWLP_USER, lp);
      SetWindowTextA(dlg, TitleOf(st));
      OPENFILENAMEA* o = st->ofn;
      // Three sources set the folder, each overriding the one before if its folder exists: the
      // current directory, the caller's initial directory, then the folder of the initial file
      // name. The last needs the first two, since Resolve starts from dir.
      st->dir = QDir::currentPath();
      if (o->lpstrInitialDir && *o->lpstrInitialDir) {
        QString d = QString::fromStdString(winpath::ToLocal(o->lpstrInitialDir));
        if (QFileInfo(d).isDir()) st->dir = QFileInfo(d).absoluteFilePath();
      }
      std::string initial = o->lpstrFile ? std::string(o->lpstrFile) : std::string();
      if (!initial.empty() && !HasWildcard(initial)) {
        QString p = Resolve(st, initial);
        if (QFileInfo(p).absoluteDir().exists()) st->dir = QFileInfo(p).absolutePath();
        SetDlgItemTextA(dlg, edt1, wintext::FromQt(QFileInfo(p).fileName()).c_str());
      }
      st->filters = ParseFilters(o->lpstrFilter);
      for (auto& f : st->filters) SendDlgItemMessageA(dlg, cmb1, CB_ADDSTRING, 0, LPARAM(f.first.c_str()));
      // nFilterIndex counts from 1. Zero selects the first filter, and so does an index past the
      // end, such as 3 with two filters.
      int fi = o->nFilterIndex ? int(o->nFilterIndex) - 1 : 0;
      if (fi >= int(st->filters.size())) fi = 0;
      if (!st->filters.empty()) {
        SendDlgItemMessageA(dlg, cmb1, CB_SETCURSEL, WPARAM(fi), 0);
        st->pattern = st->filters[size_t(fi)].second;
      } else {
        st->pattern = "*.*";
      }
      // An initial name such as "*.log" overrides the chosen filter's pattern, so it must come
      // after the filter is set.
      if (HasWildcard(initial)) st->pattern = initial;
      FillFiles(dlg, st);
      return TRUE;
    }
    case WM_COMMAND: {
      int id = LOWORD(wp), code = HIWORD(wp);
      if (id == IDOK) {
        FileOk(dlg, st);
        return TRUE;
      }
      if (id == IDCANCEL) {
        EndDialog(dlg, IDCANCEL);
        return TRUE;
      }
      if (id == lst1 && (code == LBN_SELCHANGE || code == LBN_DBLCLK)) {
        int i = int(SendDlgItemMessageA(dlg, lst1, LB_GETCURSEL, 0, 0));
        if (i >= 0) {
          char buf[512] = "";
          // LB_GETTEXT takes no buffer size, so the length is tested first. At most 511 characters
          // fit beside the ending zero; a longer name leaves the edit field unchanged.
          if (SendDlgItemMessageA(dlg, lst1, LB_GETTEXTLEN, WPARAM(i), 0) < LRESULT(sizeof buf)) {
            SendDlgItemMessageA(dlg, lst1, LB_GETTEXT, WPARAM(i), LPARAM(buf));
            SetDlgItemTextA(dlg, edt1, buf);
          }
        }
        // The name is already in the edit field at this point, so a double click takes the same
        // path as OK.
        if (code == LBN_DBLCLK) FileOk(dlg, st);
        return TRUE;
      }
      if (id == lst2 && code == LBN_DBLCLK) {
        int i = int(SendDlgItemMessageA(dlg, lst2, LB_GETCURSEL, 0, 0));
        char buf[512] = "";
        if (i >= 0 && SendDlgItemMessageA(dlg, lst2, LB_GETTEXTLEN, WPARAM(i), 0) < LRESULT(sizeof buf)) {
          SendDlgItemMessageA(dlg, lst2, LB_GETTEXT, WPARAM(i), LPARAM(buf));
          std::string n(buf);
          // "[src]" becomes "src" and "[..]" becomes "..", which cd understands as the parent
          // folder.
          if (n.size() > 2) n = n.substr(1, n.size() - 2);
          QDir d(st->dir);
          // If cd fails, dir keeps its old value and the same folder is listed again.
          if (d.cd(wintext::ToQt(n))) st->dir = d.absolutePath();
          FillFiles(dlg, st);
        }
        return TRUE;
      }
      if (id == cmb1 && code == CBN_SELCHANGE) {
        int i = int(SendDlgItemMessageA(dlg, cmb1, CB_GETCURSEL, 0, 0));
        if (i >= 0 && size_t(i) < st->filters.size()) {
          st->pattern = st->filters[size_t(i)].second;
          // Turned back to counting from 1: the second filter is stored as 2.
          st->ofn->nFilterIndex = DWORD(i + 1);
          FillFiles(dlg, st);
        }
        return TRUE;
      }
      return FALSE;
    }
    default: return FALSE;
  }
}

// Checks the structure, builds the template and runs the dialog. The path itself is written by
// Finish, so only the outcome is left to report here.
BOOL RunFile(LPOPENFILENAMEA o, bool save) {
  gError = 0;
  if (!o || o->lStructSize == 0) {
    gError = CDERR_STRUCTSIZE;
    return FALSE;
  }
  if (!o->lpstrFile || o->nMaxFile == 0) {
    gError = CDERR_INITIALIZATION;
    return FALSE;
  }
  Tpl t(save ? "Save As" : "Open", 280, 150);
  t.Label("File &name:", stc3, 6, 6, 120);
  t.Add(wintpl::kClassEdit, "", edt1, 6, 16, 120, 12, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | WS_GROUP);
  t.Add(wintpl::kClassListBox, "", lst1, 6, 32, 120, 72,
        LBS_SORT | LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP);
  t.Label("&Folders:", -1, 134, 6, 90);
  t.Label("", stc1, 134, 16, 140, 9);
  t.Add(wintpl::kClassListBox, "", lst2, 134, 32, 84, 72,
        LBS_SORT | LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP);
  t.Label(save ? "Save file as &type:" : "List files of &type:", stc2, 6, 110, 120);
  // The height of 60 covers the open list, not just the closed box; the combo control works out
  // its visible rows from it.
  t.Add(wintpl::kClassComboBox, "", cmb1, 6, 120, 120, 60, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP);
  t.Button("OK", IDOK, 224, 32, true);
  t.Button("Cancel", IDCANCEL, 224, 50);
  // The state can live on the stack because the dialog is modal and has ended when the call
  // returns.
  FileState st{o, save, QString(), {}, {}};
  INT_PTR r = winctl::RunNamedDialog(save ? "FileSave" : "FileOpen", t.t, o->hwndOwner, FileProc, LPARAM(&st));
  // A result of -1 means the dialog could not be run. A cancel leaves gError as it is, including a
  // code set by Finish.
  if (r == -1) gError = CDERR_DIALOGFAILURE;
  return r == IDOK ? TRUE : FALSE;
}

// --- find and replace --------------------------------------------------------

UINT FindMessage() { return RegisterWindowMessageA(FINDMSGSTRINGA); }

void FrSend(HWND dlg, FINDREPLACEA* fr, DWORD what) {
  // Clears the action of the previous message and the options read again below, but keeps the
  // caller's other bits, such as FR_HIDEWHOLEWORD.
  DWORD keep = fr->Flags & ~DWORD(FR_FINDNEXT | FR_REPLACE | FR_REPLACEALL | FR_DIALOGTERM | FR_DOWN |
                                  FR_MATCHCASE | FR_WHOLEWORD);
  DWORD f = keep | what;
  // A closing message carries neither options nor texts, and the caller's buffers keep what the
  // last search put there.
  if (what != FR_DIALOGTERM) {
    if (IsDlgButtonChecked(dlg, chx1)) f |= FR_WHOLEWORD;
    if (IsDlgButtonChecked(dlg, chx2)) f |= FR_MATCHCASE;
    // The Replace dialog has no direction buttons, so it always searches downward.
    if (!GetDlgItem(dlg, rad1) || IsDlgButtonChecked(dlg, rad2)) f |= FR_DOWN;
    if (fr->lpstrFindWhat && fr->wFindWhatLen)
      winctl::CopyOut(TextOf(dlg, edt1), fr->lpstrFindWhat, fr->wFindWhatLen);
    if (fr->lpstrReplaceWith && fr->wReplaceWithLen && GetDlgItem(dlg, edt2))
      winctl::CopyOut(TextOf(dlg, edt2), fr->lpstrReplaceWith, fr->wReplaceWithLen);
  }
  // Flags and texts must be in place before the message goes out, because the owner reads them
  // from fr while handling it.
  fr->Flags = f;
  if (IsWindow(fr->hwndOwner)) SendMessageA(fr->hwndOwner, FindMessage(), 0, LPARAM(fr));
}

// Works on the caller's own FINDREPLACEA, not on a copy. The dialog is modeless, so that structure
// and its buffers must stay valid until FR_DIALOGTERM has been sent.
INT_PTR FindProc(HWND dlg, UINT m, WPARAM wp, LPARAM lp) {
  auto* fr = reinterpret_cast<FINDREPLACEA*>(GetWindowLongPtrA(dlg, DWLP_USER));
  switch (m) {
    case WM_INITDIALOG: {
      fr = reinterpret_cast<FINDREPLACEA*>(lp);
      SetWindowLongPtrA(dlg, DWLP_USER, lp);
      if (fr->lpstrFindWhat) SetDlgItemTextA(dlg, edt1, fr->lpstrFindWhat);
      if (fr->lpstrReplaceWith && GetDlgItem(dlg, edt2)) SetDlgItemTextA(dlg, edt2, fr->lpstrReplaceWith);
      CheckDlgButton(dlg, chx1, (fr->Flags & FR_WHOLEWORD) ? BST_CHECKED : BST_UNCHECKED);
      CheckDlgButton(dlg, chx2, (fr->Flags & FR_MATCHCASE) ? BST_CHECKED : BST_UNCHECKED);
      CheckRadioButton(dlg, rad1, rad2, (fr->Flags & FR_DOWN) ? rad2 : rad1);
      if (fr->Flags & FR_NOWHOLEWORD) EnableWindow(GetDlgItem(dlg, chx1), FALSE);
      if (fr->Flags & FR_NOMATCHCASE) EnableWindow(GetDlgItem(dlg, chx2), FALSE);
      if (fr->Flags & FR_HIDEWHOLEWORD) ShowWindow(GetDlgItem(dlg, chx1), SW_HIDE);
      if (fr->Flags & FR_HIDEMATCHCASE) ShowWindow(GetDlgItem(dlg, chx2), SW_HIDE);
      return TRUE;
    }
    case WM_COMMAND:
      switch (LOWORD(wp)) {
        case IDOK: FrSend(dlg, fr, FR_FINDNEXT); return TRUE;
        case psh1: FrSend(dlg, fr, FR_REPLACE); return TRUE;
        case psh2: FrSend(dlg, fr, FR_REPLACEALL); return TRUE;
        case IDCANCEL:
          // The owner is told while the dialog still exists. DestroyWindow is used because
          // EndDialog is meant for modal dialogs.
          FrSend(dlg, fr, FR_DIALOGTERM);
          DestroyWindow(dlg);
          return TRUE;
        default: return FALSE;
      }
    default: return FALSE;
  }
}

HWND RunFind(LPFINDREPLACEA fr, bool replace) {
  gError = 0;
  if (!fr || !IsWindow(fr->hwndOwner) || !fr->lpstrFindWhat || !fr->wFindWhatLen ||
      (replace && (!fr->lpstrReplaceWith || !fr->wReplaceWithLen))) {
    // A zero length has its own error code. A null structure, a bad owner or missing buffers give
    // the general one.
    gError = fr && !fr->wFindWhatLen ? FRERR_BUFFERLENGTHZERO : CDERR_INITIALIZATION;
    return nullptr;
  }
  // WS_VISIBLE is needed because a modeless dialog is not shown on its own after creation.
  Tpl t(replace ? "Replace" : "Find", replace ? 230 : 236, replace ? 94 : 62,
        WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | WS_VISIBLE);
  t.Label("Fi&nd what:", -1, 4, 8, 48);
  t.Add(wintpl::kClassEdit, "", edt1, 54, 6, replace ? 114 : 128, 12, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | WS_GROUP);
  if (replace) {
    t.Label("Re&place with:", -1, 4, 26, 48);
    t.Add(wintpl::kClassEdit, "", edt2, 54, 24, 114, 12, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | WS_GROUP);
  }
  // The check boxes start lower in the Replace dialog to leave room for the second text row.
  short y = replace ? 46 : 26;
  t.Add(wintpl::kClassButton, "Match &whole word only", chx1, 4, y, 100, 12, BS_AUTOCHECKBOX | WS_TABSTOP | WS_GROUP);
  t.Add(wintpl::kClassButton, "Match &case", chx2, 4, short(y + 14), 64, 12, BS_AUTOCHECKBOX | WS_TABSTOP);
  if (!replace) {
    t.Add(wintpl::kClassButton, "Direction", -1, 107, 22, 68, 28, BS_GROUPBOX);
    // WS_GROUP on the first radio button starts the group, so the arrow keys move between Up and
    // Down.
    t.Add(wintpl::kClassButton, "&Up", rad1, 111, 34, 26, 12, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP);
    t.Add(wintpl::kClassButton, "&Down", rad2, 138, 34, 34, 12, BS_AUTORADIOBUTTON);
    t.Button("&Find Next", IDOK, 182, 5, true);
    t.Button("Cancel", IDCANCEL, 182, 23);
  } else {
    t.Button("&Find Next", IDOK, 174, 4, true);
    t.Button("&Replace", psh1, 174, 21);
    t.Button("Replace &All", psh2, 174, 38);
    t.Button("Cancel", IDCANCEL, 174, 55);
  }
  // Returns at once while the dialog stays open. The caller gets the handle so that its message
  // loop can pass keys to IsDialogMessage.
  HWND h = CreateDialogIndirectParamA(nullptr, &t.t, fr->hwndOwner, FindProc, LPARAM(fr));
  if (!h) gError = CDERR_DIALOGFAILURE;
  return h;
}

// --- print and print setup ---------------------------------------------------

std::vector<std::string> Printers() {
  // The default printer always comes first, so the list is never empty and index 0 is a valid
  // fallback. Entries have the form "name,driver,port".
  std::vector<std::string> out;
  std::string def = winprint::DefaultPrinter();
  out.push_back(def);
  std::vector<char> keys(8192, '\0');
  // A null key asks for all key names of the section. They come back one after another, each ended
  // by a zero, with an empty one at the end.
  GetProfileStringA("devices", nullptr, "", keys.data(), DWORD(keys.size()));
  for (const char* k = keys.data(); *k; k += std::strlen(k) + 1) {
    char val[512] = "";
    GetProfileStringA("devices", k, "", val, sizeof val);
    std::string full = std::string(k) + "," + val;
    std::string name = def.substr(0, def.find(','));
    // The default printer is already in the list, so it is skipped here; names are compared
    // without regard to case.
    if (lstrcmpiA(k, name.c_str()) != 0) out.push_back(full);
  }
  return out;
}

// The order of printers must match the rows of the combo box, because PrintProc uses the selected
// row as an index. The box therefore must not have CBS_SORT.
struct PrintState {
  PRINTDLGA* pd;
  std::vector<std::string> printers;
  std::string chosen;
};

// "Laser,winspool,LPT1:" is shown as "Laser on LPT1:". The port is what follows the last comma.
std::string Display(const std::string& dev) {
  std::string name = dev.substr(0, dev.find(','));
  size_t c = dev.rfind(',');
  std::string port = c == std::string::npos ? std::string() : dev.substr(c + 1);
  return name + " on " + port;
}

// Packs a DEVNAMES header and three strings into one block of global memory, which then belongs to
// the caller of PrintDlgA.
HGLOBAL MakeDevNames(const std::string& dev) {
  std::string name = dev.substr(0, dev.find(','));
  size_t c1 = dev.find(','), c2 = c1 == std::string::npos ? c1 : dev.find(',', c1 + 1);
  std::string driver = c1 == std::string::npos ? "" : dev.substr(c1 + 1, c2 == std::string::npos ? std::string::npos : c2 - c1 - 1);
  std::string port = c2 == std::string::npos ? "" : dev.substr(c2 + 1);
  // The 3 stands for the ending zeros. With the 8-byte header, "Laser,winspool,LPT1:" needs 8 + 8
  // + 5 + 5 + 3 = 29 bytes, with the driver at 8, the name at 17 and the port at 23.
  size_t size = sizeof(DEVNAMES) + driver.size() + name.size() + port.size() + 3;
  HGLOBAL g = GlobalAlloc(0x0042 /* GHND */, size);
  auto* p = static_cast<char*>(GlobalLock(g));
  if (!p) return nullptr;
  DEVNAMES dn{};
  dn.wDriverOffset = WORD(sizeof(DEVNAMES));
  dn.wDeviceOffset = WORD(dn.wDriverOffset + driver.size() + 1);
  dn.wOutputOffset = WORD(dn.wDeviceOffset + name.size() + 1);
  dn.wDefault = dev == winprint::DefaultPrinter() ? 1 : 0;
  std::memcpy(p, &dn, sizeof dn);
  std::memcpy(p + dn.wDriverOffset, driver.c_str(), driver.size() + 1);
  std::memcpy(p + dn.wDeviceOffset, name.c_str(), name.size() + 1);
  std::memcpy(p + dn.wOutputOffset, port.c_str(), port.size() + 1);
  GlobalUnlock(g);
  return g;
}

INT_PTR PrintProc(HWND dlg, UINT m, WPARAM wp, LPARAM lp) {
  auto* st = reinterpret_cast<PrintState*>(GetWindowLongPtrA(dlg, DWLP_USER));
  switch (m) {
    case WM_INITDIALOG:
      st = reinterpret_cast<PrintState*>(lp);
      SetWindowLongPtrA(dlg, DWLP_USER, lp);
      for (const std::string& p : st->printers)
        SendDlgItemMessageA(dlg, cmb1, CB_ADDSTRING, 0, LPARAM(Display(p).c_str()));
      SendDlgItemMessageA(dlg, cmb1, CB_SETCURSEL, 0, 0);
      // The copies field exists in Print but not in Print Setup, so its presence decides whether
      // copies are handled. A count of zero is shown as 1.
      if (GetDlgItem(dlg, edt1)) SetDlgItemInt(dlg, edt1, st->pd->nCopies ? st->pd->nCopies : 1, FALSE);
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wp) == IDOK) {
        int i = int(SendDlgItemMessageA(dlg, cmb1, CB_GETCURSEL, 0, 0));
        // No selection falls back to the default printer at index 0.
        if (i < 0 || size_t(i) >= st->printers.size()) i = 0;
        st->chosen = st->printers[size_t(i)];
        if (GetDlgItem(dlg, edt1)) {
          BOOL ok = FALSE;
          UINT n = GetDlgItemInt(dlg, edt1, &ok, FALSE);
          if (!ok || n < 1 || n > 9999) {
            MessageBoxA(dlg, "The number of copies must be between 1 and 9999.", "Print", MB_OK | MB_ICONEXCLAMATION);
            // Returning without EndDialog keeps the dialog open, and nCopies stays unchanged until
            // a valid number is given.
            return TRUE;
          }
          st->pd->nCopies = WORD(n);
        }
        EndDialog(dlg, IDOK);
        return TRUE;
      }
      if (LOWORD(wp) == IDCANCEL) {
        EndDialog(dlg, IDCANCEL);
        return TRUE;
      }
      return FALSE;
    default: return FALSE;
  }
}

// --- font ------------------------------------------------------------------------

struct FontState {
  CHOOSEFONTA* cf;
};

INT_PTR FontProc(HWND dlg, UINT m, WPARAM wp, LPARAM lp) {
  auto* st = reinterpret_cast<FontState*>(GetWindowLongPtrA(dlg, DWLP_USER));
  switch (m) {
    case WM_INITDIALOG: {
      st = reinterpret_cast<FontState*>(lp);
      SetWindowLongPtrA(dlg, DWLP_USER, lp);
      for (const QString& f : QFontDatabase::families())
        SendDlgItemMessageA(dlg, cmb1, CB_ADDSTRING, 0, LPARAM(wintext::FromQt(f).c_str()));
      static const int sizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};
      // These go in as text but keep their numeric order only because this box is not sorted;
      // sorted as strings, 10 would come before 8.
      for (int s : sizes)
        SendDlgItemMessageA(dlg, cmb3, CB_ADDSTRING, 0, LPARAM(std::to_string(s).c_str()));
      LOGFONTA* lf = st->cf->lpLogFont;
      if ((st->cf->Flags & CF_INITTOLOGFONTSTRUCT) && lf) {
        SetDlgItemTextA(dlg, cmb1, lf->lfFaceName);
        // Turns a height in pixels into points at 96 dots per inch. A negative height is the
        // character height: -13 gives (936 + 48) / 96 = 10. A positive one is converted without
        // rounding, and zero means 10 points.
        int pt = lf->lfHeight < 0 ? (-lf->lfHeight * 72 + 48) / 96 : lf->lfHeight ? lf->lfHeight * 72 / 96 : 10;
        SetDlgItemInt(dlg, cmb3, UINT(pt), FALSE);
        CheckDlgButton(dlg, chx1, lf->lfWeight >= 600 ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(dlg, chx2, lf->lfItalic ? BST_CHECKED : BST_UNCHECKED);
      } else {
        SetDlgItemTextA(dlg, cmb3, "10");
      }
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wp) == IDOK) {
        std::string face = TextOf(dlg, cmb1);
        BOOL ok = FALSE;
        UINT pt = GetDlgItemInt(dlg, cmb3, &ok, FALSE);
        CHOOSEFONTA* cf = st->cf;
        // Without CF_LIMITSIZE the range is 1 to 1638 points. The message below shows whichever
        // limits apply.
        int lo = (cf->Flags & CF_LIMITSIZE) ? cf->nSizeMin : 1;
        int hi = (cf->Flags & CF_LIMITSIZE) ? cf->nSizeMax : 1638;
        if (!ok || int(pt) < lo || int(pt) > hi) {
          std::string t = "Size must be between " + std::to_string(lo) + " and " + std::to_string(hi) + " points.";
          MessageBoxA(dlg, t.c_str(), "Font", MB_OK | MB_ICONEXCLAMATION);
          return TRUE;
        }
        if (face.empty()) {
          MessageBoxA(dlg, "There is no font with that name.\nChoose a font from the list of fonts.", "Font",
                      MB_OK | MB_ICONEXCLAMATION);
          return TRUE;
        }
        if (LOGFONTA* lf = cf->lpLogFont) {
          LOGFONTA n{};
          // Starting from the caller's structure keeps the fields this dialog has no control for.
          // Without the flag its contents may not be set, so zeros are used.
          if (cf->Flags & CF_INITTOLOGFONTSTRUCT) n = *lf;
          winctl::CopyOut(face, n.lfFaceName, LF_FACESIZE);
          // The reverse of the conversion at the start: 10 points give (960 + 36) / 72 = 13,
          // stored as -13, which is shown as 10 again next time.
          n.lfHeight = -LONG((pt * 96 + 36) / 72);
          // Zero lets the font mapper pick the width that fits the new height.
          n.lfWidth = 0;
          n.lfWeight = IsDlgButtonChecked(dlg, chx1) ? FW_BOLD : 400;
          n.lfItalic = IsDlgButtonChecked(dlg, chx2) ? 1 : 0;
          *lf = n;
        }
        // Stored in tenths of a point, so 10 points give 100.
        cf->iPointSize = INT(pt * 10);
        EndDialog(dlg, IDOK);
        return TRUE;
      }
      if (LOWORD(wp) == IDCANCEL) {
        EndDialog(dlg, IDCANCEL);
        return TRUE;
      }
      return FALSE;
    default: return FALSE;
  }
}

}  // namespace

BOOL GetOpenFileNameA(LPOPENFILENAMEA o) { return RunFile(o, false); }
BOOL GetSaveFileNameA(LPOPENFILENAMEA o) { return RunFile(o, true); }

// Returns 0 when the name was copied, -1 when there is no usable name, or the buffer size needed.
// For "C:\docs\a.txt" and a buffer of 4 the result is 6. A path ending in a separator gives -1.
short GetFileTitleA(LPCSTR file, LPSTR buf, WORD n) {
  if (!file || !*file) return -1;
  std::string s(file);
  size_t c = s.find_last_of("/\\:");
  std::string t = c == std::string::npos ? s : s.substr(c + 1);
  if (t.empty() || HasWildcard(t)) return -1;
  if (!buf || n < t.size() + 1) return short(t.size() + 1);
  winctl::CopyOut(t, buf, n);
  return 0;
}

HWND FindTextA(LPFINDREPLACEA fr) { return RunFind(fr, false); }
HWND ReplaceTextA(LPFINDREPLACEA fr) { return RunFind(fr, true); }

// Fills the structure either from the default printer without a dialog or from the user's choice.
// Both ways then share the code that builds the device names and, if asked for, the device
// context.
BOOL PrintDlgA(LPPRINTDLGA pd) {
  gError = 0;
  if (!pd || pd->lStructSize == 0) {
    gError = CDERR_STRUCTSIZE;
    return FALSE;
  }
  PrintState st{pd, Printers(), {}};
  if (pd->Flags & PD_RETURNDEFAULT) {
    // When only the default is asked for, both handles must be null on entry, as Win32 demands.
    if (pd->hDevMode || pd->hDevNames) {
      gError = CDERR_INITIALIZATION;
      return FALSE;
    }
    st.chosen = st.printers.front();
  } else {
    bool setup = pd->Flags & PD_PRINTSETUP;
    Tpl t(setup ? "Print Setup" : "Print", 220, setup ? 52 : 70);
    t.Label("&Printer:", -1, 6, 8, 40);
    t.Add(wintpl::kClassComboBox, "", cmb1, 48, 6, 110, 60, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | WS_GROUP);
    if (!setup) {
      t.Label("&Copies:", -1, 6, 28, 40);
      t.Add(wintpl::kClassEdit, "", edt1, 48, 26, 30, 12, ES_NUMBER | WS_BORDER | WS_TABSTOP);
    }
    t.Button("OK", IDOK, 164, 6, true);
    t.Button("Cancel", IDCANCEL, 164, 24);
    INT_PTR r = winctl::RunNamedDialog(setup ? "PrintSetup" : "Print", t.t, pd->hwndOwner, PrintProc, LPARAM(&st));
    if (r == -1) gError = CDERR_DIALOGFAILURE;
    if (r != IDOK) return FALSE;
  }
  // Reached only after a printer was settled, so a cancelled dialog leaves the caller's handle
  // alone. The old block is freed and the new one takes its place.
  if (pd->hDevNames) GlobalFree(pd->hDevNames);
  pd->hDevNames = MakeDevNames(st.chosen);
  if (pd->Flags & (PD_RETURNDC | PD_RETURNIC)) {
    pd->hDC = winprint::CreatePrinterDC(st.chosen.c_str());
    if (!pd->hDC) {
      gError = PDERR_PRINTERNOTFOUND;
      return FALSE;
    }
  }
  // A count left at zero, as after Print Setup or a request for the default, is returned as one
  // copy.
  if (!pd->nCopies) pd->nCopies = 1;
  return TRUE;
}

// Builds the dialog and leaves reading and writing the LOGFONTA to FontProc, which changes it only
// after the size and face have passed its checks.
BOOL ChooseFontA(LPCHOOSEFONTA cf) {
  gError = 0;
  if (!cf || cf->lStructSize == 0) {
    gError = CDERR_STRUCTSIZE;
    return FALSE;
  }
  Tpl t("Font", 200, 70);
  t.Label("&Font:", -1, 6, 6, 100);
  // The faces are sorted by the box itself, while the size box below lacks CBS_SORT to keep its
  // numeric order. Both are editable, so a size not in the list can be typed.
  t.Add(wintpl::kClassComboBox, "", cmb1, 6, 16, 100, 80, CBS_DROPDOWN | CBS_SORT | WS_VSCROLL | WS_TABSTOP | WS_GROUP);
  t.Label("&Size:", -1, 112, 6, 30);
  t.Add(wintpl::kClassComboBox, "", cmb3, 112, 16, 30, 80, CBS_DROPDOWN | WS_VSCROLL | WS_TABSTOP);
  t.Add(wintpl::kClassButton, "&Bold", chx1, 6, 36, 40, 12, BS_AUTOCHECKBOX | WS_TABSTOP);
  t.Add(wintpl::kClassButton, "&Italic", chx2, 50, 36, 40, 12, BS_AUTOCHECKBOX | WS_TABSTOP);
  t.Button("OK", IDOK, 146, 6, true);
  t.Button("Cancel", IDCANCEL, 146, 24);
  FontState st{cf};
  INT_PTR r = winctl::RunNamedDialog("Font", t.t, cf->hwndOwner, FontProc, LPARAM(&st));
  if (r == -1) gError = CDERR_DIALOGFAILURE;
  return r == IDOK ? TRUE : FALSE;
}

// Reports on the latest dialog call and does not clear the code, so asking twice gives the same
// answer.
DWORD CommDlgExtendedError() { return gError; }
