// The variable selection dialog and its member dialog.
#include <modeldlg/varpick.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <windows.h>

#include <kxmodel/codes.h>
#include <kxmodel/constants.h>
#include <kxmodel/messages.h>
#include <kxmodel/program.h>
#include <kxmodel/types.h>
#include <modeldlg/paramform.h>
#include <modeldlg/structdef.h>

namespace {

// Limits what can be typed in the index box. Buffers that receive that text are one byte larger,
// to leave room for the terminating zero.
constexpr int kIndexTextSize = 139;
constexpr int kConstantBufferSize = 256;
TVarPick::CommandHandler g_command_handler = nullptr;

bool HasDollar(const Symbol* s) { return std::strchr(s->Name, '$') != nullptr; }

// False when the name has no page prefix or no page is current, so page-bound names are then left
// out. The comparison is case-sensitive.
bool PrefixIsCurrentPage(TProgram* p, const Symbol* s) {
  char prefix[kSymbolNameSize];
  if (!PagePrefix(s->Name, prefix) || !p->CurrentPageName) return false;
  return std::strcmp(prefix, p->CurrentPageName) == 0;
}

// Decides whether a symbol gets a line. A plain line (structured false) offers the variable
// itself, a structured one offers its members, and a few tests differ between the two. An
// ArraySize of 0 or 1 counts as a single variable, not an array.
bool Passes(TProgram* p, const Symbol* s, bool structured, const PickFilterRecord& f, int value_kind) {
  if (s->Deleted) return false;
  if (!structured && s->Invisible) return false;
  // On the main page any name with a '$' is refused. Elsewhere a TYPE_DAZOZERORU symbol must carry
  // the current page's prefix in every mode, while other names with a '$' need that prefix and a
  // nonzero VarPickMode. Names without a '$' go on to the tests below.
  if (p->OnMain) {
    if (HasDollar(s)) return false;
  } else if (s->Type == TYPE_DAZOZERORU) {
    if (!PrefixIsCurrentPage(p, s)) return false;
  } else if (HasDollar(s)) {
    if (!PrefixIsCurrentPage(p, s) || p->VarPickMode == 0) return false;
  }
  if (structured && s->Scope == 2 && p->VarPickMode == 2) return false;
  // WholeArray -1 leaves arrays out and 1 leaves everything but arrays out; with other values both
  // kinds are listed.
  if (f.WholeArray == -1 && s->ArraySize > 1) return false;
  if (f.WholeArray == 1 && s->ArraySize <= 1) return false;
  if (value_kind == 2 && s->IsConst) return false;
  return true;
}

void ListTree(TProgram* p, Symbol* root, bool structured, const PickFilterRecord& f, int value_kind,
              std::vector<VarPickLine>& out) {
  VisitPostOrder(root, [&](Symbol* s) {
    if (!Passes(p, s, structured, f, value_kind)) return;
    VarPickLine line;
    line.Text = VarPickLineText(s);
    // The '@' is more than decoration: SelectedSymbol reads it back from the list text to tell a
    // structured line from a plain one.
    if (structured) line.Text.insert(0, 1, '@');
    line.Sym = s;
    line.Structured = structured;
    out.push_back(std::move(line));
  });
}

// The two words form one 64-bit set of type numbers, so t must lie in 0 to 63. Type 33, for
// example, is bit 1 of Allowed2.
bool TypeInKinds(int t, const PickFilterRecord& f) {
  return t < 32 ? ((f.Allowed1 >> t) & 1u) != 0 : ((f.Allowed2 >> (t - 32)) & 1u) != 0;
}

std::string ListText(HWND list, int index) {
  const LRESULT n = ::SendMessageA(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
  if (n < 0) return {};
  // LB_GETTEXT also writes a terminating zero, hence the extra byte. The string is cut back to the
  // real length afterwards, since the reported length may be larger than the text.
  std::string text(static_cast<std::size_t>(n) + 1, '\0');
  ::SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
  text.resize(std::strlen(text.c_str()));
  return text;
}

void SetText(HWND dlg, int id, const char* text) { ::SetDlgItemTextA(dlg, id, text); }

void Enable(HWND dlg, int id, bool on) { ::EnableWindow(GetDlgItem(dlg, id), on ? TRUE : FALSE); }

const char* SkipQuote(const char* text) { return text[0] == '\'' ? text + 1 : text; }

// Frees what the index reference holds before the reference itself. Clearing the pointer makes a
// second call return at once.
void ReleaseIndex(PickedReference& ref) {
  if (!ref.Index) return;
  ReleaseSymbolRefData(*ref.Index);
  delete ref.Index;
  ref.Index = nullptr;
}

// The result shares the Index pointer with r instead of duplicating it, so only one of the two may
// release it. RunVariablePicker clears the original for this reason.
SymbolRef AsRef(const PickedReference& r) {
  SymbolRef ref{};
  ref.SymbolPtr = r.Sym;
  ref.StructMemNum = static_cast<std::int16_t>(r.Member);
  ref.ArrayIndex = r.Index;
  ref.Struct2MemNum = static_cast<std::int16_t>(r.SubMember);
  return ref;
}

}  // namespace

// Builds the tabbed columns of a line. An array "count" of 10 elements that is a parameter gives
// "count[10] \t\t[Parameter]". The character right after the name, '[' or a space, matters:
// SetupWindow searches for the name together with it.
std::string VarPickLineText(const Symbol* s) {
  std::string text = s->Name;
  if (s->ArraySize > 1) text.append("[").append(std::to_string(s->ArraySize)).append("]");
  text += " \t";
  if (s->IsConst) text += "[Constant]";
  text += '\t';
  if (s->Scope == 2) text += "[Parameter]";
  return text;
}

// Appends lines to out without clearing it. Plain lines for user structures come first, then plain
// lines for the built-in types in the filter, then the structured lines. AddStructs picks the user
// structures: -1 takes all of them, 1 the one numbered StructNum, and 2 is a mode of its own that
// ends early.
void CollectVarPickLines(TProgram* p, const PickFilterRecord& f, int value_kind, std::vector<VarPickLine>& out) {
  if (!p || !p->Structures) return;
  StructureList* list = p->Structures;
  if (f.AddStructs == -1) {
    for (StructDef* d = list->First; d; d = d->NextDef)
      if (d->TypeNum >= kFirstUserStructType) ListTree(p, d->VarTree, false, f, value_kind, out);
  } else if (f.AddStructs == 1) {
    if (StructDef* d = p->FindStructDef(f.StructNum); d && d->TypeNum >= kFirstUserStructType)
      ListTree(p, d->VarTree, false, f, value_kind, out);
  } else if (f.AddStructs == 2) {
    // In this mode StructNum is compared with a size as well: a structure qualifies when its type
    // is in the set or its total size equals StructNum. The return skips the built-in types and
    // the structured lines.
    const SymbolKindMask kinds = f.Kinds();
    for (StructDef* d = list->First; d; d = d->NextDef) {
      if (d->TypeNum < kFirstUserStructType) continue;
      if (IsStructTypeInSet(d->TypeNum, kinds) || StructDefTotalSize(d) == f.StructNum)
        ListTree(p, d->VarTree, false, f, value_kind, out);
    }
    return;
  }
  for (int t = 0; t < kBuiltinTypeCount; ++t)
    if (TypeInKinds(t, f)) ListTree(p, p->Trees[t], false, f, value_kind, out);
  // Structured lines come from definitions that share at least one kind with the filter.
  // PutInCurListBox marks a definition as listed, and a marked one is passed over, so the marks
  // must be cleared again at the end for the next call to list anything.
  for (StructDef* d = list->First; d; d = d->NextDef) {
    if (d->PutInCurListBox) continue;
    if (!(d->Allowed1 & f.Allowed1) && !(d->Allowed2 & f.Allowed2)) continue;
    // Variables of user structures hang on the definition itself, those of built-in structure
    // types on the program's tree for that type number.
    Symbol* root = nullptr;
    if (d->TypeNum >= kFirstUserStructType)
      root = d->VarTree;
    else if (d->TypeNum >= 0 && d->TypeNum < kBuiltinTypeCount)
      root = p->Trees[d->TypeNum];
    ListTree(p, root, true, f, value_kind, out);
    d->PutInCurListBox = 1;
  }
  for (StructDef* d = list->First; d; d = d->NextDef) d->PutInCurListBox = 0;
}

// Returns 1 when the text can index an array of array_size elements, otherwise 0. The index
// argument may be null; if given, it receives the zero-based element, or -1 on refusal.
int CheckArrayIndexText(TProgram* p, const char* text, int array_size, int* index) {
  if (index) *index = -1;
  if (!text || !p) return 0;
  const char* t = SkipQuote(text);
  if (!t[0]) return 0;
  int error = 0;
  const double v = TextToDouble(t, &error);
  if (error == 0) {
    // Typed indexes count from 1 and lose their fraction. With array_size 10, "3" and "3.7" both
    // give element 2, while "0.5" truncates to 0 and is refused, as is "11".
    const double whole = std::trunc(v);
    if (whole < 1 || whole > array_size) return 0;
    if (index) *index = static_cast<int>(whole) - 1;
    return 1;
  }
  // Text that is not a number must name a symbol. The parse only tests this, so its result is
  // released right away, and the element is reported as 0 because the variable's value is not
  // looked up.
  SymbolRef ref{};
  p->ParseSymbolRef(t, &ref, &kAllKinds, nullptr);
  const bool ok = ref.SymbolPtr != nullptr;
  ReleaseSymbolRefData(ref);
  if (ok && index) *index = 0;
  return ok ? 1 : 0;
}

// TVarPick ---------------------------------------------------------------

void TVarPick::SetCommandHandler(CommandHandler handler) { g_command_handler = handler; }
TVarPick::CommandHandler TVarPick::GetCommandHandler() { return g_command_handler; }

// The resource name doubles as a switch: "DIALOG_INDEX" turns on IndexMode, in which OnIndexButton
// does nothing, so index pickers cannot nest.
TVarPick::TVarPick(TWindow* parent, const char* name, TGenericForm* owner, int close_itself, int value_kind)
    : TBaseDialog(parent, name),
      CloseItself(close_itself),
      ValueKind(value_kind),
      IndexMode(name && std::strcmp(name, "DIALOG_INDEX") == 0 ? 1 : 0),
      owner_(owner) {
  SetHelpID("Select Variable");
}

TProgram* TVarPick::Program() const { return ActiveProgram(); }

// True when the picker's parent is the program's own window. A double click then sets a variable
// up instead of choosing it, and the members of arrays cannot be opened.
bool TVarPick::Managing() const {
  TProgram* p = Program();
  return p && p->Window && Parent && Parent->GetHandle() == p->Window;
}

void TVarPick::Refuse(int code) { ModelMessageBox(HWindow, ModelErrorText(code), "", MB_OK | MB_ICONSTOP); }

void TVarPick::FillList() {
  HWND list = Item(kVarPickList);
  if (!list) return;
  ::SendMessageA(list, WM_SETREDRAW, FALSE, 0);
  ::SendMessageA(list, LB_RESETCONTENT, 0, 0);
  std::vector<VarPickLine> lines;
  static const PickFilterRecord kNone{};
  CollectVarPickLines(Program(), owner_ ? owner_->PickFilter : kNone, ValueKind, lines);
  // In the sorted list's own order, appended: the same order as adding one
  // by one, without a search of the list for every line.
  std::stable_sort(lines.begin(), lines.end(), [](const VarPickLine& a, const VarPickLine& b) {
    return lstrcmpiA(a.Text.c_str(), b.Text.c_str()) < 0;
  });
  // Each item carries its Symbol pointer as item data. The list does not own the symbols, so it
  // has to be refilled once one of them is freed.
  for (const VarPickLine& l : lines) {
    const LRESULT at = ::SendMessageA(list, LB_INSERTSTRING, static_cast<WPARAM>(-1),
                                      reinterpret_cast<LPARAM>(l.Text.c_str()));
    if (at >= 0) ::SendMessageA(list, LB_SETITEMDATA, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(l.Sym));
  }
  ::SendMessageA(list, WM_SETREDRAW, TRUE, 0);
}

// Returns null, with structured set to false, when nothing is selected. The symbol comes from the
// item data, the structured flag from the '@' at the start of the text.
Symbol* TVarPick::SelectedSymbol(bool* structured) const {
  if (structured) *structured = false;
  HWND list = Item(kVarPickList);
  const LRESULT sel = list ? ::SendMessageA(list, LB_GETCURSEL, 0, 0) : LB_ERR;
  if (sel < 0) return nullptr;
  if (structured) *structured = ListText(list, static_cast<int>(sel)).starts_with("@");
  const LRESULT data = ::SendMessageA(list, LB_GETITEMDATA, static_cast<WPARAM>(sel), 0);
  return data == LB_ERR ? nullptr : reinterpret_cast<Symbol*>(data);
}

// Fills the list, then tries to return to what the owner had picked before: first the line, then
// the index or the whole-array tick.
void TVarPick::SetupWindow() {
  TBaseDialog::SetupWindow();
  MemberPicked = 0;
  for (int id : {kVarPickName, kVarPickType, kVarPickSize, kVarPickScope}) SetText(HWindow, id, "");
  HWND list = Item(kVarPickList);
  int stops[3] = {120, 160, 246};
  ::SendMessageA(list, LB_SETTABSTOPS, 3, reinterpret_cast<LPARAM>(stops));
  ::SendMessageA(Item(kVarPickIndexEdit), EM_LIMITTEXT, kIndexTextSize, 0);
  FillList();
  for (int id : {kVarPickWholeArray, kVarPickIndexEdit, kVarPickIndexButton}) ::ShowWindow(Item(id), SW_HIDE);
  if (::SendMessageA(list, LB_GETCOUNT, 0, 0) <= 0) return;
  // One arm of the conditional is a temporary, so picked is a copy of the owner's reference, kept
  // alive to the end of the function by the const reference.
  const PickedReference& picked = owner_ ? owner_->PickedRef : PickedReference{};
  if (!picked.Sym) {
    ::SendMessageA(list, LB_SETCURSEL, 0, 0);
    ShowSelected();
    return;
  }
  // LB_FINDSTRING matches beginnings, so the search text includes the character after the name.
  // "rate " finds the line of rate but not that of rates.
  std::string search = picked.Member ? std::string("@") + picked.Sym->Name : std::string(picked.Sym->Name);
  search += picked.Sym->ArraySize > 1 ? "[" : " ";
  const LRESULT at = ::SendMessageA(list, LB_FINDSTRING, static_cast<WPARAM>(-1),
                                  reinterpret_cast<LPARAM>(search.c_str()));
  // If the earlier pick was a member and its line is gone, nothing is selected; an ordinary
  // variable falls back to the first line.
  if (at < 0) {
    if (picked.Member) return;
    ::SendMessageA(list, LB_SETCURSEL, 0, 0);
    ShowSelected();
    return;
  }
  ::SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(at), 0);
  ShowSelected();
  // Has to follow ShowSelected, which resets the tick and the enabled states. A picked array
  // without an Index is taken as the whole array.
  if (picked.Sym->ArraySize > 1) {
    if (!picked.Index) {
      ::CheckDlgButton(HWindow, kVarPickWholeArray, BST_CHECKED);
      Enable(HWindow, kVarPickIndexEdit, false);
      Enable(HWindow, kVarPickIndexButton, false);
    } else {
      char text[kIndexTextSize + 1] = {};
      TProgram* p = Program();
      if (picked.Index->SymbolPtr) {
        if (p) p->FormatSymbolRef(text, sizeof text, picked.Index);
      } else if (picked.Index->ConstPtr) {
        // FormatConstant returns 0 on success. A leading quote is dropped before the text goes
        // into the box, and TakeIndex drops one too when it reads the box back.
        char constant[kIndexTextSize + 2] = {};
        if (FormatConstant(constant, sizeof constant, picked.Index->ConstPtr, picked.Index->ConstType) == 0)
          std::snprintf(text, sizeof text, "%s", SkipQuote(constant));
      }
      SetText(HWindow, kVarPickIndexEdit, text);
    }
  }
}

// Brings the detail fields and the array controls in line with the selected line. It also resets
// the whole-array tick to the filter's default, so a caller that wants another state must set it
// afterwards.
void TVarPick::ShowSelected() {
  bool structured = false;
  Symbol* s = SelectedSymbol(&structured);
  if (!s) return;
  TProgram* p = Program();
  std::string name = structured ? std::string("@") + s->Name : std::string(s->Name);
  SetText(HWindow, kVarPickName, name.c_str());
  const char* type_name = "";
  if (s->Type >= kFirstUserStructType) {
    if (const StructDef* d = p ? p->FindStructDef(s->Type) : nullptr) type_name = d->Name;
  } else if (s->Type >= 0 && s->Type < kBuiltinTypeCount) {
    type_name = BuiltinTypeNames[s->Type];
  }
  SetText(HWindow, kVarPickType, type_name);
  SetText(HWindow, kVarPickSize, std::to_string(s->Size).c_str());
  const char* scope = s->Scope == 1 ? "Local" : s->Scope == 2 ? "Parameter" : s->Scope == 3 ? "Global(System)" : "Global";
  SetText(HWindow, kVarPickScope, scope);
  const bool array = s->ArraySize > 1;
  for (int id : {kVarPickWholeArray, kVarPickIndexEdit, kVarPickIndexButton})
    ::ShowWindow(Item(id), array ? SW_SHOW : SW_HIDE);
  // WholeArray 0 forces a single element and 1 forces the whole array, both with the tick box
  // locked. Other values let the user choose.
  const int whole = owner_ ? owner_->PickFilter.WholeArray : 0;
  if (whole == 0) {
    ::CheckDlgButton(HWindow, kVarPickWholeArray, BST_UNCHECKED);
    Enable(HWindow, kVarPickWholeArray, false);
    Enable(HWindow, kVarPickIndexEdit, true);
    Enable(HWindow, kVarPickIndexButton, true);
  } else if (whole == 1) {
    ::CheckDlgButton(HWindow, kVarPickWholeArray, BST_CHECKED);
    Enable(HWindow, kVarPickWholeArray, false);
    Enable(HWindow, kVarPickIndexEdit, false);
    Enable(HWindow, kVarPickIndexButton, false);
  } else {
    ::CheckDlgButton(HWindow, kVarPickWholeArray, BST_UNCHECKED);
    Enable(HWindow, kVarPickWholeArray, true);
    Enable(HWindow, kVarPickIndexEdit, true);
    Enable(HWindow, kVarPickIndexButton, true);
  }
  Enable(HWindow, kVarPickResize, array || s->Type == TYPE_STRING);
}

void TVarPick::OnWholeArray() {
  const bool checked = ::IsDlgButtonChecked(HWindow, kVarPickWholeArray) == BST_CHECKED;
  Enable(HWindow, kVarPickIndexEdit, !checked);
  Enable(HWindow, kVarPickIndexButton, !checked);
}

// Moves the typed index into the owner's PickedRef. The old index is released first, so after a
// refusal the owner has none. True without an index means that none is needed: no owner, no
// selection, not an array, or the whole array ticked.
bool TVarPick::TakeIndex() {
  if (!owner_) return true;
  ReleaseIndex(owner_->PickedRef);
  Symbol* s = SelectedSymbol();
  if (!s || s->ArraySize <= 1 || ::IsDlgButtonChecked(HWindow, kVarPickWholeArray) == BST_CHECKED) return true;
  TProgram* p = Program();
  char raw[kIndexTextSize + 1] = {};
  ::GetDlgItemTextA(HWindow, kVarPickIndexEdit, raw, sizeof raw);
  int element = -1;
  if (!p || !CheckArrayIndexText(p, raw, s->ArraySize, &element)) return false;
  const char* text = SkipQuote(raw);
  auto* ref = new (std::nothrow) SymbolRef{};
  if (!ref) return false;
  // CheckArrayIndexText threw its own parse away, so the text is parsed again, this time to be
  // kept.
  p->ParseSymbolRef(text, ref, &kAllKinds, nullptr);
  bool accepted = false;
  if (ref->SymbolPtr) {
    const int t = ref->SymbolPtr->Type;
    // A variable can serve as index if it has a built-in type that is not a structure. When the
    // text holds a '.', it names a member and the symbol's own type is not tested.
    accepted = (t >= 0 && t < kBuiltinTypeCount && !IsStructureType(t)) || std::strchr(text, '.') != nullptr;
  } else {
    // No symbol was found, so the text must be a number. Whatever the parse left in ref is
    // released before the constant is put there.
    ReleaseSymbolRefData(*ref);
    *ref = {};
    auto* buf = static_cast<char*>(std::calloc(kConstantBufferSize, 1));
    if (buf) {
      // The buffer belongs to ref from here on, before it is known whether the number is
      // acceptable, so the refusal path below releases both together.
      ref->ConstPtr = buf;
      const int t = ClassifyNumber(text, buf);
      if (t >= TYPE_SMALLINTEGER && t <= TYPE_NUMBER) {
        ref->ConstType = static_cast<std::int16_t>(t);
        accepted = true;
      }
    }
  }
  if (!accepted) {
    ReleaseSymbolRefData(*ref);
    delete ref;
    return false;
  }
  // Ownership of ref passes to the owner, whose index is let go by the next TakeIndex or handed on
  // by RunVariablePicker.
  owner_->PickedRef.Index = ref;
  ElementIndex = element;
  return true;
}

// Runs before the dialog closes and writes the choice into the owner's PickedRef. When
// MemberPicked is set, TStructMem has already stored the symbol and its member, so only the index
// is left to take.
bool TVarPick::CanClose() {
  if (!owner_) return true;
  if (MemberPicked) {
    if (!TakeIndex()) {
      Refuse(-191);
      return false;
    }
    return true;
  }
  if (owner_->NoSelectionNeeded) return true;
  bool structured = false;
  Symbol* s = SelectedSymbol(&structured);
  if (!s) {
    Refuse(-108);
    return false;
  }
  // A structured line is no choice in itself. It has to be double-clicked so that a member is
  // picked first.
  if (structured) {
    Refuse(-120);
    return false;
  }
  // The member numbers are zeroed so that those of an earlier pick do not stay attached to a plain
  // variable.
  owner_->PickedRef.Sym = s;
  owner_->PickedRef.Member = 0;
  owner_->PickedRef.SubMember = 0;
  if (!TakeIndex()) {
    Refuse(-191);
    return false;
  }
  if (::IsDlgButtonChecked(HWindow, kVarPickWholeArray) == BST_CHECKED || s->ArraySize <= 1 || owner_->PickedRef.Index)
    return true;
  Refuse(-191);
  return false;
}

void TVarPick::OnIndexButton() {
  if (IndexMode) return;
  // This form is never run. It only gives the nested picker a filter and a place for its result.
  // The mask 0x3E has bits 1 to 5 set, so the types numbered 1 to 5 are offered.
  TGenericForm fake(this, "FAKE");
  fake.PickFilter = PickFilterRecord{0x3Eu, 0u, 0, 0, -1, 0};
  fake.ParseFieldRef(Item(kVarPickIndexEdit), fake.PickFilter);
  TVarPick sub(this, "DIALOG_INDEX", &fake, 1, 0);
  if (sub.Execute() != IDOK) return;
  TProgram* p = Program();
  if (!p || !fake.PickedRef.Sym) return;
  // Only borrowed to build the text. The index box keeps the choice as text, which TakeIndex
  // parses when the dialog closes.
  SymbolRef ref = AsRef(fake.PickedRef);
  char text[kIndexTextSize + 1] = {};
  p->FormatSymbolRef(text, sizeof text, &ref);
  SetText(HWindow, kVarPickIndexEdit, text);
}

void TVarPick::Command(int id) {
  if (g_command_handler) g_command_handler(this, id);
}

// A plain line is chosen, or set up when managing. A structured line opens the member dialog,
// which reads ChosenStruct, ChosenSymbol and SetupSymbol from this picker, so these must be set
// before it is created.
void TVarPick::OnDoubleClick() {
  ShowSelected();
  bool structured = false;
  Symbol* s = SelectedSymbol(&structured);
  if (!s) return;
  if (!structured) {
    if (Managing())
      Command(kVarPickSetup);
    else
      CloseWindow(IDOK);
    return;
  }
  TProgram* p = Program();
  if (!p) return;
  const bool array = s->ArraySize > 1;
  int element = 0;
  if (array) {
    if (Managing()) {
      Refuse(-190);
      return;
    }
    char raw[kIndexTextSize + 1] = {};
    ::GetDlgItemTextA(HWindow, kVarPickIndexEdit, raw, sizeof raw);
    // A member belongs to one element, so the whole array cannot be used here and a valid index is
    // needed first.
    if (::IsDlgButtonChecked(HWindow, kVarPickWholeArray) == BST_CHECKED ||
        !CheckArrayIndexText(p, raw, s->ArraySize, &element)) {
      Refuse(-191);
      return;
    }
    ElementIndex = element;
  }
  ChosenStruct = p->FindStructDef(s->Type);
  ChosenType = s->Type;
  ChosenSymbol = s;
  SetupSymbol = s;
  if (array) {
    const int size = s->Type >= kFirstUserStructType ? StructDefTotalSize(ChosenStruct) : p->TypeSize(s->Type);
    // ElementSymbol describes a single element of the array, so that code working on SetupSymbol
    // sees an ordinary variable.
    SymbolInit(&ElementSymbol, s->Name, size, s->Type, 1, 1, 0, 0, 0);
    // An array without storage gets a zeroed block for all of its elements, which the symbol then
    // holds. At least one byte per element is requested.
    if (!s->Variable) {
      s->Variable = std::calloc(static_cast<std::size_t>(size > 0 ? size : 1) * s->ArraySize, 1);
      if (!s->Variable) {
        Refuse(kErrOutOfMemory);
        return;
      }
    }
    // The element's data lies inside the array's block and is not a copy. Element 2 of size 40
    // starts at byte 80.
    ElementSymbol.Variable = static_cast<char*>(s->Variable) + static_cast<std::ptrdiff_t>(element) * size;
    SetupSymbol = &ElementSymbol;
  }
  MemberPicked = 0;
  TStructMem members(this, "DIALOG_MEM", owner_, 1, this);
  if (members.Execute() != IDOK) return;
  // A picker that does not close itself tells its parent with a message. It is posted, not sent,
  // so this handler has returned before the parent acts on it.
  if (CloseItself)
    CloseWindow(IDOK);
  else if (Parent && Parent->GetHandle())
    ::PostMessageA(Parent->GetHandle(), UM_CLOSEPICKER, 1, 0);
}

bool TVarPick::Find(TEventInfo& ev) {
  if (ev.Msg == WM_COMMAND) {
    const UINT notify = HIWORD(ev.WParam);
    switch (ev.Id) {
      case kVarPickList:
        if (notify == LBN_SELCHANGE) ShowSelected();
        if (notify == LBN_DBLCLK) OnDoubleClick();
        ev.Result = 0;
        return true;
      case kVarPickWholeArray:
        if (notify == BN_CLICKED) OnWholeArray();
        return true;
      case kVarPickIndexButton:
        if (notify == BN_CLICKED) OnIndexButton();
        return true;
      case kVarPickAdd: case kVarPickSetup: case kVarPickDelete: case kVarPickResize:
      case kVarPickRename: case kVarPickCopy: case kVarPickPaste:
        if (notify == BN_CLICKED) Command(static_cast<int>(ev.Id));
        return true;
      default:
        break;
    }
  }
  return TBaseDialog::Find(ev);
}

// TStructMem -------------------------------------------------------------

TStructMem::TStructMem(TWindow* parent, const char* name, TGenericForm* owner, int level, TVarPick* picker,
                       TStructMem* parent_member)
    : TBaseDialog(parent, name), Level(level), owner_(owner), picker_(picker), parent_member_(parent_member) {
  SetHelpID("Choose StructMember");
  // At level 1 the structure comes from the picker. The level 2 dialog gets Struct and MemberName
  // from OnDoubleClick, before it is run.
  if (level == 1 && picker) Struct = picker->ChosenStruct;
}

std::string TStructMem::SelectedText() const {
  HWND list = ::GetDlgItem(HWindow, kStructMemList);
  const LRESULT sel = list ? ::SendMessageA(list, LB_GETCURSEL, 0, 0) : LB_ERR;
  return sel < 0 ? std::string() : ListText(list, static_cast<int>(sel));
}

// Lists the members whose kinds the owner's filter allows and selects the one picked before, or
// the first line if it cannot be found.
void TStructMem::SetupWindow() {
  TBaseDialog::SetupWindow();
  TProgram* p = ActiveProgram();
  const Symbol* setup = picker_ ? picker_->SetupSymbol : nullptr;
  Enable(HWindow, kStructMemSetup, setup && setup->Type < kFirstUserStructType);
  HWND list = ::GetDlgItem(HWindow, kStructMemList);
  if (p && Struct && owner_) {
    const std::uint32_t set[2] = {owner_->PickFilter.Allowed1, owner_->PickFilter.Allowed2};
    ListMembersOfKinds(*p, Struct, set, [](void* ctx, const char* name) {
      ::SendMessageA(static_cast<HWND>(ctx), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    }, list);
  }
  std::string wanted;
  if (p && owner_ && owner_->PickedRef.Sym) {
    SymbolRef ref = AsRef(owner_->PickedRef);
    // Without the index the formatted text is just dotted names, which SplitDottedName takes
    // apart.
    ref.ArrayIndex = nullptr;
    char text[400] = {};
    p->FormatSymbolRef(text, sizeof text, &ref);
    char a[140] = {}, b[140] = {}, c[140] = {};
    const int parts = SplitDottedName(text, a, b, c);
    // For "call.info.code" the level 1 dialog looks for "@info", since a third part means that
    // info was opened, and the level 2 dialog looks for "code". For "call.info", level 1 looks for
    // plain "info".
    if (Level == 1)
      wanted = parts == 3 ? std::string("@") + b : std::string(b);
    else
      wanted = c;
  }
  LRESULT at = wanted.empty() ? LB_ERR
                              : ::SendMessageA(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                             reinterpret_cast<LPARAM>(wanted.c_str()));
  ::SendMessageA(list, LB_SETCURSEL, at >= 0 ? static_cast<WPARAM>(at) : 0, 0);
  const char* var = picker_ && picker_->ChosenSymbol ? picker_->ChosenSymbol->Name : "";
  std::string caption = "Choose StructMember / ";
  caption += var;
  if (Level == 2) caption += "." + MemberName;
  SetCaption(caption.c_str());
}

// Stores the chosen member in the owner's PickedRef: Member at level 1, SubMember at level 2.
// Setting MemberPicked tells the picker's own CanClose to keep that reference.
bool TStructMem::CanClose() {
  if (!picker_ || !owner_) return true;
  picker_->MemberPicked = 1;
  const std::string line = SelectedText();
  if (line.empty()) {
    ModelMessageBox(HWindow, ModelErrorText(-108), "", MB_OK | MB_ICONSTOP);
    return false;
  }
  // An '@' member is itself a structure. It is accepted only after the inner dialog has closed
  // with OK and set Descended.
  if (line[0] == '@' && !Descended) {
    ModelMessageBox(HWindow, ModelErrorText(-120), "", MB_OK | MB_ICONSTOP);
    return false;
  }
  const std::string name = line[0] == '@' ? line.substr(1) : line;
  const StructMember* chosen = nullptr;
  for (const StructMember* m = Struct ? Struct->FstMem : nullptr; m; m = m->Next)
    if (name == m->Name) chosen = m;
  if (!chosen) return false;
  owner_->PickedRef.Sym = picker_->ChosenSymbol;
  if (Level == 1) {
    owner_->PickedRef.Member = chosen->ElemNum;
    // A nonzero SubMember means that the inner dialog has already put the type of the inner member
    // into ChosenType, and it must not be replaced by the type of the enclosing structure.
    if (owner_->PickedRef.SubMember == 0) ChosenType = chosen->Type;
    picker_->ChosenType = ChosenType;
  } else {
    owner_->PickedRef.SubMember = chosen->ElemNum;
    ChosenType = chosen->Type;
    if (parent_member_) parent_member_->ChosenType = chosen->Type;
  }
  if (chosen->Type == TYPE_SQLINFO && picker_->ChosenSymbol && !picker_->ChosenSymbol->Variable)
    if (auto handler = TVarPick::GetCommandHandler()) handler(this, kStructMemSetup);
  return true;
}

void TStructMem::OnDoubleClick() {
  // Forgets the inner member of an earlier pick. If a level 2 dialog follows, it stores its own.
  if (Level == 1 && owner_) owner_->PickedRef.SubMember = 0;
  const std::string line = SelectedText();
  if (line.empty()) return;
  const bool managing = picker_ && picker_->Managing();
  const Symbol* var = picker_ ? picker_->ChosenSymbol : nullptr;
  if (line[0] == '@' && Level == 1 && !managing) {
    // Into the member's own structure.
    TProgram* p = ActiveProgram();
    const StructMember* m = nullptr;
    for (const StructMember* k = Struct ? Struct->FstMem : nullptr; k; k = k->Next)
      if (line.compare(1, std::string::npos, k->Name) == 0) m = k;
    if (!p || !m) return;
    TStructMem inner(this, "DIALOG_MEM", owner_, 2, picker_, this);
    inner.Struct = p->FindStructDef(m->Type);
    inner.MemberName = m->Name;
    // Set before the inner dialog runs, because its SetupWindow formats PickedRef to find the line
    // to select.
    if (owner_) owner_->PickedRef.Member = m->ElemNum;
    if (inner.Execute() != IDOK) return;
    Descended = 1;
    CloseWindow(IDOK);
    return;
  }
  // These lines cannot be chosen by a double click. The setup handler is called instead, provided
  // the variable has a built-in type.
  if (managing || line[0] == '@') {
    if (var && var->Type < kFirstUserStructType)
      if (auto handler = TVarPick::GetCommandHandler()) handler(this, kStructMemSetup);
    return;
  }
  CloseWindow(IDOK);
}

bool TStructMem::Find(TEventInfo& ev) {
  if (ev.Msg == WM_COMMAND) {
    const UINT notify = HIWORD(ev.WParam);
    if (ev.Id == kStructMemList) {
      // SubMember belongs to the member that was selected before, so moving to another line drops
      // it.
      if (notify == LBN_SELCHANGE && Level == 1 && owner_) owner_->PickedRef.SubMember = 0;
      if (notify == LBN_DBLCLK) OnDoubleClick();
      return true;
    }
    if (ev.Id == kStructMemSetup && notify == BN_CLICKED) {
      if (auto handler = TVarPick::GetCommandHandler()) handler(this, kStructMemSetup);
      return true;
    }
  }
  return TBaseDialog::Find(ev);
}

// Installation -----------------------------------------------------------

namespace {

// Makes pickers for the forms, with CloseItself 0, so a member choice is reported to the form by
// UM_CLOSEPICKER. Returns null when memory runs out.
TDialog* MakePicker(TGenericForm* owner, int value_kind) {
  return new (std::nothrow) TVarPick(owner, "DIALOG_VAR", owner, 0, value_kind);
}

}  // namespace

// Runs the picker modally without a real form behind it: owner only carries the filter in and the
// choice out. Returns 1 on OK and 0 otherwise, in which case ref is left unchanged. With a null
// ref only the return value is given.
int RunVariablePicker(TProgram* p, HWND window, const SymbolKindMask& kinds, SymbolRef* ref) {
  if (!p) return 0;
  TWindow parent(window);
  TGenericForm owner(&parent, "FAKE");
  owner.PickFilter = PickFilterRecord{kinds.Kinds1, kinds.Kinds2, kinds.StructMode, kinds.StructArg, 0, 0};
  if (ref) {
    owner.PickedRef.Sym = ref->SymbolPtr;
    owner.PickedRef.Member = ref->StructMemNum;
    owner.PickedRef.SubMember = ref->Struct2MemNum;
  }
  TVarPick picker(&parent, "DIALOG_VAR", &owner, 1, 0);
  if (picker.Execute() != IDOK) return 0;
  if (ref) {
    // The caller's old index data is released before the overwrite, which would lose the pointers
    // to it.
    ReleaseSymbolRefData(*ref);
    *ref = AsRef(owner.PickedRef);
    owner.PickedRef.Index = nullptr;  // now the caller's
  }
  return 1;
}

void InstallVariablePicker() {
  TGenericForm::SetPickerMaker(MakePicker);
}
