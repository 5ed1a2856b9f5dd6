/*
 * Walks the clashing entries of a paste and writes the decision for each into its TClipInfo: a new
 * name or id, skip, replace or use existing. TConflictResolveObj filters the list, works out
 * proposals and decides whether a dialog is needed. TResolveConflictDlg shows them, checks typed
 * input through its owner and may add further entries to the owner's list. The two share the 'all'
 * flag and the remembered answer by reference; both live for one ResolveAll() run. A result of 2
 * means cancelled and ends that run.
 */
#include <clip/conflict.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include <windows.h>
#include <win/help.h>

#include <kxedit/kxedit.h>

#include <kx/fault.h>
#include <kx/paths.h>
#include <kx/uihelp.h>

#include <clip/cliphost.h>
#include <flow/host.h>

namespace clip {

namespace {

constexpr int kNameLimit = 30;
constexpr int kIdLimit = 4;
constexpr int kMaxId = 3000;
constexpr int kBlockKind = 1;
constexpr int kSentenceKind = 3;

// Dialog controls.
enum : int {
  // The numbers must stay in runs: a loop hides 106 to 109, and 110 to 112 are checked as one
  // radio group.
  kText = 100, kDefaultName = 101, kNewName = 102, kDefNameEdit = 103, kNewNameEdit = 104, kAll = 105,
  kDefIdLabel = 106, kNewIdLabel = 107, kDefIdEdit = 108, kNewIdEdit = 109, kSkip = 110, kReplace = 111,
  kChange = 112, kQuestion = 115, kHelp = 9,
};

// The designer's help file and window, after the help folder.
constexpr const char* kHelpFile = "kxdesk.hlp>proc4";

// Messages of the designer's string table.
enum : int {
  kMsgBadVoiceId = 8046, kMsgBadVoiceName = 8047, kMsgBadFaxId = 8048, kMsgBadFaxName = 8049,
  kMsgBadBlockName = 8124,
};

bool IsVoice(const TClipInfo& e) { return EntryMedia(e) == kVoiceMedia; }

}  // namespace

// Entries of a kind other than 3 carry their medium in SentenceNumber. A sentence is looked up by
// name on the item clipboard, voice before fax, so a name held in both counts as voice; -1 means
// no item.
int EntryMedia(const TClipInfo& e) {
  if (e.Kind != kSentenceKind) return e.SentenceNumber;
  // A plain voice sentence is none of the items: its clash is a name clash.
  char name[sizeof e.Name + 1] = {};
  // The extra zero byte ends the string even when Name fills its whole array.
  std::memcpy(name, e.Name, sizeof e.Name);
  if (!name[0]) return -1;
  if (Services().FindClipboardItem(kVoiceMedia, 0, name)) return kVoiceMedia;
  if (Services().FindClipboardItem(kFaxMedia, 0, name)) return kFaxMedia;
  return -1;
}

bool IsItemEntry(const TClipInfo& e) {
  const int media = EntryMedia(e);
  return media == kVoiceMedia || media == kFaxMedia;
}

// ---- TConflictResolveObj ----

TConflictResolveObj::TConflictResolveObj(TIListImp<TClipInfo>& clashes, int source_id, flow::Program& target)
    : m_pClipInfoArray(new std::vector<TClipInfo*>) {
  const bool same_app = Services().IsClipboardFromCurrentApp(target, source_id);
  for (TIListIteratorImp<TClipInfo> it(clashes); it; it++) {
    TClipInfo* e = it.Current();
    e->Skip = 0;
    SetEntryReplace(*e, 0);
    if (same_app && IsItemEntry(*e)) continue;
    // Only the pointer is kept, so the caller's list must outlive this object; the destructor
    // frees the array alone.
    m_pClipInfoArray->push_back(e);
  }
}

TConflictResolveObj::~TConflictResolveObj() { delete m_pClipInfoArray; }

TClipInfo* TConflictResolveObj::GetAt(int index) const {
  if (index < 0 || index >= GetCount()) {
    std::fprintf(stderr, "assertion failed: (Index>=0 && Index<m_pClipInfoArray->GetSize())\n");
    return nullptr;
  }
  return (*m_pClipInfoArray)[static_cast<std::size_t>(index)];
}

// Returns 1 when the entries are settled, also for an empty list, and 2 as soon as a dialog is
// cancelled. The count is read anew on each pass because Accept() may add entries while a dialog
// runs.
int TConflictResolveObj::ResolveAll() {
  bool all_clash = false, all_identical = false;
  Remembered remembered = Remembered::kChange;
  for (int i = 0; i < GetCount(); ++i) {
    // Must be set before the questions below: IsNameFree() and IsIdFree() compare only with
    // entries before this index.
    m_nIndex = i;
    TClipInfo* e = GetAt(i);
    if (e->Kind == kBlockKind && std::strcmp(e->Name, "End") == 0) {
      e->UseExisting = 1;
      continue;
    }
    const int r = IsSameItem(i, e) ? AskIdentical(i, e, all_identical, remembered) : AskClash(i, e, all_clash);
    if (r == 2) return 2;
  }
  return 1;
}

// True when name, medium and id all match an item of the target, or the new name and id of an
// earlier entry. If an earlier voice item became 'Greeting' with id 42, a later voice item
// 'Greeting' with id 42 counts as identical.
bool TConflictResolveObj::IsSameItem(int index, const TClipInfo* entry) const {
  const TClipInfo& e = *entry;
  if (!IsItemEntry(e)) return false;
  for (int i = 0; i < index && i < GetCount(); ++i) {
    TClipInfo& o = *GetAt(i);
    if (EntryMedia(o) == EntryMedia(e) && EntryNewId(o) == EntryId(e) && std::strcmp(o.NewName, e.Name) == 0)
      return true;
  }
  return Services().IsItemSymbol(e.Name, EntryMedia(e), EntryId(e));
}

// Earlier entries count by their NewName, as those names are already handed out. Null is not free.
// With test_clipboard the name must also be absent from the item clipboard, asked with medium -1.
bool TConflictResolveObj::IsNameFree(const char* name, bool test_clipboard) const {
  if (!name || qrbFindSymbol(name)) return false;
  for (int i = 0; i < m_nIndex && i < GetCount(); ++i)
    if (std::strcmp(GetAt(i)->NewName, name) == 0) return false;
  if (test_clipboard && Services().FindClipboardItem(-1, 0, name)) return false;
  return true;
}

// The item clipboard is left out here: when a typed item name meets another pasted item, Accept()
// adds that item to the list instead.
bool TConflictResolveObj::IsValidNewName(const char* name) const {
  return name && qrbIsNameInUse(name) == 0 && IsNameFree(name, false);
}

bool TConflictResolveObj::IsIdFree(int media, int id, bool test_clipboard) const {
  if (Services().IsItemIdUsed(media, id)) return false;
  for (int i = 0; i < m_nIndex && i < GetCount(); ++i) {
    TClipInfo& o = *GetAt(i);
    if (EntryMedia(o) == media && EntryNewId(o) == id) return false;
  }
  if (test_clipboard && Services().FindClipboardItem(media, id, "")) return false;
  return true;
}

bool TConflictResolveObj::IsValidNewId(int media, int id) const {
  return id >= 1 && id <= kMaxId && IsIdFree(media, id, false);
}

// Counts the trailing number up until the name is free: 'Menu1' gives 'Menu2', or 'Menu3' if that
// is taken. A name without digits starts at 1, so 'Welcome' gives 'Welcome1'; leading zeros are
// lost, so 'Item007' gives 'Item8'.
void TConflictResolveObj::MakeNewName(TClipInfo* entry) const {
  std::string name = entry->Name;
  std::size_t digits = 0;
  while (digits < 9 && digits < name.size() && name[name.size() - 1 - digits] >= '0' &&
         name[name.size() - 1 - digits] <= '9')
    ++digits;
  long long n = digits ? std::stoll(name.substr(name.size() - digits)) + 1 : 1;
  std::string base = name.substr(0, name.size() - digits);
  int dropped = 0;
  for (; n <= 2147483646LL; ++n) {
    std::string candidate = base + std::to_string(n);
    // Room is made by cutting the end of the base: 29 letters and '9' would become 31 characters
    // with '10', so one letter goes. The cuts add up over the candidates, and at the 29th the name
    // is given up and NewName left empty.
    while (candidate.size() > static_cast<std::size_t>(kNameLimit)) {
      if (base.empty() || ++dropped >= 29) {
        entry->NewName[0] = 0;
        return;
      }
      base.pop_back();
      candidate = base + std::to_string(n);
    }
    if (IsNameFree(candidate.c_str(), true)) {
      std::snprintf(entry->NewName, sizeof entry->NewName, "%s", candidate.c_str());
      return;
    }
  }
}

// Takes the lowest free id: with 1 to 3 in use it proposes 4. When all ids up to 3000 are taken,
// the entry keeps the new id it had.
void TConflictResolveObj::MakeNewId(TClipInfo* entry) const {
  for (int id = 1; id <= kMaxId; ++id)
    if (IsIdFree(EntryMedia(*entry), id, true)) {
      SetEntryNewId(*entry, id);
      return;
    }
}

// Name and id are tested apart, so an item that clashes only by id keeps its name. The proposals
// come before the test of 'all', because after 'Change All' they are the entry's answer.
int TConflictResolveObj::AskClash(int index, TClipInfo* entry, bool& all) {
  if (!IsNameFree(entry->Name, false)) MakeNewName(entry);
  if (IsItemEntry(*entry) && !IsIdFree(EntryMedia(*entry), EntryId(*entry), false)) MakeNewId(entry);
  if (all) return 1;
  TResolveConflictDlg dlg(*this, index, entry, all, nullptr);
  return dlg.Execute();
}

// The item matches in both name and id, so a change proposes both anew. Once 'all' is set, the
// remembered answer is applied without a dialog.
int TConflictResolveObj::AskIdentical(int index, TClipInfo* entry, bool& all, Remembered& remembered) {
  if (remembered == Remembered::kReplace) {
    SetEntryReplace(*entry, 1);
  } else if (remembered == Remembered::kSkip && all) {
    entry->Skip = 1;
  } else {
    MakeNewName(entry);
    MakeNewId(entry);
  }
  if (all) return 1;
  TResolveConflictDlg dlg(*this, index, entry, all, &remembered);
  return dlg.Execute();
}

// ---- TResolveConflictDlg ----

TResolveConflictDlg::TResolveConflictDlg(TConflictResolveObj& owner, int index, TClipInfo* entry, bool& all,
                                         Remembered* remembered)
    : owner_(owner), index_(index), entry_(entry), all_(all), remembered_(remembered) {}

// A null remembered_ selects the dialog for a plain clash, otherwise the one with Skip, Replace
// and Change. DialogBoxParamA() returns 0 or -1 on failure, and that too becomes 2, the cancel
// result.
int TResolveConflictDlg::Execute() {
  const char* name = remembered_ ? "DIALOG_CONFLICT2" : "DIALOG_CONFLICT1";
  const INT_PTR r = DialogBoxParamA(GetModuleHandleA(nullptr), name, flow::Host().MainWindow(), Proc,
                                    reinterpret_cast<LPARAM>(this));
  return r == IDOK ? 1 : 2;
}

INT_PTR CALLBACK TResolveConflictDlg::Proc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_INITDIALOG) {
    SetWindowLongPtrA(dlg, DWLP_USER, lp);
    auto* self = reinterpret_cast<TResolveConflictDlg*>(lp);
    self->dlg_ = dlg;
    self->Init();
    return TRUE;
  }
  auto* self = reinterpret_cast<TResolveConflictDlg*>(GetWindowLongPtrA(dlg, DWLP_USER));
  // Messages such as WM_SETFONT arrive before WM_INITDIALOG, while the stored pointer is still
  // zero.
  if (!self) return FALSE;
  if (msg == WM_COMMAND && HIWORD(wp) == BN_CLICKED) {
    self->Command(LOWORD(wp));
    return TRUE;
  }
  return FALSE;
}

void TResolveConflictDlg::Init() {
  TClipInfo& e = *entry_;
  const bool item = IsItemEntry(e);
  RECT r{}, desk{};
  GetWindowRect(dlg_, &r);
  GetWindowRect(GetDesktopWindow(), &desk);
  SetWindowPos(dlg_, nullptr, desk.left + (desk.right - desk.left - (r.right - r.left)) / 2,
               desk.top + (desk.bottom - desk.top - (r.bottom - r.top)) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  char text[400];
  const char* caption = !item ? "Block Name conflict (%d of %d)"
                        : IsVoice(e) ? "Voice item conflict (%d of %d)"
                                     : "Fax item conflict (%d of %d)";
  std::snprintf(text, sizeof text, caption, index_ + 1, owner_.GetCount());
  SetWindowTextA(dlg_, text);
  if (!item)
    std::snprintf(text, sizeof text, "The application already contains a block called '%s'", e.Name);
  else if (IsVoice(e))
    std::snprintf(text, sizeof text, "The application already contains a voice item called '%s' or with ID '%d'",
                  e.Name, EntryId(e));
  else
    std::snprintf(text, sizeof text, "The application already contains a fax item called '%s' or with ID '%d'",
                  e.Name, EntryId(e));
  SetDlgItemTextA(dlg_, kText, text);
  if (!remembered_)
    SetDlgItemTextA(dlg_, kQuestion, item ? "Would you like to change the name and/or ID of the item being pasted?"
                                          : "Would you like to change the name of the block being pasted?");
  for (int id : {kDefNameEdit, kNewNameEdit}) SendDlgItemMessageA(dlg_, id, EM_LIMITTEXT, kNameLimit, 0);
  for (int id : {kDefIdEdit, kNewIdEdit}) SendDlgItemMessageA(dlg_, id, EM_LIMITTEXT, kIdLimit, 0);
  CheckDlgButton(dlg_, kDefaultName, BST_CHECKED);
  CheckDlgButton(dlg_, kNewName, BST_UNCHECKED);
  EnableWindow(GetDlgItem(dlg_, kNewNameEdit), FALSE);
  // NewName may be empty, for example when only the id clashes; the present name is then the
  // default.
  SetDlgItemTextA(dlg_, kDefNameEdit, e.NewName[0] ? e.NewName : e.Name);
  if (!item) {
    for (int id = kDefIdLabel; id <= kNewIdEdit; ++id) ShowWindow(GetDlgItem(dlg_, id), SW_HIDE);
    return;
  }
  if (remembered_) {
    CheckDlgButton(dlg_, kChange, BST_CHECKED);
    CheckDlgButton(dlg_, kSkip, BST_UNCHECKED);
    CheckDlgButton(dlg_, kReplace, BST_UNCHECKED);
  }
  SetDlgItemInt(dlg_, kDefIdEdit, static_cast<UINT>(EntryNewId(e) != -1 ? EntryNewId(e) : EntryId(e)), FALSE);
  SetDlgItemTextA(dlg_, kAll, "Change All");
  EnableWindow(GetDlgItem(dlg_, kNewIdEdit), FALSE);
}

// Without a known topic (id 0) the help opens at its index.
void TResolveConflictDlg::Help() {
  std::string key = !IsItemEntry(*entry_) ? "Block Conflict" : remembered_ ? "Idential Item Conflict" : "Item Conflict";
  const int id = FindHelpID(key.data());
  char dir[MAX_PATH] = {};
  GetHelpDir(dir);
  const std::string file = std::string(dir) + kHelpFile;
  const BOOL ok = id ? WinHelpA(dlg_, file.c_str(), HELP_CONTEXT, static_cast<ULONG_PTR>(id))
                     : WinHelpA(dlg_, file.c_str(), HELP_INDEX, 0);
  if (!ok) MessageBoxF("Could not load WinHelp program.", "", MB_ICONEXCLAMATION);
}

void TResolveConflictDlg::EnableNames(bool on) {
  for (int id : {kDefaultName, kNewName, kDefNameEdit, kNewNameEdit, kDefIdLabel, kNewIdLabel, kDefIdEdit,
                 kNewIdEdit})
    EnableWindow(GetDlgItem(dlg_, id), on ? TRUE : FALSE);
}

void TResolveConflictDlg::ApplyNameRadio() {
  const bool fresh = IsDlgButtonChecked(dlg_, kNewName) == BST_CHECKED;
  EnableWindow(GetDlgItem(dlg_, kNewNameEdit), fresh ? TRUE : FALSE);
  EnableWindow(GetDlgItem(dlg_, kNewIdEdit), fresh ? TRUE : FALSE);
  EnableWindow(GetDlgItem(dlg_, kAll), fresh ? FALSE : TRUE);
  if (fresh) SetFocus(GetDlgItem(dlg_, kNewNameEdit));
}

void TResolveConflictDlg::Command(int id) {
  TClipInfo& e = *entry_;
  switch (id) {
    case kDefaultName:
    case kNewName:
      // The name edits split the two buttons into groups of their own.
      CheckRadioButton(dlg_, kDefaultName, kNewName, id);
      ApplyNameRadio();
      break;
    case kSkip:
    case kReplace:
      CheckRadioButton(dlg_, kSkip, kChange, id);
      EnableNames(false);
      SetDlgItemTextA(dlg_, kAll, id == kSkip ? "Skip All" : "Replace All");
      // Written at once, before OK is pressed; through this reference the answer reaches the
      // identical items that follow.
      if (remembered_) *remembered_ = id == kSkip ? Remembered::kSkip : Remembered::kReplace;
      e.Skip = id == kSkip ? 1 : 0;
      SetEntryReplace(e, id == kReplace ? 1 : 0);
      break;
    case kChange:
      CheckRadioButton(dlg_, kSkip, kChange, id);
      EnableNames(true);
      SetDlgItemTextA(dlg_, kAll, "Change All");
      if (remembered_) *remembered_ = Remembered::kChange;
      e.Skip = 0;
      SetEntryReplace(e, 0);
      // EnableNames(true) enables the new name and id edits whatever the radio buttons say, so
      // their state is applied again after it.
      ApplyNameRadio();
      break;
    case kAll:
      // Set before Accept(), which takes it back when the typed input is refused.
      all_ = true;
      [[fallthrough]];
    case IDOK:
      if (Accept()) EndDialog(dlg_, IDOK);
      break;
    case IDCANCEL:
      EndDialog(dlg_, IDCANCEL);
      break;
    case kHelp:
      Help();
      break;
    default:
      break;
  }
}

void TResolveConflictDlg::Report(int id) {
  KXArgList msg(static_cast<UINT>(id));
  if (KXFaultHandlerObj* h = GetFaultHandler())
    h->Report(0x20000, KXSEV_WARNING, KXBTN_OK, KXANS_OK, &msg, nullptr, 0, __FILE__, __LINE__);
  else
    MessageBoxId(static_cast<UINT>(id), nullptr, MB_OK | MB_ICONEXCLAMATION);
}

// True closes the dialog. Replace and the default name need no typed input; otherwise the name and
// then, for items, the id are checked, and a refusal is reported and puts the focus back into the
// edit.
bool TResolveConflictDlg::Accept() {
  TClipInfo& e = *entry_;
  const bool item = IsItemEntry(e);
  if (IsDlgButtonChecked(dlg_, kReplace) == BST_CHECKED || IsDlgButtonChecked(dlg_, kDefaultName) == BST_CHECKED)
    return true;
  char name[64] = {};
  GetDlgItemTextA(dlg_, kNewNameEdit, name, sizeof name);
  const bool reserved = !item && qrbItsAReservedPB(name) != 0;
  if (reserved || !owner_.IsValidNewName(name)) {
    all_ = false;
    Report(!item ? kMsgBadBlockName : IsVoice(e) ? kMsgBadVoiceName : kMsgBadFaxName);
    HWND edit = GetDlgItem(dlg_, kNewNameEdit);
    SetFocus(edit);
    SendMessageA(edit, EM_SETSEL, 0, -1);
    return false;
  }
  std::snprintf(e.NewName, sizeof e.NewName, "%s", name);
  if (!item) return true;
  BOOL ok = FALSE;
  const int id = static_cast<int>(GetDlgItemInt(dlg_, kNewIdEdit, &ok, FALSE));
  // An empty or non-numeric text leaves ok false; a number such as 9999 fits the edit but fails
  // the range check.
  if (!ok || !owner_.IsValidNewId(EntryMedia(e), id)) {
    all_ = false;
    Report(IsVoice(e) ? kMsgBadVoiceId : kMsgBadFaxId);
    SetFocus(GetDlgItem(dlg_, kNewIdEdit));
    return false;
  }
  SetEntryNewId(e, id);
  // Other pasted items that the new name or id now meets are asked in turn.
  if (TIListImp<TClipInfo>* list = qrbGetClipboardList())
    for (TIListIteratorImp<TClipInfo> it(*list); it; it++) {
      TClipInfo* o = it.Current();
      // Only items of the same medium are compared, and the entry itself is passed over, so it is
      // not queued against its own new name.
      if (o == entry_ || EntryMedia(*o) != EntryMedia(e) || !IsItemEntry(*o)) continue;
      if (std::strcmp(o->Name, e.NewName) == 0 || EntryId(*o) == id) owner_.Add(o);
    }
  return true;
}

}  // namespace clip
