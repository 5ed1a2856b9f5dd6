// The voice sentence editor VS2.
#include <modeldlg/sentedit.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <fstream>

#include <windows.h>
#include <win/controls.h>

#include <corvala/paths.h>

#include <kxmodel/constants.h>
#include <modeldlg/varpick.h>
#include <kxmodel/messages.h>
#include <kxmodel/program.h>
#include <modeldlg/promptdlg.h>
#include <modeldlg/viewdesc.h>
#include "symutil.h"

namespace {

using symutil::AllScopes;

constexpr int kPromptLimit = 128;
// EM_LIMITTEXT holds back only what the user types, not text the program sets, so a stored comment
// can be longer than 501. That is why kCommentRead reads up to 511 characters back.
constexpr int kCommentLimit = 501;
constexpr int kCommentRead = 511;
// Holds 501 characters of result and the closing NUL.
constexpr int kDescriptionBuffer = 502;

// The prompt field's text of a prompt typed as text: a number as it is, an
// incomplete sentence's marker as a blank, any other text after a quote.
std::string LiteralPromptText(const std::string& literal) {
  // The blank makes CheckPrompt answer -176 if the user tries to store the sentence without
  // filling in a prompt.
  if (literal == "IncompleteSent1" || literal == "IncompleteSent") return " ";
  double number = 0;
  // CheckPrompt undoes this form: "12" stays "12", while "Hello" is shown as "'Hello" and loses
  // the quote again when read. Without the quote it would be looked up as a variable name.
  if (ParseRealText(literal.c_str(), &number)) return literal;
  return "'" + literal;
}

// In these masks bit n admits the symbol type numbered n, as kStringKind spells out. 0x180000 is
// therefore types 19 and 20, and 0x10007E is types 1 to 6 and 20.
constexpr SymbolKindMask kDateKinds{0x180000u, 0, 0, 0};
constexpr SymbolKindMask kValueKinds{0x10007Eu, 0, 0, 0};
constexpr SymbolKindMask kPlainString{0x40u, 0, 0, 0};
constexpr SymbolKindMask kTextKinds{0x100040u, 0, 0, 0};
constexpr SymbolKindMask kStringKind{1u << TYPE_STRING, 0, 0, 0};

// Each format takes exactly one string, the prompt. Kinds that also name a database can't go in
// this table; GeneratedComment formats them itself.
struct CommentFormat {
  int kind;
  const char* format;
};
const CommentFormat kComments[] = {
    {2, "<Play \"%s\" as a Floating Point Number>"},
    {3, "<Play \"%s\" as a Floating Point Number with 1 Decimal>"},
    {4, "<Play \"%s\" as a Floating Point Number with 2 Decimals>"},
    {5, "<Play \"%s\" as a Floating Point Number with 3 Decimals>"},
    {6, "<Play \"%s\" as a Floating Point Number with 4 Decimals>"},
    {7, "<Play \"%s\" as Digits>"},
    {8, "<Play \"%s\" as Alpha-Numeric>"},
    {9, "<Play \"%s\" as an Integer Number>"},
    {10, "<Play \"%s\" as an Integer Number; (0 = 'No')>"},
    {11, "<Play \"%s\" as Money>"},
    {12, "<Play Day of the Week from \"%s\">"},
    {13, "<Play the Month from \"%s\">"},
    {14, "<Play the Year from \"%s\">"},
    {15, "<Play Day of the Month from \"%s\">"},
    {16, "<Play the Time from \"%s\">"},
    {32, "<Play speech from File \"%s\">"},
    {33, "<Speak text from \"%s\">"},
};


// An empty string counts as blank too, since the search then finds nothing.
bool IsBlank(const std::string& s) { return s.find_first_not_of(" \t\r\n\v\f") == std::string::npos; }

// True only for a regular file; a folder of that name or a failed stat gives false.
bool FileExists(const std::string& windows_path) {
  struct stat st {};
  return stat(winpath::ToLocal(windows_path.c_str()).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A dot before the last slash belongs to a folder name and is left alone: "C:\a.b\12" becomes
// "C:\a.b\12.DSC", while "C:\p\12.vox" becomes "C:\p\12.DSC".
std::string ReplaceExtension(const std::string& path, const char* ext) {
  const std::size_t slash = path.find_last_of("\\/");
  const std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path + ext;
  return path.substr(0, dot) + ext;
}

}  // namespace

// Kinds 0 and 34 name the database first and the prompt second; other kinds use the table, and a
// kind not found there is described by its name. Kind 9 with prompt Total gives <Play "Total" as
// an Integer Number>. Text over 1023 characters is cut.
std::string GeneratedComment(int kind, const std::string& prompt, const char* database) {
  char out[1024];
  if (kind == 0 || kind == 34) {
    std::snprintf(out, sizeof out,
                  kind == 0 ? "<Play speech from Database \"%s\" in File \"%s\">"
                            : "<Speak text from Database \"%s\" in File \"%s\">",
                  database ? database : "", prompt.c_str());
    return out;
  }
  for (const CommentFormat& c : kComments)
    if (c.kind == kind) {
      std::snprintf(out, sizeof out, c.format, prompt.c_str());
      return out;
    }
  char name[128];
  ComponentKindName(kind, name, sizeof name);
  std::snprintf(out, sizeof out, "<Play \"%s\" as user defined type %s>", prompt.c_str(), name);
  return out;
}

// The dialog writes its outcome through result when it closes, so the pointer must outlive it;
// null is accepted.
VS2::VS2(TWindow* parent, const char* resource, std::int16_t* result, const char* name)
    : TGenericForm(parent, resource), name_(name ? name : ""), result_(result) {
  if (name_.size() > 128) name_.resize(128);
  TProgram* p = Program();
  if (!p) return;
  // A program whose prompt directories are still texts gets them bound to
  // the USER and SYSTEM database variables.
  if (!p->UserVoicePath.SymbolPtr && p->UserVoicePath.ConstPtr) {
    AllScopes all(p);
    // Each path moves to its variable only if that variable is found, otherwise it keeps its text.
    // ConstPtr is cleared at the same time so that the reference has one source.
    if (Symbol* user = p->FindSymbol("_PR_USER", TYPE_STRING)) {
      p->UserVoicePath.ConstPtr = nullptr;
      p->UserVoicePath.SymbolPtr = user;
    }
    if (Symbol* system = p->FindSymbol("_PR_SYSTEM", TYPE_STRING)) {
      p->PromptPath.ConstPtr = nullptr;
      p->PromptPath.SymbolPtr = system;
    }
  }
}

// work_ is null here once CanClose has handed the list to the symbol, so this frees only a list
// that was never handed over.
VS2::~VS2() { RemoveAllComponents(&work_, Program()); }

// Reads at most limit characters; the extra one is room for the NUL that Windows writes. An empty
// field and a failed read both give an empty string.
std::string VS2::Text(int id, int limit) const {
  std::string text(static_cast<std::size_t>(limit) + 1, '\0');
  const int n = ::GetDlgItemTextA(HWindow, id, text.data(), limit + 1);
  text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return text;
}

void VS2::Enable(int id, bool on) {
  if (HWND h = ::GetDlgItem(HWindow, id)) ::EnableWindow(h, on);
}

void VS2::Error(int code) { ModelMessageBox(HWindow, ModelErrorText(code), "", MB_OK | MB_ICONSTOP); }

// Goes by the text of the chosen entry, not its index: EvInitDialog leaves out kinds that are not
// offered, so index and kind number drift apart. Returns -1 when nothing is chosen.
int VS2::Kind() const {
  HWND combo = ::GetDlgItem(HWindow, kVsKind);
  const LRESULT sel = ::SendMessageA(combo, CB_GETCURSEL, 0, 0);
  if (sel < 0) return -1;
  char text[256] = {};
  // CB_GETLBTEXT takes no buffer size, so the length is checked first; 255 characters is the
  // longest that fits with its NUL.
  if (::SendMessageA(combo, CB_GETLBTEXTLEN, sel, 0) >= static_cast<LRESULT>(sizeof text)) return -1;
  ::SendMessageA(combo, CB_GETLBTEXT, sel, reinterpret_cast<LPARAM>(text));
  return ComponentKindByName(text);
}

// Here the index itself is the database number, because EvInitDialog adds one name per database in
// number order.
int VS2::Database() const {
  const LRESULT sel = ::SendDlgItemMessageA(HWindow, kVsDatabase, CB_GETCURSEL, 0, 0);
  return sel >= 0 && sel < kPromptDatabaseCount ? static_cast<int>(sel) : -1;
}

int VS2::SelectedLine() const { return static_cast<int>(::SendDlgItemMessageA(HWindow, kVsList, LB_GETCURSEL, 0, 0)); }

// Gives -1 both when no line is selected and when the selection is the blank last line, which has
// no component.
int VS2::SelectedKind() const {
  const int line = SelectedLine();
  const SentenceComponent* c = line >= 0 ? ComponentAt(line, work_) : nullptr;
  return c ? c->Type : -1;
}

// The folder is the current value of the database's STRING variable. The result is empty if there
// is no program, no such variable or no value.
std::string VS2::DatabaseDirectoryOf(int database) const {
  TProgram* p = Program();
  const char* var = PromptDatabaseVariable(database);
  if (!p || !var) return {};
  AllScopes all(p);
  const Symbol* s = p->FindSymbol(var, TYPE_STRING);
  return s && s->Variable ? static_cast<const char*>(s->Variable) : "";
}

int VS2::BoundDatabase(const SymbolRef& ref, int fallback) const {
  const int i = ref.SymbolPtr ? PromptDatabaseIndex(ref.SymbolPtr->Name) : -1;
  return i >= 0 ? i : fallback;
}

// Leaves ref as it was if the database's variable can't be found, so a failed rebind does not lose
// the earlier path.
void VS2::BindReference(SymbolRef& ref, int database) {
  TProgram* p = Program();
  const char* var = PromptDatabaseVariable(database);
  if (!p || !var) return;
  AllScopes all(p);
  if (Symbol* s = p->FindSymbol(var, TYPE_STRING)) {
    ref.ConstPtr = nullptr;
    ref.SymbolPtr = s;
  }
}

// Line i of the list box shows component i of work_, and the insert and delete code relies on
// that. The blank line added last stands for the end of the sentence: selecting it means append,
// and it makes the line count one more than the component count.
void VS2::FillList() {
  HWND list = ::GetDlgItem(HWindow, kVsList);
  ::SendMessageA(list, LB_RESETCONTENT, 0, 0);
  for (SentenceComponent* c = work_; c; c = c->Next) {
    char line[600];
    ComponentLine(Program(), c, line, sizeof line);
    ::SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line));
  }
  ::SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(" "));
}

// Fills the controls first, then copies the symbol's sentence into work_ and lists it. All editing
// happens on that copy, so the symbol keeps its old sentence until CanClose.
bool VS2::EvInitDialog(HWND focus) {
  TGenericForm::EvInitDialog(focus);
  TProgram* p = Program();
  std::string caption = name_.empty() ? std::string("Voice Sentence Edit") : "Voice Sentence / " + name_;
  ::SetWindowTextA(HWindow, caption.c_str());
  SetHelpID("Voice Sentence Edit");
  HWND list = ::GetDlgItem(HWindow, kVsList);
  INT tabs[4] = {66, 138, 206, 282};
  ::SendMessageA(list, LB_SETTABSTOPS, 4, reinterpret_cast<LPARAM>(tabs));
#ifdef LB_SETHORIZONTALEXTENT
  ::SendMessageA(list, LB_SETHORIZONTALEXTENT, 1100, 0);
#endif
  ::SendDlgItemMessageA(HWindow, kVsPrompt, EM_LIMITTEXT, kPromptLimit, 0);
  ::SendDlgItemMessageA(HWindow, kVsComment, EM_LIMITTEXT, kCommentLimit, 0);
  HWND kinds = ::GetDlgItem(HWindow, kVsKind);
  // The name table ends at an empty name, and a name's index is its kind number.
  for (int k = 0; kComponentKindNames[k][0]; ++k)
    if (IsOfferedKind(k)) ::SendMessageA(kinds, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(kComponentKindNames[k]));
  int n = 0;
  const UserSentenceType* types = UserSentenceTypes(&n);
  for (int i = 0; i < n; ++i)
    if (types[i].MediaFlag == 0) ::SendMessageA(kinds, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(types[i].Name));
  HWND dbs = ::GetDlgItem(HWindow, kVsDatabase);
  for (int i = 0; i < kPromptDatabaseCount; ++i)
    ::SendMessageA(dbs, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(PromptDatabaseName(i)));

  if (p) {
    AllScopes all(p);
    sym_ = p->FindSymbol(name_.c_str(), TYPE_VOICESENTENCE);
  }
  RemoveAllComponents(&work_, p);
  if (sym_ && sym_->Variable) {
    const auto* old = static_cast<const SentenceComponent*>(sym_->Variable);
    // New components take their Media from the first component of the old sentence.
    media_ = old->Media;
    if (CopyComponentList(old, &work_, p) != 0) Error(-102);
    // A fax item's components stay fax components.
    for (SentenceComponent* c = work_; c; c = c->Next, old = old ? old->Next : nullptr) c->Media = old ? old->Media : media_;
  }
  FillList();
  // Selects the blank last line, so that a first Insert appends.
  const LRESULT count = ::SendMessageA(list, LB_GETCOUNT, 0, 0);
  ::SendMessageA(list, LB_SETCURSEL, count - 1, 0);
  ::SendMessageA(kinds, CB_SETCURSEL, 0, 0);  // "Recording"
  ::SendMessageA(dbs, CB_SETCURSEL, 1, 0);
  // Setting a combo's selection from code sends no CBN_SELCHANGE, so the controls must be brought
  // into line with the chosen kind here.
  EnableFor(0);
  Enable(kVsDelete, false);
  ::SetFocus(kinds);
  // False tells Windows that the focus has already been set and must not be moved to the default
  // control.
  return false;
}

// Direct kinds carry their own path, so the database controls are off for them.
void VS2::EnableFor(int k) {
  const bool direct = IsDirectKind(k);
  Enable(kVsDatabase, !direct);
  Enable(kVsDatabaseLabel, !direct);
  Enable(kVsSetupDatabases, !direct);
  // Kind 35 uses only the comment. The quoted text put in the prompt field lets CheckPrompt take
  // it as a literal instead of refusing a blank field.
  const bool comment_only = k == 35;
  Enable(kVsPrompt, !comment_only);
  Enable(kVsPromptLabel, !comment_only);
  Enable(kVsPick, !comment_only);
  Enable(kVsGenerate, !comment_only);
  if (comment_only) ::SetDlgItemTextA(HWindow, kVsPrompt, "'Use Comment");
  Enable(kVsNextNumber, IsPromptKind(k));
  Enable(kVsFiles, IsPromptKind(k));
}

// Offers a likely database for the new kind: that of the selected component if it is of a matching
// sort, otherwise the one the program's path is bound to, otherwise a fixed default. Direct kinds
// leave the choice untouched.
void VS2::KindChanged() {
  const int k = Kind();
  const int s = SelectedKind();
  EnableFor(k);
  if (IsDirectKind(k)) return;
  TProgram* p = Program();
  const SentenceComponent* selected = SelectedLine() >= 0 ? ComponentAt(SelectedLine(), work_) : nullptr;
  int db = -1;
  // Called only after s has been found to be a real kind, which means selected is not null.
  const auto of_selected = [&] {
    char text[kSentenceTextSize];
    ComponentDatabaseText(p, selected, text, sizeof text);
    return PromptDatabaseIndexByName(text);
  };
  if (IsPromptKind(k)) {
    if (s == 0 || s == 34) db = of_selected();
    // Prompt kinds fall back on UserVoicePath and database 1, the others on PromptPath and
    // database 0. InsertOrReplace rebinds these two paths, so the last database used is offered
    // again.
    if (db < 0 && p) db = BoundDatabase(p->UserVoicePath, 1);
  } else {
    if (s != -1 && s != 0 && !IsDirectKind(s)) db = of_selected();
    if (db < 0 && p) db = BoundDatabase(p->PromptPath, 0);
  }
  if (db >= 0) ::SendDlgItemMessageA(HWindow, kVsDatabase, CB_SETCURSEL, db, 0);
}

// Copies the selected component into the fields. Nothing is written back until the user inserts or
// replaces.
void VS2::LoadComponent() {
  const int line = SelectedLine();
  SentenceComponent* c = line >= 0 ? ComponentAt(line, work_) : nullptr;
  // On the blank line the kind and prompt stay as they are, ready for a new component; just the
  // comment is cleared and Delete turned off.
  if (!c) {
    ::SetDlgItemTextA(HWindow, kVsComment, "");
    Enable(kVsDelete, false);
    return;
  }
  TProgram* p = Program();
  EnableFor(c->Type);
  Enable(kVsDelete, true);
  char kind[kSentenceTextSize];
  ComponentKindName(c->Type, kind, sizeof kind);
  // Starting at -1 searches the whole list from the top. A kind that is not in the combo leaves
  // its selection unchanged.
  const LRESULT at =
      ::SendDlgItemMessageA(HWindow, kVsKind, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(kind));
  if (at >= 0) ::SendDlgItemMessageA(HWindow, kVsKind, CB_SETCURSEL, at, 0);
  if (!IsDirectKind(c->Type)) {
    char db[kSentenceTextSize];
    ComponentDatabaseText(p, c, db, sizeof db);
    const int i = PromptDatabaseIndexByName(db);
    if (i >= 0) ::SendDlgItemMessageA(HWindow, kVsDatabase, CB_SETCURSEL, i, 0);
  }
  std::string prompt;
  // Only the first prompt of the component is shown.
  if (const ComponentPrompt* pr = c->Parts) {
    if (pr->ItemVar) {
      char text[256] = {};
      AllScopes all(p);
      if (p) p->FormatSymbolRef(text, sizeof text, const_cast<SymbolRef*>(&pr->ItemRef));
      prompt = text;
    } else {
      prompt = LiteralPromptText(pr->ItemText);
    }
  }
  // For kind 35 EnableFor has already set the prompt text, which must not be overwritten.
  if (c->Type != 35) ::SetDlgItemTextA(HWindow, kVsPrompt, prompt.c_str());
  ::SetDlgItemTextA(HWindow, kVsComment, c->Comment ? c->Comment : "");
}

// Returns 0 or a negative error code. "12" and "'Hello" become literals; Total must parse as a
// variable of a type that suits kind k. When 0 comes back with a variable, the caller must release
// ref with ReleaseSymbolRefData; on failure it is already released and cleared.
int VS2::CheckPrompt(int k, bool storing, SymbolRef* ref, std::string* literal, bool* is_literal) {
  *ref = SymbolRef{};
  literal->clear();
  *is_literal = false;
  const std::string text = Text(kVsPrompt, kPromptLimit);
  if (IsBlank(text)) return -176;
  double number = 0;
  if (text[0] == '\'' || ParseRealText(text.c_str(), &number)) {
    // The quote only marks a literal and is not part of it, so "'12" and "12" both give 12.
    const std::string lit = text[0] == '\'' ? text.substr(1) : text;
    if (const int rc = CheckConstantText(lit.c_str(), k)) return rc;
    *literal = lit;
    *is_literal = true;
    return 0;
  }
  TProgram* p = Program();
  if (!p) return -127;
  AllScopes all(p);
  const SymbolKindMask& kinds = IsDateKind(k) ? kDateKinds : kValueKinds;
  p->ParseSymbolRef(text.c_str(), ref, &kinds, nullptr);
  if (!ref->SymbolPtr) {
    ReleaseSymbolRefData(*ref);
    *ref = SymbolRef{};
    return -127;
  }
  // A direct kind uses the variable as its path too, so it must also parse under the narrower
  // kPlainString mask; kValueKinds would let other types through. GenerateComment passes storing
  // as false and skips this test.
  if (storing && IsDirectKind(k)) {
    SymbolRef plain{};
    p->ParseSymbolRef(text.c_str(), &plain, &kPlainString, nullptr);
    const bool ok = plain.SymbolPtr != nullptr;
    ReleaseSymbolRefData(plain);
    if (!ok) {
      ReleaseSymbolRefData(*ref);
      *ref = SymbolRef{};
      return -127;
    }
  }
  return 0;
}

// Checks the fields, builds a complete component, then places it in both work_ and the list box.
// An error before that point leaves the sentence as it was.
void VS2::InsertOrReplace(bool replace) {
  TProgram* p = Program();
  const int k = Kind();
  if (k < 0 || !p) return;
  SymbolRef parsed{};
  std::string literal;
  bool is_literal = false;
  if (const int rc = CheckPrompt(k, true, &parsed, &literal, &is_literal)) {
    Error(rc);
    return;
  }
  const int db = Database();
  const bool direct = IsDirectKind(k);
  if (!direct && db < 0) {
    ReleaseSymbolRefData(parsed);
    Error(-125);
    return;
  }
  const std::string typed = Text(kVsPrompt, kPromptLimit);
  char ref_text[256] = {};
  if (!is_literal) {
    AllScopes all(p);
    // The variable is turned back into text because MakeCountedRef builds from text, and a direct
    // kind needs two references from it, ItemRef and PathRef. The parsed one can then be released.
    p->FormatSymbolRef(ref_text, sizeof ref_text, &parsed);
  }
  ReleaseSymbolRefData(parsed);

  // The new component is made whole before the list changes.
  SentenceComponent* c = NewSentenceComponent();
  ComponentPrompt* pr = c ? NewComponentPrompt() : nullptr;
  bool ok = c && pr;
  if (ok) {
    c->Type = static_cast<std::int16_t>(k);
    c->Media = media_;
    // From here c owns pr, so releasing c also covers the prompt.
    AddComponentPrompt(c, pr);
    if (is_literal) {
      std::snprintf(pr->ItemText, sizeof pr->ItemText, "%s", literal.c_str());
    } else {
      pr->ItemVar = 1;
      ok = MakeCountedRef(p, ref_text, &pr->ItemRef, kAllKinds);
      // Resets the flag so that the component does not claim a reference it never got.
      if (!ok) pr->ItemVar = 0;
    }
  }
  if (ok) {
    // A direct kind repeats its prompt as the path; any other kind points the path at the variable
    // of the chosen database.
    if (direct) {
      if (is_literal) {
        std::snprintf(c->PathText, sizeof c->PathText, "%s", literal.c_str());
      } else {
        c->PathVar = 1;
        ok = MakeCountedRef(p, ref_text, &c->PathRef, kAllKinds);
        if (!ok) c->PathVar = 0;
      }
    } else {
      c->PathVar = 1;
      ok = MakeCountedRef(p, PromptDatabaseVariable(db), &c->PathRef, kStringKind);
      if (!ok) c->PathVar = 0;
    }
  }
  const std::string comment = Text(kVsComment, kCommentRead);
  if (ok && !comment.empty()) {
    c->Comment = static_cast<char*>(std::malloc(comment.size() + 1));
    ok = c->Comment != nullptr;
    if (ok) std::memcpy(c->Comment, comment.c_str(), comment.size() + 1);
  }
  if (!ok) {
    if (c) ReleaseComponent(c, p);
    else std::free(pr);
    // -102 means the component or its prompt could not be allocated; a failure after that is
    // reported as -127.
    Error(c && pr ? -127 : -102);
    return;
  }

  int line = SelectedLine();
  // With no selection the new component goes to the end.
  if (line < 0) line = ComponentCount(work_);
  HWND list = ::GetDlgItem(HWindow, kVsList);
  if (replace) {
    // A line that starts with a space is taken as the blank last line. There is nothing to replace
    // there, so Replace acts as Insert.
    char first[2] = {};
    if (::SendMessageA(list, LB_GETTEXTLEN, line, 0) > 0) {
      char buf[600] = {};
      ::SendMessageA(list, LB_GETTEXT, line, reinterpret_cast<LPARAM>(buf));
      first[0] = buf[0];
    }
    if (first[0] != ' ' && ComponentAt(line, work_)) {
      RemoveComponent(line, &work_, p);
      ::SendMessageA(list, LB_DELETESTRING, line, 0);
    }
  }
  if (line > ComponentCount(work_)) line = ComponentCount(work_);
  InsertComponent(line, &work_, c);
  char text[600];
  ComponentLine(p, c, text, sizeof text);
  ::SendMessageA(list, LB_INSERTSTRING, line, reinterpret_cast<LPARAM>(text));

  if (IsPromptKind(k)) {
    // Only a prompt typed as a number counts towards the highest number in use. A quoted one
    // passes 0, even "'12".
    RaisePromptNumber(db, typed.empty() || typed[0] == '\'' ? 0 : LeadingNumber(typed.c_str()));
    // The description goes beside the prompt file, inside the database's
    // folder, and only under a plain file name.
    if (!comment.empty() && is_literal)
      WriteFolderFile(LocalDirectory(DatabaseDirectoryOf(db).c_str()), literal + ".dsc", comment);
  }
  // Remembers the database as the program's default for this sort of prompt; KindChanged reads it
  // back.
  if (IsPromptKind(k)) BindReference(p->UserVoicePath, db);
  else if (!direct) BindReference(p->PromptPath, db);
  AfterStore(k);
}

// Selects the blank last line again, so that repeated inserts append in the order they are typed.
void VS2::AfterStore(int k) {
  ::SetDlgItemTextA(HWindow, kVsComment, "");
  HWND list = ::GetDlgItem(HWindow, kVsList);
  ::SendMessageA(list, LB_SETCURSEL, ::SendMessageA(list, LB_GETCOUNT, 0, 0) - 1, 0);
  Enable(kVsDelete, false);
  // Kinds 33 and 35 keep their prompt text. For 35 it is the fixed text from EnableFor, which
  // would not return until the kind is set again.
  if (k != 33 && k != 35) ::SetDlgItemTextA(HWindow, kVsPrompt, "");
}

// Does nothing on the blank line. The component and its list line go together, which keeps their
// indexes equal.
void VS2::DeleteComponent() {
  const int line = SelectedLine();
  if (line < 0 || !ComponentAt(line, work_)) return;
  RemoveComponent(line, &work_, Program());
  HWND list = ::GetDlgItem(HWindow, kVsList);
  ::SendMessageA(list, LB_DELETESTRING, line, 0);
  ::SetDlgItemTextA(HWindow, kVsComment, "");
  ::SendMessageA(list, LB_SETCURSEL, ::SendMessageA(list, LB_GETCOUNT, 0, 0) - 1, 0);
  Enable(kVsDelete, false);
  ::SetDlgItemTextA(HWindow, kVsPrompt, "");
}

// Prefers a description file lying beside a literal prompt file; without one it makes a standard
// phrase from the kind, prompt and database.
void VS2::GenerateComment() {
  const int k = Kind();
  SymbolRef parsed{};
  std::string literal;
  bool is_literal = false;
  if (const int rc = CheckPrompt(k, false, &parsed, &literal, &is_literal)) {
    char text[512];
    std::snprintf(text, sizeof text, "Unable to generate Comment: %s", ModelErrorText(rc));
    ModelMessageBox(HWindow, text, "", MB_OK | MB_ICONSTOP);
    return;
  }
  // The parse served only to check the prompt, so its reference is given up at once.
  ReleaseSymbolRefData(parsed);
  const int db = Database();
  if (is_literal && (IsPromptKind(k) || k == 32)) {
    // For kind 32 the literal is the whole path. Otherwise it is a name in the database's folder:
    // folder C:\P and prompt 12 lead to C:\P\12.DSC.
    const std::string file = k == 32 ? literal : DatabaseDirectoryOf(db) + "\\" + literal;
    const std::string desc = ReplaceExtension(file, ".DSC");
    std::ifstream probe(winpath::ToLocal(desc.c_str()), std::ios::binary);
    if (probe) {
      const std::string text = ReadFileStart(winpath::ToLocal(desc.c_str()), kCommentLimit);
      ::SetDlgItemTextA(HWindow, kVsComment, text.c_str());
      return;
    }
  }
  // This is the text as typed, so a quoted prompt keeps its leading quote in the phrase.
  const std::string p = Text(kVsPrompt, kPromptLimit);
  const std::string comment = GeneratedComment(k, p, PromptDatabaseName(db));
  ::SetDlgItemTextA(HWindow, kVsComment, comment.c_str());
}

// Uses the picker that GetPickerMaker supplies, or RunVariablePicker if there is none. Either way
// the types offered follow the kind now chosen.
void VS2::PickVariable() {
  TProgram* p = Program();
  if (!p) return;
  const int k = Kind();
  const SymbolKindMask& kinds = IsDateKind(k) ? kDateKinds : IsDirectKind(k) ? kTextKinds : kValueKinds;
  PickFilter = PickFilterRecord{kinds.Kinds1, kinds.Kinds2, 0, 0, 0, 0};
  HWND edit = ::GetDlgItem(HWindow, kVsPrompt);
  ParseFieldRef(edit, PickFilter);
  // Mode 2 applies to a sentence whose scope is neither 0 nor 3, mode 0 to the rest, including a
  // name with no symbol. Both branches below run on to the end, where the mode is put back to 1.
  p->VarPickMode = sym_ && sym_->Scope != 0 && sym_->Scope != 3 ? 2 : 0;
  if (PickerMaker maker = GetPickerMaker()) {
    TDialog* picker = maker(this, 0);
    if (!picker) {
      Error(-102);
    } else {
      // Picker is set only while the dialog runs and is cleared before the delete, so it never
      // points at a freed dialog.
      Picker = picker;
      RunPicker(edit, picker);
      Picker = nullptr;
      delete picker;
    }
  } else {
    SymbolRef ref{};
    ref.SymbolPtr = PickedRef.Sym;
    ref.StructMemNum = static_cast<std::int16_t>(PickedRef.Member);
    ref.Struct2MemNum = static_cast<std::int16_t>(PickedRef.SubMember);
    // Any answer but 1 leaves the prompt field alone. An answer of 1 without a symbol empties it.
    if (RunVariablePicker(p, HWindow, kinds, &ref) == 1) {
      char text[256] = {};
      AllScopes all(p);
      if (ref.SymbolPtr) p->FormatSymbolRef(text, sizeof text, &ref);
      ::SetWindowTextA(edit, text);
    }
    ReleaseSymbolRefData(ref);
  }
  p->VarPickMode = 1;
}

// The chosen entry comes back as file name, tab, description. "12", tab, "Greeting" sets prompt 12
// and comment Greeting. A name that is not a number gets the leading quote, and a missing
// description leaves the comment as it is.
void VS2::Files() {
  const int db = Database();
  if (db < 0) return;
  char result[kDescriptionBuffer] = {};
  const std::string dir = DatabaseDirectoryOf(db);
  ViewDesc view(this, "DIALOG_VIEWDESC", dir.c_str(), ".DSC", result, sizeof result);
  if (view.Execute() != IDOK) return;
  std::string r = result;
  const std::size_t tab = r.find('\t');
  const std::string file = r.substr(0, tab);
  double number = 0;
  const std::string prompt = ParseRealText(file.c_str(), &number) ? file : "'" + file;
  ::SetDlgItemTextA(HWindow, kVsPrompt, prompt.c_str());
  if (tab != std::string::npos && tab + 1 < r.size()) ::SetDlgItemTextA(HWindow, kVsComment, r.substr(tab + 1).c_str());
}

void VS2::NextNumber() {
  const int db = Database();
  if (db < 0) return;
  const std::string dir = DatabaseDirectoryOf(db);
  // Starts one above the highest number known for this database and skips numbers whose file
  // exists: with 41 known and 42 on disk it offers 43. The last number tried is 29999; if none is
  // free the prompt stays unchanged.
  for (std::uint32_t n = HighestPromptNumbers()[db] + 1; n < 30000; ++n) {
    if (!FileExists(dir + std::to_string(n))) {
      ::SetDlgItemTextA(HWindow, kVsPrompt, std::to_string(n).c_str());
      return;
    }
  }
}

void VS2::RecordListen() {
  std::string text = Text(kVsPrompt, kPromptLimit);
  // The quote is dropped first, so "'12" passes as a number. Zero is refused just like text.
  if (!text.empty() && text[0] == '\'') text.erase(0, 1);
  double number = 0;
  if (!ParseRealText(text.c_str(), &number) || number == 0) {
    ModelMessageBox(HWindow, "Please choose a valid number for this prompt.", "", MB_OK | MB_ICONSTOP);
    return;
  }
  listen_path_ = DatabaseDirectoryOf(Database()) + text;
}

// The kind combo and the list act only on a changed selection and swallow their other notices.
// Beyond those two controls only clicks are handled here; everything else goes to the base class.
LRESULT VS2::EvCommand(UINT id, HWND ctl, UINT notify) {
  switch (id) {
    case kVsKind:
      if (notify == CBN_SELCHANGE) KindChanged();
      return 0;
    case kVsList:
      if (notify == LBN_SELCHANGE) LoadComponent();
      return 0;
    default:
      break;
  }
  if (notify != BN_CLICKED) return TGenericForm::EvCommand(id, ctl, notify);
  switch (id) {
    case kVsPick: PickVariable(); return 0;
    case kVsGenerate: GenerateComment(); return 0;
    case kVsInsert: InsertOrReplace(false); return 0;
    case kVsReplace: InsertOrReplace(true); return 0;
    case kVsDelete: DeleteComponent(); return 0;
    case kVsFiles: Files(); return 0;
    case kVsSetupDatabases: {
      TPromptDialog databases(this, "DIALOG_PRDBS");
      databases.Execute();
      return 0;
    }
    case kVsNextNumber: NextNumber(); return 0;
    case kVsRecord: RecordListen(); return 0;
    default: return TGenericForm::EvCommand(id, ctl, notify);
  }
}

// Closing with OK stores the work: an empty list means removing the sentence, anything else
// replaces the symbol's list. result_ tells the caller whether a sentence remains.
bool VS2::CanClose() {
  TProgram* p = Program();
  if (!work_) {
    // A sentence that is still referenced can't be emptied, and the dialog stays open.
    if (sym_ && sym_->RefCnt > 0) {
      Error(-133);
      return false;
    }
    if (ModelMessageBox(HWindow, ModelErrorText(-128), "", MB_YESNO | MB_ICONQUESTION) != IDYES) return false;
    if (sym_) {
      auto* old = static_cast<SentenceComponent*>(sym_->Variable);
      RemoveAllComponents(&old, p);
      // RemoveAllComponents was given the local copy of the pointer, so the symbol's own pointer
      // must be cleared here or it would point at freed components.
      sym_->Variable = nullptr;
    }
    if (result_) *result_ = 0;
    return TGenericForm::CanClose();
  }
  if (sym_) {
    auto* old = static_cast<SentenceComponent*>(sym_->Variable);
    RemoveAllComponents(&old, p);
    // The list now belongs to the symbol alone.
    sym_->Variable = work_;
    // Without this the destructor would free the list the symbol now holds.
    work_ = nullptr;
  } else {
    // There is no symbol to take the list, so the edited components are dropped.
    RemoveAllComponents(&work_, p);
  }
  if (result_) *result_ = 1;
  return TGenericForm::CanClose();
}

// Drops only the working copy. The result is 1 if the symbol still has its earlier sentence, 0 if
// it has none or there is no symbol.
void VS2::CmCancel() {
  RemoveAllComponents(&work_, Program());
  if (result_) *result_ = sym_ && sym_->Variable ? 1 : 0;
  TGenericForm::CmCancel();
}

// Runs the dialog to its end and returns 0 when no sentence is left under this name, otherwise 1.
// A dialog that fails to run also gives 1.
int EditVoiceSentence(TWindow* parent, const char* name) {
  std::int16_t result = 1;
  VS2 dlg(parent, "VS_VS2", &result, name);
  if (dlg.Execute() < 0) return 1;
  return result;
}
