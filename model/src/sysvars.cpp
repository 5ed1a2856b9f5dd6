/*
 * Gives a program its built-in variables, from tables of names, types and starting members.
 * CreateSystemVariables runs through the first table, retires DefMail, then adds the second table,
 * the prompt paths and TTSError. RowValue and PromptPathValue allocate the starting values, and
 * Create hands each to its symbol. SystemVariableValue uses the same two builders to give a caller
 * a fresh copy by name and type. Structure members are placed through the program's structure
 * definitions, so these must exist before either path runs.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>


#include <kxmodel/codes.h>
#include <kxmodel/program.h>

#include "progfile_internal.h"

#include <corvala/bytes.h>

namespace {

struct MemberValue {
  const char* Member;
  std::int32_t Value;
};

// A row without HasValue yields a symbol whose Variable is null. Size goes to the symbol only; the
// bytes of a valued row are counted by ValueSize from its Type.
struct SystemVariable {
  const char* Name;
  int Type;
  int Size;
  int NotInCode;
  bool HasValue;
  const MemberValue* Values;  // members that are not 0, ended by a null name
};

const MemberValue kBody[] = {{"Level", 1}, {nullptr, 0}};
const MemberValue kPlay[] = {{"SkipForward", 10000}, {"SkipBackward", 10000}, {"SkipForwS", 2000},
                             {"SkipBackS", 2000}, {nullptr, 0}};
const MemberValue kPlayK[] = {{"KeyIgnore", -1}, {"ClearTypeAhead", 1}, {nullptr, 0}};
const MemberValue kEntryK[] = {{"IgnoreKeys", -1}, {nullptr, 0}};
const MemberValue kAddrF[] = {{"AllowLocal", 1}, {"AllowAMIS", 1}, {"AllowEntNtwk", 1},
                              {"AllowDigNtwk", 1}, {"Loopback", 1}, {"AllowPhone", 1},
                              {"AllowLocBroad", 1}, {"AllowCustDist", 1}, {"AllowPersDist", 1},
                              {"AllowSystem", 1}, {"PhoneOnNet", 1}, {"AllowNtwkBroad", 1},
                              {"AllowUnknown", 1}, {"NWLocatBroad", 1}, {"LocLocatBroad", 1},
                              {nullptr, 0}};
// -2049 is the complement of 2048, so Accept has every bit set except the one in TermMask.
const MemberValue kTone[] = {{"Accept", -2049}, {"TermMask", 2048}, {nullptr, 0}};
const MemberValue kRecVoice[] = {{"IgnoreKeys", -1}, {"ClearTypeAhead", 1}, {"AllowIntPrompt", 1},
                                 {"PlayTone", 1}, {"WarnThrshld", 100}, {"WarnToneLength", 2000},
                                 {"TermOnSilence", 1}, {"TrmSilenceTime", 60000}, {nullptr, 0}};
const MemberValue kNone[] = {{nullptr, 0}};

// Kept apart from the second table because CreateSystemVariables deals with DefMail between the
// two.
const SystemVariable kBeforeDefMail[] = {
    {"Error", 2, 1, 1, false, nullptr},        {"Done", 2, 1, 1, false, nullptr},
    {"LastConf", 2, 1, 1, false, nullptr},     {"VRIndex", 2, 1, 1, false, nullptr},
    {"GotFile", 2, 1, 1, false, nullptr},      {"TermSilence", 2, 1, 1, false, nullptr},
    {"RecLength", 3, 1, 1, false, nullptr},    {"RecTime", 3, 1, 1, false, nullptr},
    {"SaveErr", 2, 1, 1, false, nullptr},      {"MsgsHeard", 2, 1, 1, false, nullptr},
    {"Line", 2, 1, 1, false, nullptr},         {"Time", 19, 1, 1, false, nullptr},
    {"TermKey", 6, 2, 1, false, nullptr},      {"VRDigString", 6, 64, 1, false, nullptr},
    {"VRSpellString", 6, 64, 1, false, nullptr}, {"CallState", 3, 1, 1, false, nullptr},
};

const SystemVariable kAfterDefMail[] = {
    {"CurBody", 59, 1, 0, true, kBody},
    {"CurMessage", 60, 1, 0, true, kNone},
    {"CurMailbox", 61, 1, 0, true, kNone},
    {"DefPlayParm", 42, 1, 0, true, kPlay},
    {"DefPlayKParm", 57, 1, 0, true, kPlayK},
    {"DefKEntryParm", 9, 1, 0, true, kEntryK},
    {"DefSEntryParm", 10, 1, 0, true, kNone},
    {"DefSMenuParm", 24, 1, 0, true, kNone},
    {"DefPlaySParm", 58, 1, 0, true, kNone},
    {"CurAddress", 55, 1, 0, true, kNone},
    {"DefOEntryParm", 11, 1, 0, false, nullptr},
    {"DefOMenuParm", 25, 1, 0, false, nullptr},
    {"DefKMenuParm", 23, 1, 0, false, nullptr},
    {"DefFaxSessInfo", 26, 1, 0, true, kNone},
    {"DefSRResult", 27, 1, 0, true, kNone},
    {"DefAddrFParm", 56, 1, 0, true, kAddrF},
    {"DefToneParm", 54, 1, 0, true, kTone},
    {"DefRecVoiceParm", 50, 1, 0, true, kRecVoice},
    {"LangPlayed", 2, 1, 1, false, nullptr},
    {"KeyPressed", 53, 1, 1, false, nullptr},
};

// Position matters: PromptPathValue gives entries 0 and 1 folders of their own. The loops over
// this list count to a literal 11, so a change in its length must be made there too.
const char* const kPromptDatabases[] = {"SYSTEM", "USER", "DATABASE1", "DATABASE2", "DATABASE3",
                                        "DATABASE4", "DATABASE5", "DATABASE6", "DATABASE7",
                                        "DATABASE8", "DATABASE9"};
constexpr int kPromptPathSize = 48;

// Writes a member's value at its offset in a built-in structure value.
void SetMember(TProgram& p, unsigned char* value, int size, int type, const MemberValue& mv) {
  // The offset is the sum of the widths of the members before the wanted one. Without a definition
  // or a member of that name, the value stays as it was.
  StructDef* def = p.FindStructDef(type);
  int offset = 0;
  for (StructMember* m = def ? def->FstMem : nullptr; m; m = m->Next) {
    const int width = MemberValueSize(m);
    if (std::strcmp(m->Name, mv.Member) == 0) {
      // A member that would reach past the value is left unset.
      if (offset + width > size) return;
      // Only 2- and 4-byte members are written; -1 becomes 0xFFFF or 0xFFFFFFFF.
      if (width == 2)
        le::Put16(value + offset, static_cast<std::uint16_t>(mv.Value));
      else if (width == 4)
        le::Put32(value + offset, static_cast<std::uint32_t>(mv.Value));
      return;
    }
    offset += width;
  }
}

// The name is free unless a symbol, structure or custom type holds it; the
// reserved words include run-time names of system variables ("SaveErr").
bool NameIsFree(TProgram& p, const char* name) {
  const int rc = p.CheckNewName(name, 30, '_');
  return rc == 0 || rc == kErrReservedName;
}

// Takes over the value: it is freed on failure and belongs to the symbol on success, so callers
// must not free it either way.
int Create(TProgram& p, const SystemVariable& v, void* value, int invisible) {
  Symbol proto;
  if (!SymbolInit(&proto, v.Name, v.Size, v.Type, 0, invisible, 0, 0, 0)) {
    std::free(value);
    return kErrOutOfMemory;
  }
  SymbolSetIsStructType(&proto, v.Type);
  proto.NotInCode = v.NotInCode;
  Symbol* s = p.InsertSymbol(proto, v.Type, 1);
  if (!s) {
    std::free(value);
    return kErrOutOfMemory;
  }
  s->Variable = value;
  return 0;
}

// A new copy of a valued row's value, members set; null when memory runs out.
unsigned char* RowValue(TProgram& p, const SystemVariable& v) {
  const int size = ValueSize(v.Type);
  // At least one byte is requested, so a null result can only mean that memory ran out, even for a
  // type of size 0.
  auto* value = static_cast<unsigned char*>(std::calloc(size > 0 ? size : 1, 1));
  if (!value) return nullptr;
  for (const MemberValue* mv = v.Values; mv && mv->Member; ++mv) SetMember(p, value, size, v.Type, *mv);
  return value;
}

// A name already in use isn't an error: the existing symbol keeps its value and 0 is returned.
// Only for the four names tested below is a live symbol of that name and type also marked
// NotInCode.
int CreateRow(TProgram& p, const SystemVariable& v) {
  if (!NameIsFree(p, v.Name)) {
    if ((std::strcmp(v.Name, "LastConf") == 0 || std::strcmp(v.Name, "VRIndex") == 0 ||
         std::strcmp(v.Name, "VRDigString") == 0 || std::strcmp(v.Name, "VRSpellString") == 0))
      if (Symbol* s = FindTreeNode(p.Trees[v.Type], v.Name); s && !s->Deleted) s->NotInCode = 1;
    return 0;
  }
  unsigned char* value = nullptr;
  if (v.HasValue) {
    value = RowValue(p, v);
    if (!value) return kErrOutOfMemory;
  }
  return Create(p, v, value, 0);
}

// The prompt path root: from QRB, or "\QRB"; empty when QRB cannot be held.
void PromptRoot(char (&root)[1024]) {
  std::strcpy(root, "\\QRB");
  if (const char* env = std::getenv("QRB"); env && env[0]) {
    // The terminator needs room as well, so 1023 characters is the longest root accepted. An unset
    // or empty QRB keeps the default.
    if (std::strlen(env) < sizeof root)
      std::strcpy(root, env);
    else
      root[0] = 0;  // cannot be held: refused
  }
}

// The value of prompt path variable i (kPromptPathSize bytes); null when the
// root does not fit (*too_long set) or memory runs out.
char* PromptPathValue(const char* root, int i, bool* too_long) {
  const char* folder = i == 0 ? "VOICE" : i == 1 ? "UVOICE" : "PRMT";
  char path[1024 + 16];
  // With the default root, entry 0 gives "\QRB\VOICE\", 11 characters. An empty root skips the
  // formatting and is refused below with -1.
  const int len = root[0] ? std::snprintf(path, sizeof path, "%s\\%s\\", root, folder) : -1;
  // The terminator must fit in the 48 bytes too. A root of 40 characters gives 47 with VOICE and
  // fits, but 48 with UVOICE and is refused.
  if (len < 0 || len >= kPromptPathSize) {
    // A root that does not fit the 48-byte variable is refused, not cut.
    *too_long = true;
    return nullptr;
  }
  char* value = static_cast<char*>(std::calloc(kPromptPathSize, 1));
  if (value) std::memcpy(value, path, len + 1);
  return value;
}

}  // namespace

// Stops at the first error code, leaving the symbols made so far in place. Only a path that is too
// long is remembered and returned at the end, after the remaining variables have been made.
int TProgram::CreateSystemVariables() {
  TProgram& p = *this;
  for (const SystemVariable& v : kBeforeDefMail)
    if (int rc = CreateRow(p, v)) return rc;
  if (Symbol* s = FindTreeNode(Trees[44], "DefMail"); s && !s->Deleted) {
    s->CanDelete = 1;
    // The node stays in its tree, only marked as deleted; its value is freed and the pointer
    // cleared so that nothing can reach it.
    s->Deleted = 1;
    std::free(s->Variable);
    s->Variable = nullptr;
  }
  for (const SystemVariable& v : kAfterDefMail)
    if (int rc = CreateRow(p, v)) return rc;

  // The prompt path variables, under the run-time root.
  char root[1024];
  PromptRoot(root);
  int result = 0;
  for (int i = 0; i < 11; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "_PR_%s", kPromptDatabases[i]);
    // Values is null because the value comes from PromptPathValue, not RowValue. The row points at
    // the local name buffer, so it is good for this pass only.
    const SystemVariable v{name, 6, kPromptPathSize, 0, true, nullptr};
    // Tested before the value is allocated, so a skipped name leaves nothing to free.
    if (!NameIsFree(p, name)) continue;
    bool too_long = false;
    char* value = PromptPathValue(root, i, &too_long);
    if (too_long) {
      result = kErrPathTooLong;
      continue;
    }
    if (!value) return kErrOutOfMemory;
    if (int rc = Create(p, v, value, 1)) return rc;
  }
  const SystemVariable tts{"TTSError", 2, 1, 1, false, nullptr};
  if (int rc = CreateRow(p, tts)) return rc;
  return result;
}

// The caller owns the returned block. Null covers a null or unknown name, a type that doesn't
// match, a row without a value and lack of memory.
void* SystemVariableValue(TProgram& p, const char* name, int type) {
  if (!name) return nullptr;
  auto valued = [&](const auto& rows) -> const SystemVariable* {
    for (const SystemVariable& v : rows)
      if (v.HasValue && v.Type == type && std::strcmp(v.Name, name) == 0) return &v;
    return nullptr;
  };
  // No row of the first table has a value now, so matches come from the second; the search still
  // covers both.
  const SystemVariable* row = valued(kBeforeDefMail);
  if (!row) row = valued(kAfterDefMail);
  if (row) return RowValue(p, *row);
  if (type != TYPE_STRING || std::strncmp(name, "_PR_", 4) != 0) return nullptr;
  for (int i = 0; i < 11; ++i) {
    if (std::strcmp(name + 4, kPromptDatabases[i]) != 0) continue;
    char root[1024];
    PromptRoot(root);
    bool too_long = false;
    // The reason isn't passed on: a path that is too long and lack of memory both give null.
    return PromptPathValue(root, i, &too_long);
  }
  return nullptr;
}
