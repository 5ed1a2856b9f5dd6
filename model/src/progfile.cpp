// The named-field model part: version, user structures, symbols with their
// sentence and permission values, and blocks with their data words and
// references.
#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <corvala/bytes.h>
#include <corvala/textcopy.h>
#include <corvala/atomicfile.h>

#include <kx/records.h>

#include <kxedit/pbv.h>
#include <kxmodel/catalogue.h>
#include <kxmodel/convert.h>
#include <kxmodel/entries.h>
#include <kxmodel/program.h>
#include <kxmodel/pageiface.h>
#include <kxmodel/progfile.h>
#include <kxmodel/symtree.h>
#include <kxmodel/types.h>

#include "progfile_internal.h"

namespace {

constexpr double kCurrentVersion = 8.05;
constexpr int kSecSymbols = 6, kSecRef = 7, kSecBlocks = 8, kSecConst = 9, kSecVersion = 11,
              kSecWords = 12, kSecStructs = 13, kSecMembers = 14, kSecElement = 15, kSecPart = 16,
              kSecBlock = 3;
constexpr int kValueText = 128;
constexpr int kConstText = 256;
constexpr int kConstType0Size = 48;

// A record with its fields kept typed for direct access.
struct Rec {
  AbstrRecord r;
  std::string open, sep, close;
  explicit Rec(int section) {
    delimiter d(section);
    open = d.Opening;
    sep = d.Separator;
    close = d.Closing;
  }
  SHORT_Field* S(const char* n) { auto* f = new SHORT_Field(n); r.Add(f); return f; }
  LONG_Field* L(const char* n) { auto* f = new LONG_Field(n); r.Add(f); return f; }
  STRING_Field* T(const char* n, WORD w) { auto* f = new STRING_Field(n, w); r.Add(f); return f; }
  std::string line;  // the last line made, its storage kept for the next
  const std::string& Line() {
    line.clear();
    r.AppendLine(line, open, sep, close);
    return line;
  }
  bool Parse(const std::string& line) { return r.ParseLine(line, open, sep, close) == 1; }
};

void SetS(SHORT_Field* f, int v) { f->Set(static_cast<std::int16_t>(v)); }
void SetL(LONG_Field* f, std::int32_t v) { f->Set(v); }

struct SymbolRec : Rec {
  SHORT_Field *Header, *Size, *Type, *IsStructType, *Invisible, *CanDelete, *RefCnt, *Deleted,
      *Variable, *Scope, *ArraySize, *IsConst = nullptr;
  STRING_Field* Name;
  LONG_Field* NotInCode;
  explicit SymbolRec(bool with_is_const) : Rec(kSecSymbols) {
    Header = S("Header");
    Name = T("Name", kSymbolNameSize + 1);  // one more than a name holds: seen when too long
    Size = S("Size");
    Type = S("Type");
    IsStructType = S("IsStructType");
    Invisible = S("Invisible");
    CanDelete = S("CanDelete");
    RefCnt = S("RefCnt");
    NotInCode = L("NotInCode");
    Deleted = S("Deleted");
    Variable = S("Variable");
    Scope = S("Scope");
    ArraySize = S("ArraySize");
    if (with_is_const) IsConst = S("IsConst");
  }
};

struct RefRec : Rec {
  SHORT_Field *SymbolPtr, *StructMemNum, *ConstPtr, *ConstType, *ArrayIndex, *Struct2MemNum;
  STRING_Field* Value;
  RefRec() : Rec(kSecRef) {
    SymbolPtr = S("SymbolPtr");
    StructMemNum = S("StructMemNum");
    ConstPtr = S("ConstPtr");
    ConstType = S("ConstType");
    ArrayIndex = S("ArrayIndex");
    Struct2MemNum = S("Struct2MemNum");
    Value = T("Value", kValueText);
  }
};

// The widths of the block record's texts.
constexpr WORD kBlockNameField = 32, kBlockCommentField = 86;

struct BlockRec : Rec {
  STRING_Field *Name, *Comment;
  SHORT_Field *FuncType, *Page, *X, *Y, *Finished, *Selected, *JustGotosLeft, *Res3, *Next,
      *SelectedGoto, *NumGotos, *LineMask;
  BlockRec() : Rec(kSecBlocks) {
    Name = T("Name", kBlockNameField);
    FuncType = S("FuncType");
    Page = S("Page");
    X = S("X");
    Y = S("Y");
    Finished = S("Finished");
    Selected = S("Selected");
    JustGotosLeft = S("JustGotosLeft");
    Res3 = S("Res3");
    Comment = T("Comment", kBlockCommentField);
    Next = S("Next");
    SelectedGoto = S("SelectedGoto");
    NumGotos = S("NumGotos");
    LineMask = S("LineMask");
  }
};

struct ElementRec : Rec {
  SHORT_Field *Type, *PathVar, *Media, *Next, *ItemOffLenPtr;
  STRING_Field *Path, *Comment;
  ElementRec() : Rec(kSecElement) {
    Type = S("Type");
    PathVar = S("PathVar");
    Media = S("Media");
    Next = S("Next");
    ItemOffLenPtr = S("ItemOffLenPtr");
    Path = T("Path", 128);
    Comment = T("Comment", 512);
  }
};

struct PartRec : Rec {
  SHORT_Field *ItemVar, *LenVar, *OffVar, *Next;
  STRING_Field *Item, *OffName, *LenName;
  LONG_Field *Off, *Len;
  PartRec() : Rec(kSecPart) {
    ItemVar = S("ItemVar");
    LenVar = S("LenVar");
    OffVar = S("OffVar");
    Next = S("Next");
    Item = T("Item", 128);
    Off = L("Off");
    OffName = T("OffName", 32);
    Len = L("Len");
    LenName = T("LenName", 32);
  }
};

struct PermRec : Rec {
  LONG_Field *ResPermID, *Count;
  PermRec() : Rec(kSecElement) {
    ResPermID = L("ResPermID");
    Count = L("Count");
  }
};

struct StructRec : Rec {
  STRING_Field* Name;
  SHORT_Field *TypeNum, *CantDelete, *MembersAreInvisible, *NextStructMemNum, *NextDef, *FstMem,
      *RefCnt, *PutInCurListBox, *AddStructs, *StructNum, *WholeArray, *MinNumber,
      *CheckDefForMem, *FromHeader;
  LONG_Field *Allowed1, *Allowed2;
  StructRec() : Rec(kSecStructs) {
    Name = T("Name", kStructNameSize);
    TypeNum = S("TypeNum");
    CantDelete = S("CantDelete");
    MembersAreInvisible = S("MembersAreInvisible");
    NextStructMemNum = S("NextStructMemNum");
    NextDef = S("NextDef");
    FstMem = S("FstMem");
    RefCnt = S("RefCnt");
    PutInCurListBox = S("PutInCurListBox");
    Allowed1 = L("Allowed1");
    Allowed2 = L("Allowed2");
    AddStructs = S("AddStructs");
    StructNum = S("StructNum");
    WholeArray = S("WholeArray");
    MinNumber = S("MinNumber");
    CheckDefForMem = S("CheckDefForMem");
    FromHeader = S("FromHeader");
  }
};

struct MemberRec : Rec {
  STRING_Field *Name, *Comment;
  SHORT_Field *ElemNum, *Type, *Size, *RefCnt, *Next;
  MemberRec() : Rec(kSecMembers) {
    Name = T("Name", kStructNameSize);
    ElemNum = S("ElemNum");
    Type = S("Type");
    Size = S("Size");
    RefCnt = S("RefCnt");
    Comment = T("Comment", kConstText);
    Next = S("Next");
  }
};

// The data-words record of n words, kept per width.
struct WordsRec : Rec {
  std::vector<SHORT_Field*> words;
  explicit WordsRec(int n) : Rec(kSecWords) {
    for (int i = 0; i < n; ++i) words.push_back(S("Afield"));
  }
};

}  // namespace

namespace progfile {

struct Records {
  RefRec ref;
  BlockRec block;
  ElementRec element;
  PartRec part;
  PermRec perm;
  StructRec def;
  MemberRec member;
  SymbolRec symbol_with_const{true};
  SymbolRec symbol_without_const{false};
  std::vector<std::unique_ptr<WordsRec>> words;
  std::unique_ptr<Rec> consts[7];
  std::string empty_ref;  // the line of a reference that holds nothing
  // The constant-value record of a width kind (0 text .. 6 datestring).
  Rec& Const(int kind);
  WordsRec& Words(int n) {
    if (static_cast<int>(words.size()) <= n) words.resize(n + 1);
    if (!words[n]) words[n] = std::make_unique<WordsRec>(n);
    return *words[n];
  }
};

Rec& Records::Const(int kind) {
  std::unique_ptr<Rec>& r = consts[kind];
  if (!r) {
    r = std::make_unique<Rec>(9);
    switch (kind) {
      case 1: r->r.Add(new UCHAR_Field("TheField")); break;
      case 2: r->S("TheField"); break;
      case 3: r->L("TheField"); break;
      case 4: r->r.Add(new FLOAT_Field("TheField")); break;
      case 5: r->r.Add(new DOUBLE_Field("TheField")); break;
      case 6: r->T("TheField", 15); break;
      default: r->T("TheField", kConstText + 1); break;  // one more than a constant holds: seen when too long
    }
  }
  return *r;
}

Records& Recs() {
  static Records r;
  return r;
}

}  // namespace progfile

using progfile::Recs;

namespace {

struct Ctx {
  TProgram* p = nullptr;
  WORD warn = 0;
  ProgLineSource* in = nullptr;
  ProgLineSink* out = nullptr;
  double version = kCurrentVersion;
  std::string line;
  bool pushed = false;  // line holds a line to read again
  bool write_failed = false;
  // Lines written and not yet handed to out: joined by CR LF, the last one
  // without it (the sink ends the batch as it ends a line).
  std::string batch;
  bool batched = false;
  bool note_blocks = false;  // the blocks written are noted for the designer's part
  std::vector<std::pair<Symbol**, Symbol*>> filed;  // symbols read, by tree, in file order
};

// Lines go to the sink in batches of about this many bytes.
constexpr std::size_t kBatchBytes = 2048;

// 1 continue, 0 abort.
bool Ask(Ctx& c, const std::string& text, int section) {
  return LogLoadSaveError(&c.warn, text.c_str(), section) == 1;
}

bool Next(Ctx& c) {
  if (c.pushed) {
    c.pushed = false;
    return true;
  }
  return c.in->ReadLine(c.line);
}

// Hands the batched lines to the sink; false when it refused them.
bool Drain(Ctx& c) {
  if (!c.batched) return !c.write_failed;
  c.batched = false;
  const bool ok = !c.write_failed && c.out->WriteLine(c.batch);
  c.batch.clear();
  if (!ok) c.write_failed = true;
  return ok;
}

// The batch with a new line begun at its end, for the caller to append to;
// EndLine hands a full batch on.
std::string& BeginLine(Ctx& c) {
  if (c.batched) c.batch.append("\r\n", 2);
  c.batched = true;
  return c.batch;
}

bool EndLine(Ctx& c) { return c.batch.size() < kBatchBytes || Drain(c); }

bool Put(Ctx& c, std::string_view line) {
  if (c.write_failed) return false;
  BeginLine(c).append(line);
  return EndLine(c);
}

// The record's line, made in place.
bool PutRec(Ctx& c, Rec& rec) {
  if (c.write_failed) return false;
  rec.r.AppendLine(BeginLine(c), rec.open, rec.sep, rec.close);
  return EndLine(c);
}

// A record's line made in place straight from the values, in the order of
// the record's fields, as its fields give them: a short as its 16 bits, a
// long as its 32, a text cut to one less than its width and escaped as a
// text field escapes it. The caller checks write_failed first.
class LineOut {
 public:
  LineOut(Ctx& c, const Rec& rec) : c_(c), rec_(rec), out_(BeginLine(c)) { out_.append(rec.open); }
  LineOut(const LineOut&) = delete;
  LineOut& operator=(const LineOut&) = delete;
  void Short(int v) { Number(static_cast<std::int16_t>(v)); }
  void Long(std::int32_t v) { Number(v); }
  void Text(WORD width, const char* text) {
    if (!text) text = "";
    const std::size_t n = width > 0 ? strnlen(text, width - 1u) : 0;
    if (std::memchr(text, ',', n) || std::memchr(text, '\n', n) || std::memchr(text, '~', n)) {
      STRING_Field f("Text", width, text);
      f.AppendText(out_);
    } else {
      out_.append(text, n);
    }
    Separator();
  }
  // Ends the line; false when the sink refused the lines.
  bool End() {
    out_.append(rec_.close);
    return EndLine(c_);
  }

 private:
  void Number(std::int32_t v) {
    if (v >= 0 && v < 10) {
      out_.push_back(static_cast<char>('0' + v));
    } else {
      char digits[12];
      out_.append(digits, std::to_chars(digits, digits + sizeof digits, v).ptr);
    }
    Separator();
  }
  void Separator() {
    if (rec_.sep.size() == 1) out_.push_back(rec_.sep[0]);
    else out_.append(rec_.sep);
  }
  Ctx& c_;
  const Rec& rec_;
  std::string& out_;
};

// The tag lines of the model part's sections.
std::string Tag(int section, int end) {
  switch (section) {
    case kSecVersion: return end ? "{EndofVersion}" : "{VERSION}";
    case kSecSymbols: return end ? "{EndofSymbols}" : "{Symbols}";
    case kSecBlocks: return end ? "{EndofDazozErorus}" : "{DazozErorus}";
    case kSecStructs: return end ? "{EndofStructures}" : "{Structures}";
    case kSecMembers: return end ? "{LastMember}" : "{Members}";
    default: return GetSectionTag(static_cast<short>(section), static_cast<short>(end));
  }
}

void CopyText(char* dst, std::size_t width, const char* src) { ctext::CopyBounded(dst, width, src); }

// ---- references ----

int ConstWidthKind(int type) {
  switch (type) {
    case 1: return 1;
    case 2: case 53: return 2;
    case 3: case 19: case 21: return 3;
    case 4: return 4;
    case 5: return 5;
    case 20: return 6;
    default: return 0;
  }
}

}  // namespace

bool progfile::IsTextConstant(int const_type) { return ConstWidthKind(const_type) == 0; }

std::size_t progfile::TextConstantLimit(int const_type) {
  return const_type == 0 ? kConstType0Size - 1 : kConstText - 1;
}

namespace {

// Most slots hold nothing: their line is made once and compared whole.
const std::string& EmptyRefLine() {
  progfile::Records& rs = Recs();
  if (rs.empty_ref.empty()) {
    RefRec& rec = rs.ref;
    SetS(rec.SymbolPtr, 2);
    SetS(rec.StructMemNum, 0);
    SetS(rec.ConstPtr, 0);
    SetS(rec.ConstType, 0);
    SetS(rec.ArrayIndex, 0);
    SetS(rec.Struct2MemNum, 0);
    rec.Value->SetValue("");
    rs.empty_ref = rec.Line();
  }
  return rs.empty_ref;
}

bool HoldsNothing(const SymbolRef* r) {
  return !r || (!r->SymbolPtr && !r->ConstPtr && r->StructMemNum == 0 && r->ConstType == 0 && !r->ArrayIndex);
}

int WriteRef(Ctx& c, SymbolRef* r) {
  if (HoldsNothing(r)) return Put(c, EmptyRefLine()) ? 0 : kProgWriteFailure;
  if (c.write_failed) return kProgWriteFailure;
  const bool sym = r && r->SymbolPtr;
  const bool has_const = r && !sym && r->ConstPtr;
  char text[kValueText] = {};
  if (sym) c.p->FormatSymbolRef(text, sizeof text, r);
  // The fields of the reference record, in its order.
  LineOut line(c, Recs().ref);
  line.Short(sym ? 1 : 2);
  line.Short(r ? r->StructMemNum : 0);
  line.Short(has_const ? 1 : 0);
  line.Short(r ? r->ConstType : 0);
  line.Short(r && r->ArrayIndex ? 1 : 0);
  line.Short(sym ? r->SymbolPtr->Type : 0);
  line.Text(kValueText, text);
  if (!line.End()) return kProgWriteFailure;
  if (!has_const) return 0;
  // The constant value in the field class of its type.
  const int kind = ConstWidthKind(r->ConstType);
  Rec& v = Recs().Const(kind);
  AbstrField* field = v.r.GetField(0);
  const unsigned char* src = static_cast<const unsigned char*>(r->ConstPtr);
  if (kind == 6) {
    char t[15];
    CopyText(t, sizeof t, reinterpret_cast<const char*>(src));
    field->SetValue(t);
  } else if (kind == 0) {
    // A text longer than a constant holds is cut to it when the user goes
    // on, as the reader cuts it: the value line always follows its
    // reference line.
    const std::size_t limit = progfile::TextConstantLimit(r->ConstType);
    const std::size_t n = strnlen(reinterpret_cast<const char*>(src), limit + 1);
    if (n > limit) {
      if (!Ask(c, "Illegal String in Block field.\nContinue Saving?", kSecConst)) return kProgUserAbort;
      char cut[kConstText];
      CopyText(cut, limit + 1, reinterpret_cast<const char*>(src));
      field->SetValue(cut);
    } else {
      field->SetValue(src);
    }
  } else {
    field->SetValue(src);
  }
  if (!PutRec(c, v)) return kProgWriteFailure;
  return 0;
}

// Reads one reference into r (cleared first; r owns what it gets).
int ReadRef(Ctx& c, SymbolRef* r) {
  ReleaseSymbolRefData(*r);
  std::memset(r, 0, sizeof *r);
  RefRec& rec = Recs().ref;
  const bool got = Next(c);
  if (got && c.line == EmptyRefLine()) return 0;
  if (!got || !rec.Parse(c.line)) {
    if (!Ask(c, "Error reading block field.\nContinue Loading?", kSecRef)) return kProgUserAbort;
    return 0;
  }
  const int member = rec.StructMemNum->Get();
  const int const_type = rec.ConstType->Get();
  if (rec.SymbolPtr->Get() == 1) {
    char text[kValueText];
    CopyText(text, sizeof text, rec.Value->Get());
    const int t = rec.Struct2MemNum->Get();
    const VersionLayouts& lay = CurrentLayouts();
    bool full = lay.BlockRefLayout == 1 || std::strchr(text, '[') != nullptr;
    bool dropped = false;
    if (!full) {
      char name[kValueText];
      CopyText(name, sizeof name, text);
      const char* member_name = nullptr;
      if (char* dot = std::strchr(name, '.')) {
        *dot = 0;
        member_name = dot + 1;
        if (std::strchr(member_name, '.')) full = true;
      }
      if (!full && member_name) {
        const double v = c.version;
        if (v < 4.03 && ((t == 55 && std::strcmp(member_name, "PrimaryDN") == 0) ||
                         (t == 56 && std::strcmp(member_name, "AllowFax") == 0)))
          dropped = true;
        if (v < 4.08 && t == 62 && std::strcmp(member_name, "CallID") == 0) dropped = true;
      }
      if (dropped) return 0;
      if (!full) {
        Symbol** root = c.p->TreeOf(t);
        Symbol* s = root ? FindTreeNode(*root, name) : nullptr;
        if (!s || s->Deleted) {
          full = true;
        } else {
          r->SymbolPtr = s;
          r->StructMemNum = static_cast<std::int16_t>(member);
          r->ConstType = static_cast<std::int16_t>(const_type);
          if (t >= kFirstUserStructType && member_name) {
            StructDef* def = c.p->FindStructDef(t);
            const StructMember* m = def ? def->FstMem : nullptr;
            while (m && std::strcmp(m->Name, member_name) != 0) m = m->Next;
            if (m) r->StructMemNum = m->ElemNum;
            else full = true;
          }
        }
      }
    }
    if (full) {
      int type_out = 0;
      c.p->ParseSymbolRef(text, r, &kAllKinds, &type_out);
    }
    if (!r->SymbolPtr) {
      if (!Ask(c, std::string(text) + "Error reading block field..\nContinue Loading?", kSecConst))
        return kProgUserAbort;
    }
    return 0;
  }
  r->StructMemNum = static_cast<std::int16_t>(member);
  r->ConstType = static_cast<std::int16_t>(const_type);
  if (rec.ConstPtr->Get() != 1) return 0;
  const int kind = ConstWidthKind(const_type);
  Rec& v = Recs().Const(kind);
  static const std::size_t kWidths[7] = {0, 1, 2, 4, 4, 8, 15};
  std::size_t width = kWidths[kind];
  if (!Next(c) || !v.Parse(c.line)) {
    if (!Ask(c, "Error reading block field.\nContinue Loading?", kSecConst)) return kProgUserAbort;
    return 0;
  }
  AbstrField* f = v.r.GetField(0);
  if (kind == 0) {
    const char* text = reinterpret_cast<const char*>(f->GetValue());
    const std::size_t limit = progfile::TextConstantLimit(const_type);
    std::size_t n = strnlen(text, kConstText + 1);
    // A text longer than a constant holds is cut to it when the user goes on.
    if (n > limit) {
      if (!Ask(c, "Illegal String in Block field.\nContinue Loading?", kSecConst)) return kProgUserAbort;
      n = limit;
    }
    width = const_type == 0 ? kConstType0Size : n + 1;
    char* buf = static_cast<char*>(std::calloc(width, 1));
    if (!buf) return kProgOutOfMemory;
    CopyText(buf, width, text);
    r->ConstPtr = buf;
    return 0;
  }
  void* buf = std::calloc(width, 1);
  if (!buf) return kProgOutOfMemory;
  std::memcpy(buf, f->GetValue(), width);
  if (kind == 6) static_cast<char*>(buf)[14] = 0;
  r->ConstPtr = buf;
  return 0;
}

// ---- voice sentences and permissions ----

int WriteSentence(Ctx& c, SentenceElement* first) {
  ElementRec& er = Recs().element;
  PartRec& pr = Recs().part;
  for (SentenceElement* e = first; e; e = e->Next) {
    SetS(er.Type, e->Type);
    SetS(er.PathVar, e->PathVar);
    SetS(er.Media, e->Media);
    SetS(er.Next, e->Next ? 1 : 0);
    SetS(er.ItemOffLenPtr, e->Parts ? 1 : 0);
    char path[128] = {};
    if (e->PathVar) c.p->FormatSymbolRef(path, sizeof path, &e->PathRef);
    else CopyText(path, sizeof path, e->PathText);
    er.Path->SetValue(path);
    er.Comment->SetValue(e->Comment ? e->Comment : "");
    if (!PutRec(c, er)) return kProgWriteFailure;
    for (SentencePart* pt = e->Parts; pt; pt = pt->Next) {
      SetS(pr.ItemVar, pt->ItemVar);
      SetS(pr.LenVar, pt->LenVar);
      SetS(pr.OffVar, pt->OffVar);
      SetS(pr.Next, pt->Next ? 1 : 0);
      char item[128];
      CopyText(item, sizeof item, pt->ItemVar ? "" : pt->ItemText);
      pr.Item->SetValue(item);
      SetL(pr.Off, pt->LenVar ? 0 : pt->Off);
      char name[32];
      CopyText(name, sizeof name, pt->LenVar ? pt->OffName : "");
      pr.OffName->SetValue(name);
      SetL(pr.Len, pt->OffVar ? 0 : pt->Len);
      CopyText(name, sizeof name, pt->OffVar ? pt->LenName : "");
      pr.LenName->SetValue(name);
      if (!PutRec(c, pr)) return kProgWriteFailure;
      if (pt->ItemVar)
        if (int rc = WriteRef(c, &pt->ItemRef)) return rc;
    }
  }
  return 0;
}

// Reads a sentence value; *out gets the list (null after Continue at a bad line).
int ReadSentence(Ctx& c, SentenceElement** out) {
  *out = nullptr;
  ElementRec& er = Recs().element;
  PartRec& pr = Recs().part;
  SentenceElement* head = nullptr;
  SentenceElement** tail = &head;
  for (;;) {
    if (!Next(c) || !er.Parse(c.line)) {
      FreeSentenceValue(head);
      if (!Ask(c, "Load Error.\nContinue?", kSecElement)) return kProgUserAbort;
      return 0;
    }
    auto* e = static_cast<SentenceElement*>(std::calloc(1, sizeof(SentenceElement)));
    if (!e) {
      FreeSentenceValue(head);
      return kProgOutOfMemory;
    }
    *tail = e;
    tail = &e->Next;
    e->Type = er.Type->Get();
    e->PathVar = er.PathVar->Get() ? 1 : 0;
    e->Media = er.Media->Get();
    char path[128];
    CopyText(path, sizeof path, er.Path->Get());
    if (e->PathVar) {
      Symbol** root = c.p->TreeOf(TYPE_STRING);
      Symbol* s = root ? FindTreeNode(*root, path) : nullptr;
      if (s && !s->Deleted) {
        e->PathRef.SymbolPtr = s;
      } else {
        c.p->ParseSymbolRef(path, &e->PathRef, &kAllKinds, nullptr);
        if (!e->PathRef.SymbolPtr) {
          ReleaseSymbolRefData(e->PathRef);
          e->PathVar = 0;
          CopyText(e->PathText, sizeof e->PathText, "'Bad_Symbol");
        }
      }
    } else {
      CopyText(e->PathText, sizeof e->PathText, path);
    }
    if (const char* cm = er.Comment->Get(); cm[0]) {
      e->Comment = strndup(cm, 511);
      if (!e->Comment) {
        FreeSentenceValue(head);
        return kProgOutOfMemory;
      }
    }
    const bool more = er.Next->Get() == 1;
    if (er.ItemOffLenPtr->Get() == 1) {
      SentencePart** ptail = &e->Parts;
      for (;;) {
        if (!Next(c) || !pr.Parse(c.line)) {
          FreeSentenceValue(head);
          if (!Ask(c, "Load Error.\nContinue?", kSecPart)) return kProgUserAbort;
          return 0;
        }
        auto* pt = static_cast<SentencePart*>(std::calloc(1, sizeof(SentencePart)));
        if (!pt) {
          FreeSentenceValue(head);
          return kProgOutOfMemory;
        }
        *ptail = pt;
        ptail = &pt->Next;
        pt->ItemVar = pr.ItemVar->Get() ? 1 : 0;
        pt->LenVar = pr.LenVar->Get() ? 1 : 0;
        pt->OffVar = pr.OffVar->Get() ? 1 : 0;
        if (!pt->ItemVar) CopyText(pt->ItemText, sizeof pt->ItemText, pr.Item->Get());
        if (!pt->LenVar) pt->Off = pr.Off->Get();
        else CopyText(pt->OffName, sizeof pt->OffName, pr.OffName->Get());
        if (!pt->OffVar) pt->Len = pr.Len->Get();
        else CopyText(pt->LenName, sizeof pt->LenName, pr.LenName->Get());
        const bool more_parts = pr.Next->Get() == 1;
        if (pt->ItemVar) {
          if (int rc = ReadRef(c, &pt->ItemRef)) {
            FreeSentenceValue(head);
            return rc;
          }
        }
        if (!more_parts) break;
      }
    }
    if (!more) break;
  }
  *out = head;
  return 0;
}

// ---- structures ----

int WriteStructures(Ctx& c) {
  std::vector<StructDef*> defs;
  for (StructDef* d = c.p->Structures->First; d; d = d->NextDef)
    if (d->TypeNum >= kFirstUserStructType) defs.push_back(d);
  if (defs.empty()) return 0;
  StructRec& sr = Recs().def;
  MemberRec& mr = Recs().member;
  if (!Put(c, Tag(kSecStructs, 0))) return kProgWriteFailure;
  for (StructDef* d : defs) {
    sr.Name->SetValue(d->Name);
    SetS(sr.TypeNum, d->TypeNum);
    SetS(sr.CantDelete, d->CantDelete);
    SetS(sr.MembersAreInvisible, d->MembersAreInvisible);
    SetS(sr.NextStructMemNum, d->NextStructMemNum);
    SetS(sr.NextDef, d->NextDef ? 1 : 0);
    SetS(sr.FstMem, d->FstMem ? 1 : 0);
    SetS(sr.RefCnt, d->RefCnt);
    SetS(sr.PutInCurListBox, d->PutInCurListBox);
    SetL(sr.Allowed1, static_cast<std::int32_t>(d->Allowed1));
    SetL(sr.Allowed2, static_cast<std::int32_t>(d->Allowed2));
    SetS(sr.AddStructs, d->AddStructs);
    SetS(sr.StructNum, d->StructNum);
    SetS(sr.WholeArray, d->WholeArray);
    SetS(sr.MinNumber, d->MinNumber);
    SetS(sr.CheckDefForMem, d->CheckDefForMem);
    SetS(sr.FromHeader, d->FromHeader);
    if (!PutRec(c, sr) || !Put(c, Tag(kSecMembers, 0))) return kProgWriteFailure;
    for (StructMember* m = d->FstMem; m; m = m->Next) {
      mr.Name->SetValue(m->Name);
      SetS(mr.ElemNum, m->ElemNum);
      SetS(mr.Type, m->Type);
      SetS(mr.Size, m->Size);
      SetS(mr.RefCnt, m->RefCnt);
      mr.Comment->SetValue(m->Comment ? m->Comment : "");
      SetS(mr.Next, m->Next ? 1 : 0);
      if (!PutRec(c, mr)) return kProgWriteFailure;
    }
    if (!Put(c, Tag(kSecMembers, 1))) return kProgWriteFailure;
  }
  if (!Put(c, Tag(kSecStructs, 1))) return kProgWriteFailure;
  return 0;
}

// Reads the definitions after the "{Structures}" line; they are linked in
// front of the built-in chain in file order.
int ReadStructures(Ctx& c) {
  StructRec& sr = Recs().def;
  MemberRec& mr = Recs().member;
  std::vector<StructDef*> defs;
  const std::string end_tag = Tag(kSecStructs, 1), members = Tag(kSecMembers, 0),
                    last = Tag(kSecMembers, 1);
  int rc = 0;
  auto skip_to_last_member = [&] {
    while (Next(c))
      if (c.line == last || c.line == end_tag) {
        if (c.line == end_tag) c.pushed = true;
        return;
      }
  };
  for (;;) {
    if (!Next(c)) {
      rc = kProgReadFailure;
      break;
    }
    if (c.line == end_tag) break;
    auto taken = [&](const char* name, int type) {
      for (StructDef* d = c.p->Structures->First; d; d = d->NextDef)
        if (d->TypeNum == type || std::strcmp(d->Name, name) == 0) return true;
      for (StructDef* d : defs)
        if (d->TypeNum == type || std::strcmp(d->Name, name) == 0) return true;
      return false;
    };
    bool good = sr.Parse(c.line);
    const int type = good ? sr.TypeNum->Get() : 0;
    if (good) {
      // A definition must have a user type number and a new name and number.
      good = sr.Name->Get()[0] && type >= kFirstUserStructType && type < 32000 &&
             !taken(sr.Name->Get(), type);
    }
    if (!good) {
      if (!Ask(c, "Error reading block field.\nContinue Loading?", kSecStructs)) {
        rc = kProgUserAbort;
        break;
      }
      skip_to_last_member();
      continue;
    }
    auto* d = new (std::nothrow) StructDef;
    if (!d) {
      rc = kProgOutOfMemory;
      break;
    }
    std::memset(d, 0, sizeof *d);
    CopyText(d->Name, sizeof d->Name, sr.Name->Get());
    d->TypeNum = static_cast<std::int16_t>(type);
    d->CantDelete = sr.CantDelete->Get();
    d->MembersAreInvisible = sr.MembersAreInvisible->Get();
    d->NextStructMemNum = sr.NextStructMemNum->Get();
    d->RefCnt = sr.RefCnt->Get();
    d->PutInCurListBox = sr.PutInCurListBox->Get();
    d->Allowed1 = static_cast<std::uint32_t>(sr.Allowed1->Get());
    d->Allowed2 = static_cast<std::uint32_t>(sr.Allowed2->Get());
    d->AddStructs = sr.AddStructs->Get();
    d->StructNum = sr.StructNum->Get();
    d->WholeArray = sr.WholeArray->Get();
    d->MinNumber = sr.MinNumber->Get();
    d->CheckDefForMem = sr.CheckDefForMem->Get();
    d->FromHeader = sr.FromHeader->Get();
    defs.push_back(d);
    if (!Next(c) || c.line != members) {
      if (!Ask(c, "Error reading block field.\nContinue Loading?", kSecMembers)) {
        rc = kProgUserAbort;
        break;
      }
      if (c.line == end_tag) c.pushed = true;
      else if (c.line != last) skip_to_last_member();
      continue;
    }
    StructMember** tail = &d->FstMem;
    bool aborted = false;
    while (Next(c) && c.line != last) {
      if (c.line == end_tag) {
        c.pushed = true;
        break;
      }
      const bool parsed = mr.Parse(c.line);
      // A member names one field of its structure: a second of the same name
      // would make the references to it ambiguous.
      char name[sizeof StructMember::Name] = {};
      if (parsed) CopyText(name, sizeof name, mr.Name->Get());
      bool taken = false;
      for (const StructMember* o = d->FstMem; parsed && o && !taken; o = o->Next)
        taken = std::strcmp(o->Name, name) == 0;
      if (!parsed || !name[0] || taken) {
        if (!Ask(c, "Error reading block field.\nContinue Loading?", kSecMembers)) {
          aborted = true;
          break;
        }
        continue;
      }
      auto* m = new (std::nothrow) StructMember;
      if (!m) {
        rc = kProgOutOfMemory;
        aborted = true;
        break;
      }
      std::memset(m, 0, sizeof *m);
      CopyText(m->Name, sizeof m->Name, name);
      m->ElemNum = mr.ElemNum->Get();
      m->Type = mr.Type->Get();
      m->Size = mr.Size->Get();
      m->RefCnt = mr.RefCnt->Get();
      if (const char* cm = mr.Comment->Get(); cm[0]) m->Comment = strndup(cm, kConstText - 1);
      *tail = m;
      tail = &m->Next;
    }
    if (aborted) {
      if (!rc) rc = kProgUserAbort;
      break;
    }
  }
  // What was read stays, also after an Abort.
  StructureList* list = c.p->Structures;
  for (auto it = defs.rbegin(); it != defs.rend(); ++it) {
    (*it)->NextDef = list->First;
    list->First = *it;
    if ((*it)->TypeNum >= list->NextType) list->NextType = static_cast<std::int16_t>((*it)->TypeNum + 1);
  }
  return rc;
}

// ---- symbols ----

bool IsOneOf(const char* name, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (std::strcmp(name, n) == 0) return true;
  return false;
}

int WriteSymbol(Ctx& c, Symbol* s) {
  if (s->Deleted) return 0;
  if (c.write_failed) return kProgWriteFailure;
  // The fields of the symbol record (with IsConst), in its order.
  LineOut line(c, Recs().symbol_with_const);
  line.Short((s->Header & 0x3FFC) | (s->Header >> 14));
  line.Text(kSymbolNameSize + 1, s->Name);
  line.Short(s->Size);
  line.Short(s->Type);
  line.Short(s->IsStructType);
  line.Short(s->Invisible);
  line.Short(s->CanDelete);
  line.Short(s->RefCnt);
  line.Long(s->NotInCode);
  line.Short(s->Deleted);
  line.Short(s->Variable ? 1 : 0);
  line.Short(s->Scope);
  line.Short(s->ArraySize);
  line.Short(s->IsConst);
  if (!line.End()) return kProgWriteFailure;
  if (!s->Variable) return 0;
  if (s->Type == TYPE_VOICESENTENCE) return WriteSentence(c, static_cast<SentenceElement*>(s->Variable));
  if (s->Type == TYPE_MAILBOX) {
    PermRec& pr = Recs().perm;
    const auto* v = static_cast<const unsigned char*>(s->Variable);
    std::int32_t a, b;
    std::memcpy(&a, v, 4);
    std::memcpy(&b, v + 4, 4);
    SetL(pr.ResPermID, a);
    SetL(pr.Count, b);
    if (!PutRec(c, pr)) return kProgWriteFailure;
  }
  return 0;
}

int WriteTree(Ctx& c, Symbol* root) {
  int rc = 0;
  VisitPostOrder(root, [&](Symbol* s) {
    if (!rc) rc = WriteSymbol(c, s);
  });
  return rc;
}

// The changes a save makes to the program, made before anything is written
// so that a renamed symbol is filed again under its new name.
void PrepareSymbolsForSave(TProgram* p) {
  std::vector<Symbol*> renames;
  auto prepare = [&](Symbol* root) {
    VisitPostOrder(root, [&](Symbol* s) {
      if (s->Deleted) return;
      if (s->IsConst == 1) s->IsConst = 2;
      // Only names beginning "Def" are looked at further.
      if (std::strncmp(s->Name, "Def", 3) != 0) return;
      if (IsOneOf(s->Name, {"DefOEntryParm", "DefKMenuParm", "DefOMenuParm", "DefAddrFParm"})) s->NotInCode = 0;
      if (std::strcmp(s->Name, "DefAddrParm") == 0) renames.push_back(s);
    });
  };
  for (Symbol* root : p->Trees) prepare(root);
  for (StructDef* d = p->Structures->First; d; d = d->NextDef)
    if (d->TypeNum >= kFirstUserStructType) prepare(d->VarTree);
  prepare(p->Libraries);
  prepare(p->Headers);
  for (Symbol* s : renames) {
    Symbol** root = p->TreeOf(s->Type);
    if (!root) continue;
    Symbol* other = FindTreeNode(*root, "NewAddress");
    if (other && !other->Deleted) continue;  // the name is taken: the symbol keeps its own
    const int scoped = p->ScopedLookup;
    p->ScopedLookup = 0;
    const int rc = p->RenameSymbol(s, "NewAddress");
    p->ScopedLookup = scoped;
    if (rc) continue;
    s->CanDelete = 1;
    s->RefCnt = 0;
    s->NotInCode = 0;
  }
}

int WriteSymbols(Ctx& c) {
  TProgram* p = c.p;
  PrepareSymbolsForSave(p);
  if (!Put(c, Tag(kSecSymbols, 0))) return kProgWriteFailure;
  for (int t = 0; t < kBuiltinTypeCount; ++t) {
    if (t == TYPE_VOICESENTENCE || t == TYPE_MAILBOX) continue;
    if (int rc = WriteTree(c, p->Trees[t])) return rc;
  }
  for (StructDef* d = p->Structures->First; d; d = d->NextDef) {
    if (d->TypeNum < kFirstUserStructType) continue;
    if (std::strcmp(d->Name, "DefAddrParm") == 0) CopyText(d->Name, sizeof d->Name, "CurAddress");
    if (int rc = WriteTree(c, d->VarTree)) return rc;
  }
  if (int rc = WriteTree(c, p->Trees[TYPE_VOICESENTENCE])) return rc;
  if (int rc = WriteTree(c, p->Trees[TYPE_MAILBOX])) return rc;
  if (int rc = WriteTree(c, p->Libraries)) return rc;
  if (int rc = WriteTree(c, p->Headers)) return rc;
  if (!Put(c, Tag(kSecSymbols, 1))) return kProgWriteFailure;
  return 0;
}

int ReadSymbols(Ctx& c) {
  const bool with_const = CurrentLayouts().SymbolLayout == 4;
  SymbolRec& rec = with_const ? Recs().symbol_with_const : Recs().symbol_without_const;
  const std::string end_tag = Tag(kSecSymbols, 1);
  for (;;) {
    if (!Next(c)) return kProgReadFailure;
    if (c.line == end_tag) return 0;
    if (!rec.Parse(c.line)) {
      if (!Ask(c, "Error reading block field.\nContinue Loading?", kSecSymbols)) return kProgUserAbort;
      continue;
    }
    Symbol s{};
    // A name longer than a symbol's holds is cut to it when the user goes on.
    if (strnlen(rec.Name->Get(), sizeof s.Name) >= sizeof s.Name &&
        !Ask(c, "Error reading block field.\nContinue Loading?", kSecSymbols))
      return kProgUserAbort;
    CopyText(s.Name, sizeof s.Name, rec.Name->Get());
    s.Size = rec.Size->Get();
    s.Type = rec.Type->Get();
    s.IsStructType = rec.IsStructType->Get();
    s.Invisible = rec.Invisible->Get();
    s.CanDelete = rec.CanDelete->Get();
    s.RefCnt = rec.RefCnt->Get();
    s.NotInCode = rec.NotInCode->Get();
    s.Deleted = rec.Deleted->Get();
    s.Scope = rec.Scope->Get();
    s.ArraySize = rec.ArraySize->Get();
    s.IsConst = rec.IsConst ? rec.IsConst->Get() : 0;
    const bool has_value = rec.Variable->Get() == 1;
    if (c.version < 4.08 && std::strcmp(s.Name, "CallState") == 0) s.Type = 3;
    if (s.IsConst) s.Scope = 3;
    void* value = nullptr;
    if (s.Type == TYPE_VOICESENTENCE && has_value) {
      SentenceElement* e = nullptr;
      if (int rc = ReadSentence(c, &e)) return rc;
      value = e;
    } else if (s.Type == TYPE_MAILBOX && has_value) {
      PermRec& pr = Recs().perm;
      if (!Next(c) || !pr.Parse(c.line)) {
        if (!Ask(c, "Load Error.\nContinue?", kSecElement)) return kProgUserAbort;
      } else {
        auto* v = static_cast<unsigned char*>(std::calloc(8, 1));
        if (!v) return kProgOutOfMemory;
        const std::int32_t a = pr.ResPermID->Get(), b = pr.Count->Get();
        std::memcpy(v, &a, 4);
        std::memcpy(v + 4, &b, 4);
        value = v;
      }
    }
    if (IsOneOf(s.Name, {"DefOEntryParm", "DefKMenuParm", "DefOMenuParm", "DefAddrFParm", "DefFaxSessInf",
                         "DefSRResult"}))
      s.NotInCode = 0;
    if (s.Type == 56) s.IsStructType = 1;
    // The named form keeps no values of structures and pages: a system
    // variable gets the value a new program gives it, a page a record of its
    // own, so that what was read is written again as it was.
    if (has_value && !value && !s.Deleted && s.Name[0]) {
      if (s.Type == TYPE_DIREZEDEVO || s.Type == TYPE_VERIFICATIONBLOCK) {
        auto* page = static_cast<PageRecord*>(std::calloc(1, sizeof(PageRecord)));
        if (!page) return kProgOutOfMemory;
        page->Interface = EmptyInterfaceTable();
        value = page;
      } else {
        value = SystemVariableValue(*c.p, s.Name, s.Type);
      }
    }
    auto drop_value = [&] {
      if (s.Type == TYPE_VOICESENTENCE) FreeSentenceValue(static_cast<SentenceElement*>(value));
      else std::free(value);
    };
    // A deleted symbol or one without a name is of no use; one of a type
    // with no tree cannot be filed.
    if (!s.Name[0] || s.Deleted) {
      drop_value();
      continue;
    }
    Symbol** root = c.p->TreeOf(s.Type);
    Symbol* filed = c.p->InsertSymbol(s, s.Type, 0);
    if (!filed) {
      drop_value();
      Symbol* old = root ? FindTreeNode(*root, s.Name) : nullptr;
      if (!old || old->Deleted) return kProgOutOfMemory;
      // The same name twice: the first stays.
      if (!Ask(c, "Invalid block field encountered.\nContinue Loading?", kSecSymbols)) return kProgUserAbort;
      continue;
    }
    filed->Variable = value;
    if (root) c.filed.push_back({root, filed});
  }
}

// Rebuilds the tree whose nodes the file listed in post-order (as the
// writer lists every tree) in exactly that shape, so that what was read is
// written again line for line. The nodes stay where they are (references to
// them keep); only links and balance change, and only when the order is the
// post-order of a search tree whose shape keeps the balance rule.
struct Shape {
  std::vector<Symbol*> nodes;
  std::vector<Symbol*> left, right;
  std::vector<int> height, li, ri;
  std::size_t next = 0;  // consumed from the end
  // Builds the tree of all names from the end of the list; returns the root's
  // index, or -1 when the list is no post-order of a tree no higher than
  // max_height (a balanced tree of the list's size never is). Works with a
  // stack of its own, never deeper than max_height + 1.
  int Build(int max_height) {
    struct Frame {
      const char* low;   // the subtree takes names in (low, high)
      const char* high;
      int node = -1;     // the subtree's root once taken
      int r = -1;        // its right subtree, built first
      int stage = 0;
    };
    std::vector<Frame> stack;
    stack.reserve(static_cast<std::size_t>(max_height) + 2);
    stack.push_back({nullptr, nullptr});
    int ret = -1;
    while (!stack.empty()) {
      Frame& f = stack.back();
      if (f.stage == 0) {
        Symbol* n = next ? nodes[next - 1] : nullptr;
        if (!n || (f.low && NameCompare(n->Name, f.low) <= 0) || (f.high && NameCompare(n->Name, f.high) >= 0)) {
          ret = -1;
          stack.pop_back();
          continue;
        }
        if (static_cast<int>(stack.size()) > max_height) return -1;
        f.node = static_cast<int>(--next);
        f.stage = 1;
        const Frame right_tree{n->Name, f.high};
        stack.push_back(right_tree);
      } else if (f.stage == 1) {
        f.r = ret;
        f.stage = 2;
        const Frame left_tree{f.low, nodes[f.node]->Name};
        stack.push_back(left_tree);
      } else {
        const int i = f.node, l = ret, r = f.r;
        right[i] = r < 0 ? nullptr : nodes[r];
        left[i] = l < 0 ? nullptr : nodes[l];
        li[i] = l;
        ri[i] = r;
        const int hl = l < 0 ? 0 : height[l], hr = r < 0 ? 0 : height[r];
        height[i] = 1 + (hl > hr ? hl : hr);
        ret = i;
        stack.pop_back();
      }
    }
    return ret;
  }
};

void RestoreTreeShape(Symbol** root, const std::vector<Symbol*>& order) {
  if (order.size() < 2 || TreeNodeCount(*root) != static_cast<int>(order.size())) return;
  Shape sh;
  sh.nodes = order;
  sh.left.assign(order.size(), nullptr);
  sh.right.assign(order.size(), nullptr);
  sh.height.assign(order.size(), 0);
  sh.li.assign(order.size(), -1);
  sh.ri.assign(order.size(), -1);
  sh.next = order.size();
  // A balanced tree of n nodes is less than 1.45 log2(n + 2) high.
  int max_height = 2;
  for (std::size_t n = order.size(); n; n >>= 1) max_height += 2;
  const int top = sh.Build(max_height);
  if (top < 0 || sh.next != 0) return;
  std::vector<int> balance(order.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    auto h = [&](int k) { return k < 0 ? 0 : sh.height[k]; };
    const int d = h(sh.ri[i]) - h(sh.li[i]);
    if (d < -1 || d > 1) return;
    balance[i] = d < 0 ? kLeftTaller : d == 0 ? kBalanced : kRightTaller;
  }
  for (std::size_t i = 0; i < order.size(); ++i) {
    order[i]->left = sh.left[i];
    order[i]->right = sh.right[i];
    SetSymbolBalance(*order[i], balance[i]);
  }
  *root = order[top];
}

void RestoreTreeShapes(Ctx& c) {
  std::vector<std::pair<Symbol**, std::vector<Symbol*>>> trees;
  for (const auto& [root, node] : c.filed) {
    auto it = trees.begin();
    while (it != trees.end() && it->first != root) ++it;
    if (it == trees.end()) {
      trees.push_back({root, {}});
      it = trees.end() - 1;
    }
    it->second.push_back(node);
  }
  for (auto& [root, order] : trees) RestoreTreeShape(root, order);
}

// ---- blocks ----

const std::int16_t kCustomLayout[] = {1, 0, 24, 2, 24, 25, 1, 474, 12, 0, 0, 0};
const std::int16_t kPageCallLayout[] = {1, 0, 80, 2, 80, 40, 1, 980, 40, 0, 0, 0};

const std::int16_t* BlockLayout(int type) {
  if (type == kCustomDazozEroruType) return kCustomLayout;
  if (type == kPageCallType) return kPageCallLayout;
  const PBType* t = DazozEroruType(type);
  return t ? t->InstanceLayout : nullptr;
}

const PBV* CurrentRows(int type) { return DazozEroruVerifyTable(type, nullptr); }

int RowCount(const PBV* rows) { return static_cast<int>(VerifyTableRowCount(rows)); }

// The number of a block type of a file of that version in this version:
// types were inserted after Set Language (4.02), Unlock (4.09) and Assign
// VSentVar (5.02).
int RenumberedBlockType(int type, double v) {
  if (v < 4.02 && type > kBlockKXGAM_VCE_SETLANG) type += 11;
  if (v < 4.09 && type > kBlockKXGAM_OPR_UNLOCK) type += 1;
  if (v < 5.02 && type > kBlockKXGAM_ASSIGNVSVAR) type += 1;
  return type;
}

bool KnownBlockType(int type) {
  return type == kCustomDazozEroruType || type == kPageCallType || DazozEroruType(type) != nullptr;
}

// The words record's line of n words from off, made straight from the
// numbers as the record's short fields give them (a word outside the data
// area is 0).
bool PutWords(Ctx& c, const PBInstance* inst, int off, int n) {
  if (c.write_failed) return false;
  const WordsRec& wr = Recs().Words(n);
  std::string& out = BeginLine(c);
  out.append(wr.open);
  // Each word takes at most six characters and its separator; the line is
  // made a block of words at a time.
  constexpr int kPiece = 32;
  const std::size_t sep = wr.sep.size();
  char buffer[kPiece * (6 + 8)];
  for (int first = 0; first < n; first += kPiece) {
    char* p = buffer;
    const int last = n - first < kPiece ? n : first + kPiece;
    for (int i = first; i < last; ++i) {
      const int at = off + 2 * i;
      const int w = at >= 0 && at + 2 <= kParamDataSize ? le::GetS16(inst->Data + at) : 0;
      if (w >= 0 && w < 10) *p++ = static_cast<char>('0' + w);
      else p = std::to_chars(p, p + 6, w).ptr;
      if (sep == 1) *p++ = wr.sep[0];
      else if (sep <= 8) p = std::copy(wr.sep.begin(), wr.sep.end(), p);
      else {
        out.append(buffer, p);
        out.append(wr.sep);
        p = buffer;
      }
    }
    out.append(buffer, p);
  }
  out.append(wr.close);
  return EndLine(c);
}

int WriteBlock(Ctx& c, Symbol* s) {
  auto* inst = static_cast<PBInstance*>(s->Variable);
  const std::int16_t* layout = BlockLayout(inst->FuncType);
  inst->Selected = 0;
  if (c.write_failed) return kProgWriteFailure;
  char comment[kCommentSize] = {};
  if (inst->Comment) CopyText(comment, sizeof comment, inst->Comment);
  {
    // The fields of the block record, in its order.
    LineOut line(c, Recs().block);
    line.Text(kBlockNameField, inst->Name);
    line.Short(inst->FuncType);
    line.Short(inst->Page);
    line.Short(inst->X);
    line.Short(inst->Y);
    line.Short(inst->Finished);
    line.Short(0);  // Selected
    line.Short(inst->JustGotosLeft);
    line.Short(inst->Res3);
    line.Text(kBlockCommentField, comment);
    line.Short(0);  // Next
    line.Short(inst->SelectedGoto);
    line.Short(inst->NumGotos);
    line.Short(inst->LineMask);
    if (!line.End()) return kProgWriteFailure;
  }
  for (const std::int16_t* l = layout; l && l[0]; l += 3) {
    const int kind = l[0], off = l[1], count = l[2];
    if (kind == 1) {
      if (!PutWords(c, inst, off, count > 0 ? count / 2 : 0)) return kProgWriteFailure;
    } else if (kind == 2) {
      int refs = count;
      if (inst->FuncType != kCustomDazozEroruType && inst->FuncType != kPageCallType)
        refs = RowCount(CurrentRows(inst->FuncType));
      // The slot at each reference offset, the first of an offset found in
      // one pass.
      const SymbolRef* at[kMaxInstanceSlots] = {};
      const int held = refs < kMaxInstanceSlots ? refs : kMaxInstanceSlots;
      for (int k = 0; k < inst->SlotCount && k < kMaxInstanceSlots; ++k) {
        const int d = inst->Slots[k].Offset - off;
        if (d >= 0 && d % 18 == 0 && d / 18 < held && !at[d / 18]) at[d / 18] = &inst->Slots[k].Ref;
      }
      // Most slots hold nothing: their line is appended as it stands.
      const std::string& empty_line = EmptyRefLine();
      for (int i = 0; i < refs; ++i) {
        const SymbolRef* r = i < held ? at[i] : FindInstanceSlot(inst, off + 18 * i);
        if (HoldsNothing(r)) {
          if (!Put(c, empty_line)) return kProgWriteFailure;
        } else if (int rc = WriteRef(c, const_cast<SymbolRef*>(r))) {
          return rc;
        }
      }
    }
  }
  return 0;
}

// The blocks the model part of the designer's save wrote, by instance, with
// their symbols; kept until the designer's part of the same save is done.
struct WrittenBlocks {
  bool wanted = false;  // the designer's save under way asked for them
  const TProgram* program = nullptr;
  // By instance, once the write is done.
  std::vector<std::pair<const void*, const Symbol*>> symbols;
  void Clear() {
    program = nullptr;
    symbols.clear();
  }
};

WrittenBlocks& Written() {
  static WrittenBlocks w;
  return w;
}

int WriteBlocks(Ctx& c) {
  if (!Put(c, Tag(kSecBlocks, 0))) return kProgWriteFailure;
  int rc = 0;
  WrittenBlocks& written = Written();
  if (c.note_blocks) {
    written.Clear();
    written.program = c.p;
  }
  // The blocks in the order of the tree, then written one after another
  // with the parts of a block a few places ahead fetched meanwhile (an
  // instance is large, and its record reads a few places of it).
  std::vector<Symbol*> order;
  VisitPostOrder(c.p->Trees[TYPE_DAZOZERORU], [&](Symbol* s) {
    if (!s->Deleted && s->Variable) order.push_back(s);
  });
  constexpr std::size_t kAhead = 4;
  for (std::size_t i = 0; i < order.size() && !rc; ++i) {
    if (i + kAhead < order.size()) {
      const auto* next = static_cast<const PBInstance*>(order[i + kAhead]->Variable);
      __builtin_prefetch(&next->FuncType);
      __builtin_prefetch(next->Data);
      __builtin_prefetch(next->Data + 64);
      __builtin_prefetch(&next->SlotCount);
      __builtin_prefetch(next->Slots);
      __builtin_prefetch(reinterpret_cast<const char*>(next->Slots) + 64);
    }
    Symbol* s = order[i];
    rc = WriteBlock(c, s);
    if (c.note_blocks) written.symbols.emplace_back(s->Variable, s);
  }
  if (c.note_blocks) std::sort(written.symbols.begin(), written.symbols.end());
  if (rc) return rc;
  if (!Put(c, Tag(kSecBlocks, 1))) return kProgWriteFailure;
  return 0;
}

// Reads count/2 words into the data at off; a range outside the area is
// read and dropped.
// The n numbers of a words line that holds only short plain numbers (up to
// five digits, perhaps a minus), read as the record's short fields read
// them; false for any other line, which the record itself then reads.
bool ReadPlainWords(const std::string& line, const WordsRec& wr, int n, std::int16_t* out) {
  if (wr.sep.size() != 1) return false;
  std::size_t pos = line.find(wr.open);
  if (pos == std::string::npos) return false;
  pos += wr.open.size();
  const char sep = wr.sep[0];
  const char* p = line.data() + pos;
  const char* end = line.data() + line.size();
  for (int i = 0; i < n; ++i) {
    const bool neg = p != end && *p == '-';
    if (neg) ++p;
    long v = 0;
    int digits = 0;
    for (; p != end && *p >= '0' && *p <= '9'; ++p)
      if (++digits > 5) return false;
      else v = v * 10 + (*p - '0');
    if (digits == 0 || p == end || *p != sep) return false;
    ++p;
    if (neg) v = -v;
    if (v < -32768 || v > 65536) v = 0;
    out[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(v));
  }
  return line.compare(static_cast<std::size_t>(p - line.data()), wr.close.size(), wr.close) == 0;
}

int ReadWords(Ctx& c, PBInstance* inst, int off, int count) {
  const int n = count > 0 ? count / 2 : 0;
  WordsRec& wr = Recs().Words(n);
  if (!Next(c)) {
    if (!Ask(c, "Invalid Block table encountered.\nContinue Loading?", kSecWords)) return kProgUserAbort;
    return 0;
  }
  std::int16_t plain[kParamDataSize / 2];
  const bool fast = n <= static_cast<int>(std::size(plain)) && ReadPlainWords(c.line, wr, n, plain);
  if (!fast && !wr.Parse(c.line)) {
    if (!Ask(c, "Invalid Block table encountered.\nContinue Loading?", kSecWords)) return kProgUserAbort;
    return 0;
  }
  for (int i = 0; i < n; ++i) {
    const int at = off + 2 * i;
    if (at >= 0 && at + 2 <= kParamDataSize)
      WriteInstanceWord(inst, at, fast ? plain[i] : wr.words[i]->Get());
  }
  return 0;
}

// Reads a reference into the slot at off, or reads and drops it when the
// slot would not fit in the parameter area.
int ReadSlot(Ctx& c, PBInstance* inst, int off) {
  SymbolRef* slot = off >= 0 && off + kSymbolRefImageSize <= kParamDataSize ? InstanceSlot(inst, off) : nullptr;
  if (slot) return ReadRef(c, slot);
  SymbolRef scratch{};
  const int rc = ReadRef(c, &scratch);
  ReleaseSymbolRefData(scratch);
  return rc;
}

void DeleteWorking(PBInstance* inst) {
  if (!inst) return;
  for (int i = 0; i < inst->SlotCount; ++i) ReleaseSymbolRefData(inst->Slots[i].Ref);
  DeleteInstance(inst);
}

std::string BlockError(const char* name, const char* tail) { return std::string(name) + tail; }

// 1 the section ended, 0 go on, else a code.
int ReadBlock(Ctx& c) {
  BlockRec& br = Recs().block;
  static const std::string end_tag = Tag(kSecBlocks, 1);
  if (!Next(c)) return kProgReadFailure;
  if (c.line == end_tag) return 1;
  // The type is checked as it is read: renumbered from older files first,
  // so that a block no type of this version holds is never kept.
  const bool parsed = br.Parse(c.line);
  const int read_type = parsed ? RenumberedBlockType(br.FuncType->Get(), c.version) : 0;
  if (!parsed || !KnownBlockType(read_type)) {
    if (!Ask(c, "Invalid Block encountered.\nContinue Loading?", kSecBlocks)) return kProgUserAbort;
    // Skip this block's data lines only.
    while (Next(c)) {
      if (c.line == end_tag || (!c.line.empty() && c.line[0] == '[')) {
        c.pushed = true;
        return 0;
      }
    }
    return kProgReadFailure;
  }
  PBInstance* inst = NewInstance();
  if (!inst) return kProgOutOfMemory;
  std::unique_ptr<PBInstance, void (*)(PBInstance*)> hold(inst, DeleteWorking);
  CopyText(inst->Name, sizeof inst->Name, br.Name->Get());
  const int type = read_type;
  inst->Page = br.Page->Get();
  inst->X = br.X->Get();
  inst->Y = br.Y->Get();
  inst->Finished = br.Finished->Get();
  inst->Selected = br.Selected->Get();
  inst->JustGotosLeft = br.JustGotosLeft->Get();
  inst->Res3 = br.Res3->Get();
  inst->SelectedGoto = br.SelectedGoto->Get();
  inst->NumGotos = br.NumGotos->Get();
  inst->LineMask = br.LineMask->Get();
  inst->Next = nullptr;
  inst->Comment = static_cast<char*>(std::calloc(kCommentSize, 1));
  if (!inst->Comment) return kProgOutOfMemory;
  CopyText(inst->Comment, kCommentSize, br.Comment->Get());
  const double v = c.version;
  inst->FuncType = static_cast<std::int16_t>(type);
  if (!inst->Name[0]) return 1;
  const ConversionRule* rule = progfile::BlockRule(type, v);
  const std::int16_t* layout = rule ? rule->OldLayout : BlockLayout(type);
  const bool page_or_custom = type == kCustomDazozEroruType || type == kPageCallType;
  const VersionLayouts& lay = CurrentLayouts();
  for (const std::int16_t* l = layout; l && l[0]; l += 3) {
    const int kind = l[0], off = l[1], count = l[2];
    if (kind == 1) {
      if (int rc = ReadWords(c, inst, off, count)) return rc;
    } else if (kind == 2) {
      if (lay.BlockRefLayout >= 2 && !page_or_custom) {
        const int rows = RowCount(rule ? RuleOldRows(rule) : CurrentRows(type));
        for (int i = 0; i < rows; ++i)
          if (int rc = ReadSlot(c, inst, off + 18 * i)) return rc;
      } else {
        const int held = progfile::HeldReferences(type, rule, count);
        for (int i = 0; i < count; ++i) {
          // The slot of reference i; none (-1) reads it and drops it.
          int slot = i;
          if (lay.BlockRefLayout == 1 && type == kBlockKXGAM_OPR_GETPRO && (i == 4 || i == 5)) slot = i == 4 ? -1 : 4;
          const int at = slot >= 0 && slot < held ? off + 18 * slot : -1;
          if (int rc = ReadSlot(c, inst, at)) return rc;
        }
      }
    }
  }
  Symbol* s = FindTreeNode(c.p->Trees[TYPE_DAZOZERORU], inst->Name);
  if (!s || s->Deleted || s->Variable) {
    // No symbol, or one that already holds a block: this block is dropped.
    if (!Ask(c, BlockError(inst->Name, ".  This block has encountered an error.\nContinue Loading?"), kSecBlock))
      return kProgUserAbort;
    return 0;
  }
  if (rule) {
    PBInstance* converted = nullptr;
    const int rc = progfile::ConvertBlock(c.p, rule, inst, &converted);
    if (rc == kProgOutOfMemory) return rc;
    if (rc) {
      // Not converted: the block is dropped.
      DeleteWorking(converted);
      if (!Ask(c, BlockError(inst->Name, ".  This block has encountered an error.\nContinue Loading?"), kSecBlock))
        return kProgUserAbort;
      return 0;
    }
    hold.reset(converted);
    inst = converted;
  }
  s->Variable = hold.release();
  ++c.p->DazozEroruCount;
  TDazozEroruEntries entries(inst, 0, nullptr, 0, c.p);
  if (!ApplyRowDependencies(entries)) {
    if (!Ask(c, BlockError(inst->Name, ".  This block has encountered an error.\nContinue Loading?"), kSecBlock))
      return kProgUserAbort;
  }
  return 0;
}

int ReadBlocks(Ctx& c) {
  if (!Next(c)) return kProgReadFailure;  // the "{DazozErorus}" line
  for (;;) {
    const int rc = ReadBlock(c);
    if (rc == 1) return 0;
    if (rc) return rc;
  }
}

// A block symbol whose block was not read is taken out, so that no symbol
// of a block is left without its instance.
// References to such a symbol (the gotos of other blocks) are cleared: the
// writer would name a symbol it does not write, which the next read refuses.
void DropBlocklessSymbols(TProgram* p) {
  bool dropped = false;
  VisitPostOrder(p->Trees[TYPE_DAZOZERORU], [&](Symbol* s) {
    if (!s->Deleted && !s->Variable) {
      s->Deleted = 1;
      dropped = true;
    }
  });
  if (!dropped) return;
  VisitPostOrder(p->Trees[TYPE_DAZOZERORU], [](Symbol* s) {
    auto* inst = s->Deleted ? nullptr : static_cast<PBInstance*>(s->Variable);
    for (int k = 0; inst && k < inst->SlotCount; ++k) {
      SymbolRef& ref = inst->Slots[k].Ref;
      if (ref.SymbolPtr && ref.SymbolPtr->Deleted && ref.SymbolPtr->Type == TYPE_DAZOZERORU) {
        ReleaseSymbolRefData(ref);
        ref = SymbolRef{};
      }
    }
  });
}

// ---- version ----

int WriteVersion(Ctx& c) {
  char tag[9];
  const float target = WriterTargetVersion();
  if (target == static_cast<float>(kCurrentVersion)) std::memcpy(tag, "QRBV8.05", 9);
  else TargetVersionText(target, tag);
  if (!Put(c, Tag(kSecVersion, 0))) return kProgWriteFailure;
  Rec r(kSecVersion);
  r.T("Version", 9)->SetValue(tag);
  if (!PutRec(c, r)) return kProgWriteFailure;
  if (!Put(c, Tag(kSecVersion, 1))) return kProgWriteFailure;
  return 0;
}

// Checks a tag before anything changes: 0 accepted (version and layouts
// set), -169 newer or without the "QRBV" mark (nothing changed).
int AcceptTag(TProgram* p, const char* tag, double* version_out) {
  const double v = VersionTagNumber(tag);
  if (std::strncmp(tag, "QRBV", 4) != 0) return kProgNewerFile;
  char digits[6] = {};
  std::memcpy(digits, tag + 4, strnlen(tag + 4, 5));
  if (std::strncmp(tag + 4, "2.0A", 4) != 0 && VersionTagNumber((std::string("QRBV") + digits).c_str()) > 8.05)
    return kProgNewerFile;
  p->Version = v;
  UpdateVersionLayouts(v);
  *version_out = v;
  return 0;
}

int ReadVersion(Ctx& c) {
  const std::string begin = Tag(kSecVersion, 0);
  for (;;) {
    if (!Next(c)) return kProgReadFailure;
    if (c.line == begin) break;
  }
  Rec r(kSecVersion);
  STRING_Field* f = r.T("Version", 9);
  if (!Next(c) || !r.Parse(c.line)) {
    if (!Ask(c, "Invalid file header found.\n Continue Loading?", kSecVersion)) return kProgUserAbort;
    c.version = c.p->Version;
    return 0;
  }
  char tag[64] = {};
  CopyText(tag, 10, f->Get());
  Next(c);  // "{EndofVersion}"
  return AcceptTag(c.p, tag, &c.version);
}

}  // namespace

namespace progfile {
int AcceptVersionTag(TProgram* p, const char* tag, double* version_out) { return AcceptTag(p, tag, version_out); }

const ConversionRule* BlockRule(int type, double file_version) {
  if (static_cast<float>(kCurrentVersion) - static_cast<float>(file_version) < 0.001f) return nullptr;
  if (type < 0 || DefinitionMode() == 2) return nullptr;
  const ConversionRule* rules = ConversionRulesOf(type);
  return rules ? FindConversionRule(rules, static_cast<float>(file_version)) : nullptr;
}

int ConvertBlock(TProgram* p, const ConversionRule* rule, PBInstance* working, PBInstance** out) {
  *out = nullptr;
  const PBV* rows = DazozEroruVerifyTable(rule->NewType, nullptr);
  if (!rows || !rows[0].Name[0]) return kProgNoNewRows;
  PBInstance* fresh = NewInstance();
  if (!fresh) return kProgOutOfMemory;
  std::unique_ptr<PBInstance, void (*)(PBInstance*)> hold(fresh, DeleteWorking);
  // The header (name, type, place, state) as read; the comment moves over.
  unsigned char header[kInstanceHeaderSize];
  WriteInstanceHeaderImage(*working, header);
  ReadInstanceHeaderImage(header, *fresh, nullptr);
  fresh->Comment = working->Comment;
  fresh->Next = nullptr;
  working->Comment = nullptr;
  fresh->FuncType = static_cast<std::int16_t>(rule->NewType);
  if (!ApplyInitValues(fresh, rows, p)) return kProgOutOfMemory;
  // The rule's callbacks work on the active program.
  TProgram* previous = ActiveProgram();
  SetActiveProgram(p);
  const int rc = ApplyConversionRule(rule, working, fresh, p);
  SetActiveProgram(previous);
  *out = hold.release();
  return rc;
}
void DropBlocklessSymbols(TProgram* p) { ::DropBlocklessSymbols(p); }

int HeldReferences(int type, const ConversionRule* rule, int count) {
  if (rule || type == kCustomDazozEroruType || type == kPageCallType) return count;
  const int rows = RowCount(CurrentRows(type));
  return rows < count ? rows : count;
}
}  // namespace progfile

namespace {
int WriteContents(Ctx& c) {
  int rc = WriteVersion(c);
  if (!rc) rc = WriteStructures(c);
  if (!rc) rc = WriteSymbols(c);
  if (!rc) rc = WriteBlocks(c);
  Drain(c);
  if (c.write_failed) return kProgWriteFailure;
  return rc;
}
}  // namespace

int WriteProgramContents(TProgram* p, const void* file, ProgLineSink* out, WORD warn) {
  if (!file || !out || !p) return kProgWriteFailure;
  Ctx c;
  c.p = p;
  c.warn = warn;
  c.out = out;
  return WriteContents(c);
}

int ReadProgramContents(TProgram* p, const void* file, ProgLineSource* in, WORD warn) {
  if (!p) return kProgReadFailure;
  if (!in) return ReadRawProgramContents(p, nullptr);
  if (!file) return kProgReadFailure;
  Ctx c;
  c.p = p;
  c.warn = warn;
  c.in = in;
  c.version = p->Version;
  int rc = ReadVersion(c);
  if (!rc) {
    // The optional structures section comes before the symbols line.
    if (!Next(c)) rc = kProgReadFailure;
    else if (c.line == Tag(kSecStructs, 0)) {
      rc = ReadStructures(c);
      if (!rc && !Next(c)) rc = kProgReadFailure;  // "{Symbols}"
    }
  }
  if (!rc) {
    rc = ReadSymbols(c);
    if (!rc) RestoreTreeShapes(c);
  }
  if (!rc) rc = ReadBlocks(c);
  DropBlocklessSymbols(p);
  // The form keeps no page values: the pages' parameter and exit rows come
  // back from their variables and End Blocks.
  if (!rc) rc = RestorePageInterfaces(p);
  return rc;
}

// ---- the model library's hooks and the atomic save ----

int ProgramFileReadHook(TProgram* p, FILE* file, KXRecordStream* stream, short mode) {
  const WORD warn = static_cast<WORD>(mode);
  if (stream) {
    // The named-field form goes wholly through the record stream.
    RecordStreamLineSource src(*stream);
    return ReadProgramContents(p, stream, &src, warn);
  }
  if (!file) return kProgReadFailure;
  FileByteSource src(file);
  return ReadRawProgramContents(p, &src);
}

int ProgramFileWriteHook(TProgram* p, FILE*, KXRecordStream* stream, short mode) {
  Written().Clear();
  if (!stream || !p) return kProgWriteFailure;
  RecordStreamLineSink sink(*stream);
  Ctx c;
  c.p = p;
  c.warn = static_cast<WORD>(mode);
  c.out = &sink;
  c.note_blocks = Written().wanted;
  const int rc = WriteContents(c);
  if (rc != 0) Written().Clear();
  return rc;
}

void* FindWrittenDazozEroru(void* instance, const char* name) {
  const WrittenBlocks& written = Written();
  if (!instance || !name || !written.program || written.program != ActiveProgram()) return nullptr;
  const auto it = std::lower_bound(written.symbols.begin(), written.symbols.end(), instance,
                                   [](const auto& e, const void* key) { return e.first < key; });
  // The symbol of that name in the tree is this one: names in a tree are
  // unique, and only byte-equal names compare equal.
  if (it != written.symbols.end() && it->first == instance && !it->second->Deleted &&
      it->second->Variable == instance && std::strcmp(it->second->Name, name) == 0)
    return instance;
  return nullptr;
}

void BeginWrittenDazozErorus() {
  Written().Clear();
  Written().wanted = true;
}

void EndWrittenDazozErorus() {
  Written().Clear();
  Written().wanted = false;
}

namespace {
class AtomicLineSink : public ProgLineSink {
 public:
  explicit AtomicLineSink(cvfs::AtomicFile& f) : f_(f) {}
  bool WriteLine(std::string_view line) override {
    buf_.append(line);
    buf_.append("\r\n");
    if (buf_.size() >= 1 << 16) return Flush();
    return true;
  }
  bool Flush() {
    const bool ok = buf_.empty() || f_.Write(buf_);
    buf_.clear();
    return ok;
  }

 private:
  cvfs::AtomicFile& f_;
  std::string buf_;
};
}  // namespace

int SaveModelPart(TProgram* p, const std::string& path, std::string_view header, WORD warn) {
  cvfs::AtomicFile f;
  if (!f.Open(path)) return kProgWriteFailure;
  AtomicLineSink sink(f);
  bool ok = header.empty() || f.Write(header);
  int rc = ok ? WriteProgramContents(p, &f, &sink, warn) : kProgWriteFailure;
  if (rc == 0 && !sink.Flush()) rc = kProgWriteFailure;
  if (rc != 0) {
    f.Abort();
    return rc;
  }
  if (!f.Commit()) return kProgWriteFailure;
  return 0;
}
