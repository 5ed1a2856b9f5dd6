// What the system include files must declare, taken from the generator: the
// structures, constants, variables and routines that generated code names,
// each routine with the argument count the generator passes.
#include <cctype>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include <kxmodel/build.h>
#include <kxmodel/catalogue.h>
#include <kxmodel/program.h>
#include <kxmodel/types.h>

#include "codegen_internal.h"

namespace codegen {

namespace {

// Arguments a code of an argument layout writes.
int ArgumentWidth(int code) {
  // GeneratedRoutines adds these widths up to get the parameter count of a routine. A layout with
  // one key-flags code, one data definition and one plain code gives 12 + 2 + 1 = 15. A code
  // without a case counts as one argument.
  switch (code) {
    case kArgKeyFlags: return 12;
    case kArgKeyMasks: case kArgProfile: return 6;
    case kArgDataDef: case kArgOptionalDataDef: return 2;
    default: return 1;
  }
}

bool HasSpecialWriter(int t) {
  // A type listed here gets no count from its argument layout. Its routines are declared only
  // where GeneratedRoutines gives them a count by hand.
  for (int s : {26, 27, 103, 104, 126, 135, 137, 138, 139, 140, 141, 143, 147, 148, 153, 181, 282, 283, 284,
                285, 291, 391, 409})
    if (s == t) return true;
  return false;
}

bool IsIdentifier(const char* s) {
  // The casts matter because the character tests are undefined for negative values, which a plain
  // char above 0x7F can have. Null, empty and digit-first names are refused.
  if (!s || !*s || std::isdigit(static_cast<unsigned char>(*s))) return false;
  for (; *s; ++s)
    if (!std::isalnum(static_cast<unsigned char>(*s)) && *s != '_' && *s != '$') return false;
  return true;
}

}  // namespace

// The map is rebuilt on each call and sorted by name, so the declarations and the bodies come out
// in the same order. Storing a name twice keeps the later count, which makes the order of the
// steps below significant.
std::map<std::string, int> GeneratedRoutines() {
  EnsureCatalogue();
  std::map<std::string, int> r;
  for (int t = 0; t < kDazozEroruTypeCount; ++t) {
    const PBType* pt = DazozEroruType(t);
    if (!pt->VerifyTable || t == kBlockStart || t == kBlockQEMBA_vB_ENDSESSION || t == kBlockQEMBA_vB_RETURN) continue;
    if (t == kBlockUEndErrProcess || t == kBlockPOnEvent || t == kBlockUBeginErrProcess || t == kBlockPReturnEvent || t == kBlockPMultiCompare) continue;  // code hooks
    if (HasSpecialWriter(t)) {
      if (t == kBlockVParmGet || t == kBlockVParmSet || t == kBlockXFaxParmSet) r[pt->InternalName] = 2;
      continue;
    }
    int n = 0;
    // The layout is read in pairs: the first value is the code to size, and the end mark is looked
    // for in the second. The code of the closing pair is therefore not counted, and a null layout
    // leaves n at 0.
    for (const std::int16_t* a = pt->ArgumentLayout; a && a[1] != kArgListEnd; a += 2) n += ArgumentWidth(a[0]);
    const char* name = pt->InternalName;
    // These types need two routines. The layout's arguments go to an assign routine, whose name
    // add and update types share, so of two such types the one with the higher number sets the
    // count.
    if (t == kBlockbMMailForward) name = "bMMailFwdAssign";
    else if (t == kBlockbMMailAdd || t == kBlockbMMailUpdate) name = "bMMailAssign";
    else if (t == kBlockbMMBAdd || t == kBlockbMMBUpdate) name = "bMMBAssign";
    else if (t == kBlockbMDLUpdate || t == kBlockbMDLAdd) name = "bMDLAssign";
    r[name] = n;
    // The routine under the type's own name takes this fixed number of arguments, because the
    // layout's arguments were already counted for the assign routine.
    if (t == kBlockbMMailForward) r[pt->InternalName] = 4;
    else if (t == kBlockbMMailAdd || t == kBlockbMMailUpdate || t == kBlockbMMBAdd || t == kBlockbMMBUpdate || t == kBlockbMDLUpdate || t == kBlockbMDLAdd) r[pt->InternalName] = 1;
  }
  // Routines of the page functions, the event template, the hooks and the
  // special writers.
  const std::pair<const char*, int> fixed[] = {
      {"KXsle_TracingEnabled", 0}, {"InitVoiceDBAddrs", 0}, {"TOnEvent", 5}, {"TGetEventHandler", 2},
      {"TSuspendEventPollingOnce", 0}, {"OTrace", 1}, {"OErrorLogAdd", 10}, {"PChainByID", 2},
      {"TOnHook", 0}, {"SStringNumComp", 2}, {"UDateStrToNum", 2}, {"UDateNumToStr", 2}, {"UVarCopy", 2},
      {"UAddDate", 3}, {"USubDate", 3}, {"USubDate2", 3}, {"UMakeDate", 7}, {"UMakeDateDelta", 5},
      {"USplitDate", 8}, {"USplitDateDelta", 5}, {"XContinueDocument", 2}, {"UClearVariable", 1},
      {"VChannelParms", 1},
  };
  // Stored last, so a count given by hand replaces one worked out from a layout under the same
  // name.
  for (const auto& f : fixed) r[f.first] = f.second;
  return r;
}

std::string SystemIncludeText(int library) {
  EnsureCatalogue();
  LinkBuiltInStructMembers();
  std::string o;
  o += "# System include file of ";
  o += library ? "library builds" : "application builds";
  o += ": the run time's structures, constants, variables and routines\n";
  o += "# that generated block-script code names.\n\n";
  o += "structdefs:\n";
  // String members are declared with their stored size, without the extra character that
  // TypeDeclText adds for variables. A type without a case becomes an integer.
  auto member_decl = [](const StructMember* m) -> std::string {
    switch (m->Type) {
      case TYPE_STRING: return "string(" + std::to_string(m->Size) + ")";
      case TYPE_NUMBER: return "number";
      case TYPE_SMALLINTEGER: return "smallinteger";
      case TYPE_BOOLEAN: return "boolean";
      case TYPE_DATENUMBER: return "datenumber";
      case TYPE_DATESTRING: return "datestring";
      case TYPE_CHARACTER: return "character";
      default: return "integer";
    }
  };
  std::set<std::string> structs;
  for (int i = 0; i < BuiltinStructCount(); ++i) {
    const StructDef* d = BuiltinStructAt(i);
    std::string name;
    // Written under the name that WriteFixedVariables uses for its scratch range variables, such
    // as __ScrapMBMin1__. A definition that gets no name here is dropped by the next test.
    if (d->TypeNum == 0 && std::strcmp(d->Name, "bMailBoxDef") == 0) name = "bMailBoxKey0";
    else if (d->TypeNum > 0 && d->TypeNum < kBuiltinTypeCount && d->TypeNum != TYPE_PROGRAMRECORD) name = TypeNames[d->TypeNum];
    // The insert is also the duplicate test: the first definition of a name wins.
    if (name.empty() || !structs.insert(name).second) continue;
    o += name + "\n{\n";
    for (const StructMember* m = d->FstMem; m; m = m->Next) o += member_decl(m) + " " + m->Name + "\n";
    o += "}\n";
  }
  // Structure types the run time keeps to itself: an opaque handle.
  for (int t = 1; t < kBuiltinTypeCount; ++t) {
    if (!IsStructureType(t) || t == TYPE_PROGRAMRECORD || t == TYPE_FAXDOCUMENT || t == TYPE_VOICESENTENCE ||
        t == TYPE_VSENTENCEVAR || t == TYPE_DIREZEDEVO || t == TYPE_VERIFICATIONBLOCK || t == TYPE_DAZOZERORU)
      continue;
    const char* n = TypeNames[t];
    // A structure already written with its members keeps that form, because the insert fails and
    // the handle form is skipped.
    if (!IsIdentifier(n) || !structs.insert(n).second) continue;
    o += std::string(n) + "\n{\ninteger Handle\n}\n";
  }
  o += "_TemplateStruct\n{\ninteger Handle\ninteger Count\n}\n";
  o += "ChannelParms\n{\n";
  static const char* const kChannel[21] = {
      "DtmfDetect", "DtmfDelay", "SilenceDly", "NoAnswerRings", "CallProgDly", "AbTimeout", "LcValid",
      "LcWait", "CabTimeout", "BusyCycles", "Glitch", "Spike", "NumRings", "Silence", "LoopFlag",
      "RecordBeep", "DtmfStart", "DtmfTimeout", "Sound", "Gain", "Rate"};
  for (int i = 0; i < 21; ++i) {
    // Types go by position in kChannel: 0, 3 and 9 are characters, 11 and 16 integers. Inserting a
    // name earlier in the list shifts the types of those after it.
    const char* t = (i == 0 || i == 3 || i == 9) ? "character" : (i == 11 || i == 16) ? "integer" : "smallinteger";
    o += std::string(t) + " " + kChannel[i] + "\n";
  }
  o += "}\n\n";

  o += "constants:\n";
  std::set<std::string> names;
  auto constant = [&](const std::string& n, long v) {
    // Unusable and repeated names are dropped silently, so the first value given to a name stands
    // and the order of the calls below decides conflicts.
    if (!IsIdentifier(n.c_str()) || !names.insert(n).second) return;
    o += "integer " + n + " := " + std::to_string(v) + "\n";
  };
  for (int c = 0; c < 169; ++c) {
    const char* d = DoneNameForIncludes(c);
    if (d[0] && d[0] != ' ') constant(d, c);
  }
  constant("D_MENUEND", 169);
  constant("D_QEMBA_CONTINUE", 100);
  constant("D_QEMBA_END", 101);
  int event = 1;
  // Numbering starts at 1, so EVENT_ERROR is 1 and EVENT_BAD is 9. A new name must go at the end
  // to keep the others' values.
  for (const char* e : {"EVENT_ERROR", "EVENT_HUNGUP", "EVENT_TONE", "EVENT_PATTERN", "EVENT_PCPM", "EVENT_STOPPED",
                        "EVENT_SILENCE", "EVENT_DEFAULT", "EVENT_BAD"})
    constant(e, event++);
  constant("R_CREATE", 0);
  constant("R_APPEND", 1);
  constant("V_NONE", 0);
  constant("V_RANGE", 1);
  constant("V_DB", 2);
  constant("V_ROUTINE", 3);
  constant("FILEMODE_R", 0);
  constant("FILEMODE_W", 1);
  constant("FILEMODE_A", 2);
  // The run-time names of the combo lists, numbered by their position.
  for (int id = 0; id < kComboTableSize; ++id) {
    const ComboEntry& e = ComboTableEntry(id);
    // The position advances even when a name is refused, so a list of "A", "B C", "D" gives A = 0
    // and D = 2. A null or empty name ends the list.
    for (int i = 0; e.Names && e.Names[i] && e.Names[i][0]; ++i) constant(e.Names[i], i);
  }
  o += "\nvariables:\n";
  for (const char* v : {"Done", "SaveErr", "SaveEvent", "SaveDone", "LastConf", "VRIndex", "GotFile",
                        "TermSilence", "MsgsHeard", "LangPlayed", "TTSError"})
    o += std::string("smallinteger ") + v + "\n";
  o += "boolean KeyPressed\ninteger RecLength\ninteger RecTime\ninteger CallState\n";
  o += "string(3) TermKey\nstring(65) VRDigString\nstring(65) VRSpellString\n";
  o += "label TempAddr\nlabel __NOADDR__\n";
  o += "string(65) __PBNAME__\nstring(65) __LASTPBNAME__\n";
  o += "integer __MenuResult__\ninteger __MISAFID__\ninteger _SysFaxHandle\n";
  o += "structure _TemplateStruct _NULLTEMPSTRUCT\nstructure ChannelParms __ScrapCP__\n";
  o += "integer _Events[200]\nlabel _EventHandler[20]\n";
  if (!library) {
    // These four are the arguments that QembaStart passes to UserApp in the functions file, so
    // they come and go together with that entry point.
    o += "structure MbxStruct __StartMailbox\nstructure MsgStruct __StartMessage\n";
    o += "structure AddrParm __StartAddress\nstructure BodyStruct __StartBody\n";
  }
  o += "\nfuncdefs:\n";
  if (!library) o += "start integer QembaStart()\n";
  for (const auto& [name, count] : GeneratedRoutines()) {
    o += "integer " + name + "(";
    // A count of 2 gives "any_value a1, any_value a2", and a count of 0 leaves the parentheses
    // empty.
    for (int i = 1; i <= count; ++i) o += (i > 1 ? ", " : "") + std::string("any_value a") + std::to_string(i);
    o += ")\n";
  }
  return o;
}

std::string SystemFunctionsText(int library) {
  std::string o = "# System functions file of ";
  o += library ? "library builds" : "application builds";
  o += ": the entry point and the bodies of the run time's routines.\n";
  if (!library)
    o += "QembaStart\n{\n    Done := UserApp(__StartMailbox, __StartMessage, __StartAddress, __StartBody)\n    "
         "exit_program\n}\n";
  // Both texts take their names from the same map, so each routine declared there has a body here.
  // A routine added to the map needs no change in this function.
  for (const auto& r : GeneratedRoutines()) o += r.first + "\n{\n    return 0\n}\n";
  return o;
}

}  // namespace codegen
