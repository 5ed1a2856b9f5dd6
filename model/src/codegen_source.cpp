// The block-script source file: header, structures, global segments,
// variables, function declarations, fax documents and the page functions.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <set>
#include <string>

#include <corvala/atomicfile.h>
#include <corvala/cnum.h>
#include <corvala/paths.h>

#include <kxmodel/build.h>
#include <kxmodel/catalogue.h>
#include <kxmodel/program.h>
#include <kxmodel/symtree.h>
#include <kxmodel/types.h>

#include "codegen_internal.h"
#include "qrb_libs.h"

namespace codegen {

// One state object serves the whole process and is created on the first call. The writers pass the
// source name, the segment totals and the scratch counters to each other through it, so
// generations must run one at a time.
GeneratorState& Generator() {
  static GeneratorState s;
  return s;
}

std::string QuoteString(const char* text) {
  std::string out = "\"";
  // Bytes are read as unsigned so that characters above 0x7F pass through unchanged. As signed
  // values they would test below 0x20 and be written as control codes. A null text gives an empty
  // pair of quotes.
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : ""); *p; ++p) {
    // The tilde is the escape character, so it has to be escaped itself: a"b becomes a~"b, and a~b
    // becomes a~~b.
    if (*p == '"' || *p == '~') {
      out += '~';
      out += static_cast<char>(*p);
    } else if (*p < 0x20 || *p == 0x7F) {
      char buf[8];
      // Always three digits, so a digit that follows in the text cannot be read as part of the
      // code. A tab is written as ~009.
      std::snprintf(buf, sizeof buf, "~%03u", static_cast<unsigned>(*p));
      out += buf;
    } else {
      out += static_cast<char>(*p);
    }
  }
  out += '"';
  return out;
}

std::string TypeDeclText(TProgram* program, int type, int size, bool member) {
  if (type >= kFirstUserStructType) {
    // Without a program, or with a type number it does not know, the text is "structure " with no
    // name after it.
    const StructDef* def = program ? program->FindStructDef(type) : nullptr;
    return std::string("structure ") + (def ? def->Name : "");
  }
  switch (type) {
    case TYPE_NUMBER: return "number";
    // A variable gets one character more than its stored size, a structure member does not: size
    // 64 gives string(65) for a variable and string(64) for a member. Declaration reads the same
    // extra byte when it writes the initial value.
    case TYPE_STRING: return "string(" + std::to_string(member ? size : size + 1) + ")";
    case TYPE_ENTRYPARM: case TYPE_MAILBOX: case TYPE_MENUKPARM: case TYPE_MENUPARM: return "integer ";
    case TYPE_DATENUMBER: return "datenumber";
    case TYPE_DATESTRING: return "datestring";
    case TYPE_BOOLEAN: return "boolean";
    case TYPE_FAXDOCUMENT: return "faxdocument";
    case TYPE_VOICESENTENCE: case TYPE_VSENTENCEVAR: return "vsentence";
    default: break;
  }
  // Keeps the TypeNames lookup within its table. Numbers outside the built-in range that are not
  // user structures give an empty text.
  if (type < 0 || type >= kBuiltinTypeCount) return "";
  return std::string(IsStructureType(type) ? "structure " : "") + TypeNames[type];
}

// Each letter of a layout is one item that LayoutItems writes, and also says how many bytes it
// takes from the value. The layout "hhhhhhhiiih" writes 11 items from 7 * 4 + 3 * 2 + 4 = 38
// bytes. An empty result means the type has no layout, which InitialValueText tests for.
const char* CompactLayoutOfType(int type) {
  struct L {
    int type;
    const char* layout;
  };
  static const L kLayouts[] = {
      {9, "hhhhhhhiiih"}, {10, "hhiiii"}, {12, "iiiliiiiiii"}, {13, "iiiih"},
      {14, "ihhhiiliiiiiiihiihiihis2s65"}, {15, "iihilhhhhhi000000000"}, {16, "iihhhhhhhhhhiii"},
      {24, "hhiiiii"}, {26, "s20hhhhh"}, {27, "iiihhhs64s64s64hhhiii"}, {28, "s161hhhhhiihl"},
      {36, "ihhhhhih"}, {37, "ihhhhhih"}, {39, "hhs101s101s101s101s101s101s101s101"},
      {40, "s64s128s64s64iis18"}, {42, "hhhhi"},
      {47, "iihhhhhhhhhhhhhhllilliiiiilililiiiiliiiliihhili"},
      {48, "hhhhhhhhhhhhs50s50s50s50s50s50iiiiiiiiiiiis9s9s9s9s9s9hhhhhh"},
      {49, "hhhhhhs50s50s50s50s50s50iiiiiiiiiiiis9s9s9s9s9s9hhhhhh"}, {50, "hhhiiiiihihihi"},
      {51, "iiliii"}, {54, "ihhhh"}, {55, "hs257s513s41s129s129s61s129s121is121iiiihi"},
      {56, "iiiiiiiiiiiiiii"}, {57, "hhhhhhhhihhhhhh"}, {58, "hhiiiiiiii"}, {59, "iihhihh"},
      {60, "is41is161ihhhhhiiiiiiiiiiiiiiihiiiilihs41hiiihiih"}, {61, "s257hhhhiiiiiiiiii"},
      {62, "hhhs61s129s61s129hh"}, {63, "hhs61s61s257s61"},
  };
  for (const L& l : kLayouts)
    if (l.type == type) return l.layout;
  return "";
}

namespace {

// Little-endian readers over a value that may be shorter than asked.
struct ValueCursor {
  // The two fields move together: left is the number of bytes that may still be read from p.
  // Readers treat bytes past the end as zero.
  const unsigned char* p;
  std::size_t left;
  std::int64_t Int(int bytes, bool is_signed = true) {
    std::uint64_t v = 0;
    // The first byte is the lowest. The bytes FE FF read as two signed bytes give 0xFFFE, which
    // the sign step turns into -2. If only FE is left, the missing byte counts as 0 and the result
    // is 254.
    for (int i = 0; i < bytes; ++i)
      v |= static_cast<std::uint64_t>(i < static_cast<int>(left) ? p[i] : 0) << (8 * i);
    Skip(bytes);
    // The test for fewer than 8 bytes also keeps the shift below 64, where it would be undefined.
    if (is_signed && bytes < 8 && (v >> (8 * bytes - 1)) & 1) v |= ~0ull << (8 * bytes);
    return static_cast<std::int64_t>(v);
  }
  double Real(int bytes) {
    unsigned char b[8] = {};
    // Copying into a zeroed buffer fills up a short value and avoids reading a floating-point
    // number from an unaligned address.
    for (int i = 0; i < bytes && i < static_cast<int>(left); ++i) b[i] = p[i];
    Skip(bytes);
    if (bytes == 4) {
      float f;
      std::memcpy(&f, b, 4);
      return f;
    }
    double d;
    std::memcpy(&d, b, 8);
    return d;
  }
  std::string Text(int bytes) {
    std::string s;
    // The text ends at the first zero byte, but the skip below still takes the full field width.
    // Otherwise the next item would start inside this field.
    for (int i = 0; i < bytes && i < static_cast<int>(left) && p[i]; ++i) s += static_cast<char>(p[i]);
    Skip(bytes);
    return s;
  }
  void Skip(int bytes) {
    // A negative count moves nothing and a large one stops at the end of the value. MemberItems
    // relies on both when it skips the rest of a structure.
    const std::size_t n = bytes < 0 ? 0 : static_cast<std::size_t>(bytes);
    const std::size_t k = n < left ? n : left;
    p += k;
    left -= k;
  }
};

void LayoutItems(ValueCursor& c, const char* layout, std::string& out, bool& first) {
  for (const char* l = layout; *l;) {
    // The flag belongs to the caller, so the commas run on correctly through nested structures,
    // which are written as one flat list.
    if (!first) out += ",";
    first = false;
    const char code = *l++;
    switch (code) {
      case 'i': out += std::to_string(c.Int(2)); break;
      case 'l': out += std::to_string(c.Int(4)); break;
      case 'h': {
        char buf[16];
        // Read unsigned and masked to 32 bits, so the text is at most 0xFFFFFFFF and fits the
        // buffer.
        std::snprintf(buf, sizeof buf, "0x%lX", static_cast<unsigned long>(c.Int(4, false) & 0xFFFFFFFFu));
        out += buf;
        break;
      }
      // Writes a literal zero without taking any bytes from the value.
      case '0': out += "0"; break;
      case 's': {
        int n = 0;
        while (*l >= '0' && *l <= '9') n = n * 10 + (*l++ - '0');
        out += QuoteString(c.Text(n).c_str());
        break;
      }
      default: break;
    }
  }
}

void ScalarItem(ValueCursor& c, int type, int size, std::string& out) {
  switch (type) {
    case TYPE_CHARACTER: out += std::to_string(c.Int(1)); break;
    case TYPE_SMALLINTEGER: case TYPE_MENUKPARM: case TYPE_BOOLEAN: out += std::to_string(c.Int(2)); break;
    case TYPE_INTEGER: case TYPE_ENTRYPARM: case TYPE_DATENUMBER: case TYPE_MAILBOX: case TYPE_MENUPARM:
      out += std::to_string(c.Int(4));
      break;
    case TYPE_SMALLNUMBER: out += cnum::FormatFixed(c.Real(4), 6); break;
    case TYPE_NUMBER: out += cnum::FormatFixed(c.Real(8), 6); break;
    case TYPE_STRING: out += QuoteString(c.Text(size).c_str()); break;
    // A date text takes 15 bytes whatever size the caller passes.
    case TYPE_DATESTRING: out += QuoteString(c.Text(15).c_str()); break;
    // Other types write no text and leave the cursor where it is.
    default: break;
  }
}

// Writes the members in order, going into nested user structures without braces of their own. A
// null definition writes nothing.
void MemberItems(TProgram* p, const StructDef* def, ValueCursor& c, std::string& out, bool& first) {
  for (const StructMember* m = def ? def->FstMem : nullptr; m; m = m->Next) {
    if (m->Type >= kFirstUserStructType) {
      MemberItems(p, p->FindStructDef(m->Type), c, out, first);
    } else if (IsStructureType(m->Type)) {
      const int before = static_cast<int>(c.left);
      LayoutItems(c, CompactLayoutOfType(m->Type), out, first);
      const int used = before - static_cast<int>(c.left);
      // The layout may cover fewer bytes than the structure occupies. If it used 38 bytes of a
      // type of size 40, the remaining 2 are skipped so that the next member is read from its own
      // offset. A type without a layout writes nothing and is skipped whole.
      c.Skip(p->TypeSize(m->Type) - used);
    } else {
      if (!first) out += ",";
      first = false;
      ScalarItem(c, m->Type, m->Size, out);
    }
  }
}

}  // namespace

std::string InitialValueText(TProgram* p, const StructDef* def, int type, const void* value,
                             std::size_t size, bool braces) {
  // With a null value the cursor has no bytes, so numbers come out as zeros and texts as empty
  // quotes.
  ValueCursor c{static_cast<const unsigned char*>(value), value ? size : 0};
  std::string out;
  bool first = true;
  const char* layout = CompactLayoutOfType(type);
  // A compact layout takes precedence over a definition passed by the caller. Only a value with
  // neither is written as a single scalar, and then without braces even if they were asked for.
  if (*layout) {
    if (braces) out += "{";
    LayoutItems(c, layout, out, first);
    if (braces) out += "}";
  } else if (def) {
    if (braces) out += "{";
    MemberItems(p, def, c, out, first);
    if (braces) out += "}";
  } else {
    ScalarItem(c, type, static_cast<int>(size), out);
  }
  return out;
}

int StructTotalSize(TProgram* p, const StructDef* def) {
  int total = 0;
  // A string's length belongs to the member, so it cannot come from TypeSize, which is given only
  // the type number. A null definition gives 0.
  for (const StructMember* m = def ? def->FstMem : nullptr; m; m = m->Next)
    total += m->Type == TYPE_STRING ? m->Size : p->TypeSize(m->Type);
  return total;
}

namespace {

bool Live(const Symbol* s) { return !s->Deleted && !s->NotInCode; }

bool EqualsNoCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
      return false;
  // At least one text has ended here, so the characters are equal only if both have. "Main"
  // against "Mainly" compares the end mark with 'l' and fails.
  return *a == *b;
}

const char* AfterLastDot(const char* name) {
  // "NAME.ID" gives "ID", and a name without a dot is returned whole. The result points into the
  // name passed in and is valid only as long as that is.
  const char* d = std::strrchr(name, '.');
  return d ? d + 1 : name;
}

class SourceWriter {
 public:
  SourceWriter(TProgram* p, std::string& out) : p_(p), out_(out) {}

  // Must run before the variable's declaration is written, because it may first have to open a new
  // segment header.
  void Segment(const Symbol* s) {
    GeneratorState& g = Generator();
    long size;
    if (s->Type >= kFirstUserStructType)
      size = StructTotalSize(p_, p_->FindStructDef(s->Type));
    else
      size = SymbolValueSize(s);
    // A negative size would lower the running total, so it counts as nothing.
    if (size < 0) size = 0;
    if (s->ArraySize > 1) size *= s->ArraySize;
    // With 59000 bytes in the segment, a variable of 1000 reaches the limit of 60000 and opens the
    // next one. A single variable above the limit is not split; it goes under a header of its own.
    if (g.SegmentBytes <= 0 || g.SegmentBytes + size >= 60000) {
      // The first segment has the plain base name. The ones after it add _1, _2 and so on, which
      // keeps their names distinct.
      if (g.SegmentSuffix == 0)
        out_ += "\n\nglobalseg " + g.SegmentBase + ":\n";
      else
        out_ += "\n\nglobalseg " + g.SegmentBase + "_" + std::to_string(g.SegmentSuffix) + ":\n";
      ++g.SegmentSuffix;
      g.SegmentBytes = size;
    } else {
      g.SegmentBytes += size;
    }
  }

  void Declaration(Symbol* s) {
    // Unreferenced constants, and unreferenced symbols whose names begin with "Def", are left out
    // of the source.
    if (s->RefCnt == 0 && (s->IsConst || std::strncmp(s->Name, "Def", 3) == 0)) return;
    const std::string type = TypeDeclText(p_, s->Type, s->Size, false);
    // A stored value of a file handle is discarded so that the handle is declared without an
    // initial value. This changes the program itself, and the value must have been allocated with
    // malloc because it is released with free.
    if (s->Type == TYPE_FILEHANDLE && s->Variable) {
      std::free(s->Variable);
      s->Variable = nullptr;
    }
    if (s->Variable && s->ArraySize <= 1) {
      const StructDef* def = s->Type >= kFirstUserStructType ? p_->FindStructDef(s->Type) : nullptr;
      int vsize = SymbolValueSize(s);
      // Matches the declared length: a string of size 64 is declared as string(65), and its value
      // is read as 65 bytes.
      if (s->Type == TYPE_STRING) vsize = s->Size + 1;
      out_ += "\t" + type + " " + s->Name + " := " +
              InitialValueText(p_, def, s->Type, s->Variable, vsize < 0 ? 0 : vsize, true) + "\n";
    } else if (s->Variable) {
      // An array is declared without its stored value; only single variables get an initial value.
      out_ += "\t" + type + " " + s->Name + "[" + std::to_string(s->ArraySize) + "] \n";
    } else if (s->ArraySize >= 2) {
      out_ += "\t" + type + " " + s->Name + "[" + std::to_string(s->ArraySize) + "]\n";
    } else if (s->Type == TYPE_VSENTENCEVAR) {
      // Only the template structure is declared here. The sentence variable's own name is written
      // later by WriteSentenceDeclarations.
      out_ += std::string("\tstructure _TemplateStruct _T_") + s->Name + "\n";
    } else {
      out_ += "\t" + type + " " + s->Name + "\n";
    }
  }

  // The globals of scope 3, and every symbol of another scope that a block
  // refers to (page-local variables, the program's default parameter
  // structures), so that a block's reference always compiles. The page
  // function's four parameters are not variables.
  void Variables() {
    auto visit = [&](Symbol* s) {
      if (!Live(s)) return;
      if (IsPageParameter(p_, s)) return;  // declared with its page's function
      if (s->Scope != 3) {
        if (s->RefCnt <= 0) return;
        // Every page function receives these names as parameters, so declaring them here as well
        // would define them twice.
        for (const char* param : {"CurMailbox", "CurMessage", "CurAddress", "CurBody"})
          if (std::strcmp(s->Name, param) == 0) return;
      }
      Segment(s);
      Declaration(s);
    };
    for (int t = 0; t < kBuiltinTypeCount; ++t) {
      // Fax documents and voice sentences have sections of their own, and the two page types
      // become functions, so none of them is declared as a variable.
      if (t == TYPE_MAILBOX || t == TYPE_FAXDOCUMENT || t == TYPE_DAZOZERORU || t == TYPE_VOICESENTENCE ||
          t == TYPE_DIREZEDEVO || t == TYPE_VERIFICATIONBLOCK)
        continue;
      VisitInOrder(p_->Trees[t], visit);
    }
    // Variables of a user structure type hang on the tree of their definition, not on the trees
    // indexed by type.
    for (StructDef* d = p_->Structures ? p_->Structures->First : nullptr; d; d = d->NextDef)
      if (d->TypeNum >= kFirstUserStructType) VisitInOrder(d->VarTree, visit);
  }

 private:
  TProgram* p_;
  std::string& out_;
};

std::string BuildDateText() {
  // The library's own build date and time, "May 16 2006" and "11:22:27".
  std::string date = __DATE__;
  if (date.size() > 4 && date[4] == ' ') date[4] = date[5] == ' ' ? ' ' : date[4];
  return date + "\t" + __TIME__;
}

std::string VersionText(float v) {
  // Tested from the highest down: 7.0 gives "Version 6.07 Build 1", and anything below 5.06 falls
  // through to the last text. The f suffixes matter, since a float set to 5.06 lies just below the
  // double 5.06 and would fail a comparison with it.
  if (v >= 8.02f) return "Version 8.05";
  if (v >= 6.07f) return "Version 6.07 Build 1";
  if (v >= 5.06f) return "Version 5.06 Build 1";
  return "Version 8.05";
}

}  // namespace

std::string& FixedTimeForTests() {
  // Returned by reference so that a test can set it. While it is empty, the real clock is used.
  static std::string t;
  return t;
}

namespace {

// The three comment lines that open the source.
void WriteHeader(const std::string& source, std::time_t now, std::string& out) {
  const GeneratorState& g = Generator();
  char date[256] = "";
  if (!FixedTimeForTests().empty()) {
    std::snprintf(date, sizeof date, "%s", FixedTimeForTests().c_str());
  } else {
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(date, sizeof date, "%c", &local);
  }
  out += "#\tFile: " + source + "\n";
  out += std::string("#\tDate: ") + date + "\n";
  out += "#\t" + VersionText(g.TargetVersion) + " - " + (g.Stub ? "(STUB) - " : "") + BuildDateText() + "\n";
}

// The program's own structure definitions.
void WriteStructures(TProgram* p, std::string& out) {
  out += "\n\n\nstructdefs:\n";
  // The walk ends at the first definition with a type number below the user range, so the user
  // structures must come first in the list.
  for (StructDef* d = p->Structures ? p->Structures->First : nullptr; d && d->TypeNum >= kFirstUserStructType;
       d = d->NextDef) {
    out += std::string(d->Name) + "  {\n";
    for (StructMember* m = d->FstMem; m; m = m->Next)
      out += "\t" + TypeDeclText(p, m->Type, m->Size, true) + " " + m->Name + "\n";
    out += "}\n";
  }
}

// The variables every source has, and the scratch structures of the mail
// forward and mailbox-range blocks.
void WriteFixedVariables(TProgram* p, int customer_id, int application_id, std::string& out) {
  GeneratorState& g = Generator();
  std::string file_name = g.SourceNoExt;
  if (const std::size_t s = file_name.find_last_of("\\/"); s != std::string::npos) file_name = file_name.substr(s + 1);
  out += "\n\nvariables:\n";
  out += "\tinteger    __TRACE__ := 0\n";
  out += "\tstring(65) __FileName__ := " + QuoteString(file_name.c_str()) + "\n";
  out += "\tinteger    __CustID__ := " + std::to_string(customer_id) + "\n";
  out += "\tinteger    __AppID__ := " + std::to_string(application_id) + "\n";
  // Numbering starts again at 1 for this pass; the later sections reset the same counters before
  // they use them.
  g.MailCount = g.MBMinCount = g.MBMaxCount = 0;
  VisitPostOrder(p->Trees[TYPE_DAZOZERORU], [&](Symbol* s) {
    const PBInstance* b = static_cast<const PBInstance*>(s->Variable);
    if (!b || s->Deleted) return;
    if (b->FuncType == kBlockbMMailForward) {
      // The name carries only the running number, so two such blocks give __ScrapMail1__ and
      // __ScrapMail2__ whatever order they are visited in.
      out += "\tstructure bMail __ScrapMail" + std::to_string(++g.MailCount) + "__\n";
    } else if (b->FuncType >= kBlockbMMBGetFstRnge && b->FuncType <= kBlockbMMBGetRndRnge) {
      ++g.MBMinCount;
      ++g.MBMaxCount;
      out += "\tstructure bMailBoxKey0 __ScrapMBMin" + std::to_string(g.MBMinCount) + "__\n";
      out += "\tstructure bMailBoxKey0 __ScrapMBMax" + std::to_string(g.MBMaxCount) + "__\n";
    }
  });
}

// A voice sentence passed to a called page goes with its template
// structure, which nothing else declares.
void WriteSentenceTemplates(TProgram* p, std::string& out) {
  // A sentence passed by several calls must be declared only once, so the names are collected in a
  // set before anything is written.
  std::set<std::string> templates;
  VisitInOrder(p->Trees[TYPE_DAZOZERORU], [&](Symbol* s) {
    const PBInstance* b = static_cast<const PBInstance*>(s->Variable);
    if (!b || s->Deleted || b->FuncType != kPageCallType) return;
    const PBV* rows = PageCallTable(p, b);
    // The rows end at the first one with an empty name or with goto texts; rows after that are not
    // looked at.
    for (int r = 0; rows && rows[r].Name[0] && !rows[r].GotoStrs; ++r) {
      const SymbolRef* slot = RowSlot(b, rows[r]);
      // A sentence that is itself a page parameter is left out, because the page's parameter list
      // already brings its template structure.
      if (SlotHoldsReference(slot) && slot->SymbolPtr->Type == TYPE_VOICESENTENCE &&
          !IsPageParameter(p, slot->SymbolPtr))
        templates.insert(slot->SymbolPtr->Name);
    }
  });
  for (const std::string& t : templates) out += "\tstructure _TemplateStruct _T_" + t + "\n";
}

// The declarations of the page functions, of the imported applications and
// the program's own DLL prototypes.
void WriteFunctionDeclarations(TProgram* p, int library, std::string& out) {
  GeneratorState& g = Generator();
  g.MailCount = g.MBMinCount = g.MBMaxCount = 0;
  out += "\n\nfuncdefs:\n";
  auto declare = [&](int tree, int value) {
    VisitInOrder(p->Trees[tree], [&](Symbol* s) {
      if (s->Deleted) return;
      const bool main = EqualsNoCase(s->Name, "Main");
      // A library build has no UserApp, so its Main page is not declared. The verification pages
      // are always visited with 0.
      if (main && value != 0) return;
      if (main) {
        out += "\tinteger UserApp(structure MbxStruct CurMailbox, structure  MsgStruct CurMessage, "
               "structure AddrParm CurAddress, structure BodyStruct CurBody)\n";
      } else if (IsFunctionPage(s)) {
        // A page of the program is a function of its own; its interface's
        // parameters follow the four of every page. A library exports its
        // pages with their exits as named Done codes, which an importing
        // program reads back.
        out += std::string(library ? "\texport integer " : "\tinteger ") + s->Name +
               "(structure MbxStruct CurMailbox, structure  MsgStruct CurMessage, "
               "structure AddrParm CurAddress, structure BodyStruct CurBody" +
               PageParameterList(p, s) + ")" + (library ? PageExitValues(s) : std::string()) + "\n";
      } else if (const Symbol* lib = LibraryOfPage(p, s->Name)) {
        // A page of an imported library: a function of the library file
        // named by the library's id.
        const char* id = AfterLastDot(lib->Name);
        // For a library with the id LIB and a page function PAGE, this begins "import $$_LIB
        // integer $$_LIB.PAGE(".
        out += std::string("\timport $$_") + id + " integer $$_" + id + "." + LibraryPageFunction(p, s) +
               "(structure MbxStruct CurMailbox, structure  MsgStruct CurMessage, "
               "structure AddrParm CurAddress, structure BodyStruct CurBody" +
               ImportParameterList(p, s) + ")\n";
      } else {
        // Any other page stands for a whole imported application, which is entered through its
        // AppManager function.
        const char* n = AfterLastDot(s->Name);
        out += std::string("\timport $$_") + n + " integer $$_" + n +
               ".AppManager(structure MbxStruct CurMailbox, structure  MsgStruct CurMessage, "
               "structure AddrParm CurAddress, structure BodyStruct CurBody)\n";
      }
    });
  };
  declare(TYPE_DIREZEDEVO, library);
  declare(TYPE_VERIFICATIONBLOCK, 0);
  if (p->DllText) out += p->DllText;
}

// Fax documents: an empty document file beside the source for each; a file
// that is already there is left as it is.
void WriteFaxDocuments(TProgram* p, std::string& out) {
  GeneratorState& g = Generator();
  g.MailCount = g.MBMinCount = g.MBMaxCount = 0;
  out += "\n\nfaxdocumentdefs:\n";
  VisitInOrder(p->Trees[TYPE_FAXDOCUMENT], [&](Symbol* s) {
    if (!Live(s) || !s->Variable) return;
    std::string folder = g.SourceNoExt;
    const std::size_t slash = folder.find_last_of("\\/");
    folder = slash == std::string::npos ? std::string() : folder.substr(0, slash);
    const std::string fax = folder + "\\" + s->Name + ".ftl";
    // With a name that is not safe as a file name no file is created, but the definition line
    // below is still written.
    if (winpath::IsSafeName(s->Name)) {
      const std::string local = winpath::ToLocal(fax.c_str());
      // Append mode creates a missing file and leaves the contents of an existing one alone. A
      // file that cannot be opened is passed over.
      if (FILE* f = std::fopen(local.c_str(), "ab")) std::fclose(f);
    }
    out += std::string("\t") + s->Name + " := " + QuoteString(fax.c_str()) + "\n";
  });
}

// A voice sentence that a block refers to is declared so that the reference
// compiles; so is a voice-sentence variable, beside its template structure.
void WriteSentenceDeclarations(TProgram* p, std::string& out) {
  out += "\n\nvsentencedefs:\n";
  VisitInOrder(p->Trees[TYPE_VOICESENTENCE], [&](Symbol* s) {
    if (Live(s) && s->RefCnt > 0 && !IsPageParameter(p, s)) out += std::string("\t") + s->Name + "\n";
  });
  VisitInOrder(p->Trees[TYPE_VSENTENCEVAR], [&](Symbol* s) {
    // Unlike a plain sentence, a sentence variable of scope 3 is declared even when no block
    // refers to it.
    if (Live(s) && (s->Scope == 3 || s->RefCnt > 0) && !IsPageParameter(p, s)) out += std::string("\t") + s->Name + "\n";
  });
}

// The functions of the pages; the first failure stops them.
int WritePageFunctions(TProgram* p, int library, std::string& out) {
  GeneratorState& g = Generator();
  g.MailCount = g.MBMinCount = g.MBMaxCount = 0;
  out += "\n\nfunctions:\n\n";
  int rc = 0;
  auto functions = [&](int tree, int value) {
    VisitInOrder(p->Trees[tree], [&](Symbol* s) {
      // The callback cannot end the visit, so after a failure the remaining pages are still
      // visited but do nothing, and rc keeps the first failure.
      if (rc || s->Deleted) return;
      const bool main = EqualsNoCase(s->Name, "Main");
      // A hidden Main page is still written in an application build, because the entry point calls
      // UserApp.
      if (!s->Invisible || (main && value == 0)) rc = WritePageFunction(p, s, out);
    });
  };
  functions(TYPE_DIREZEDEVO, library);
  if (!rc) functions(TYPE_VERIFICATIONBLOCK, 0);
  return rc;
}

}  // namespace

// The whole source is built in memory and written once at the end by finish. The result is 0 on
// success, 1 when the path has no extension, and otherwise a failure code.
int WriteBlockScriptSource(TProgram* p, const char* path, int customer_id, int application_id,
                           int library, std::ostream*) {
  GeneratorState& g = Generator();
  if (!p) return kGenWriteFailed;
  StartGenerationReports();
  const std::string source = path ? path : "";
  std::string out;
  const std::size_t dot = source.rfind('.');
  g.SourceNoExt = dot == std::string::npos ? source : source.substr(0, dot);
  const std::time_t now = std::time(nullptr);
  WriteHeader(source, now, out);
  WriteStructures(p, out);

  auto finish = [&](int rc) {
    std::string crlf;
    crlf.reserve(out.size() + out.size() / 16);
    for (char c : out) {
      // Each line feed becomes a carriage return and line feed, so the writers must add bare line
      // feeds.
      if (c == '\n') crlf += '\r';
      crlf += c;
    }
    // A failed write replaces the code passed in.
    if (!cvfs::WriteFileAtomic(winpath::ToLocal(source.c_str()), crlf)) return kGenWriteFailed;
    return rc;
  };
  // The header and the structures are already in the text at this point, so they are all that such
  // a file contains.
  if (source.empty() || dot == std::string::npos) return finish(1);

  // Segment base name.
  {
    std::string base = source.substr(0, dot);
    const std::size_t slash = base.find_last_of("\\/");
    if (slash != std::string::npos) base = base.substr(slash + 1);
    // A source named menu.x generated at second 1000 gets the segments Lmenu1000, Lmenu1000_1 and
    // so on. With the fixed test time the number is 0, which keeps the output repeatable.
    const long secs = FixedTimeForTests().empty() ? static_cast<long>(now) : 0L;
    g.SegmentBase = "L" + base + std::to_string(secs);
    // A total of 0 makes the first variable open a segment header.
    g.SegmentBytes = 0;
  }
  SourceWriter sw(p, out);
  sw.Variables();
  WriteFixedVariables(p, customer_id, application_id, out);
  // Has to follow WriteFixedVariables directly: it writes no section header, and its lines belong
  // to the "variables:" section opened there.
  WriteSentenceTemplates(p, out);
  WriteFunctionDeclarations(p, library, out);
  WriteFaxDocuments(p, out);
  WriteSentenceDeclarations(p, out);
  const int rc = WritePageFunctions(p, library, out);
  // Returning before finish leaves a source file from an earlier generation as it was.
  if (rc == kGenEncodeFailed || rc == kGenNoCalledPage) return rc;  // nothing is written
  if (rc) {
    // After any other failure the text made so far is still written. The result of that write is
    // ignored so that the caller gets the original failure code.
    finish(rc);
    return rc;
  }
  return finish(0);
}

}  // namespace codegen
