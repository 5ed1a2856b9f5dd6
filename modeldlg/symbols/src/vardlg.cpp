// The variable commands, Create Variable, default values and the set-up of
// simple values.
#include <modeldlg/vardlg.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <windows.h>
#include <win/controls.h>

#include <kxmodel/constants.h>
#include <kxmodel/messages.h>
#include <kxmodel/program.h>
#include <kxmodel/symtree.h>
#include <kxmodel/types.h>

#include <kxmodel/clipboard.h>
#include <kxmodel/clipboard_dialogs.h>
#include <kxmodel/library.h>

#include <modeldlg/pageiface.h>
#include <modeldlg/paramform.h>
#include <modeldlg/resizedlg.h>
#include <modeldlg/structdef.h>
#include <modeldlg/varpick.h>
#include "symutil.h"

namespace {

using symutil::AllScopes;
using symutil::Stop;
using symutil::Text;
using symutil::WholeNumber;

// Each row ties a built-in type number to the variable in the program that holds its default
// value. Types 11 and 14 both name DefEntryParm, with 4 and 139 bytes, so GiveDefaultValue passes
// the type to the look-up along with the name.
struct DefaultEntry {
  int type;
  // Serves both as the size to allocate for a variable without storage and as the count copied
  // from the default, so the default's own value must hold at least this many bytes.
  int bytes;
  const char* variable;  // null: zeros
};
// The default value of each parameter-structure type.
const DefaultEntry kDefaults[] = {
    {9, 38, "DefKEntryParm"},    {10, 16, "DefSEntryParm"},  {11, 4, "DefEntryParm"},      {13, 12, "DefMsgParm"},
    {14, 139, "DefEntryParm"},   {15, 36, "DefRecordParm"},  {16, 50, "DefMulMailParm"},   {23, 2, "DefKMenuParm"},
    {24, 18, "DefSMenuParm"},    {25, 4, "DefMenuOParm"},    {26, 41, "DefFaxSessInfo"},   {27, 228, "DefSRResult"},
    {28, 549, "DefHeaderParm"},  {36, 28, "DefFileParm"},    {37, 28, "DefMailParm"},      {39, 816, "DefPathParm"},
    {40, 356, nullptr},          {42, 18, "DefPlayParm"},    {47, 146, "DefRecEditParm"},  {48, 450, nullptr},
    {49, 426, nullptr},          {50, 40, "DefRecVoiceParm"}, {51, 14, "DefVRecParm"},     {54, 18, "DefToneParm"},
    {56, 30, "DefAddrFParm"},    {57, 58, "DefPlayKParm"},   {58, 24, "DefPlaySParm"},     {59, 22, "DefMsgBdyParm"},
    {60, 699, "DefCurMsgFParm"}, {61, 293, "DefMBoxParm"},   {62, 400, "DefCallInfo"},     {63, 448, "DefAlarmParm"},
};

// Limits the bytes of all elements together. Divided by the element size it gives the largest
// count Create Variable accepts: strings of size 64 allow 64000 / 64 = 1000 elements, a structure
// of 300 bytes allows 213.
constexpr long kMaxArrayBytes = 64000;





// Drops the page prefix up to the first '$', so "Page1$Count" gives "Count", and a name without
// '$' comes back whole. The result points into the argument and is valid only as long as that
// buffer is.
const char* ShortName(const char* name) {
  const char* d = std::strchr(name, '$');
  return d ? d + 1 : name;
}

// Without a program or a current page the cursor comes back as its constructor left it, not tied
// to a page. Rename, Delete and Create Variable use it to keep the page's interface rows in step
// with its parameter symbols.
PageInterfaceCursor CurrentInterface(TProgram* p) {
  PageInterfaceCursor c;
  if (p && p->CurrentPage) InitPageInterface(&c, p->CurrentPage, p);
  return c;
}

// Selects the line of a symbol in the picker and lets it show the details.
void SelectSymbol(TVarPick* picker, const Symbol* s) {
  // Lines are matched by the symbol pointer kept as item data, not by their text, so the search
  // still works after a rename.
  HWND list = ::GetDlgItem(picker->GetHandle(), kVarPickList);
  const int n = static_cast<int>(::SendMessageA(list, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    if (reinterpret_cast<const Symbol*>(::SendMessageA(list, LB_GETITEMDATA, i, 0)) != s) continue;
    const std::string line = symutil::ListText(list, i);
    // A symbol's pointer can also stand on an '@' line, which is a structure reference that the
    // commands refuse. Such lines are passed over so that the variable's plain line gets selected.
    if (line.empty() || line[0] == '@') continue;
    ::SendMessageA(list, LB_SETCURSEL, i, 0);
    // LB_SETCURSEL does not notify the parent window, so LBN_SELCHANGE is sent by hand below. It
    // goes out even when no line matched, which brings the details in line with whatever is
    // selected.
    break;
  }
  ::SendMessageA(picker->GetHandle(), WM_COMMAND, MAKEWPARAM(kVarPickList, LBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(list));
}

// Refills the list after the symbols have changed, then selects the given symbol. Callers pass
// null when there is no particular symbol to show, as after Delete and Paste; the first line is
// then selected, and an empty list gets no notification.
void AfterChange(TVarPick* picker, const Symbol* select) {
  picker->FillList();
  if (select) {
    SelectSymbol(picker, select);
    return;
  }
  HWND list = ::GetDlgItem(picker->GetHandle(), kVarPickList);
  if (::SendMessageA(list, LB_GETCOUNT, 0, 0) > 0) {
    ::SendMessageA(list, LB_SETCURSEL, 0, 0);
    ::SendMessageA(picker->GetHandle(), WM_COMMAND, MAKEWPARAM(kVarPickList, LBN_SELCHANGE),
                   reinterpret_cast<LPARAM>(list));
  }
}

// The refusals shared by Rename, Resize and Copy: no line, a structured line.
Symbol* PickedVariable(TVarPick* picker) {
  // The message has already been shown when null comes back, so callers return without one of
  // their own.
  HWND h = picker->GetHandle();
  bool structured = false;
  Symbol* s = picker->SelectedSymbol(&structured);
  if (!s) {
    Stop(h, "You must select a variable");
    return nullptr;
  }
  if (structured) {
    Stop(h, "You can not select a structure member reference (@Variable); Double-click on it to see the structure "
            "members");
    return nullptr;
  }
  return s;
}

// Some kinds of symbol are created elsewhere, and the owner's filter tells whether one of them is
// wanted here. Allowed2 holds the types from 32 up, bit 0 being type 32, hence the subtraction.
// Without an owner the mask is 0 and neither refusal applies.
void Add(TVarPick* picker) {
  TGenericForm* owner = picker->Owner();
  const std::uint32_t a2 = owner ? owner->PickFilter.Allowed2 : 0;
  if (a2 & (1u << (TYPE_DAZOZERORU - 32))) {
    Stop(picker->GetHandle(), "To add a DazozEroru, close windows and choose 'Add' from the DazozEroru Menu");
    return;
  }
  if (a2 & (1u << (TYPE_VERIFICATIONBLOCK - 32))) {
    Stop(picker->GetHandle(), "Use Define|Verification Blocks to create a new Verification Block");
    return;
  }
  TVarMake make(picker, "DIALOG_MAKEVAR", owner);
  // TVarMake sets Made in its CanClose once the symbol is in the program, so both the result and
  // the pointer are tested before use.
  if (make.Execute() != IDOK || !make.Made) return;
  picker->ChosenSymbol = make.Made;
  AfterChange(picker, make.Made);
}

void Rename(TVarPick* picker) {
  Symbol* s = PickedVariable(picker);
  TProgram* p = picker->Program();
  if (!s || !p) return;
  HWND h = picker->GetHandle();
  if (s->IsConst) {
    Stop(h, "Cannot rename constants.");
    return;
  }
  if (!s->CanDelete) {
    Stop(h, "System variables can not be renamed!");
    return;
  }
  // Copied because the symbol's Name is read as the new name after RenameSymbol, while the
  // interface row still has to be found by the old one.
  const std::string old_name = s->Name;
  char caption[64];
  std::snprintf(caption, sizeof caption, "Renaming %s.", old_name.c_str());
  char result[kStructNameBuffer] = {};
  TSymName ask(picker, "DIALOG_STRUCTNAME", result, caption, old_name.c_str());
  if (ask.Execute() != IDOK) return;
  std::string name = result;
  // A page symbol keeps its page prefix when the user types a bare name: on Page1, renaming
  // "Page1$Count" to "Total" gives "Page1$Total". A typed name that already contains '$' is taken
  // as it stands.
  if (std::strchr(old_name.c_str(), '$') && !std::strchr(result, '$') && p->CurrentPageName)
    name = std::string(p->CurrentPageName) + "$" + result;
  if (p->RenameSymbol(s, name.c_str()) != 0) return;
  AfterChange(picker, s);
  // Scope 2 is a page parameter, which also has a row in the page's interface. Rows go by the
  // short name, so the prefix is stripped from both names. This comes after RenameSymbol so that a
  // refused rename leaves the row alone.
  if (s->Scope == 2) {
    PageInterfaceCursor c = CurrentInterface(p);
    if (const int rc = RenamePageInterfaceRow(&c, ShortName(old_name.c_str()), ShortName(s->Name)))
      Stop(h, ModelErrorText(rc));
  }
}

void Resize(TVarPick* picker) {
  Symbol* s = PickedVariable(picker);
  if (!s) return;
  // Only strings and arrays have a size to change; for other variables the command ends without a
  // message.
  if (s->Type != TYPE_STRING && s->ArraySize <= 1) return;
  if (s->IsConst) {
    Stop(picker->GetHandle(), "Cannot resize constants.");
    return;
  }
  TResizeDialog resize(picker, s, nullptr);
  if (resize.Execute() == IDOK) AfterChange(picker, s);
}

// Checks the selection itself instead of calling PickedVariable, because a structure line gets a
// different message here. The symbol is removed first, then its interface row if it was a page
// parameter, and the list is refilled last.
void Delete(TVarPick* picker) {
  HWND h = picker->GetHandle();
  TProgram* p = picker->Program();
  bool structured = false;
  Symbol* s = picker->SelectedSymbol(&structured);
  if (!s || !p) {
    Stop(h, "You must select a variable");
    return;
  }
  if (structured) {
    Stop(h, "Structure members may not be deleted");
    return;
  }
  if (s->IsConst) {
    Stop(h, "Cannot delete constants.");
    return;
  }
  if (s->Type == TYPE_VERIFICATIONBLOCK) {
    Stop(h, "Use Define|Verification Blocks to delete a Verification Block");
    return;
  }
  // A count above zero is checked against the blocks that really use the name. If none is found
  // the count is taken as stale, and the user may have it reset to 0 and go on; if one is found
  // the deletion is refused.
  if (s->RefCnt != 0) {
    if (CountBlocksUsingVariable(s->Name) == 0) {
      if (ModelMessageBox(h, "Reference counter not zero, but can not be found.\n Do You want to delete?", "",
                          MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
        return;
      s->RefCnt = 0;
    } else {
      Stop(h, ModelErrorText(-109));
      return;
    }
  } else if (!s->CanDelete) {
    Stop(h, "This variable can not be deleted because it is a system variable, structure member or DazozEroru");
    return;
  }
  char question[80];
  std::snprintf(question, sizeof question, "Delete %s ?", s->Name);
  if (ModelMessageBox(h, question, "", MB_OKCANCEL | MB_ICONQUESTION) != IDOK) return;
  // Name and scope are saved because the symbol must not be touched once DeleteSymbol has run, yet
  // the interface row is still looked up by them.
  const std::string name = s->Name;
  const int scope = s->Scope;
  int rc;
  {
    // The braces limit the wider look-up to the deletion; the saved page setting is back in place
    // before the interface row and the list are handled.
    AllScopes all(p);
    rc = p->DeleteSymbol(name.c_str(), s->Type);
  }
  // A result of -1 is not treated as a failure: the interface row and the list are still brought
  // up to date, as after 0.
  if (rc != 0 && rc != -1) {
    Stop(h, ModelErrorText(rc));
    return;
  }
  if (scope == 2) {
    PageInterfaceCursor c = CurrentInterface(p);
    if (const int e = DeletePageInterfaceRow(&c, ShortName(name.c_str()))) Stop(h, ModelErrorText(e));
  }
  AfterChange(picker, nullptr);
}

void Copy(TVarPick* picker) {
  Symbol* s = PickedVariable(picker);
  TProgram* p = picker->Program();
  TQrbClipboard* clip = ModelClipboard();
  if (!s || !p || !clip) return;
  if (s->Type == TYPE_DAZOZERORU || s->Type == TYPE_DIREZEDEVO || s->Type == TYPE_VERIFICATIONBLOCK) {
    Stop(picker->GetHandle(), "To copy a dazozeroru, select it with the mouse and choose copy from the main menu.");
    return;
  }
  // The old contents go first, then the source and the kind are recorded before the symbol is
  // copied in. Paste refuses the clipboard unless ClipType is kClipVariable.
  clip->Empty();
  clip->SourceSequence = p->SequenceNumber;
  clip->ClipType = kClipVariable;
  clip->CopySymbol(s, s->Name, p, clip->Program(), 0);
}

void Paste(TVarPick* picker) {
  TProgram* p = picker->Program();
  TQrbClipboard* clip = ModelClipboard();
  HWND h = picker->GetHandle();
  if (!p || !clip) return;
  if (clip->Items().empty()) {
    Stop(h, "The Clipboard Is Empty!", "Error");
    return;
  }
  if (clip->ClipType != kClipVariable) {
    Stop(h, "The Last Cut/Copy Operation Was Not A Variable!", "Error");
    return;
  }
  std::vector<TClipInfo*> conflicts;
  // The conflict dialog runs only when CollectNameConflicts reports something. If the user does
  // not confirm it, nothing is pasted and the list stays as it was.
  if (clip->CollectNameConflicts(conflicts, p) == 0 || RunNameConflicts(h, p, 0, nullptr, 0) == IDOK) {
    clip->Paste(p, 0);
    clip->FixPageParms(0, 0);
    RefreshBlockTree(p->Trees[TYPE_DAZOZERORU], p);
    AfterChange(picker, nullptr);
  }
}

// Runs the parameter form of type on value, of which the variable holds
// held bytes. A form that edits more bytes than that (a menu keypad value
// is kept in 2 bytes, its form works on 4) edits a copy, and Done stores
// back what fits. Caption "%s" is name.
void RunParamForm(const ParamFormInfo* form, TWindow* parent, HWND owner, unsigned char* value, int held,
                  int read_only, const char* caption_format, const char* name) {
  std::vector<unsigned char> copy;
  unsigned char* edited = value;
  // With held 2 and a form size of 4, the form gets a zeroed 4-byte copy whose first 2 bytes come
  // from the value. Letting it work on the value directly would make it read and write past the
  // variable's storage.
  if (held < form->Size) {
    copy.assign(static_cast<std::size_t>(form->Size), 0);
    if (held > 0) std::memcpy(copy.data(), value, static_cast<std::size_t>(held));
    edited = copy.data();
  }
  // The form holds a pointer into the copy. Because the copy is declared earlier it is destroyed
  // later, so the bytes outlive the form.
  std::unique_ptr<TGenericForm> dlg(MakeParamForm(form->Type, parent, edited, read_only));
  if (!dlg) {
    Stop(owner, ModelErrorText(-102));
    return;
  }
  char caption[200];
  // caption_format is used as a printf format with one string argument, so it may hold a single %s
  // and no other conversion.
  std::snprintf(caption, sizeof caption, caption_format ? caption_format : "%s", name);
  dlg->SetCaption(caption);
  if (form->HelpKey) dlg->SetHelpID(form->HelpKey);
  // The copy is written back only on IDOK, and only its first held bytes, so a cancelled form
  // leaves the value untouched. When the form edited the value in place there is nothing to copy.
  if (dlg->Execute() == IDOK && edited != value && held > 0)
    std::memcpy(value, edited, static_cast<std::size_t>(held));
}

void Setup(TVarPick* picker) {
  HWND h = picker->GetHandle();
  bool structured = false;
  Symbol* s = picker->SelectedSymbol(&structured);
  if (!s) {
    Stop(h, "You must select a variable");
    return;
  }
  if (structured) {
    Stop(h, "To set up structure members, double-click on the selected item");
    return;
  }
  // Stored before the type checks, so the symbol is remembered even when they refuse it.
  // MemberSetup reads SetupSymbol to know which variable the member belongs to.
  picker->ChosenSymbol = s;
  picker->SetupSymbol = s;
  const int t = s->Type;
  static const int kStructureRefusals[] = {0, 8, 17, 18, 21, 26, 27, 28, 29, 30, 31, 32, 38, 39, 44, 45, 46, 52, 55,
                                           59, 60, 61, 62, 63};
  // Refuses all user-defined structures and the built-in types listed above. This must precede the
  // FindParamForm look-up, since a listed type could otherwise reach a form.
  bool refused = t >= kFirstUserStructType;
  for (int r : kStructureRefusals) refused = refused || t == r;
  if (refused) {
    Stop(h, ModelErrorText(-137));
    return;
  }
  if (t == TYPE_DBINFO || t == TYPE_FILEHANDLE || t == TYPE_LABEL || t == TYPE_DAZOZERORU ||
      t == TYPE_VOICESENTENCE || t == TYPE_VERIFICATIONBLOCK || s->Scope == 2) {
    Stop(h, ModelErrorText(-138));
    return;
  }
  if (s->ArraySize > 1) {
    Stop(h, "You can not set up an array or a member of an array");
    return;
  }
  if (t == TYPE_DELAYPARMS) {
    Stop(h, "This variable cannot be setup. \n Use SetDelay dazozeroru !");
    return;
  }
  if (t == TYPE_ERRDELAYPARMS) {
    Stop(h, "This variable cannot be setup. \n Use SetErrDelay dazozeroru !");
    return;
  }
  // Ends without a message, unlike the refusals above.
  if (t == TYPE_SQLINFO) return;
  if (t == TYPE_BOOLEAN) {
    TSetupBoolean dlg(picker, "DIALOG_SETUP_BOOLEAN", s, nullptr);
    dlg.Execute();
    return;
  }
  if (const ParamFormInfo* form = FindParamForm(t)) {
    // The value the form opens on is made with its initial values first.
    if (!s->Variable) {
      // At least one byte is requested, because calloc may return null for size 0 and that would
      // be reported as a lack of memory.
      auto* v = static_cast<unsigned char*>(std::calloc(static_cast<std::size_t>(form->Size > 0 ? form->Size : 1), 1));
      if (!v) {
        Stop(h, ModelErrorText(-102));
        return;
      }
      InitParamValue(t, v, static_cast<std::size_t>(form->Size));
      s->Variable = v;
    }
    // The form is opened read-only just for constants, and only if its entry has ReadOnly 1; in
    // other cases it gets 0.
    const int read_only = form->ReadOnly == 1 ? s->IsConst : 0;
    // A value made elsewhere (a new variable's default, a program file)
    // holds the type's value size.
    const int held = ValueSize(t) < form->Size ? ValueSize(t) : form->Size;
    // held is the smaller of the value size and the form size. A value of 2 bytes with a form of 4
    // gives 2, so the form works on a copy; a value of 50 with a form of 40 gives 40, and the form
    // edits in place.
    RunParamForm(form, picker, h, static_cast<unsigned char*>(s->Variable), held, read_only, form->Caption, s->Name);
    return;
  }
  // The remaining types are edited as one line of text, read by ParseConstant when the dialog
  // closes.
  TSetup dlg(picker, "DIALOG_SETUP", s, nullptr);
  dlg.Execute();
}

}  // namespace

// Either output may be null, and both are left untouched when the type has no row. A true result
// can still bring a null name: type 40 gives 356 bytes and no variable, which means zeros.
bool DefaultValueOf(int type, int* bytes, const char** variable) {
  for (const DefaultEntry& e : kDefaults)
    if (e.type == type) {
      if (bytes) *bytes = e.bytes;
      if (variable) *variable = e.variable;
      return true;
    }
  return false;
}

// Returns false only for a null symbol or a failed allocation. A type without a row counts as done
// and its storage is not touched.
bool GiveDefaultValue(TProgram* p, Symbol* s, HWND owner) {
  if (!s) return false;
  // These variables are left without storage; GiveStructuredDefaults passes them over as well.
  if (s->Type == TYPE_VSENTENCEVAR) {
    s->Variable = nullptr;
    return true;
  }
  int bytes = 0;
  const char* name = nullptr;
  if (!DefaultValueOf(s->Type, &bytes, &name)) return true;
  // Storage that is already there is kept and filled in place. GiveStructuredDefaults depends on
  // this: it passes temporary symbols that point into the middle of a larger block.
  if (!s->Variable) {
    s->Variable = std::calloc(static_cast<std::size_t>(bytes), 1);
    if (!s->Variable) {
      Stop(owner, ModelErrorText(-102));
      return false;
    }
  }
  const Symbol* def = nullptr;
  if (name && p) {
    // The default variable may lie outside the page that look-ups are currently limited to, so the
    // limit is lifted for this one search.
    AllScopes all(p);
    def = p->FindSymbol(name, s->Type);
  }
  // Exactly the row's byte count is written in either case, so the storage must be at least that
  // large. The test against s covers giving a default to the default variable itself: it is
  // zeroed, not copied onto itself.
  if (def && def->Variable && def != s) std::memcpy(s->Variable, def->Variable, static_cast<std::size_t>(bytes));
  else std::memset(s->Variable, 0, static_cast<std::size_t>(bytes));
  return true;
}

// Gives all elements of a variable their defaults in one block of element size times count.
// Structures with a definition are filled member by member, other types element by element, and
// GiveDefaultValue does the writing for both. A type without a size is left alone and counts as
// success.
bool GiveStructuredDefaults(TProgram* p, Symbol* s, HWND owner) {
  if (!p || !s || s->Type == TYPE_VSENTENCEVAR) return true;
  const int count = s->ArraySize > 1 ? s->ArraySize : 1;
  const StructDef* def = s->Type >= kFirstUserStructType ? p->FindStructDef(s->Type) : nullptr;
  const bool by_members = def || s->Type == TYPE_DBINFO || s->Type == TYPE_FILEHANDLE;
  if (by_members) {
    if (!def) def = p->FindStructDef(s->Type);
    // Without a definition the program's own type size is used; such a value is only allocated as
    // zeros, as there are no members to walk.
    const int total = def ? StructDefTotalSize(def) : p->TypeSize(s->Type);
    if (total <= 0) return true;
    if (!s->Variable) s->Variable = std::calloc(static_cast<std::size_t>(total) * count, 1);
    if (!s->Variable) {
      Stop(owner, ModelErrorText(-102));
      return false;
    }
    if (!def) return true;
    for (int e = 0; e < count; ++e)
      for (StructMember* m = def->FstMem; m; m = m->Next) {
        if (m->Type == TYPE_SQLINFO) continue;
        // A temporary symbol stands for the member so that GiveDefaultValue can fill it like a
        // variable. It is never inserted in the program.
        Symbol member{};
        if (!SymbolInit(&member, m->Name, p->TypeSize(m->Type), m->Type, 1, 1, 0, 0, 0)) continue;
        const int offset = StructDefMemberOffset(def, m->Name, nullptr, p);
        if (offset < 0) continue;
        // The member's place is its offset plus the elements before it: with a total of 20 bytes
        // and offset 6, element 2 has this member at 6 + 2 * 20 = 46. As the pointer is set,
        // GiveDefaultValue allocates nothing.
        member.Variable = static_cast<unsigned char*>(s->Variable) + offset + e * total;
        if (!GiveDefaultValue(p, &member, owner)) return false;
      }
    return true;
  }
  const int size = p->TypeSize(s->Type);
  if (size <= 0) return true;
  if (!s->Variable) s->Variable = std::calloc(static_cast<std::size_t>(size) * count, 1);
  if (!s->Variable) {
    Stop(owner, ModelErrorText(-102));
    return false;
  }
  if (s->Type == TYPE_SQLINFO) return true;
  for (int e = 0; e < count; ++e) {
    // The copy stands for one element. Its tree links are cleared so that it is not tied to the
    // symbol's neighbours, and its Variable is moved to the element's own bytes within the shared
    // block.
    Symbol element = *s;
    element.left = element.right = nullptr;
    element.Variable = static_cast<unsigned char*>(s->Variable) + e * size;
    if (!GiveDefaultValue(p, &element, owner)) return false;
  }
  return true;
}

// TSymName ----------------------------------------------------------------

TSymName::TSymName(TWindow* parent, const char* resource, char* result, const char* caption, const char* old_name)
    : TStructName(parent, resource, result, caption, old_name) {}

int TSymName::CheckName(const char* name) {
  TProgram* p = ActiveProgram();
  if (!p) return -103;
  char short_name[30];
  // The cut affects the check alone; the caller's name is not changed.
  std::snprintf(short_name, sizeof short_name, "%s", name);  // at most 29 characters
  return p->CheckNewName(short_name, 30, '_');
}

// TVarMake ----------------------------------------------------------------

TVarMake::TVarMake(TVarPick* parent, const char* resource, TGenericForm* owner)
    : TBaseDialog(parent, resource), picker_(parent), owner_(owner) {}

// Fills the type list from the owner's filter and sets the starting state of the fields. The lines
// carry no type number: CanClose turns the selected text back into a type by name.
bool TVarMake::EvInitDialog(HWND focus) {
  TBaseDialog::EvInitDialog(focus);
  SetHelpID("Create Variable");
  TProgram* p = ActiveProgram();
  HWND list = ::GetDlgItem(HWindow, kMakeTypes);
  // Without an owner, all bits are set and AddStructs is -1, so neither built-in types nor user
  // structures are filtered out.
  const PickFilterRecord f = owner_ ? owner_->PickFilter : PickFilterRecord{0xFFFFFFFFu, 0xFFFFFFFFu, -1, 0, 0, 0};
  auto add = [&](const char* name) { ::SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name)); };
  bool builtins = true;
  if (p) {
    for (StructDef* d = p->Structures->First; d; d = d->NextDef) {
      if (d->TypeNum < kFirstUserStructType) continue;
      // AddStructs chooses the user structures: -1 lists them all, 1 just the one numbered
      // StructNum, and 2 those in the allowed set or whose total size equals StructNum.
      if (f.AddStructs == -1) add(d->Name);
      else if (f.AddStructs == 1 && f.StructNum >= kFirstUserStructType && d->TypeNum == f.StructNum) add(d->Name);
      else if (f.AddStructs == 2) {
        const SymbolKindMask set{f.Allowed1, f.Allowed2, 2, f.StructNum};
        if (IsStructTypeInSet(d->TypeNum, set) || StructDefTotalSize(d) == f.StructNum) add(d->Name);
      }
    }
    // Mode 2 asks for structures alone, so the built-in types are left out.
    builtins = f.AddStructs != 2;
  }
  for (int t = 0; builtins && t < kBuiltinTypeCount; ++t) {
    // The two masks cover 64 types: type 35 is bit 3 of Allowed2. kBuiltinTypeCount must not
    // exceed 64, as a shift by 32 or more on a 32-bit mask is undefined.
    const bool bit = t < 32 ? (f.Allowed1 >> t) & 1 : (f.Allowed2 >> (t - 32)) & 1;
    if (!bit) continue;
    const char* name = TypeNames[t];
    // Structure types whose name starts with a lower-case 'b' are offered only while BackTypes()
    // is on.
    if (StructureFlags[t] && name[0] == 'b' && !qrblib::BackTypes()) continue;
    add(name);
  }
  ::SendMessageA(list, LB_SETCURSEL, 0, 0);
  ::SetDlgItemTextA(HWindow, kMakeSize, "1");
  ::EnableWindow(::GetDlgItem(HWindow, kMakeSize), FALSE);
  ::SetDlgItemTextA(HWindow, kMakeCount, "1");
  // Setting the selection from code sends no LBN_SELCHANGE, so the size field is matched to the
  // first line by a direct call.
  TypeChanged();
  ::CheckRadioButton(HWindow, kMakeGlobal, kMakeSystem, kMakeGlobal);
  // Local variables and parameters belong to a page, so both choices are disabled on the main page
  // or when VarPickMode is 0.
  if (!p || p->OnMain || p->VarPickMode == 0) {
    ::EnableWindow(::GetDlgItem(HWindow, kMakeLocal), FALSE);
    ::EnableWindow(::GetDlgItem(HWindow, kMakeParameter), FALSE);
  }
  if (p && p->CurrentPage && p->CurrentPage->Type == TYPE_VERIFICATIONBLOCK)
    ::EnableWindow(::GetDlgItem(HWindow, kMakeParameter), FALSE);
  ::SendDlgItemMessageA(HWindow, kMakeName, EM_LIMITTEXT, 30, 0);
  return true;
}

// Keeps the size field in step with the type: strings open it with 64, and leaving strings puts
// back 1 and disables it. StringTypeSelected remembers the last state, so moving between two other
// types changes nothing.
void TVarMake::TypeChanged() {
  HWND list = ::GetDlgItem(HWindow, kMakeTypes);
  char name[128] = {};
  const LRESULT sel = ::SendMessageA(list, LB_GETCURSEL, 0, 0);
  // LB_GETTEXT takes no buffer size, so the length is checked first; up to 127 characters fit with
  // the closing null. A longer line leaves the name empty and counts as no string type.
  if (sel >= 0 && ::SendMessageA(list, LB_GETTEXTLEN, sel, 0) < static_cast<LRESULT>(sizeof name))
    ::SendMessageA(list, LB_GETTEXT, sel, reinterpret_cast<LPARAM>(name));
  if (std::strcmp(name, "*STRING") == 0) {
    ::EnableWindow(::GetDlgItem(HWindow, kMakeSize), TRUE);
    ::SetDlgItemTextA(HWindow, kMakeSize, "64");
    StringTypeSelected = 1;
  } else if (StringTypeSelected) {
    ::SetDlgItemTextA(HWindow, kMakeSize, "1");
    ::EnableWindow(::GetDlgItem(HWindow, kMakeSize), FALSE);
    StringTypeSelected = 0;
  }
}

LRESULT TVarMake::EvCommand(UINT id, HWND ctl, UINT notify) {
  if (id == kMakeTypes && notify == LBN_SELCHANGE) {
    TypeChanged();
    return 0;
  }
  if (notify == BN_CLICKED && (id == kMakeParameter || id == kMakeGlobal || id == kMakeLocal || id == kMakeSystem)) {
    // A page parameter cannot be an array, so choosing it forces the count to 1 and locks the
    // field. Another scope unlocks it again.
    const bool parameter = ::IsDlgButtonChecked(HWindow, kMakeParameter) == BST_CHECKED;
    if (parameter) ::SetDlgItemTextA(HWindow, kMakeCount, "1");
    ::EnableWindow(::GetDlgItem(HWindow, kMakeCount), !parameter);
    return TBaseDialog::EvCommand(id, ctl, notify);
  }
  return TBaseDialog::EvCommand(id, ctl, notify);
}

// Checks the input, inserts the symbol, gives it defaults and, for a parameter, adds the interface
// row. Each refusal returns false, which keeps the dialog open.
bool TVarMake::CanClose() {
  TProgram* p = ActiveProgram();
  if (!p) return false;
  HWND list = ::GetDlgItem(HWindow, kMakeTypes);
  char type_name[127] = {};
  const LRESULT sel = ::SendMessageA(list, LB_GETCURSEL, 0, 0);
  if (sel >= 0 && ::SendMessageA(list, LB_GETTEXTLEN, sel, 0) < static_cast<LRESULT>(sizeof type_name))
    ::SendMessageA(list, LB_GETTEXT, sel, reinterpret_cast<LPARAM>(type_name));
  std::string name = Text(HWindow, kMakeName, 30);
  const std::string size_text = Text(HWindow, kMakeSize, 6);
  const std::string count_text = Text(HWindow, kMakeCount, 6);
  // The scope stays 0 for a global variable; 1 is local, 2 a page parameter and 3 system.
  int scope = 0;
  if (::IsDlgButtonChecked(HWindow, kMakeLocal) == BST_CHECKED) scope = 1;
  else if (::IsDlgButtonChecked(HWindow, kMakeParameter) == BST_CHECKED) scope = 2;
  else if (::IsDlgButtonChecked(HWindow, kMakeSystem) == BST_CHECKED) scope = 3;
  const int type = type_name[0] ? p->TypeNumberByName(type_name, TypeNames) : -1;
  if (type == TYPE_VSENTENCEVAR) {
    Stop(HWindow, "VSentenceVar variables are not yet supported!");
    return false;
  }
  if (type == TYPE_VOICESENTENCE) {
    Stop(HWindow, "Voice sentences cannot be added from a DazozEroru field.  Use the Define Voice Sentence dialog "
                  "instead.");
    return false;
  }
  // The prefix is added before the name check, so the page name counts towards the limit of 30:
  // "Page1$Total" uses 11.
  if ((scope == 1 || scope == 2) && p->CurrentPageName) name = std::string(p->CurrentPageName) + "$" + name;
  if (const int rc = p->CheckNewName(name.c_str(), 30, '_')) {
    Stop(HWindow, ModelErrorText(rc));
    return false;
  }
  if (type < 0) {
    Stop(HWindow, "You must select a data type");
    return false;
  }
  long size = 1;
  // Only strings have their size field read; other types keep size 1, whatever the field holds.
  if (type == TYPE_STRING && (!WholeNumber(size_text, &size) || size < 2 || size > 1000)) {
    Stop(HWindow, "Size is not within the acceptable range (2 - 1000)");
    return false;
  }
  long count = 0;
  const long minimum = owner_ && owner_->PickFilter.MinNumber > 0 ? owner_->PickFilter.MinNumber : 1;
  long element = type == TYPE_STRING ? size : p->TypeSize(type);
  // A user structure's size comes from its definition, the same measure GiveStructuredDefaults
  // allocates by.
  if (type >= kFirstUserStructType)
    if (const StructDef* d = p->FindStructDef(type)) element = StructDefTotalSize(d);
  // An element size below 1 allows one element and avoids a division by zero. An element larger
  // than the limit gives a maximum of 0, so no count is accepted.
  const long maximum = element < 1 ? 1 : kMaxArrayBytes / element;
  if (!WholeNumber(count_text, &count) || count < minimum || count > maximum) {
    char text[96];
    std::snprintf(text, sizeof text, "The index is not within the acceptable range (%ld - %ld).", minimum, maximum);
    Stop(HWindow, text);
    return false;
  }
  // The prototype only carries the attributes. InsertSymbol returns the symbol to use from then
  // on, and a failure of either step leaves s null.
  Symbol proto;
  Symbol* s = nullptr;
  if (SymbolInit(&proto, name.c_str(), static_cast<int>(size), type, 1, 0, scope, static_cast<int>(count), 0)) {
    SymbolSetIsStructType(&proto, type);
    s = p->InsertSymbol(proto, type, 1);
  }
  if (!s) {
    Stop(HWindow, ModelErrorText(-102));
    return false;
  }
  Made = s;
  if (picker_) picker_->ChosenSymbol = s;
  if ((IsStructureType(type) || s->IsStructType) && type != TYPE_VSENTENCEVAR &&
      !GiveStructuredDefaults(p, s, HWindow))
    return false;
  if (scope == 2) {
    PageInterfaceCursor c = CurrentInterface(p);
    int rc = 0;
    if (CountPageParameters(&c) >= kMaxPageParameters) rc = -181;
    else rc = AddPageInterfaceRow(&c, ShortName(s->Name), type, static_cast<int>(size), 0);
    if (rc) {
      Stop(HWindow, ModelErrorText(rc));
      // A parameter without its interface row must not remain, so the new symbol is deleted again.
      // Made and ChosenSymbol are cleared because they would point to a deleted symbol; the dialog
      // then stays open for another try.
      AllScopes all(p);
      p->DeleteSymbol(s->Name, type);
      Made = nullptr;
      if (picker_) picker_->ChosenSymbol = nullptr;
      return false;
    }
  }
  return TBaseDialog::CanClose();
}

// TSetup ------------------------------------------------------------------

TSetup::TSetup(TWindow* parent, const char* resource, Symbol* symbol, const char* path)
    : TBaseDialog(parent, resource), sym_(symbol), path_(path ? path : "") {}

// Finds the bytes, type and size that a setup dialog edits: the whole variable, or the member
// named by the path. With make set, missing storage is allocated; the dialogs pass false to show a
// value and true to store one.
bool TSetup::Locate(bool make, unsigned char** at, int* type, int* size) {
  TProgram* p = ActiveProgram();
  if (!sym_ || !p) return false;
  int offset = 0;
  int value_size = 0;
  if (!path_.empty()) {
    const StructDef* def = p->FindStructDef(sym_->Type);
    StructMember* m = nullptr;
    offset = def ? StructDefMemberOffset(def, path_.c_str(), &m, p) : -1;
    if (offset < 0 || !m) return false;
    *type = m->Type;
    *size = m->Type == TYPE_STRING ? m->Size : p->TypeSize(m->Type);
    // The allocation must cover the whole structure even though one member is edited, because the
    // address handed out lies at the member's offset inside it.
    value_size = StructDefTotalSize(def);
  } else {
    *type = sym_->Type;
    *size = sym_->Type == TYPE_STRING ? sym_->Size : p->TypeSize(sym_->Type);
    // A string needs one more byte for its closing null, so Size 64 allocates 65, while the size
    // reported to the caller stays 64.
    value_size = sym_->Type == TYPE_STRING ? sym_->Size + 1 : p->TypeSize(sym_->Type);
  }
  if (!sym_->Variable && make) {
    sym_->Variable = std::calloc(static_cast<std::size_t>(value_size > 0 ? value_size : 1), 1);
    if (!sym_->Variable) {
      Stop(HWindow, ModelErrorText(-102));
      return false;
    }
  }
  *at = sym_->Variable ? static_cast<unsigned char*>(sym_->Variable) + offset : nullptr;
  // True can come with a null address when there is no storage and make is false, so callers test
  // both.
  return true;
}

void TSetup::ShowCaption() {
  char caption[160];
  if (path_.empty()) std::snprintf(caption, sizeof caption, "Setup variable %s", sym_ ? sym_->Name : "");
  else std::snprintf(caption, sizeof caption, "Setup variable %s.%s", sym_ ? sym_->Name : "", path_.c_str());
  ::SetWindowTextA(HWindow, caption);
  SetHelpID("Setup Variable");
}

bool TSetup::EvInitDialog(HWND focus) {
  TBaseDialog::EvInitDialog(focus);
  ShowCaption();
  ::SendDlgItemMessageA(HWindow, kSetupEdit, EM_LIMITTEXT, 511, 0);
  unsigned char* at = nullptr;
  int type = 0, size = 0;
  // Showing a value never allocates, so opening and cancelling the dialog leaves a variable
  // without storage as it was; the field just stays empty.
  if (Locate(false, &at, &type, &size) && at) {
    char text[1100] = {};
    FormatConstant(text, sizeof text, at, type);
    ::SetDlgItemTextA(HWindow, kSetupEdit, text);
  }
  return true;
}

bool TSetup::CanClose() {
  TProgram* p = ActiveProgram();
  const std::string text = Text(HWindow, kSetupEdit, 511);
  unsigned char* at = nullptr;
  int type = 0, size = 0;
  if (!p || !Locate(true, &at, &type, &size) || !at) return false;
  if (text.empty()) {
    // An empty field clears the value to zeros and is not passed to ParseConstant.
    std::memset(at, 0, static_cast<std::size_t>(size > 0 ? size : 0));
  } else if (const int rc = ParseConstant(text.c_str(), at, type, size, 1)) {
    Stop(HWindow, ModelErrorText(rc));
    return false;
  }
  return TBaseDialog::CanClose();
}

TSetupBoolean::TSetupBoolean(TWindow* parent, const char* resource, Symbol* symbol, const char* path)
    : TSetup(parent, resource, symbol, path) {}

bool TSetupBoolean::EvInitDialog(HWND focus) {
  // Calls the base dialog directly, because TSetup's version fills an edit field where this dialog
  // has radio buttons.
  TBaseDialog::EvInitDialog(focus);
  ShowCaption();
  unsigned char* at = nullptr;
  int type = 0, size = 0;
  bool on = false;
  // The value is two bytes and either one being nonzero means true, so the bytes 0 and 1 show as
  // true.
  if (Locate(false, &at, &type, &size) && at) on = (at[0] | at[1]) != 0;
  ::CheckRadioButton(HWindow, kSetupTrue, kSetupFalse, on ? kSetupTrue : kSetupFalse);
  return true;
}

bool TSetupBoolean::CanClose() {
  unsigned char* at = nullptr;
  int type = 0, size = 0;
  if (!Locate(true, &at, &type, &size) || !at) return false;
  const std::int16_t v = ::IsDlgButtonChecked(HWindow, kSetupTrue) == BST_CHECKED ? 1 : 0;
  // Copied bytewise because a member inside a structure need not be aligned for a 16-bit write.
  std::memcpy(at, &v, sizeof v);
  // TSetup::CanClose is bypassed, as it would parse the edit field and store its text over the
  // value just written.
  return TBaseDialog::CanClose();
}

namespace {


// Setup of the member selected in a member dialog.
void MemberSetup(TStructMem* mem) {
  TVarPick* picker = mem->Picker();
  TProgram* p = ActiveProgram();
  Symbol* var = picker ? picker->SetupSymbol : nullptr;
  HWND h = mem->GetHandle();
  const std::string line = symutil::SelectedListText(h, kStructMemList);
  if (!var || !p || line.empty()) return;
  const bool structured = line[0] == '@';
  const std::string member = structured ? line.substr(1) : line;
  // On level 2 the dialog lists the members of a member, so the outer name goes in front: "Len"
  // inside "Hdr" becomes "Hdr.Len". The variable's name is added only to the text for
  // ParseSymbolRef.
  const std::string path = mem->Level == 2 ? mem->MemberName + "." + member : member;
  const std::string text = std::string(var->Name) + "." + path;
  SymbolRef ref{};
  int type = -1;
  {
    AllScopes all(p);
    p->ParseSymbolRef(text.c_str(), &ref, &kAllKinds, nullptr);
    int size = 0;
    if (ref.SymbolPtr) type = p->SymbolRefType(&ref, &size);
  }
  // The member numbers are handed to the owner before the reference's data is released, and even
  // if no type was found.
  if (TGenericForm* owner = picker->Owner()) {
    owner->PickedRef.Member = ref.StructMemNum;
    owner->PickedRef.SubMember = ref.Struct2MemNum;
  }
  ReleaseSymbolRefData(ref);
  if (type < 0) return;
  // On the outer level, a built-in structure type behind an '@' line opens a second member dialog,
  // and on a plain line it is edited by its parameter form. Other members go on to the checks
  // below.
  if (mem->Level == 1 && type < kFirstUserStructType && IsStructureType(type)) {
    if (structured) {
      TStructMem inner(mem, "DIALOG_MEM", picker->Owner(), 2, picker, mem);
      inner.Struct = p->FindStructDef(type);
      inner.MemberName = member;
      // Confirming the inner dialog closes this one too; Descended records that the choice was
      // made one level down.
      if (inner.Execute() == IDOK) {
        mem->Descended = 1;
        mem->CloseWindow(IDOK);
      }
      return;
    }
    const StructDef* def = p->FindStructDef(var->Type);
    const int offset = def ? StructDefMemberOffset(def, member.c_str(), nullptr, p) : -1;
    const ParamFormInfo* form = FindParamForm(type);
    // The message-parameters form edits its picker's whole variable, never a
    // member's bytes.
    if (!def || offset < 0 || !form || type == TYPE_MESSAGEPARMS) return;
    const int total = var->Type >= kFirstUserStructType ? StructDefTotalSize(def) : p->TypeSize(var->Type);
    if (!var->Variable) {
      // Storage is made for all elements at once, since the address below may lie in any of them.
      const int count = var->ArraySize > 1 ? var->ArraySize : 1;
      var->Variable = std::calloc(static_cast<std::size_t>(total > 0 ? total : 1) * count, 1);
      if (!var->Variable) return;
    }
    int at = offset;
    char caption_name[160];
    // ElementIndex counts from 0 and is negative when no element is chosen. With offset 6, 20
    // bytes per element and index 2, the member starts at 6 + 2 * 20 = 46, and the caption shows
    // the element as [3].
    if (picker->ElementIndex >= 0) {
      at += picker->ElementIndex * total;
      std::snprintf(caption_name, sizeof caption_name, "%s[%d].%s", var->Name, picker->ElementIndex + 1, member.c_str());
    } else {
      std::snprintf(caption_name, sizeof caption_name, "%s", text.c_str());
    }
    // The member's bytes, within the variable's value.
    const int count = var->ArraySize > 1 ? var->ArraySize : 1;
    // The bytes left from the member to the end of the value: with three elements of 20 and a
    // start at 46 that is 14. held is cut to this, so storing the form's result cannot run past
    // the variable.
    const int room = (total > 0 ? total : 1) * count - at;
    int held = ValueSize(type) < form->Size ? ValueSize(type) : form->Size;
    if (held > room) held = room;
    if (at < 0 || held <= 0) return;
    RunParamForm(form, mem, h, static_cast<unsigned char*>(var->Variable) + at, held, 0,
                 type == TYPE_VRENTRYPARMS ? "Setup VRec Parms / %s" : form->Caption, caption_name);
    return;
  }
  if (mem->Level == 1 && var->ArraySize >= 2) {
    Stop(h, "You can not set up an array or a member of an array");
    return;
  }
  if (var->Scope == 2) {
    Stop(h, ModelErrorText(-138));
    return;
  }
  if (type == TYPE_BOOLEAN) {
    TSetupBoolean dlg(mem, "DIALOG_SETUP_BOOLEAN", var, path.c_str());
    dlg.Execute();
  } else {
    TSetup dlg(mem, "DIALOG_SETUP", var, path.c_str());
    dlg.Execute();
  }
}

}  // namespace

// Entry point for the commands of both dialogs. A member dialog answers only to Setup, the picker
// to all seven; other dialogs and commands are ignored.
void RunVariableCommand(TBaseDialog* dialog, int command) {
  if (auto* mem = dynamic_cast<TStructMem*>(dialog)) {
    if (command == kStructMemSetup) MemberSetup(mem);
    return;
  }
  auto* picker = dynamic_cast<TVarPick*>(dialog);
  if (!picker) return;
  switch (command) {
    case kVarPickAdd: Add(picker); break;
    case kVarPickSetup: Setup(picker); break;
    case kVarPickDelete: Delete(picker); break;
    case kVarPickResize: Resize(picker); break;
    case kVarPickRename: Rename(picker); break;
    case kVarPickCopy: Copy(picker); break;
    case kVarPickPaste: Paste(picker); break;
    default: break;
  }
}
