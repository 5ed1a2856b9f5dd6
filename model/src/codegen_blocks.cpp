// Page functions and the code of each block: the call of its run-time
// routine, the event check, the exits, the code hooks and the special writers.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <set>
#include <span>
#include <vector>

#include <corvala/cnum.h>

#include <kx/fault.h>
#include <kxbuf/template.h>
#include <kxmodel/build.h>
#include <kxmodel/catalogue.h>
#include <kxmodel/constants.h>
#include <kxmodel/host.h>
#include <kxmodel/pageiface.h>
#include <kxmodel/program.h>
#include <kxmodel/symtree.h>
#include <kxmodel/types.h>

#include "codegen_internal.h"
#include "qrb_libs.h"

namespace codegen {

namespace {

// The position in this table is the Done code, so the blank entries hold their places and nothing
// may be inserted in the middle. Code 103 is D_TDL_ROTARY and 105 is D_TDL_END, and the code lists
// further down rely on exactly these positions.
const char* const kDoneNames[169] = {
    "D_COMPLETED", "D_HUNGUP", "D_TONE", "D_STOPPED", "D_VALIDKEY", "D_MAXWRONG", "D_MAXNOANS",
    "D_ENDOFFILE", "D_ABORT", "D_MAXABORT", "D_SILENCE", "D_RECNOTFOUND", "D_RECLOCKED", "D_EOF",
    "D_INVALID", "D_TRUNCATED", "D_NOTFOUND", "D_LESS", "D_EQUAL", "D_GREATER", "D_DATASIZE",
    "D_TIMEOUT", "D_END", "D_LOSTCONN", "D_CS_BUSY", "D_CS_NOANSWER", "D_CS_NORING", "D_CS_ANSWER",
    "D_CS_OPINT", "D_CS_CANCEL", "D_PATTERN", "D_PCPM", "D_GLARE", "D_NODIALTONE", "D_FAILED",
    "D_RECCHANGED", "D_COMPLETEFILE", "D_COMPLETENOFILE", "D_HUNGUPFILE", " ", "D_HUNGUPNOFILE",
    "D_CS_FAX", "D_CS_HUMAN", "D_CS_OTHER", "D_CS_MACHINE", "D_INITSIL", "D_FULL",
    "D_ADDRESSNOTFOUND", "D_SINGLEMATCHFOUND", "D_MULTIMATCHFOUND", "D_NOMATCHFOUND", "D_MBX_INUSE",
    "D_FILEINUSE", "D_FILEEXISTS", "D_NOLOCATION", "D_RESTRICTED", "D_CS_NOINFO",
    "D_NOT_FAX_MACHINE", "D_MAXNOCONFIDENCE", "D_SPEECH_YES", "D_SPEECH_NO", "D_SPEECH",
    "D_SPEECH_TIMEOUT", "D_SPEECH_SLEEP", "D_SPEECH_NOISE", "D_SPEECH_LOUD", "D_SPEECH_QUIET",
    "D_SPEECH_GARBLED", "D_SPEECH_TOOSOON", "D_STARTOFFILE", "D_ALREADYEXISTS", "D_BATCHFAILED",
    "D_ISAHOLIDAY", "D_NOTAHOLIDAY", "D_INSTALLED", "D_NOTINSTALLED", "D_VOLUMEFULL", "D_TRIVIAL",
    "D_TRANSMITERR", "D_EMAIL_ARRIVED", "", "", "", "", "D_PENDING", "D_MENUCHOICE1",
    "D_MENUCHOICE2", "D_MENUCHOICE3", "D_MENUCHOICE4", "D_MENUCHOICE5", "D_MENUCHOICE6",
    "D_MENUCHOICE7", "D_MENUCHOICE8", "D_MENUCHOICE9", "D_MENUCHOICE0", "D_MENUSTAR",
    "D_MENUNUMBER", "D_MENUTIMEOUT", "D_MENUINVALID", "D_MENUROTARY", "D_TDL_SUCCESS",
    "D_TDL_CANCEL", "D_TDL_ATTENDANT", "D_TDL_ROTARY", "D_TDL_NORESPONSE", "D_TDL_END",
    "D_FSN_SENT", "D_FSN_NONESELECTED", "D_FSN_END", "D_FSL_ATTENDANT", "D_FSL_DONE", "D_FSL_END",
    "D_FSL_MAXSELECT", "D_FSL_NORESPONSE", "D_FSL_ROTARY", "D_ANN_ATTENDANT", "D_ANN_CANCEL",
    "D_ANN_DONE", "D_ANN_END", "D_ANN_HELP", "D_ANN_MENUKEY", "D_XFR_SUCCESS", "D_XFR_FAILED",
    "D_XFR_BUSY", "D_XFR_END", "D_DTC_INSIDE", "D_DTC_OUTSIDE", "D_DTC_END", "D_DYC_MONDAY",
    "D_DYC_TUESDAY", "D_DYC_WEDNESDAY", "D_DYC_THURSDAY", "D_DYC_FRIDAY", "D_DYC_SATURDAY",
    "D_DYC_SUNDAY", "D_DYC_HOLIDAY", "D_DYC_END", "D_EXP_DONE", "D_EXP_END", "D_FXA_DONE",
    "D_FXA_END", "D_FIM_DONE", "D_FIM_END", "D_IVF_DONE", "D_IVF_END", "D_PWD_PASSWORD1",
    "D_PWD_PASSWORD2", "D_PWD_PASSWORD3", "D_PWD_PASSWORD4", "D_PWD_PASSWORD5", "D_PWD_MAXINVALID",
    "D_PWD_MAXSESINVALID", "D_PWD_CANCEL", "D_PWD_NORESPONSE", "D_PWD_END", "D_PWD_ROTARY",
    "D_STL_DONE", "D_STL_END", "D_SRM_DONE", "D_SRM_END", "D_TMC_INSIDE", "D_TMC_OUTSIDE",
    "D_TMC_END", "D_VIM_DONE", "D_VIM_END", "D_ROT_DONE", "D_SRT_DONE", "D_FOICEFORM_DONE",
    "D_FOICEFORM_END",
};

const char* DoneName(int code) { return code >= 0 && code < 169 ? kDoneNames[code] : ""; }

std::string Fmt(const char* f, long v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, f, v);
  return buf;
}

// These are the types whose constants ConstantText writes as numbers. Texts, date texts and voice
// sentences are left out because their bytes are characters.
bool IsNumericType(int t) {
  switch (t) {
    case TYPE_CHARACTER: case TYPE_SMALLINTEGER: case TYPE_INTEGER: case TYPE_SMALLNUMBER:
    case TYPE_NUMBER: case TYPE_ENTRYPARM: case TYPE_DATENUMBER: case TYPE_MAILBOX:
    case TYPE_MENUKPARM: case TYPE_MENUPARM: case TYPE_BOOLEAN:
      return true;
    default:
      return false;
  }
}

// A constant of the given type as text. The bytes are read by the type they
// were stored under; a text stored for a row whose type the working copy made
// numeric is read as the number it spells.
std::string ConstantText(const SymbolRef* slot, int type, bool quote_numbers) {
  const void* v = slot->ConstPtr;
  const int stored = slot->ConstType;
  // The quote is a single leading apostrophe with no closing one, and it goes before numbers only;
  // the text branches ignore the flag.
  const char* q = quote_numbers ? "'" : "";
  if (stored == 0 && IsNumericType(type)) {
    // A name that named no symbol when it was typed, kept as its text (its
    // bytes are no number): it is written as the name it is, which the
    // compiler then reports; a text that is no name is never written into
    // the code.
    const char* t = static_cast<const char*>(v);
    bool name = *t != 0;
    for (const char* c = t; *c; ++c)
      name = name && (std::isalnum(static_cast<unsigned char>(*c)) || *c == '_' || *c == '$' || *c == '.' ||
                      *c == '[' || *c == ']');
    // "Menu$Key[2]" passes and is written as it stands, while "two words" or an empty text becomes
    // "!VALUE!".
    return name ? t : "!VALUE!";
  }
  const bool text_stored = stored == TYPE_STRING || stored == TYPE_DATESTRING || stored == TYPE_VOICESENTENCE;
  // Needed where MakeWorkingCopy has given a row a numeric type after its text was stored. Reading
  // the characters as binary would give a meaningless number, so "12" or "'12" is parsed and
  // written as 12.
  if (IsNumericType(type) && text_stored) {
    const char* t = static_cast<const char*>(v);
    if (*t == '\'') ++t;
    if (type == TYPE_SMALLNUMBER || type == TYPE_NUMBER) {
      double d = 0;
      cnum::ParseDouble(t, d);
      return q + cnum::FormatFixed(d, 6);
    }
    long long n = 0;
    cnum::ParseInt(t, n);
    return q + std::to_string(n);
  }
  // Copies the low n bytes, which assumes a little-endian host, then extends the sign. With n = 2
  // and the bytes of 0xFFFE, bit 15 is set, the upper 48 bits are filled and the result is -2. The
  // n < 8 test avoids a shift by the full 64 bits.
  auto bytes = [&](int n) {
    std::int64_t r = 0;
    std::memcpy(&r, v, static_cast<std::size_t>(n));
    if (n < 8 && (r >> (8 * n - 1)) & 1) r |= ~std::int64_t{0} << (8 * n);
    return r;
  };
  // From here the row's type decides how many bytes are read, so it must agree with the width the
  // constant was stored in; the branches above have already dealt with the cases where it does
  // not.
  switch (type) {
    case TYPE_CHARACTER: return q + std::to_string(bytes(1));
    case TYPE_SMALLINTEGER: case TYPE_MENUKPARM: case TYPE_BOOLEAN: return q + std::to_string(bytes(2));
    case TYPE_INTEGER: case TYPE_ENTRYPARM: case TYPE_DATENUMBER: case TYPE_MAILBOX: case TYPE_MENUPARM:
      return q + std::to_string(bytes(4));
    case TYPE_SMALLNUMBER: {
      float f;
      std::memcpy(&f, v, 4);
      return q + cnum::FormatFixed(f, 6);
    }
    case TYPE_NUMBER: {
      double d;
      std::memcpy(&d, v, 8);
      return q + cnum::FormatFixed(d, 6);
    }
    case TYPE_STRING: case TYPE_DATESTRING: return QuoteString(static_cast<const char*>(v));
    // Written bare, since the text is the number of an item and not a string of the generated
    // program.
    case TYPE_VOICESENTENCE: return static_cast<const char*>(v);
    default: return "";
  }
}

// "UserApp$End" on Main; a called page's function has labels of its own,
// "UserApp$<page>$End", as labels are common to the whole source.
std::string PageLabelOf(const Symbol* page, const char* what) {
  // A null page counts as Main, just as in PagePrefixOf.
  if (!page || std::strcmp(page->Name, "Main") == 0) return std::string("UserApp$") + what;
  return std::string("UserApp$") + page->Name + "$" + what;
}

// Everything needed to write one block. The rows are a private copy of the verify table, so a
// block type can change a row's type or its blank flag for this call without touching the table
// other blocks share. A row number out of range gives a null Slot, a Word of 0 and a Value of
// "!VALUE!".
struct BlockContext {
  TProgram* p;
  PBInstance* b;
  Symbol* page;
  std::string prefix;  // "UserApp$" on Main, "<page>$" elsewhere
  std::vector<PBV> rows;  // the working copy (end row included)
  // Pairs of a code and a row number, with kArgListEnd in the row's place closing a list. The
  // call's arguments come first and the exits follow as a second list.
  const std::int16_t* layout = nullptr;

  const PBV* Table() const { return rows.empty() ? nullptr : rows.data(); }
  // The copy carries the end row as well, so a table of three rows has a size of 4 and a count of
  // 3.
  int RowCount() const { return rows.empty() ? 0 : static_cast<int>(rows.size()) - 1; }
  bool Valid(int r) const { return r >= 0 && r < RowCount(); }
  const SymbolRef* Slot(int r) const { return Valid(r) ? RowSlot(b, rows[static_cast<std::size_t>(r)]) : nullptr; }
  // An item row's constant is the item's number as text; the block form's
  // "none" leaves that text empty, which names no item: the row holds no
  // value (and is written as such, never as an empty argument).
  bool HasConst(int r) const {
    const SymbolRef* s = Slot(r);
    if (!SlotHoldsConstant(s)) return false;
    return !(s->ConstType == TYPE_VOICESENTENCE && *static_cast<const char*>(s->ConstPtr) == 0);
  }
  bool HasRef(int r) const { return SlotHoldsReference(Slot(r)); }
  int Word(int r) const { return Valid(r) ? RowWord(b, rows[static_cast<std::size_t>(r)]) : 0; }
  std::string RefText(int r) const {
    char buf[256] = "";
    p->FormatSymbolRef(buf, sizeof buf, const_cast<SymbolRef*>(Slot(r)));
    return buf;
  }
  // A constant comes before a reference, and an empty row yields the marker "!VALUE!". Code
  // throughout this namespace compares against that exact text to find empty rows, so it cannot be
  // changed in one place alone.
  std::string Value(int r, bool quote = false) const {
    if (HasConst(r)) return ConstantText(Slot(r), rows[static_cast<std::size_t>(r)].ScalarType, quote);
    if (HasRef(r)) return RefText(r);
    // The split writer passes its parts by position, so an unused optional part still needs a word
    // in its place.
    if (b->FuncType == kBlockUSplitDate && Valid(r) && rows[static_cast<std::size_t>(r)].CanFieldBeBlank) return "NotDefined";
    return "!VALUE!";
  }
  // A jump target: the row's constant text unchanged, else its reference
  // text, else "!VALUE!".
  std::string Target(int r) const {
    // The constant is taken as characters whatever the row's type, because a jump row stores a
    // block name. Value would put a string constant in quotes, which no label may have.
    if (HasConst(r)) return static_cast<const char*>(Slot(r)->ConstPtr);
    if (HasRef(r)) return RefText(r);
    // The marker stays without a prefix, so a missing target remains visible as "goto !VALUE!" in
    // the generated source.
    return "!VALUE!";
  }
  // A block name as the label it stands for.
  std::string Label(const std::string& name) const { return name == "!VALUE!" ? name : "UserApp$" + name; }
  // The page's own End, Continue and Rotary labels.
  std::string PageLabel(const char* what) const { return PageLabelOf(page, what); }
  int Type(int r) const { return RowValueType(p, b, Table(), r); }
};

// Rows are appended, so the context must hold none on entry. The end row is copied too, because
// RowValueType gets this copy and finds its length by the table's own end.
void MakeWorkingCopy(BlockContext& c, const PBV* table) {
  for (int i = 0; table[i].Name[0]; ++i) c.rows.push_back(table[i]);
  PBV end{};
  int n = 0;
  while (table[n].Name[0]) ++n;
  end = table[n];
  c.rows.push_back(end);
  // Rows that the table does not have are passed over.
  auto blank = [&](int r, bool v) {
    if (c.Valid(r)) c.rows[static_cast<std::size_t>(r)].CanFieldBeBlank = v ? 1 : 0;
  };
  switch (c.b->FuncType) {
    case kBlockbVEntry:
      for (int r : {2, 3, 16, 17}) blank(r, true);
      break;
    case kBlockbVRecord:
      for (int r : {2, 5, 10, 11}) blank(r, true);
      // These three rows are optional only while the word in row 22 is 0; otherwise an empty one
      // is written as "!VALUE!".
      for (int r : {17, 18, 19}) blank(r, c.Word(22) == 0);
      break;
    case kBlockbVMultiMail:
      blank(6, true);
      break;
    case kBlockPCompare: case kBlockPAssign:
      // A constant compared with or assigned to a variable takes that variable's type. With an
      // integer variable in row 0, the text "12" in row 1 is then written as 12 and not as a
      // quoted string.
      if (c.HasConst(1) && c.HasRef(0)) {
        // The item row 0 refers to gives row 1's type.
        const int t = RowValueType(c.p, c.b, c.Table(), 0);
        c.rows[1].ScalarType = static_cast<std::int16_t>(t);
      }
      break;
    case kBlockPAdd: case kBlockPSubtract:
      for (int r : {0, 1})
        if (c.HasConst(r)) {
          const SymbolRef* s = c.Slot(r);
          const char* t = s->ConstType == TYPE_STRING || s->ConstType == TYPE_DATESTRING
                              ? static_cast<const char*>(s->ConstPtr)
                              : nullptr;
          // A text that CheckDateTime accepts is marked as a date, which is what lets Arithmetic
          // choose a date routine instead of a plain operator.
          if (t && CheckDateTime(t, 1) == 0) c.rows[static_cast<std::size_t>(r)].ScalarType = TYPE_DATESTRING;
        }
      break;
    default:
      break;
  }
}

std::string ComboValue(BlockContext& c, int r, int* position);

// Code of the catalogue's hooks, with the CodeHookFlag parts the block's
// code then leaves out.
int CodeHook(BlockContext& c, std::string& code, int pass, bool& has_hook) {
  has_hook = true;
  const int t = c.b->FuncType;
  // Block types without a hook return 0, so no part of their ordinary code is left out.
  if (t != kBlockUEndErrProcess && t != kBlockPOnEvent && t != kBlockUBeginErrProcess && t != kBlockPReturnEvent && t != kBlockPMultiCompare) {
    has_hook = false;
    return 0;
  }
  if (pass == 1) return kHookNothingMore;
  switch (t) {
    // The event check written after a call tests HandleErr, so errors raised between a begin
    // block, which sets 0, and an end block, which sets 1, do not jump to the page's event code.
    case kBlockUEndErrProcess: code += "    HandleErr := 1\n"; return kHookNoCall | kHookNoEventCheck;
    case kBlockUBeginErrProcess: code += "    HandleErr := 0\n"; return kHookNoCall | kHookNoEventCheck;
    // Undoes what the event template saved on entry: Error, LastEvent and the block name go back
    // to their values before the handler ran. The block ends in a return, so it needs neither a
    // call nor an event check.
    case kBlockPReturnEvent:
      code += "    Error := SaveErr\n    LastEvent := SaveEvent\n    __PBNAME__ := __LASTPBNAME__\n"
              "    TSuspendEventPollingOnce()\n    return SaveDone\n\n";
      return kHookNoCall | kHookNoEventCheck;
    case kBlockPOnEvent: {
      // The handler block is passed as its label.
      std::string v1 = c.Value(1);
      // The label goes through TempAddr because one defined further down cannot be an argument
      // itself. An empty row passes no_value.
      if (v1 != "!VALUE!") {
        code += "    TempAddr := " + c.Label(v1) + "\n";
        v1 = "TempAddr";
      } else {
        v1 = "no_value";
      }
      int position = -1;
      // ComboValue indexes the row without a check, so the test for a valid row has to come first.
      const std::string event = c.Valid(4) ? ComboValue(c, 4, &position) : "!VALUE!";
      code += "    Error := TOnEvent(SysInfo, " + event + "," + c.Value(0) + "," +
              (c.Word(3) ? "1," : "0,") + v1 + ")\n";
      return kHookNoCall;
    }
    // Rows 2 to 16 hold the values and rows 17 to 31 their targets, hence the step of 15: value
    // row 2 goes with target row 17. A pair with either half empty is passed over, and row 1 is
    // the jump when nothing matched.
    case kBlockPMultiCompare: {
      code.clear();
      const std::string r0 = c.Value(0);
      if (r0 != "!VALUE!")
        for (int i = 2; i <= 16; ++i) {
          const std::string ri = c.Value(i), rj = c.Value(i + 15);
          if (ri != "!VALUE!" && rj != "!VALUE!") code += "    if(" + r0 + " = " + ri + ") goto " + c.Label(rj) + "\n";
        }
      if (c.Value(1) != "!VALUE!") code += "    goto " + c.Label(c.Value(1)) + "\n\n";
      return kHookNoCall | kHookNoEventCheck;
    }
    default: return 0;
  }
}

// Row r must be valid. An empty row takes its initial value, or else the first display text; a
// text found in the list is then exchanged for its internal name. A text that is not in the list,
// such as a variable, passes unchanged with position -1.
std::string ComboValue(BlockContext& c, int r, int* position) {
  std::string v = c.Value(r);
  const PBV& row = c.rows[static_cast<std::size_t>(r)];
  const ComboEntry& list = ComboTableEntry(row.NumRadioInArray);
  if (v == "!VALUE!") {
    if (row.InitValue) v = QuoteString(row.InitValue);
    else if (list.Display && list.Display[0]) v = QuoteString(list.Display[0]);
  }
  if (position) *position = -1;
  for (int i = 0; list.Display && list.Display[i] && list.Display[i][0]; ++i)
    if (v == QuoteString(list.Display[i])) {
      if (position) *position = i;
      if (list.Names && list.Names[i]) v = list.Names[i];
      break;
    }
  return v;
}

// The routine takes six places whatever was chosen, and the choice in row 6 decides where rows 0,
// 1 and 4 go. For choice 2 with A, B and C in those rows the result is "no_value, A, B, no_value,
// C, no_value".
std::string ProfileArgument(BlockContext& c) {
  if (!c.Table() || !c.Valid(6)) return "no_value, no_value, no_value, no_value, no_value, no_value";
  int a = -1;
  ComboValue(c, 6, &a);
  auto t = [&](int r) {
    std::string v = c.Value(r);
    return v == "!VALUE!" ? std::string("no_value") : v;
  };
  const std::string t0 = t(0), t1 = t(1), t4 = t(4);
  switch (a) {
    case 0: case 1: case 14: case 15: case 17: case 19: case 20: case 21:
      return t0 + ", no_value, no_value, no_value, no_value, no_value";
    case 2: return "no_value, " + t0 + ", " + t1 + ", no_value, " + t4 + ", no_value";
    case 6: case 8: case 9: return "no_value, " + t0 + ", no_value, " + t1 + ", no_value, no_value";
    case 18: return "no_value, no_value, no_value, " + t1 + ", no_value, no_value";
    case 3: case 4: case 5: case 7: case 10: case 11: case 12: case 13: case 16: case 22:
      return "no_value, " + t0 + ", " + t1 + ", no_value, no_value, no_value";
    default: return "no_value, no_value, no_value, no_value, no_value, no_value";
  }
}

// Bit 16 is set in each key's value. Index 0 gives 0x10002 and index 14 gives 0x18000; index 15
// would fall on bit 16 itself, so it uses bit 0 and gives 0x10001.
std::uint32_t BitTable(int i) { return i == 15 ? 0x10001u : 0x10000u + (1u << (i + 1)); }

// Drops the first and last characters without looking at them, so it suits values that are known
// to be quoted. A text shorter than two characters gives an empty one.
std::string Unquote(const std::string& v) {
  return v.size() >= 2 ? v.substr(1, v.size() - 2) : std::string();
}

// Rows that hold a mailbox or database password.
bool IsSecretRow(int type, const PBV& row) {
  // Password rows are known by block type and row name together. A row renamed in the catalogue
  // has to be renamed here too, or ArgumentText would no longer send its constant to
  // PasswordArgument.
  if (type != kBlockbMMBAdd && type != kBlockbMMBUpdate && type != kBlockSQLConnect && type != kBlockMMMailBoxChange && type != kBlockMMMailBoxAdd) return false;
  return std::strcmp(row.Name, "Password") == 0 || std::strcmp(row.Name, "Password (Optional)") == 0;
}

// The row's own value as an argument (codes of 0 and more).
std::string RowArgument(BlockContext& c, int r) {
  const PBV* row = c.Valid(r) ? &c.rows[static_cast<std::size_t>(r)] : nullptr;
  // A check box or radio group holds a word, not a reference slot.
  if (row && (row->UIElement == PBV_CHECKBOX || row->UIElement == PBV_RADIO)) return std::to_string(c.Word(r));
  if (c.HasConst(r)) {
    // A string row with GotoStrs holds a block name for a jump, so it is written without quotes.
    if (row->ScalarType == TYPE_STRING && row->GotoStrs) return static_cast<const char*>(c.Slot(r)->ConstPtr);
    return ConstantText(c.Slot(r), row->ScalarType, false);
  }
  if (c.HasRef(r)) return c.RefText(r);
  // Optional rows still fill their place in the argument list: an empty string for string rows,
  // no_value for the others.
  if (row && row->CanFieldBeBlank) return row->ScalarType == TYPE_STRING ? "\"\"" : "no_value";
  return "!VALUE!";
}

// The six masks of the key rows 13 to 28: each key's bit goes to the mask
// its word (plus the row's radio base) numbers from 1.
std::string KeyMasks(BlockContext& c) {
  unsigned long masks[6] = {};
  for (int i = 0; i < 16; ++i) {
    const int row = 13 + i;
    if (!c.Valid(row)) continue;
    // Row 13 with word 1 and a radio base of 1 gives n = 2, so the second mask receives 0x10002; a
    // second key there, from row 14, makes it 0x10006. Numbers outside 1 to 6 put the key in no
    // mask.
    const int n = c.Word(row) + c.rows[static_cast<std::size_t>(row)].RadioCheckBase;
    if (n >= 1 && n <= 6) masks[n - 1] |= BitTable(i);
  }
  std::string out;
  for (int i = 0; i < 6; ++i) {
    char buf[24];
    // With "%#lx" a mask of zero prints as a plain "0", without the 0x prefix.
    std::snprintf(buf, sizeof buf, i < 5 ? "%#lx," : "%#lx", masks[i]);
    out += buf;
  }
  return out;
}

// An item number typed or quoted, plus the base of its code.
std::string ItemNumber(int code, const std::string& value) {
  if (value == "!VALUE!") return "\"\"";
  long long n = 0;
  const char* t = value.c_str();
  // A leading quote is stepped over because the value comes from Value, which quotes strings. A
  // quoted 7 gives 7, 10007 or 20007 depending on the code.
  if (*t == '"' || *t == '\'') ++t;
  cnum::ScanInt(t, n);
  return std::to_string(n + (code == kArgItem ? 0 : code == kArgItem10000 ? 10000 : 20000));
}

// The hours or minutes of a quoted time, the month or day of a quoted date.
std::string TimeOrDatePart(int code, const std::string& value) {
  if (value == "!VALUE!") return "0";
  const std::string inner = Unquote(value);
  // Depends on the numeric order of the codes: both date codes must be no greater than
  // kArgDateBefore and both time codes above it.
  const char sep = code <= kArgDateBefore ? '/' : ':';
  const std::size_t at = inner.find(sep);
  // From "12:30" the before code takes 12 and the after code 30. Without a separator the before
  // code reads the whole text and the after code gets an empty one, which comes out as 0.
  const std::string part = (code == kArgTimeBefore || code == kArgDateBefore) ? inner.substr(0, at)
                           : at == std::string::npos                          ? ""
                                                                              : inner.substr(at + 1);
  long long n = 0;
  cnum::ScanInt(part, n);
  return std::to_string(n);
}

// A password through the host's encoder, written as the double its eight
// bytes make; false when it could not be encoded.
bool PasswordArgument(BlockContext& c, int r, const std::string& value, std::string& out) {
  if (value == "!VALUE!") {
    out = "0";
    return true;
  }
  unsigned char field[8] = {};
  // A constant is read from its slot as it was typed, so a quote inside the password is not
  // altered by the quoting that Value adds.
  const std::string clear = c.HasConst(r) ? std::string(static_cast<const char*>(c.Slot(r)->ConstPtr))
                                          : Unquote(value);
  KXModelHost* host = qrbModelHost();
  // A missing host counts as a failure too. The block's name is left in EncodeFailedBlock so that
  // the caller can say where the generation stopped.
  if (!host || !host->EncryptPassword(clear.c_str(), field)) {
    EncodeFailedBlock() = c.b->Name;
    return false;
  }
  double d;
  std::memcpy(&d, field, 8);
  char buf[64];
  // Eighteen digits after the point are more than the 17 significant digits a double needs, so
  // reading a finite number back gives the same eight bytes. to_chars also ignores the locale,
  // which keeps the decimal point a point.
  auto res = std::to_chars(buf, buf + sizeof buf - 1, d, std::chars_format::scientific, 18);
  *res.ptr = 0;
  out = buf;
  return true;
}

// The text of one argument; false when a password could not be encoded.
bool ArgumentText(BlockContext& c, int code, int r, std::string& out) {
  GeneratorState& g = Generator();
  // Codes of 0 and more mean the row's own value; negative codes ask for something computed. Some
  // of those need no row at all, and a row out of range then simply reads as "!VALUE!" with word
  // 0.
  const std::string value = c.Valid(r) ? c.Value(r) : "!VALUE!";
  const int word = c.Word(r);
  if (code >= 0) {
    // A password typed as a constant goes through the encoding, never in
    // the clear.
    if (c.Valid(r) && c.HasConst(r) && IsSecretRow(c.b->FuncType, c.rows[static_cast<std::size_t>(r)]))
      return PasswordArgument(c, r, value, out);
    out = RowArgument(c, r);
    return true;
  }
  switch (code) {
    case kArgFlag: out = word ? "1" : "0"; break;
    // This code moves on to a new scratch mail, while kArgScrapMail repeats the current number.
    // The assign call and the call that follows it therefore name the same variable only if
    // nothing advances the counter between them.
    case kArgNextScrapMail: out = "__ScrapMail" + std::to_string(++g.MailCount) + "__"; break;
    case kArgRecordMode: out = word ? "R_APPEND" : "R_CREATE"; break;
    case kArgVerifyMode: out = word == 1 ? "V_RANGE" : word == 2 ? "V_DB" : word == 3 ? "V_ROUTINE" : "V_NONE"; break;
    case kArgMenuResult: out = "__MenuResult__"; break;
    // Twelve flags in a row, one for each of rows 0 to 11, each telling whether that row has a
    // value.
    case kArgKeyFlags:
      out.clear();
      for (int i = 0; i < 12; ++i) out += std::string(c.Value(i) != "!VALUE!" ? "1" : "0") + (i < 11 ? "," : "");
      break;
    case kArgScrapMail: out = "__ScrapMail" + std::to_string(g.MailCount) + "__"; break;
    // The number is the one MailboxKeys advanced to before this call was written.
    case kArgScrapMBMin: out = "__ScrapMBMin" + std::to_string(g.MBMinCount) + "__"; break;
    case kArgScrapMBMax: out = "__ScrapMBMax" + std::to_string(g.MBMaxCount) + "__"; break;
    case kArgHundreds: out = std::to_string(word * 100 + 100); break;
    // Row r is bit 0 and row r + 3 is bit 3, so words set in r and r + 2 give 0x5.
    case kArgFourBitMask: {
      unsigned m = 0;
      for (int i = 0; i < 4; ++i)
        if (c.Word(r + i)) m |= 1u << i;
      out = Fmt("0x%lX", static_cast<long>(m));
      break;
    }
    case kArgWord: out = std::to_string(word); break;
    case kArgFileMode: out = word == 1 ? "FILEMODE_W" : word == 2 ? "FILEMODE_A" : "FILEMODE_R"; break;
    case kArgKeyMasks: out = KeyMasks(c); break;
    // Uses the same bit values as KeyMasks: words set in rows r and r + 1 give 0x10006.
    case kArgKeyMask: {
      unsigned long m = 0;
      for (int i = 0; i < 12; ++i)
        if (c.Word(r + i)) m |= BitTable(i);
      out = Fmt("0x%lX", static_cast<long>(m));
      break;
    }
    case kArgDataDef: out = value + ", datadef " + value; break;
    case kArgFaxHandle: out = "_SysFaxHandle"; break;
    case kArgOptionalDataDef:
      // The value and its datadef are two arguments, so the replacement has to be two no_value
      // words as well.
      if ((c.Valid(r) && c.rows[static_cast<std::size_t>(r)].CanFieldBeBlank) ||
          (c.Valid(r) && c.rows[static_cast<std::size_t>(r)].ScalarType == TYPE_VERIFICATIONBLOCK))
        out = "no_value,no_value";
      else
        out = value + ", datadef " + value;
      break;
    case kArgRadioValue: out = std::to_string(word + (c.Valid(r) ? c.rows[static_cast<std::size_t>(r)].RadioCheckBase : 0)); break;
    case kArgComboValue: {
      std::string v = c.Valid(r) ? ComboValue(c, r, nullptr) : value;
      const int t = c.b->FuncType;
      if (t == kBlockKXGAM_VCEPLAY || t == kBlockVRecordEdit || t == kBlockKXGAM_VCERECORD) v = "\"" + v + "^\"";
      out = v;
      break;
    }
    case kArgVerificationValue:
      out = c.Valid(r) && c.rows[static_cast<std::size_t>(r)].ScalarType == TYPE_VERIFICATIONBLOCK ? value : "no_value";
      break;
    case kArgTypeText: {
      SymbolRef ref{};
      // The value's text is parsed back into a reference to find the symbol behind it, and that
      // symbol's type declaration becomes the argument. The release comes last because the
      // declaration is still built from the reference.
      c.p->ParseSymbolRef(value.c_str(), &ref, &kAllKinds, nullptr);
      if (!ref.SymbolPtr) out = "no_value";
      else out = QuoteString(TypeDeclText(c.p, ref.SymbolPtr->Type, ref.SymbolPtr->Size, false).c_str());
      ReleaseSymbolRefData(ref);
      break;
    }
    case kArgCustomFile: {
      if (value == "!VALUE!") {
        out = "\"\"";
        break;
      }
      std::string file = g.SourceNoExt;
      // Only the file part of the source name is kept, with either kind of slash. A source
      // "x\demo" and value 5 give a path ending in "demo\_R5".
      if (const std::size_t s = file.find_last_of("\\/"); s != std::string::npos) file = file.substr(s + 1);
      out = QuoteString(("_F1\\cust\\cust1\\corvala\\" + file + "\\_R" + value).c_str());
      break;
    }
    case kArgTempStruct: out = value == "!VALUE!" ? "_NULLTEMPSTRUCT" : "_T_" + value; break;
    case kArgProfile: out = ProfileArgument(c); break;
    case kArgAppId: out = "__MISAFID__"; break;
    case kArgItem: case kArgItem10000: case kArgItem20000: out = ItemNumber(code, value); break;
    case kArgWord5100: out = std::to_string(word + 5100); break;
    case kArgCurAddress: out = "CurAddress"; break;
    case kArgCurMailbox: out = "CurMailbox"; break;
    case kArgCurMessage: out = "CurMessage"; break;
    case kArgCurBody: out = "CurBody"; break;
    // Tells whether a date or time was given at all; an empty row and an empty quoted text both
    // count as not given.
    case kArgDateSet: case kArgTimeSet: out = value == "!VALUE!" || value == "\"\"" ? "0" : "1"; break;
    case kArgTimeBefore: case kArgTimeAfter: case kArgDateBefore: case kArgDateAfter:
      out = TimeOrDatePart(code, value);
      break;
    case kArgPassword: return PasswordArgument(c, r, value, out);
    default:
      out = "";
      break;
  }
  return true;
}

void MenuChoices(BlockContext& c, std::string& code) {
  static const char* const kChoices[14] = {
      "D_MENUCHOICE1", "D_MENUCHOICE2", "D_MENUCHOICE3", "D_MENUCHOICE4", "D_MENUCHOICE5",
      "D_MENUCHOICE6", "D_MENUCHOICE7", "D_MENUCHOICE8", "D_MENUCHOICE9", "D_MENUCHOICE0",
      "D_MENUSTAR",    "D_MENUNUMBER",  "D_MENUTIMEOUT", "D_MENUINVALID"};
  // Row number and Done name run in step, so row 0 holds the target for D_MENUCHOICE1 and row 13
  // the one for D_MENUINVALID. Rows without a target get no test.
  for (int i = 0; i < 14; ++i) {
    const std::string v = c.Value(i);
    if (v != "!VALUE!" && !v.empty()) code += std::string("    if(Done = ") + kChoices[i] + ") goto UserApp$" + v + "\n";
  }
  // The row with the rotary target depends on the release: 8.02 and later, or no version set (0),
  // use row 23; from 6.07 up to 8.02 it is row 21, as for 7.0. Earlier targets have no such row
  // and go to the page's Rotary label.
  const float tv = Generator().TargetVersion;
  if (tv == 0 || tv >= 8.02f) {
    if (c.Value(23) != "!VALUE!" && !c.Value(23).empty()) code += "    if(Done = D_MENUROTARY) goto UserApp$" + c.Value(23) + "\n";
  } else if (tv >= 6.07f) {
    if (c.Value(21) != "!VALUE!" && !c.Value(21).empty()) code += "    if(Done = D_MENUROTARY) goto UserApp$" + c.Value(21) + "\n";
  } else {
    code += "    if(Done = D_MENUROTARY) goto " + c.PageLabel("Rotary") + "\n";
  }
  code += "    if(Done = D_MENUEND) goto " + c.PageLabel("End") + "\n";
}

// The Done codes of the block sets' End returns, and of their rotary exits,
// which targets below 6.07 send to the page's Rotary label.
constexpr int kEndDoneCodes[] = {105, 108, 111, 118, 124, 127, 136, 138, 140,
                                 142, 144, 154, 157, 159, 162, 164, 166, 168};
// These numbers are positions in kDoneNames, for example 103 for D_TDL_ROTARY and 114 for
// D_FSL_ROTARY, and have to move with that table.
constexpr int kRotaryDoneCodes[] = {103, 114, 155};

bool IsOneOf(int c, std::span<const int> codes) { return std::find(codes.begin(), codes.end(), c) != codes.end(); }

// Walks the second list of the layout and writes one test or jump for each pair. The pairs keep
// their order in the generated code, so an unconditional jump belongs after the tests.
void Exits(BlockContext& c, const std::int16_t* exits, std::string& code) {
  // For this block type the first pair of its exit list is passed over.
  bool skip_first = c.b->FuncType == kBlockVMenu;
  for (const std::int16_t* e = exits; e[1] != kArgListEnd; e += 2) {
    if (skip_first) {
      skip_first = false;
      continue;
    }
    const int cd = e[0], r = e[1];
    if (cd == kArgJump) {
      code += "    goto " + c.Label(c.Target(r)) + "\n";
    } else if (cd == kArgAssignRow4) {
      if (c.Value(r) != "!VALUE!") code += "    " + c.Value(r) + " := " + c.Value(4) + "\n";
    } else if (cd == kArgErrorEvent) {
      // With error handling off (HandleErr = 0) control goes straight to the page's ERROR label,
      // otherwise through its event code.
      code += "    if (HandleErr = 0) goto " + c.prefix + "ERROR$$\n    goto " + c.prefix + "EVENT$$\n";
    } else if (cd == kArgMenuChoices) {
      MenuChoices(c, code);
    } else if (cd < 0) {
      // Nothing for the other negative codes.
    } else if (IsOneOf(cd, kRotaryDoneCodes) && Generator().TargetVersion != 0 &&
               Generator().TargetVersion < 6.07f) {
      // Tested before the End codes and the ordinary rows. For newer targets the same codes fall
      // through to the branch that takes the target from the row.
      code += std::string("    if(Done = ") + DoneName(cd) + ") goto " + c.PageLabel("Rotary") + "\n";
    } else if (IsOneOf(cd, kEndDoneCodes)) {
      code += std::string("    if(Done = ") + DoneName(cd) + ") goto " + c.PageLabel("End") + "\n";
    } else {
      if (c.Valid(r) && c.rows[static_cast<std::size_t>(r)].CanFieldBeBlank) continue;
      if (!c.HasConst(r) && !c.HasRef(r)) continue;
      if (c.Target(r).empty()) continue;  // an exit cleared to an empty text leads nowhere
      // Code 7 with the target "Bye" becomes "if(Done = D_ENDOFFILE) goto UserApp$Bye".
      code += std::string("    if(Done = ") + DoneName(cd) + ") goto UserApp$" + c.Target(r) + "\n";
    }
  }
}

std::string PageCallArgs(BlockContext& c) {
  // The four mailbox variables lead every page call; the caller's rows follow up to the first exit
  // row, which is where the parameters end.
  std::string list = "CurMailbox,CurMessage,CurAddress,CurBody ,";
  for (int r = 0; c.Valid(r) && !c.rows[static_cast<std::size_t>(r)].GotoStrs; ++r) {
    if (!c.HasConst(r) && !c.HasRef(r)) continue;
    const std::string v = c.Value(r);
    list += " " + v + ",";
    if (c.HasRef(r)) {
      const int t = c.Slot(r)->SymbolPtr->Type;
      // A voice sentence travels with its template structure, so a reference to one adds the
      // matching _T_ variable. PageParameterList declares the same extra parameter on the called
      // side.
      if (t == TYPE_VOICESENTENCE || t == TYPE_VSENTENCEVAR) list += " _T_" + v + ",";
    }
  }
  // The list ends in a comma whether or not a row was added, and that comma is overwritten here.
  list.back() = ' ';
  return list;
}

// Channel parameters: the scratch record's fields from rows 0 to 20, each a
// constant of its field's width or a reference, then the call.
void ChannelParameters(BlockContext& c, std::string& code) {
  static const char* const kFields[21] = {
      "DtmfDetect", "DtmfDelay", "SilenceDly", "NoAnswerRings", "CallProgDly", "AbTimeout", "LcValid",
      "LcWait", "CabTimeout", "BusyCycles", "Glitch", "Spike", "NumRings", "Silence", "LoopFlag",
      "RecordBeep", "DtmfStart", "DtmfTimeout", "Sound", "Gain", "Rate"};
  // The scratch record is shared by these blocks, so it is cleared first; a field whose row is
  // empty would otherwise keep the value of an earlier block.
  code += "    UClearVariable(__ScrapCP__)\n";
  for (int i = 0; i < 21; ++i) {
    if (!c.HasConst(i) && !c.HasRef(i)) continue;
    std::string v;
    if (c.HasRef(i)) {
      v = c.RefText(i);
    } else {
      // The number of bytes follows the field: 1 for rows 0, 3 and 9, 4 for rows 11 and 16, and 2
      // for the rest. Reading too many would mix in bytes that do not belong to the constant.
      const int width = (i == 0 || i == 3 || i == 9) ? 1 : (i == 11 || i == 16) ? 4 : 2;
      std::int64_t n = 0;
      std::memcpy(&n, c.Slot(i)->ConstPtr, static_cast<std::size_t>(width));
      // Extends the sign from the field's top bit: a single byte 0xFF becomes -1, not 255.
      if ((n >> (8 * width - 1)) & 1) n |= ~std::int64_t{0} << (8 * width);
      v = std::to_string(n);
    }
    code += std::string("    __ScrapCP__.") + kFields[i] + " := " + v + "\n";
  }
  // The error check is written here because a block from SpecialWriter does not get the common
  // event check of WriteBlockCall.
  code += "\n    VChannelParms(__ScrapCP__)\n    if((Error != 0) & (HandleErr != 0)) goto " + c.prefix + "ERROR$$\n";
  code += "    goto " + c.Label(c.Target(21)) + "\n\n";
}

// Add, Subtract, Multiply and Divide; a date calculation replaces the
// arithmetic, which would not compile for date texts.
void Arithmetic(BlockContext& c, std::string& code) {
  // Rows 0 and 1 are the operands, row 2 the result and row 3 the next block. The types of all
  // three decide whether a date routine is written; whenever no date case fits, the plain operator
  // is used.
  const int t = c.b->FuncType;
  auto r = [&](int i) { return c.Value(i); };
  const std::string go = "    goto " + c.Label(c.Target(3)) + "\n\n";
  const char op = t == kBlockPAdd ? '+' : t == kBlockPSubtract ? '-' : t == kBlockPMultiply ? '*' : '/';
  const int t0 = c.Type(0), t1 = c.Type(1), t2 = c.Type(2);
  std::string dated;
  if (t2 == TYPE_DATESTRING) {
    // Both routines take the result, then the date, then the amount, so the arguments are ordered
    // by which operand is the date.
    const char* fn = op == '+' ? "UAddDate" : "USubDate";
    if (t0 == TYPE_DATESTRING && t1 != TYPE_DATESTRING)
      dated = std::string("    ") + fn + "(" + r(2) + "," + r(0) + "," + r(1) + ")\n" + go;
    else if (t0 != TYPE_DATESTRING && t1 == TYPE_DATESTRING)
      dated = std::string("    ") + fn + "(" + r(2) + "," + r(1) + "," + r(0) + ")\n" + go;
  } else if (t0 == TYPE_DATESTRING && t1 == TYPE_DATESTRING && op == '-') {
    dated = "    USubDate2(" + r(2) + "," + r(0) + "," + r(1) + ")\n" + go;
  }
  // The second operand stands in parentheses so that a negative constant stays valid: 5 minus -3
  // is written as "5 - (-3)".
  if (dated.empty()) code += "    " + r(2) + " := " + r(0) + " " + op + " (" + r(1) + ")\n" + go;
  else code += dated;
}

// The End Block's return: on a Verification Block page by its name, else the
// number of the page's exit row that the block names; 0, or kGenNoExit when
// no exit row has that name.
int EndBlockReturn(BlockContext& c, std::string& code) {
  // Without a page the block is treated as one on an ordinary page.
  const int kind = c.page ? c.page->Type : static_cast<int>(TYPE_DIREZEDEVO);
  if (kind == TYPE_VERIFICATIONBLOCK) {
    const char* d = std::strchr(c.b->Name, '$');
    // The part after '$' decides, so "Check$Success" returns 100, "Check$Failure" 101 and another
    // name 102. PageCallExitMap gives the caller's exits the same three numbers.
    const std::string n = d ? d + 1 : c.b->Name;
    code += "    Error := 0\n    return " + std::to_string(n == "Success" ? 100 : n == "Failure" ? 101 : 102) + "\n\n";
    return 0;
  }
  // The exit's name is the block's comment where there is one, and the block's own name otherwise.
  const std::string name = c.b->Comment && c.b->Comment[0] ? c.b->Comment : c.b->Name;
  const PageRecord* page = c.page ? static_cast<const PageRecord*>(c.page->Variable) : nullptr;
  const PBV* iface = page ? static_cast<const PBV*>(page->Interface) : nullptr;
  int n = 0;
  bool exits = false;
  for (int i = 0; iface && iface[i].Name[0]; ++i) {
    // Counting begins at the first exit row and then takes in each row that follows, so the exits
    // have to stand together at the end of the interface. With two parameters followed by exits Ok
    // and Bad, Bad has n = 1 and returns 101, the number the caller tests for.
    if (iface[i].GotoStrs) exits = true;
    if (!exits) continue;
    if (name == iface[i].Name) {
      code += "    Error := 0\n    return " + std::to_string(100 + n) + "\n\n";
      return 0;
    }
    ++n;
  }
  return kGenNoExit;
}

// Writes the whole code of these block types, jumps included. On true, WriteBlockCall returns at
// once, without the common call, event check or exits; on false nothing was added to code. Of the
// cases here only the End Block can set rc.
bool SpecialWriter(BlockContext& c, std::string& code, int& rc) {
  const int t = c.b->FuncType;
  auto r = [&](int i) { return c.Value(i); };
  auto go = [&](int i) { return "    goto " + c.Label(c.Target(i)) + "\n\n"; };
  auto L = [&](int i) { return c.Label(c.Target(i)); };
  switch (t) {
    case kBlockPCompare: {
      const int t0 = c.Type(0), t1 = c.Type(1);
      // When both sides are texts and at least one is a date, the comparison goes through a
      // routine that answers in Done. Two plain strings, or numbers, use the operators directly.
      if ((t0 == TYPE_STRING || t0 == TYPE_DATESTRING) && (t1 == TYPE_STRING || t1 == TYPE_DATESTRING) &&
          (t0 == TYPE_DATESTRING || t1 == TYPE_DATESTRING)) {
        code += "    SStringNumComp(" + r(0) + ", " + r(1) + ")\n    if(Done = D_GREATER) goto " + L(2) + "\n";
        code += "    if(Done = D_LESS) goto " + L(3) + "\n" + go(4);
      } else {
        code += "    if(" + r(0) + " > " + r(1) + ") goto " + L(2) + "\n";
        code += "    if(" + r(0) + " < " + r(1) + ") goto " + L(3) + "\n";
        code += "    if(" + r(0) + " = " + r(1) + ") goto " + L(4) + "\n\n";
      }
      return true;
    }
    case kBlockPAssign: {
      const int t0 = c.Type(0), t1 = c.Type(1);
      // The first test is a range, so it depends on the types from TYPE_CHARACTER to TYPE_STRING
      // keeping their order in the enumeration. Types that are neither simple values nor dates end
      // in UVarCopy.
      if ((t0 >= TYPE_CHARACTER && t0 <= TYPE_STRING) || t0 == TYPE_ENTRYPARM || t0 == TYPE_MAILBOX ||
          t0 == TYPE_MENUKPARM || t0 == TYPE_MENUPARM || t0 == TYPE_BOOLEAN)
        code += "    " + r(0) + " := " + r(1) + "\n" + go(2);
      else if (t0 == TYPE_DATENUMBER && t1 == TYPE_DATESTRING)
        code += "    UDateStrToNum(" + r(1) + ", " + r(0) + ")\n" + go(2);
      else if (t0 == TYPE_DATESTRING && t1 == TYPE_DATENUMBER)
        code += "    UDateNumToStr(" + r(1) + ", " + r(0) + ")\n" + go(2);
      else if (t0 == TYPE_DATENUMBER || t0 == TYPE_DATESTRING)
        code += "    " + r(0) + " := " + r(1) + "\n" + go(2);
      else
        code += "    UVarCopy(" + r(1) + ", " + r(0) + ")\n" + go(2);
      return true;
    }
    case kBlockbPCallPB: code += "    gosub  " + L(0) + "\n" + go(1); return true;
    // An empty row gives a bare return instead of returning the marker text.
    case kBlockbPReturn: code += "    return " + (r(0) == "!VALUE!" ? std::string() : r(0)) + "\n\n"; return true;
    case kBlockPEndProgram: code += "    exit_program\n\n"; return true;
    case kBlockVChannelParms: ChannelParameters(c, code); return true;
    case kBlockPAdd: case kBlockPSubtract: case kBlockPMultiply: case kBlockPDivide: Arithmetic(c, code); return true;
    case kBlockPIncrementAndCmp:
      // Counts up to the limit and starts over. With a limit of 3, values 0 and 1 become 1 and 2
      // and go to row 3's block; 2 becomes 3, is set back to 0 and goes to row 2's block.
      code += "    " + r(0) + " := " + r(0) + " + 1\n    if(" + r(0) + " < " + r(1) + ") goto " + L(3) + "\n    " +
              r(0) + " := 0\n" + go(2);
      return true;
    case kBlockUHandleEvent:
      // Each filled row of 0 to 9 names a block to look for, and a match goes to row 10's target.
      // Row 11 is where control goes when none matched.
      for (int i = 0; i <= 9; ++i)
        if (r(i) != "!VALUE!") code += "    if(EventLabel = " + c.Label(r(i)) + ") goto " + L(10) + "\n";
      code += go(11);
      return true;
    case kBlockVParmGet: case kBlockVParmSet: case kBlockXFaxParmSet:
      // Eight pairs: row i holds the value and row i + 9 the name of the parameter, so row 0 goes
      // with row 9. Row 8 between them is the next block. The unselected name is compared with its
      // quotes because Value returns it quoted.
      for (int i = 0; i <= 7; ++i)
        if (r(i) != "!VALUE!" && r(i + 9) != "\"NONE_SELECTED\"")
          code += std::string("    ") + DazozEroruInternalName(t) + "(" + Unquote(r(i + 9)) + ", " + r(i) + ")\n";
      code += go(8);
      return true;
    case kBlockPEndBlock: rc = EndBlockReturn(c, code); return true;
    case kBlockPSetBoolean: {
      const int sel = c.Word(2);
      // Selection 1 clears the variable and 2 flips it; any other selection sets it to 1.
      if (sel == 1) code += "    " + r(0) + " := 0\n" + go(1);
      else if (sel == 2) code += "    if (" + r(0) + " != 0)  " + r(0) + " := 0\n    else  " + r(0) + " := 1\n" + go(1);
      else code += "    " + r(0) + " := 1\n" + go(1);
      return true;
    }
    case kBlockPTestBoolean: code += "    if (" + r(0) + " != 0)  goto " + L(1) + "\n" + go(2); return true;
    case kBlockUMakeDate:
      // A date text takes all six parts, while the other form leaves out rows 1 and 2.
      if (c.Type(0) == TYPE_DATESTRING)
        code += "    UMakeDate(" + r(0) + "," + r(1) + "," + r(2) + "," + r(3) + "," + r(4) + "," + r(5) + "," + r(6) + ")\n" + go(7);
      else
        code += "    UMakeDateDelta(" + r(0) + "," + r(3) + "," + r(4) + "," + r(5) + "," + r(6) + ")\n" + go(7);
      return true;
    case kBlockUSplitDate:
      if (c.Type(0) == TYPE_DATESTRING)
        code += "    USplitDate(" + r(0) + "," + r(1) + "," + r(2) + "," + r(3) + "," + r(4) + "," + r(5) + "," + r(6) + "," + r(7) + ")\n" + go(8);
      else
        code += "    USplitDateDelta(" + r(0) + "," + r(3) + "," + r(5) + "," + r(6) + "," + r(7) + ")\n" + go(8);
      return true;
    case kBlockXContinueDocument: code += "\tXContinueDocument( " + std::to_string(c.Word(2)) + ", " + r(0) + ")\n" + go(1); return true;
    case kBlockKXGAM_ASSIGNVSVAR:
      // The template structure beside a voice sentence has to be copied with it, or the two would
      // no longer belong together.
      code += "    " + r(0) + " := " + r(1) + "\n    _T_" + r(0) + " := _T_" + r(1) + "\n" + go(2);
      return true;
    case kBlockQEMBA_vS_IMPORT: {
      const char* cm = c.b->Comment ? c.b->Comment : "";
      // The name after the last '.' is the one used in the call, so a comment "Apps.Menu" gives
      // "$$_Menu.AppManager". A comment without a dot is used whole.
      const char* d = std::strrchr(cm, '.');
      code += std::string("    Done := $$_") + (d ? d + 1 : cm) + ".AppManager(CurMailbox,CurMessage,CurAddress,CurBody)\n";
      code += "    if(Done = D_QEMBA_CONTINUE) goto UserApp$" + r(1) + "\n";
      code += "    if(Done = D_QEMBA_END) goto " + c.PageLabel("End") + "\n\n";
      return true;
    }
    default:
      return false;
  }
}

// One pass of a block's call into code: 0 code to write, 1 nothing, or a
// failure code.
int WriteBlockCall(BlockContext& c, std::string& code, int pass) {
  // The steps run in a fixed order: find the table, make the working copy, let the hook write or
  // leave out parts, then write the call, the event check and the exits. A special writer ends the
  // work early.
  const int t = c.b->FuncType;
  // Only the assignment types write a second call.
  if (pass == 1 && t != kBlockbMMailForward && t != kBlockbMMailAdd && t != kBlockbMMailUpdate && t != kBlockbMMBAdd && t != kBlockbMMBUpdate && t != kBlockbMDLUpdate && t != kBlockbMDLAdd) return 1;
  const PBV* table = t == kPageCallType ? PageCallTable(c.p, c.b) : DazozEroruVerifyTable(t, c.b);
  // A page call whose page is gone stops the generation, and both names are kept for the caller:
  // the calling block's and the missing page's.
  if (!table && t == kPageCallType && !FindPage(c.p, c.b->Comment)) {
    EncodeFailedBlock() = c.b->Name;
    MissingCalledPage() = c.b->Comment ? c.b->Comment : "";
    return kGenNoCalledPage;
  }
  if (!table) return 1;
  // Both passes share one context and MakeWorkingCopy appends, so the rows of pass 0 must go
  // first.
  c.rows.clear();
  MakeWorkingCopy(c, table);
  c.layout = t == kPageCallType ? PageCallExitMap(c.p, c.b) : PageExitMap(t, c.b);
  code.clear();
  bool has_hook = false;
  const int flags = CodeHook(c, code, pass, has_hook);
  if (flags & kHookNothingMore) return 1;
  std::vector<std::int16_t> second;  // pass 1 layouts of the assignment types
  const std::int16_t* args = c.layout;
  const std::string return_label = "UserApp$" + std::string(c.b->Name) + "_$:\n";
  bool call_written = false;
  if (!(flags & kHookNoCall)) {
    std::size_t call_start = code.size();
    int rc = 0;
    if (pass == 0 && SpecialWriter(c, code, rc)) return rc ? rc : 0;
    if (pass == 1 && t != kBlockbMMailForward && t != kBlockbMMailAdd && t != kBlockbMMailUpdate && t != kBlockbMMBAdd && t != kBlockbMMBUpdate && t != kBlockbMDLUpdate && t != kBlockbMDLAdd) return 1;
    if (t == kPageCallType) {
      code += std::string("    Done := ") + PageCallTarget(c.p, c.b->Comment) + "(" + PageCallArgs(c) + ")\n";
    } else {
      const char* name = DazozEroruInternalName(t);
      // The assignment types are written as two calls: pass 0 fills a scratch record through an
      // Assign routine, and pass 1 calls the block's own routine with the key row and, for a
      // forward, that scratch mail.
      if (pass == 0) {
        if (t == kBlockbMMailForward) name = "bMMailFwdAssign";
        else if (t == kBlockbMMailAdd || t == kBlockbMMailUpdate) name = "bMMailAssign";
        else if (t == kBlockbMMBAdd || t == kBlockbMMBUpdate) name = "bMMBAssign";
        else if (t == kBlockbMDLUpdate || t == kBlockbMDLAdd) name = "bMDLAssign";
      } else {
        // Pass 1 has no layout of its own in the catalogue, so a short one is built here: the
        // arguments, an end pair, one jump to the next block's row (7, 20 or 4 by type) and
        // another end pair.
        const int exit_row = (t == kBlockbMMailForward || t == kBlockbMMailAdd || t == kBlockbMMailUpdate) ? 7 : (t == kBlockbMMBAdd || t == kBlockbMMBUpdate) ? 20 : 4;
        if (t == kBlockbMMailForward) second = {kArgValue, 0, kArgValue, 2, kArgValue, 4, kArgScrapMail, 0, kArgValue, kArgListEnd,
                                                   kArgJump, static_cast<std::int16_t>(exit_row), kArgValue, kArgListEnd};
        else second = {kArgValue, 0, kArgValue, kArgListEnd, kArgJump, static_cast<std::int16_t>(exit_row), kArgValue, kArgListEnd};
        args = second.data();
      }
      code += std::string("    ") + (name ? name : "") + "(";
      call_start = code.size() - std::strlen("    (") - (name ? std::strlen(name) : 0);
      std::size_t line_start = call_start;
      int n = 0;
      for (const std::int16_t* a = args; a && a[1] != kArgListEnd; a += 2, ++n) {
        if (n > 0) code += ",";
        // Once the current line is longer than 67 characters the next argument begins a new one.
        // The break comes right after a comma, so an argument is not split.
        if (code.size() - line_start > 67) {
          code += "\n        ";
          line_start = code.size() - 1;
        }
        std::string text;
        // The half-written code is dropped here, because WriteBlockCode adds it to the output only
        // on a result of 0.
        if (!ArgumentText(c, a[0], a[1], text)) return kGenEncodeFailed;
        code += text;
      }
      code += ")\n";
    }
    call_written = true;
  }
  if (!(flags & kHookNoEventCheck)) {
    // Written in pass 0 alone; a second pass would otherwise define the same label twice.
    if (pass == 0) code += return_label;
    code += "    if((LastEvent != 0) | ((Error != 0) & (HandleErr != 0))) goto " + c.prefix + "EVENT$$\n";
  }
  (void)call_written;
  const std::int16_t* layout = args ? args : c.layout;
  if (!(flags & kHookNoExits) && layout) {
    const std::int16_t* e = layout;
    while (e[1] != kArgListEnd) e += 2;
    Exits(c, e + 2, code);
  }
  code += "\n";
  return 0;
}

std::string PagePrefixOf(const Symbol* page) {
  // Block code jumps to this prefix plus "EVENT$$" and the event template defines that label, so
  // both sides must take the prefix from here.
  if (!page || std::strcmp(page->Name, "Main") == 0) return "UserApp$";
  return std::string(page->Name) + "$";
}

void MailboxKeys(BlockContext& c, std::string& out, bool maximum) {
  GeneratorState& g = Generator();
  // Advancing the counter picks a new scratch record. The call written later names it by the
  // current count, so the keys have to be written before the call.
  const std::string s = maximum ? "__ScrapMBMax" + std::to_string(++g.MBMaxCount) + "__"
                                : "__ScrapMBMin" + std::to_string(++g.MBMinCount) + "__";
  static const char* const kFields[6] = {"MBState", "Category1", "Category2", "Category3", "Category4", "OwnerID"};
  for (int i = 0; i < 6; ++i) {
    // Rows 1 to 6 hold the lower keys and rows 7 to 12 the upper ones, so the owner (i = 5) is row
    // 6 or row 12. Empty rows leave their field unset.
    const int r = (maximum ? 7 : 1) + i;
    if (!c.HasConst(r) && !c.HasRef(r)) continue;
    std::string v;
    if (c.HasRef(r)) v = c.RefText(r);
    else if (i == 5) v = QuoteString(static_cast<const char*>(c.Slot(r)->ConstPtr));
    else {
      std::int32_t n = 0;
      std::memcpy(&n, c.Slot(r)->ConstPtr, 4);
      v = std::to_string(n);
    }
    out += "    " + s + "." + kFields[i] + " := " + v + "\n";
  }
}

// Event template.
const char kEventTemplate[] =
    "&<PAGE>EVENT$$:\n"
    "    __LASTPBNAME__ := __PBNAME__\n"
    "    __PBNAME__ := \"&<PAGE>EVENT$$\"\n"
    "+<&<TRACE>    if (__TRACE__ = 1)\n"
    "        OTrace(__PBNAME__)\n"
    ">+    if (Error != 0) {\n"
    "        SaveErr := Error\n"
    "        SaveEvent := 0\n"
    "        TGetEventHandler(EVENT_ERROR, TempAddr)\n"
    "        if (__NOADDR__ = TempAddr)\n"
    "            goto &<PAGE>ERROR$$\n"
    "        else\n"
    "            goto TempAddr\n"
    "    }\n"
    "    else if (LastEvent != 0) {\n"
    "        SaveErr := 0\n"
    "        SaveEvent := LastEvent\n"
    "        TGetEventHandler(LastEvent, TempAddr)\n"
    "        if (__NOADDR__ = TempAddr) {\n"
    "            TGetEventHandler(EVENT_DEFAULT, TempAddr)\n"
    "            if (__NOADDR__ = TempAddr) {\n"
    "+<&<IS_PAGE>                if (LastEvent != EVENT_HUNGUP) \n"
    "                    return 0 \n"
    ">+                TGetEventHandler(EVENT_HUNGUP,TempAddr)\n"
    "                if (__NOADDR__ = TempAddr)\n"
    "                    goto &<PAGE>HUNGUP$$\n"
    "            }\n"
    "        }\n"
    "        LastEvent := 0\n"
    "        goto TempAddr\n"
    "    }\n"
    "    else {\n"
    "        SaveErr := 0\n"
    "        LastEvent := _Events[Done]\n"
    "        SaveEvent := LastEvent\n"
    "        if (LastEvent = EVENT_BAD) {\n"
    "            Error := Done + 30000\n"
    "            SaveErr := Error\n"
    "            SaveEvent := 0\n"
    "            TGetEventHandler(EVENT_ERROR, TempAddr)\n"
    "            if (__NOADDR__ = TempAddr)\n"
    "                goto &<PAGE>ERROR$$\n"
    "            else\n"
    "                goto TempAddr\n"
    "        }\n"
    "        TGetEventHandler(LastEvent,TempAddr)\n"
    "        if (__NOADDR__ = TempAddr) {\n"
    "            TGetEventHandler(EVENT_HUNGUP,TempAddr)\n"
    "            if (__NOADDR__ = TempAddr)\n"
    "                goto &<PAGE>HUNGUP$$\n"
    "        }\n"
    "        LastEvent := 0\n"
    "        goto TempAddr\n"
    "    }\n"
    "\n"
    "+<&<IS_MAIN>&<PAGE>HUNGUP$$:\n"
    "    TOnHook()\n"
    "    PChainByID(0,0)\n"
    "\n"
    "&<PAGE>ERROR$$:\n"
    "    OTrace(\"App Error Handler undefined, SCE default error handler will chain to idleapp.\")\n"
    "    OErrorLogAdd(15005,1,1, \"\", 56008, 0,0,0,\"Event Handler\",\"\")\n"
    "    PChainByID(0,0)\n"
    ">++<&<IS_PAGE>&<PAGE>HUNGUP$$:\n"
    "    return Done\n"
    "\n"
    "&<PAGE>ERROR$$:\n"
    "    __PBNAME__ := __LASTPBNAME__\n"
    "    if (LastEvent != 0) {\n"
    "\t\tError := SaveEvent\n"
    "    }\n"
    "    else {\n"
    "\t\tError := SaveErr\n"
    "    }\n"
    "    return 0\n"
    ">+\n";

// Called back by the template code for each name. A value is copied to out and its length
// returned; a condition answers 0 for true and -1 for false; an unknown name, or a value without
// room, gives -2.
int EventTemplateValue(void* user, const char* name, int flag, char* out, int room) {
  const std::string& prefix = *static_cast<const std::string*>(user);
  // The same option bit makes WriteBlockCode put a trace line in each block.
  const bool trace = Generator().Options & 1;
  if (std::strcmp(name, "PAGE") == 0 || std::strcmp(name, "TRACE_VALUE") == 0) {
    const std::string v = name[0] == 'P' ? prefix : trace ? "1" : "0";
    if (!out || room < 1) return -2;
    // A value that is too long is cut to leave one byte for the terminator.
    const std::size_t n = v.size() < static_cast<std::size_t>(room - 1) ? v.size() : static_cast<std::size_t>(room - 1);
    std::memcpy(out, v.data(), n);
    out[n] = 0;
    return static_cast<int>(n);
  }
  if (std::strcmp(name, "IS_PAGE") == 0) return !prefix.empty() && flag == 0 ? 0 : -1;
  if (std::strcmp(name, "IS_MAIN") == 0) return prefix.empty() && flag == 0 ? 0 : -1;
  if (std::strcmp(name, "TRACE") == 0) return trace && flag == 0 ? 0 : -1;
  return -2;
}

}  // namespace

const char* DoneNameForIncludes(int code) { return DoneName(code); }

// Shared between the writers, which store a block's name here on failure, and the caller, which
// reads it after a failure code. Nothing here clears it, so it means something only next to such a
// code.
std::string& EncodeFailedBlock() {
  static std::string s;
  return s;
}

int InstantiateEventTemplate(std::string& out, const Symbol* page) {
  std::string prefix = PagePrefixOf(page);
  // The text is built in this buffer first, so a failure leaves out unchanged.
  char buffer[16384];
  if (!kxbuf::instantiate_template(kEventTemplate, buffer, sizeof buffer, EventTemplateValue, &prefix))
    return kGenTemplateFailed;
  out += buffer;
  return 0;
}

// Gives a row's text outside a generation. The table's rows are used as they are, without the
// changes MakeWorkingCopy makes for some block types, so a constant follows the type the table
// itself states.
std::string RowValueText(TProgram* p, const PBInstance* block, const PBV* table, int row, int quote_numbers) {
  BlockContext c{p, const_cast<PBInstance*>(block), nullptr, "", {}, nullptr};
  if (!table) return "!VALUE!";
  for (int i = 0; table[i].Name[0]; ++i) c.rows.push_back(table[i]);
  c.rows.push_back(PBV{});
  return c.Value(row, quote_numbers != 0);
}

namespace {

// The blocks whose truncated structure member was reported in this
// generation: one report for each.
std::set<const PBInstance*>& TruncatedReported() {
  static std::set<const PBInstance*> s;
  return s;
}

void ReportTruncatedMember(const PBInstance* block) {
  // insert reports whether the block was new, so a block with several rows of this kind, or one
  // whose type is asked for repeatedly, gives one warning.
  if (!TruncatedReported().insert(block).second) return;
  KXFaultHandlerObj* fault = GetFaultHandler();
  if (!fault) return;
  KXArgList message(8052, block->Name);
  fault->Report(256, KXSEV_WARNING, KXBTN_OK, KXANS_OK, &message, nullptr, 0, __FILE__, __LINE__);
}

}  // namespace

// Has to run at the start of a generation: the set outlives it, and blocks reported before would
// otherwise stay silent in the next one.
void StartGenerationReports() { TruncatedReported().clear(); }

int RowValueType(TProgram* p, const PBInstance* block, const PBV* table, int row) {
  // An unknown row and an empty row both answer 0, which callers must not take for a real type.
  if (!table || row < 0 || static_cast<std::size_t>(row) >= VerifyTableRowCount(table)) return 0;
  const SymbolRef* s = RowSlot(block, table[row]);
  if (SlotHoldsConstant(s)) return table[row].ScalarType;
  if (!SlotHoldsReference(s)) return 0;
  const Symbol* sym = s->SymbolPtr;
  // Without a member number the reference is to the whole variable. With one, the type is found in
  // the structure's definition, and a second number looks one level deeper, in the structure that
  // the first member holds.
  if (!s->StructMemNum) return sym->Type;
  const StructDef* def = p->FindStructDef(sym->Type);
  const StructMember* m = def ? FindStructMember(def, s->StructMemNum) : nullptr;
  if (m && s->Struct2MemNum) {
    const StructDef* inner = p->FindStructDef(m->Type);
    m = inner ? FindStructMember(inner, s->Struct2MemNum) : nullptr;
  }
  if (!m) ReportTruncatedMember(block);
  // A member that cannot be found is reported and then treated as a string, so the generation goes
  // on.
  return m ? m->Type : static_cast<int>(TYPE_STRING);
}

// Writes a block's label, its name for tracing and event handling, then up to two passes of code.
// Nothing is undone on failure, so out may already hold the label when an error comes back.
int WriteBlockCode(TProgram* p, PBInstance* b, Symbol* page, std::string& out) {
  const int t = b->FuncType;
  // These types leave no trace in the output, not even a label.
  if (t == kBlockStart || t == kBlockQEMBA_vB_ENDSESSION || t == kBlockQEMBA_vB_RETURN) return 0;
  GeneratorState& g = Generator();
  BlockContext c{p, b, page, PagePrefixOf(page), {}, nullptr};
  out += "UserApp$" + std::string(b->Name) + ":\n";
  if (t == kBlockUEndErrProcess) out += "    __LASTPBNAME__ := \"\" \n";
  out += "    __PBNAME__ := \"UserApp$" + std::string(b->Name) + "\"\n";
  if (g.Options & 1) out += "    if (__TRACE__ = 1) OTrace(__PBNAME__)\n";
  if (t == kCustomDazozEroruType) {
    // The code of the custom type whose name equals the block's comment is copied as it stands,
    // followed by a jump to row 0's target. It gets no event check.
    out += "    ";
    for (CustomDazozEroruType* ct = p->CustomTypes; ct; ct = ct->Next)
      if (b->Comment && std::strcmp(ct->Name, b->Comment) == 0 && ct->Code) out += ct->Code;
    const PBV* table = CustomDazozEroruTable();
    for (int i = 0; table[i].Name[0]; ++i) c.rows.push_back(table[i]);
    c.rows.push_back(PBV{});
    out += "\n    goto " + c.Label(c.Target(0)) + "\n\n";
    return 0;
  }
  // The range test takes in each type numbered between the two, so these types must stay together
  // in the enumeration. Their keys go out before the call, which refers to the scratch records by
  // the numbers MailboxKeys has just given them.
  if (t >= kBlockbMMBGetFstRnge && t <= kBlockbMMBGetRndRnge) {
    const PBV* table = DazozEroruVerifyTable(t, b);
    if (table) {
      for (int i = 0; table[i].Name[0]; ++i) c.rows.push_back(table[i]);
      c.rows.push_back(PBV{});
      MailboxKeys(c, out, false);
      MailboxKeys(c, out, true);
      out += "\n";
    }
  }
  if (t == kBlockbMMailForward) {
    // The forward's scratch mail is the one the variables section declared
    // for this block; a layout without the code that numbers it still
    // counts it here.
    bool numbered = false;
    for (const std::int16_t* a = PageExitMap(t, b); a && a[1] != kArgListEnd; a += 2) numbered = numbered || a[0] == kArgNextScrapMail;
    if (!numbered) ++g.MailCount;
  }
  std::string code;
  for (int pass = 0; pass < 2; ++pass) {
    const int rc = WriteBlockCall(c, code, pass);
    // A failure code must be negative to stop here; 1 only means that this pass had nothing to
    // write.
    if (rc < 0) return rc;
    if (rc == 0) out += code;
  }
  return 0;
}

std::string& MissingCalledPage() {
  static std::string s;
  return s;
}

Symbol* FindPage(TProgram* p, const char* name) {
  if (!p || !name || !name[0]) return nullptr;
  // The scope setting belongs to the program and is shared, so it is switched off for the two
  // lookups, which use a full page name, and put back afterwards.
  const int saved = p->ScopedLookup;
  p->ScopedLookup = 0;
  Symbol* s = p->FindSymbol(name, TYPE_DIREZEDEVO);
  if (!s) s = p->FindSymbol(name, TYPE_VERIFICATIONBLOCK);
  p->ScopedLookup = saved;
  return s;
}

const PBV* PageInterfaceOf(const Symbol* page) {
  const PageRecord* r = page ? static_cast<const PageRecord*>(page->Variable) : nullptr;
  return r ? static_cast<const PBV*>(r->Interface) : nullptr;
}

const PBV* PageCallTable(TProgram* p, const PBInstance* call) {
  // A fixed table for the call comes first; otherwise the called page's own interface serves as
  // the table, so its rows are the call's rows. The result is null when no such page exists.
  if (const PBV* t = DazozEroruVerifyTable(kPageCallType, call)) return t;
  return call ? PageInterfaceOf(FindPage(p, call->Comment)) : nullptr;
}

const std::int16_t* PageCallExitMap(TProgram* p, const PBInstance* call) {
  if (const std::int16_t* m = PageExitMap(kPageCallType, call)) return m;
  // The map of calls to the page: no arguments of its own, one exit per
  // exit row of the interface, then the shared exits.
  static std::vector<std::int16_t> map;
  // One static buffer serves all calls: the returned pointer holds until the next call, so it must
  // not be kept while another block's map is built.
  map.assign({kArgValue, kArgListEnd});
  const Symbol* page = call ? FindPage(p, call->Comment) : nullptr;
  const PBV* rows = PageInterfaceOf(page);
  const bool verify = page && page->Type == TYPE_VERIFICATIONBLOCK;
  const bool imported = call && call->Comment && std::strchr(call->Comment, '.');
  int code = 100;
  bool first = true;
  for (int r = 0; rows && rows[r].Name[0]; ++r) {
    if (!rows[r].GotoStrs) continue;
    if (verify) {
      // A verification page's exits are numbered by name, whatever their order, to agree with
      // EndBlockReturn.
      code = std::strcmp(rows[r].Name, "Success") == 0 ? 100 : std::strcmp(rows[r].Name, "Failure") == 0 ? 101 : 102;
    } else if (imported && rows[r].StrSize >= 100) {
      code = rows[r].StrSize;  // the Done code the library's page returns
    } else if (!first) {
      // The first exit keeps 100 and each later one adds 1, so exits in rows 2 and 3 give the
      // pairs 100, 2 and 101, 3. After a row with its own code, such as 120, an exit without one
      // becomes 121.
      code = code + 1;
    }
    first = false;
    map.push_back(static_cast<std::int16_t>(code));
    map.push_back(static_cast<std::int16_t>(r));
  }
  for (std::int16_t c : kPageCallSharedExits) {
    map.push_back(c);
    map.push_back(0);
  }
  map.push_back(kArgValue);
  map.push_back(kArgListEnd);
  return map.data();
}

std::string LibraryPageFunction(TProgram* p, const Symbol* page) {
  const Symbol* lib = page ? LibraryOfPage(p, page->Name) : nullptr;
  // Library name and dot are cut off, so page "Apps.Menu" in library "Apps" gives "Menu". A page
  // outside the libraries gives an empty text.
  return lib ? std::string(page->Name + std::strlen(lib->Name) + 1) : std::string();
}

std::string PageCallTarget(TProgram* p, const char* called) {
  if (!called) return {};
  const Symbol* lib = LibraryOfPage(p, called);
  if (!lib) return called;
  // The module is named after the last part of the library's name: calling "Apps.Tools.Menu" from
  // library "Apps.Tools" gives "$$_Tools.Menu". A page without a library is called by its own
  // name.
  const char* dot = std::strrchr(lib->Name, '.');
  return std::string("$$_") + (dot ? dot + 1 : lib->Name) + "." + (called + std::strlen(lib->Name) + 1);
}

std::string ImportParameterList(TProgram* p, const Symbol* page) {
  std::string list;
  const PBV* rows = PageInterfaceOf(page);
  for (int r = 0; rows && rows[r].Name[0] && !rows[r].GotoStrs; ++r) {
    const PBV& row = rows[r];
    // A row with AddStructs takes its type from the structure number, not from the scalar type.
    const int type = row.AddStructs ? row.StructNum : row.ScalarType;
    // Each entry starts with a comma, so the list can only follow another parameter. Exit rows end
    // it.
    list += ", " + TypeDeclText(p, type, row.StrSize, false) + " " + row.Name;
    if (type == TYPE_VOICESENTENCE || type == TYPE_VSENTENCEVAR)
      list += std::string(", structure _TemplateStruct _T_") + row.Name;
  }
  return list;
}

namespace {
// Letters are tested by ASCII range, so the result does not change with the locale. An empty or
// null name is refused.
bool IsPlainName(const char* s) {
  if (!s || !((*s >= 'A' && *s <= 'Z') || (*s >= 'a' && *s <= 'z') || *s == '_')) return false;
  for (; *s; ++s)
    if (!((*s >= 'A' && *s <= 'Z') || (*s >= 'a' && *s <= 'z') || (*s >= '0' && *s <= '9') || *s == '_')) return false;
  return true;
}
}  // namespace

std::string PageExitValues(const Symbol* page) {
  std::string values;
  const PBV* rows = PageInterfaceOf(page);
  int code = 100;
  for (int r = 0; rows && rows[r].Name[0]; ++r) {
    if (!rows[r].GotoStrs) continue;
    // The exits in row order, as the End Blocks of the page return them.
    if (IsPlainName(rows[r].Name))
      values += (values.empty() ? " : " : ", ") + std::string(rows[r].Name) + " := " + std::to_string(code);
    // The code advances even for an exit whose name cannot be an identifier, which keeps the
    // others in step with the numbers returned. Exits Ok, Not found and Bad give " : Ok := 100,
    // Bad := 102".
    ++code;
  }
  return values;
}

bool IsFunctionPage(const Symbol* page) {
  return page && !page->Deleted && !page->Invisible && std::strcmp(page->Name, "Main") != 0;
}

namespace {

// The parameter variable of an interface row: the page's name, '$' and the
// row's name, of the row's type.
Symbol* ParameterSymbol(TProgram* p, const Symbol* page, const PBV& row) {
  const std::string name = std::string(page->Name) + "$" + row.Name;
  // The name already carries the page, so scoped lookup is switched off for this search and
  // restored after it.
  const int saved = p->ScopedLookup;
  p->ScopedLookup = 0;
  Symbol* s = p->FindSymbol(name.c_str(), row.AddStructs ? row.StructNum : row.ScalarType);
  p->ScopedLookup = saved;
  return s;
}

}  // namespace

std::string PageParameterList(TProgram* p, const Symbol* page) {
  std::string list;
  const PBV* rows = PageInterfaceOf(page);
  for (int r = 0; rows && rows[r].Name[0] && !rows[r].GotoStrs; ++r) {
    const PBV& row = rows[r];
    const std::string name = std::string(page->Name) + "$" + row.Name;
    const Symbol* s = ParameterSymbol(p, page, row);
    // The parameter's own symbol gives type and size; the interface row stands in when there is no
    // such symbol.
    const int type = s ? s->Type : row.AddStructs ? row.StructNum : row.ScalarType;
    const int size = s ? s->Size : row.StrSize;
    list += ", " + TypeDeclText(p, type, size, false) + " " + name;
    if (type == TYPE_VOICESENTENCE || type == TYPE_VSENTENCEVAR) list += ", structure _TemplateStruct _T_" + name;
  }
  return list;
}

bool IsPageParameter(TProgram* p, const Symbol* s) {
  // The name is split at its first '$': "Menu$Key" asks for page Menu and row Key. Names without
  // one, as on Main, are no parameters.
  const char* d = s ? std::strchr(s->Name, '$') : nullptr;
  if (!d) return false;
  const std::string page_name(s->Name, d);
  const Symbol* page = FindPage(p, page_name.c_str());
  if (!IsFunctionPage(page)) return false;
  const PBV* rows = PageInterfaceOf(page);
  // The search ends at the first exit row, so a variable that shares its name with an exit is not
  // taken for a parameter.
  for (int r = 0; rows && rows[r].Name[0] && !rows[r].GotoStrs; ++r)
    if (std::strcmp(rows[r].Name, d + 1) == 0) return true;
  return false;
}

// Writes one page as a function: handler registration, the Begin jump with the page's ending
// labels, the blocks in tree order, and the event code that those blocks jump to. A failure
// returns at once and leaves the text written so far in out.
int WritePageFunction(TProgram* p, Symbol* page, std::string& out) {
  const bool main = std::strcmp(page->Name, "Main") == 0;
  // Blocks on Main have no prefix in their names, while those on another page carry the page's
  // name and '$'.
  const std::string e = main ? "" : std::string(page->Name) + "$";
  out += (main ? std::string("UserApp") : std::string(page->Name)) + " {\n\n";
  out += "    __TRACE__ := KXsle_TracingEnabled()\n";
  bool any = false;
  auto event_block = [&](const char* n) -> Symbol* { return p->FindSymbol((e + n).c_str(), TYPE_DAZOZERORU); };
  // Lookups below use full names, so scoping stays off until the Begin block has been found.
  const int saved_scope = p->ScopedLookup;
  p->ScopedLookup = 0;
  for (const char* n : {"ERROR", "HUNGUP", "TONE", "STOPPED", "SILENCE"}) {
    Symbol* s = event_block(n);
    if (!s || s->Deleted) continue;
    any = true;
    // The handler's address goes through the label variable TempAddr: a
    // label that is defined further down cannot stand as an argument.
    const std::string label = "UserApp$" + e + n;
    const std::string take = "    TempAddr := " + label + "\n";
    if (std::strcmp(n, "ERROR") == 0) out += take + "    Error := TOnEvent(SysInfo, EVENT_ERROR, 0, 0, TempAddr)\n";
    else if (std::strcmp(n, "HUNGUP") == 0) out += take + "    Error := TOnEvent(SysInfo, EVENT_HUNGUP, 0, 0, TempAddr)\n";
    else if (std::strcmp(n, "TONE") == 0) {
      // One TONE block serves three events, so it is registered for tone, pattern and PCPM with
      // the same address.
      out += take + "    Error := TOnEvent(SysInfo, EVENT_TONE, 0, 0, TempAddr)\n";
      out += "    Error := TOnEvent(SysInfo, EVENT_PATTERN, 0, 0, TempAddr)\n";
      out += "    Error := TOnEvent(SysInfo, EVENT_PCPM, 0, 0, TempAddr)\n";
    } else if (std::strcmp(n, "STOPPED") == 0) out += "    _EventHandler[EVENT_STOPPED] := " + label + "\n";
    else out += "    _EventHandler[EVENT_SILENCE] := " + label + "\n";
  }
  if (any) out += "\n";
  if (main) out += "    Error := InitVoiceDBAddrs()\n\n";
  Symbol* begin = p->FindSymbol(main ? "Begin" : (std::string(page->Name) + "$Begin").c_str(), TYPE_DAZOZERORU);
  p->ScopedLookup = saved_scope;
  // The Continue and End labels are written in this branch, so a page without a usable Begin block
  // gets neither.
  if (begin && begin->Variable) {
    PBInstance* b = static_cast<PBInstance*>(begin->Variable);
    const PBV* table = DazozEroruVerifyTable(b->FuncType, b);
    if (table) {
      BlockContext c{p, b, page, "", {}, nullptr};
      for (int i = 0; table[i].Name[0]; ++i) c.rows.push_back(table[i]);
      c.rows.push_back(PBV{});
      out += "UserApp$" + std::string(begin->Name) + ":\n";
      out += "    goto UserApp$" + c.Target(0) + "\n\n";
      auto ending = [&](const char* what, int value) {
        const std::string label = PageLabelOf(page, what);
        out += label + ":\n    __PBNAME__ := \"" + label + "\"\n    Error := 0\n    return " + std::to_string(value) + "\n\n";
      };
      // The returned numbers 100 and 101 let the caller tell the two endings apart.
      ending("Continue", 100);
      ending("End", 101);
      const float tv = Generator().TargetVersion;
      if (tv != 0 && tv < 6.07f) {
        // Releases before 6.07 send rotary callers to the page's rotary
        // exit; it ends the page as its End does.
        ending("Rotary", 101);
      }
    }
  }
  int rc = 0;
  std::vector<Symbol*> blocks;
  struct Walk {
    static void In(Symbol* n, std::vector<Symbol*>& v) {
      if (!n) return;
      In(n->left, v);
      v.push_back(n);
      In(n->right, v);
    }
  };
  // The blocks are collected first, left branch, node, right branch, so the output follows the
  // tree's order.
  Walk::In(p->Trees[TYPE_DAZOZERORU], blocks);
  const std::size_t plen = std::strlen(page->Name);
  for (Symbol* s : blocks) {
    if (s->Deleted || !s->Variable) continue;
    const char* d = std::strchr(s->Name, '$');
    // Length and text must both agree: "Menu2$Key" has its '$' at position 5, so it does not
    // belong to the four-letter page "Menu". On Main only names without '$' count.
    const bool on_page = main ? d == nullptr
                              : d && static_cast<std::size_t>(d - s->Name) == plen &&
                                    std::strncmp(s->Name, page->Name, plen) == 0;
    if (!on_page) continue;
    rc = WriteBlockCode(p, static_cast<PBInstance*>(s->Variable), page, out);
    if (rc) return rc;
  }
  // Written once for each page, after its blocks, because it defines the labels their event checks
  // jump to.
  rc = InstantiateEventTemplate(out, page);
  if (rc) return rc;
  out += "}\n\n";
  return 0;
}

}  // namespace codegen

// The library a page belongs to: a live library whose name and a '.' begin
// the page's name.
Symbol* LibraryOfPage(TProgram* program, const char* page) {
  if (!program || !page) return nullptr;
  Symbol* found = nullptr;
  VisitPostOrder(program->Libraries, [&](Symbol* s) {
    const std::size_t n = std::strlen(s->Name);
    // Case is ignored, and a dot and at least one more character must follow the library's name.
    // page[n] is read only after n characters have matched, so it lies within the string. If
    // several libraries fit, such as "Apps" and "Apps.Tools", the last one visited is returned.
    if (!s->Deleted && strncasecmp(page, s->Name, n) == 0 && page[n] == '.' && page[n + 1]) found = s;
  });
  return found;
}
