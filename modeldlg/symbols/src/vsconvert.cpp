// Conversion of the voice sentences of older programs.
#include <modeldlg/vsconvert.h>

#include <cctype>
#include <cstdarg>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <vector>

#include <windows.h>
#include <win/process.h>

#include <kxmodel/messages.h>
#include <kxmodel/program.h>
#include <kxmodel/symtree.h>

namespace {

// Brings the voice sentences of an older program to the present form. ConvertVoiceSentences first
// collects the program's prompt database variables into slots, then passes over the sentences,
// replacing retired component types, redirecting directory paths to those slots and splitting
// components with several prompts. The slot table is shared by the whole run, so equal paths end
// up at the same database. Changes are noted in component comments and in a log that is created
// with its first line and offered for viewing at the end. This table is indexed by the old type
// number.
const char* const kObsoleteNames[32] = {
    nullptr, "IndexVoice", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, "IndexNumber", "IndexNumber1", "IndexNumber2", "IndexNumber3", "IndexNumber4", "IndexDigits",
    "IndexLetters", "IndexInteger", "IndexCount", "IndexMoney", "IndexWeekDay", "IndexMonth", "IndexYear",
    "IndexDayOfMonth", "IndexTime"};

// Tries VS_CVT.LOG, then VS_CVT00.LOG to VS_CVT99.LOG, then VSCVT100.LOG to VSCVT999.LOG. Dropping
// the underscore for three digits keeps the base name at eight characters.
bool OpenLog(VSConversion* c) {
  if (c->Log) return true;
  std::string dir = c->LogDirectory.empty() ? std::string(".") : c->LogDirectory;
  for (int i = -1; i <= 999; ++i) {
    char name[sizeof c->LogName];
    if (i < 0) std::snprintf(name, sizeof name, "VS_CVT.LOG");
    else if (i < 100) std::snprintf(name, sizeof name, "VS_CVT%.2d.LOG", i);
    else std::snprintf(name, sizeof name, "VSCVT%.3d.LOG", i);
    const std::string path = dir + "/" + name;
    // "x": never opens a file that is there already.
    if (FILE* f = std::fopen(path.c_str(), "wx")) {
      c->Log = f;
      std::snprintf(c->LogName, sizeof c->LogName, "%s", name);
      return true;
    }
    // Only a name already taken is worth another try; an error such as a missing directory would
    // repeat for the remaining names.
    if (errno != EEXIST) return false;
  }
  return false;
}

void LogLine(VSConversion* c, const char* format, ...) {
  // If no log can be opened the line is dropped and the conversion goes on.
  if (!OpenLog(c)) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(c->Log, format, args);
  va_end(args);
}

void SetComment(SentenceComponent* comp, const char* text) {
  // The copy is made before the old comment is freed, and with malloc because comments are
  // released with free.
  char* d = static_cast<char*>(std::malloc(std::strlen(text) + 1));
  if (!d) return;  // the old comment stays
  std::strcpy(d, text);
  std::free(comp->Comment);
  comp->Comment = d;
}

// A counted reference to a slot's database variable.
void PointAtSlot(TProgram* p, SentenceComponent* comp, const PromptDatabaseSlot& slot) {
  // Overwrites the reference without releasing it, so a caller whose component holds a counted one
  // must release it first, as ConvertVariablePath does.
  comp->PathRef = SymbolRef{};
  comp->PathRef.SymbolPtr = slot.Variable;
  comp->PathVar = 1;
  comp->PathText[0] = 0;
  p->CountSymbolRef(&comp->PathRef, 1);
}

void ConvertLiteralPath(VSConversion* c, const Symbol* sentence, SentenceComponent* comp) {
  char path[kSentenceTextSize];
  std::snprintf(path, sizeof path, "%s", comp->PathText);
  // The cast matters: toupper is undefined for negative char values, which accented letters can
  // have.
  for (char* q = path; *q; ++q) *q = static_cast<char>(std::toupper(static_cast<unsigned char>(*q)));
  int found = -1;
  // Compares just the slots in use. One claimed by a variable has a null Directory and is passed
  // over.
  for (int i = 0; i < c->InUse && i < c->Total; ++i)
    if (c->Slots[i].Directory && std::strcmp(c->Slots[i].Directory, path) == 0) {
      found = i;
      break;
    }
  if (found < 0 && c->InUse < c->Total) {
    PromptDatabaseSlot& slot = c->Slots[c->InUse];
    // The path goes into the variable's value only when it fits there.
    const Symbol* v = slot.Variable;
    // The strict comparison leaves room for the terminating zero: with Size 64, a path of 63
    // characters fits and one of 64 does not. A path that does not fit claims no slot, so a later,
    // shorter one can still have it.
    if (slot.Directory && v && static_cast<int>(std::strlen(path)) < v->Size) {
      // Directory points into the variable's own storage, so this changes the value of the
      // program's variable.
      std::memcpy(slot.Directory, path, std::strlen(path) + 1);
      found = c->InUse++;
    }
  }
  if (found < 0) {
    LogLine(c, "Voice Sentence %s:  Path %s replace by SYSTEM prompt database.\n", sentence->Name, comp->PathText);
    // Slot 0 is the fallback when no slot matches or can be claimed.
    found = 0;
  }
  PointAtSlot(c->Program, comp, c->Slots[found]);
}

void ConvertVariablePath(VSConversion* c, const Symbol* sentence, SentenceComponent* comp) {
  TProgram* p = c->Program;
  char v[140] = {};
  // The name has to be formatted before the reference is released, since it is derived from that
  // reference.
  p->FormatSymbolRef(v, sizeof v, &comp->PathRef);
  ReleaseCountedRef(p, &comp->PathRef);
  comp->PathVar = 0;
  int found = -1;
  for (int i = 0; i < c->Total; ++i)
    if (c->Slots[i].RememberedName[0] && std::strcmp(c->Slots[i].RememberedName, v) == 0) {
      found = i;
      break;
    }
  if (found < 0 && c->InUse < c->Total) {
    found = c->InUse++;
    PromptDatabaseSlot& slot = c->Slots[found];
    // Remembering the name sends later references to the same variable to the same slot.
    std::snprintf(slot.RememberedName, sizeof slot.RememberedName, "%s", v);
    // Clears the slot's pointer, not the variable's value, so that no literal path matches this
    // slot.
    slot.Directory = nullptr;
  }
  char text[400];
  if (found >= 0) {
    const char* db = c->Slots[found].VariableName;
    std::snprintf(text, sizeof text, "<Warning:  reference to variable %s changed to prompt database %s.> ", v, db);
    SetComment(comp, text);
    LogLine(c, "Voice Sentence %s:  Variable %s converted to prompt database variable %s.\n\n", sentence->Name, v, db);
  } else {
    std::snprintf(text, sizeof text, "<Error:  reference to variable %s changed to system prompt database.>", v);
    SetComment(comp, text);
    LogLine(c, "Voice Sentence %s:  Prompt directory variable %s replaced with SYSTEM prompt database.\n",
            sentence->Name, v);
    found = 0;
  }
  PointAtSlot(p, comp, c->Slots[found]);
}

// Tells references that already point at a prompt database, which ConvertSentence leaves as they
// are.
bool IsDatabaseVariable(const VSConversion* c, const Symbol* s) {
  for (int i = 0; i < c->Total; ++i)
    if (c->Slots[i].Variable == s) return true;
  return false;
}

// Splits a component with several prompt records; -102 when memory runs out.
int SplitPrompts(TProgram* p, SentenceComponent* comp, SentenceComponent** last) {
  // The tail of the pieces made so far. With prompts A, B and C, comp keeps A, a new component
  // with B follows it, and one with C follows that, so the order is kept.
  SentenceComponent* at = comp;
  while (ComponentPrompt* extra = comp->Parts->Next) {
    SentenceComponent* n = NewSentenceComponent();
    char* comment = comp->Comment ? static_cast<char*>(std::malloc(std::strlen(comp->Comment) + 1)) : nullptr;
    // Checked before anything is linked, so on failure the remaining prompts stay with comp and
    // the pieces already split off remain valid.
    if (!n || (comp->Comment && !comment)) {
      std::free(n);
      std::free(comment);
      return -102;
    }
    if (comment) std::strcpy(comment, comp->Comment);
    n->Type = comp->Type;
    n->PathVar = comp->PathVar;
    n->Media = comp->Media;
    std::memcpy(n->PathText, comp->PathText, sizeof n->PathText);
    if (comp->PathVar) {
      n->PathRef = SymbolRef{};
      // Without an index these three fields describe the location fully; the copy is then counted
      // as a reference of its own.
      n->PathRef.SymbolPtr = comp->PathRef.SymbolPtr;
      n->PathRef.StructMemNum = comp->PathRef.StructMemNum;
      n->PathRef.Struct2MemNum = comp->PathRef.Struct2MemNum;
      if (comp->PathRef.ArrayIndex) {
        // An indexed location is copied through its text.
        char text[256] = {};
        p->FormatSymbolRef(text, sizeof text, &comp->PathRef);
        n->PathRef = SymbolRef{};
        if (!MakeCountedRef(p, text, &n->PathRef, kAllKinds)) n->PathVar = 0;
      } else {
        p->CountSymbolRef(&n->PathRef, 1);
      }
    }
    n->Comment = comment;
    // The prompt is unlinked from comp before the new component takes it, so it has a single
    // owner.
    comp->Parts->Next = extra->Next;
    extra->Next = nullptr;
    n->Parts = extra;
    n->Next = at->Next;
    at->Next = n;
    at = n;
    *last = at;
  }
  return 0;
}

// Returns 0, or -102 when memory runs out. The order matters: the type is replaced first because
// the path test looks at the new type, and splitting comes last so that the pieces copy the
// converted type, path and comment.
int ConvertSentence(VSConversion* c, Symbol* s) {
  TProgram* p = c->Program;
  for (auto* comp = static_cast<SentenceComponent*>(s->Variable); comp; comp = comp->Next) {
    if (comp->Type == 32 && !comp->Parts) {
      ComponentPrompt* pr = NewComponentPrompt();
      if (!pr) return -102;
      pr->ItemVar = comp->PathVar;
      std::memcpy(pr->ItemText, comp->PathText, sizeof pr->ItemText);
      if (comp->PathVar) {
        // The prompt gets a counted reference of its own, built through the text; the component
        // keeps its own.
        char text[256] = {};
        p->FormatSymbolRef(text, sizeof text, &comp->PathRef);
        if (!MakeCountedRef(p, text, &pr->ItemRef, kAllKinds)) pr->ItemVar = 0;
      }
      comp->Parts = pr;
      continue;
    }
    if (const int k = ReplacingKind(comp->Type); k >= 0) {
      // Fetched before Type is overwritten, since the comment and the log both name the old type.
      const char* old_name = ObsoleteKindName(comp->Type);
      char text[200];
      std::snprintf(text, sizeof text, "<Conversion warning:  the original type (%s) is no longer supported.>", old_name);
      SetComment(comp, text);
      comp->Type = static_cast<std::int16_t>(k);
      LogLine(c, "Voice Sentence %s:  Component of type %s converted to type %s.\n", s->Name, old_name,
              kComponentKindNames[k]);
    }
    // The location of a direct kind is its path or text, not a directory.
    if (!IsDirectKind(comp->Type) && c->Total > 0) {
      if (!comp->PathVar) ConvertLiteralPath(c, s, comp);
      else if (!IsDatabaseVariable(c, comp->PathRef.SymbolPtr)) ConvertVariablePath(c, s, comp);
    }
    if (comp->Parts && comp->Parts->Next) {
      SentenceComponent* last = comp;
      if (const int rc = SplitPrompts(p, comp, &last)) return rc;
      // The split components are not converted again.
      comp = last;
    }
  }
  return 0;
}

}  // namespace

const char* ObsoleteKindName(int kind) { return kind >= 0 && kind < 32 ? kObsoleteNames[kind] : nullptr; }

// Type 1 becomes 0, and 17 to 31 become 2 to 16, for example 26 becomes 11. These are exactly the
// types with a name in kObsoleteNames; -1 means the type is kept.
int ReplacingKind(int kind) {
  if (kind == 1) return 0;
  if (kind >= 17 && kind <= 31) return kind - 15;
  return -1;
}

void InitVSConversion(VSConversion* c, TProgram* p) {
  for (PromptDatabaseSlot& s : c->Slots) s = PromptDatabaseSlot{};
  c->Total = 0;
  // Slot 0 counts as used from the start, as it is the fallback; claiming begins at slot 1.
  c->InUse = 1;
  c->Log = nullptr;
  c->LogName[0] = 0;
  c->Program = p;
  if (!p) return;
  for (int i = 0; i < kPromptDatabaseCount; ++i) {
    Symbol* v = p->FindSymbol(PromptDatabaseVariable(i), TYPE_STRING);
    // A missing variable leaves no gap: if the second is absent, the third takes slot 1. Slot
    // numbers therefore need not equal i.
    if (!v) continue;
    PromptDatabaseSlot& slot = c->Slots[c->Total++];
    slot.VariableName = v->Name;
    slot.Variable = v;
    slot.Directory = static_cast<char*>(v->Variable);
  }
}

int RunVSConversion(VSConversion* c) {
  TProgram* p = c->Program;
  int rc = 0;
  if (p) {
    const int saved = p->ScopedLookup;
    p->ScopedLookup = 0;
    // The symbols are gathered first, so no sentence is changed while the tree is being walked.
    std::vector<Symbol*> order;
    VisitPostOrder(p->Trees[TYPE_VOICESENTENCE], [&](Symbol* s) {
      if (!s->Deleted) order.push_back(s);
    });
    for (Symbol* s : order)
      if ((rc = ConvertSentence(c, s)) != 0) break;
    // Reached after a failure too, because the loop above breaks instead of returning.
    p->ScopedLookup = saved;
  }
  // Closed before the question is asked, so the editor finds the complete text. This also happens
  // when the conversion failed part way.
  if (c->Log) {
    std::fclose(c->Log);
    c->Log = nullptr;
    const std::string dir = c->LogDirectory.empty() ? std::string(".") : c->LogDirectory;
    const std::string path = dir == "." ? std::string(c->LogName) : dir + "/" + c->LogName;
    char text[512];
    std::snprintf(text, sizeof text,
                  "Log file %s contains voice sentence conversion infomation.  Would you like to view this file now?",
                  c->LogName);
    HWND owner = p ? p->Window : nullptr;
    if (ModelMessageBox(owner, text, "", MB_YESNO | MB_ICONQUESTION) == IDYES && !StartTextEditor(path)) {
      std::snprintf(text, sizeof text, "Unable to start notepad.  Please view the file %s using your favorite editor.",
                    c->LogName);
      ModelMessageBox(owner, text, "Error!", MB_OK | MB_ICONSTOP);
    }
  }
  return rc;
}

int ConvertVoiceSentences(TProgram* p) {
  VSConversion c;
  InitVSConversion(&c, p);
  return RunVSConversion(&c);
}

bool StartTextEditor(const std::string& path) {
  for (const char* var : {"VISUAL", "EDITOR"}) {
    const char* value = std::getenv(var);
    // An unset or empty variable passes the choice on, at last to xdg-open. The first usable one
    // decides, even if its program fails to start.
    if (!value || !value[0]) continue;
    // The value may carry arguments: "vi -R" starts vi with -R and then the path.
    std::vector<std::string> args = winproc::SplitCommandLine(value);
    if (args.empty()) continue;
    const std::string program = args[0];
    args.push_back(path);
    return winproc::StartProcess(program, args, nullptr, nullptr);
  }
  return winproc::StartProcess("xdg-open", {"xdg-open", path}, nullptr, nullptr);
}
