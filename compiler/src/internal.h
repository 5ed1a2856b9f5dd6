// Internal state and routines of the block-script compiler.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <corvala/atomicfile.h>

#include "errcodes.h"  // generated from messages.inc

namespace kxc {

struct State;

#define KX_TRY(expr)          \
  do {                        \
    int kx_err_ = (expr);     \
    if (kx_err_) return kx_err_; \
  } while (0)

// ---- limits, each with its reason ----------------------------------------
constexpr int kMaxName = 40;            // dictionary name field: 41 bytes
constexpr int kMaxTokenText = 512;      // token text buffer
constexpr int kMaxLabelName = 38;       // label area of 40 bytes holds name and colon
constexpr int kMaxLocLabel = 39;        // error-location label text
constexpr int kMaxSegmentName = 39;     // segment name kept with its terminator
constexpr int kMaxAccessPath = 1024;    // collected access path text
constexpr int kMaxCombinedName = 511;   // library "." function, 512-byte area
constexpr int kMaxVarAddrName = 39;     // name given to _wklGetVarAddr
constexpr int kSegCapacity = 65512;     // code and data segment size
constexpr int kSegmentSlots = 100;      // descriptors for code and data
constexpr int kMaxCodeSegments = 49;    // opening the 50th fails
constexpr int kVoiceElements = 186;     // voice-sentence element table, closing one included
constexpr int kVoiceItemText = 128;     // longest voice item text is 127
constexpr int kDescriptorBytes = 512;   // type descriptor buffer
constexpr int kFixupBlock = 3639;       // fix-ups kept per block
constexpr int kMinFrameOffset = -32768; // frame offsets and stack moves are signed 16-bit
constexpr int kMaxArgBytes = 32760;     // a call's argument bytes: 29 with -(bytes + 8) must fit
constexpr int kMaxNesting = 200;        // nested parentheses, conditions, statement bodies and
                                        // structures inside structures: each level is a few frames
                                        // of the parser or the writers, so the stack stays small
                                        // whatever the input (Lua's limit is 200 too)
constexpr int kErrEmitContract = E_CompilerErrorType2Code1;  // code written past its reserved room,
                                                              // or a jump patched outside the code
constexpr int kErrConstArea = E_CompilerErrorType2Code2;     // a constant larger than its data area
constexpr int kErrNesting = E_ExpressionsBlocksNestedTooDeeply;

// ---- tokens -----------------------------------------------------------------
enum TokCode : int {
  T_EOL = 1, T_END = 2, T_PLUS = 3, T_MINUS = 4, T_STAR = 5, T_SLASH = 6, T_ASSIGN = 7,
  T_COLON = 8, T_COMMA = 9, T_POINT = 10, T_EQ = 11, T_NE = 12, T_LT = 13, T_LE = 14,
  T_GT = 15, T_GE = 16, T_AND = 17, T_NOT = 18, T_OR = 19, T_SMALLNUMBER = 20, T_IDENT = 22,
  T_ADDR = 23, T_ADDROF = 24, T_CASE = 26, T_CHARACTER = 27, T_CONSTANTS = 28, T_DLL = 29,
  T_NUMBER = 30, T_ELSE = 31, T_FUNCTIONS = 33, T_GLOBALSEG = 34, T_GOTO = 35, T_IF = 36,
  T_IFINSCOPE = 37, T_LABELKW = 38, T_INTEGER = 39, T_FUNCDEFS = 40, T_VSENTENCEDEFS = 41,
  T_RETURN = 42, T_REALADDR = 43, T_SMALLINTEGER = 44, T_SIZEOF = 45, T_START = 46,
  T_STRING = 47, T_STRUCTURE = 48, T_STRUCTDEFS = 49, T_SWITCH = 50, T_WHILE = 51,
  T_VARIABLES = 52, T_LBRACE = 53, T_RBRACE = 54, T_LPAREN = 55, T_RPAREN = 56,
  T_LBRACKET = 57, T_RBRACKET = 58, T_CHARCONST = 59, T_FLOATCONST = 60, T_INTCONST = 61,
  T_LABEL = 62, T_STRCONST = 63, T_NOVALUE = 64, T_ANYVALUE = 65, T_GOSUB = 66,
  T_VSENTENCE = 67, T_DATADEF = 72, T_DATENUMBER = 73, T_DATESTRING = 74, T_DLL32 = 75,
  T_WINDLL = 76, T_EXITPROGRAM = 77, T_IMPORT = 78, T_EXPORT = 79, T_FAXDOCUMENT = 80,
  T_FAXDOCUMENTDEFS = 81,
};
constexpr int kTokenCodes = 82;

// ---- symbol kinds -------------------------------------------------------------
enum Kind : int {
  K_ADDR = 1, K_ARRAY = 2, K_CHAR = 4, K_DATENUMBER = 6, K_DATESTRING = 7, K_DLL = 8,
  K_DLLNAME = 9, K_NUMBER = 10, K_DLLROOT = 11, K_SMALLNUMBER = 12, K_FUNCTION = 13,
  K_GLOBALSEG = 14, K_LABELVAR = 15, K_LABEL = 16, K_INTEGER = 17, K_REALADDR = 19,
  K_STRUCTARRAY = 20, K_SMALLINT = 21, K_STRING = 22, K_STRUCTDEF = 23, K_STRUCT = 24,
  K_ANYVALUE = 25, K_VSDEF = 26, K_VSENTENCE = 27, K_DLL32 = 28, K_WINDLL = 29,
  K_IMPORT = 30, K_LIBRARY = 31, K_FAXDEF = 33, K_FAXDOC = 34,
};

// ---- instructions -------------------------------------------------------------
// Instruction numbers. A family of four is ordered by value class (character,
// short, word, number) and is addressed as its first number plus the class.
enum Op : int {
  OP_LOAD = 1,                 // 1-4 push the value at an address
  OP_LOAD_VIA_PTR = 5,         // 5-8 the same through a pointer
  OP_LOAD_WORD = 3,            // push the word at an address (a pointer held in a variable)
  OP_LOAD_THROUGH_STACK = 9,   // 9-12 replace the address on the stack by its value
  OP_PUSH = 13,                // push a 32-bit value (a constant or an address)
  OP_PUSH_NUMBER = 14,         // push an 8-byte number
  OP_STORE = 15,               // 15-18 pop into the variable at an address
  OP_STORE_VIA_PTR = 19,       // 19-22 the same through a pointer
  OP_STORE_WORD = 17,
  OP_DROP = 23,                // drop 4 bytes
  OP_STORE_THROUGH_STACK = 24, // 24-27 pop a value, then an address, and store
  OP_MOVE_STACK = 28,          // move the stack top by n bytes
  OP_FRAME_ADDRESS = 29,       // push the address n bytes below the top
  OP_REAL_ADDRESS = 30,        // 30, 31 (through a pointer) the flat address of a variable
  OP_ARG16 = 33,               // 33-36 pass a variable to a 16-bit library call (37-40 through a pointer)
  OP_ARG16_SHORT = 42,         // pass an immediate short, word or number
  OP_ARG16_WORD = 43,
  OP_ARG16_NUMBER = 44,
  OP_ARG16_FROM_STACK = 45,    // 45-48 pass the value popped from the stack
  OP_ARG16_WORD_FROM_STACK = 47,
  OP_ADD = 53,                 // 53-56 add, subtract, multiply, divide integers
  OP_ADD_SMALLNUMBER = 57,     // 57-60 the same on smallnumbers
  OP_ADD_NUMBER = 61,          // 61-64 the same on numbers
  OP_JUMP = 65,
  OP_JUMP_IF_FALSE = 69,
  OP_GOSUB = 72,
  OP_GOSUB_TO_POPPED = 73,
  OP_CALL_DLL16 = 74,          // 74-77 by return class
  OP_CALL = 78,
  OP_JUMP_TO_POPPED = 79,
  OP_RETURN = 80,
  OP_COMPARE = 82,             // 82-87 equal, not equal, >=, >, <=, < on the integer class
  OP_COMPARE_NUMBER = 88,      // 88-93 the same on numbers
  OP_COMPARE_STRING = 94,      // 94-99 the same on strings
  OP_SHIFT_LEFT = 100,
  OP_BIT_AND = 102,
  OP_BIT_OR = 103,
  OP_BIT_AND_NUMBER = 105,
  OP_BIT_OR_NUMBER = 106,
  OP_LOGIC_AND = 108,
  OP_LOGIC_OR = 109,
  OP_LOGIC_NOT = 110,
  OP_INT_TO_SMALLNUMBER = 111,
  OP_INT_TO_NUMBER = 112,
  OP_SMALLNUMBER_TO_INT = 113,
  OP_NUMBER_TO_INT = 114,
  OP_NUMBER_TO_SMALLNUMBER = 115,
  OP_SMALLNUMBER_TO_NUMBER = 116,
  OP_SECOND_INT_TO_SMALLNUMBER = 117,   // 117-122 the same on the value below the top
  OP_SECOND_INT_TO_NUMBER = 118,
  OP_SECOND_SMALLNUMBER_TO_INT = 119,
  OP_SECOND_NUMBER_TO_INT = 120,
  OP_SECOND_NUMBER_TO_SMALLNUMBER = 121,
  OP_SECOND_SMALLNUMBER_TO_NUMBER = 122,
  OP_TO_REAL_ADDRESS = 123,
  OP_COPY_STRUCT = 124,
  OP_COPY_STRING = 125,
  OP_GOSUB_BEGIN = 126,
  OP_STRING_TO_INT = 133,               // 133-135 to integer, smallnumber, number
  OP_STRING_TO_SMALLNUMBER = 134,
  OP_STRING_TO_NUMBER = 135,
  OP_CALL_WINDLL = 141,                 // 141-144 by return class
  OP_ARG32_FROM_STACK = 145,            // 145-148 as 45-48 for 32-bit calls
  OP_ARG32_WORD_FROM_STACK = 147,
  OP_REAL_ADDRESS32 = 149,              // 149, 150 as 30, 31 for 32-bit calls
  OP_ARG32 = 151,                       // 151-158 as 33-40 for 32-bit calls
  OP_TO_REAL_ADDRESS32 = 159,
  OP_EXIT_PROGRAM = 160,
  OP_TRACE_LABEL = 161,
  OP_TRACE_GOTO_LABEL = 163,
  OP_TRACE_GOTO_STORED = 166,
  OP_COPY_STRING_VIA_STACK = 165,
  OP_IF_IN_SCOPE = 167,
  OP_CALL_LIBRARY = 168,
  OP_CALL_DLL32 = 170,                  // 170-173 by return class
  OP_WRITE_BACK = 174,
  OP_COPY_STRING_VIA_PTR = 175,
  OP_MARK_ADDRESS = 176,
  OP_CALL_EXPORT = 177,
  OP_LOAD_VSENTENCE_VIA_PTR = 178,
};

enum Flag : uint16_t {
  F_CONST = 0x1, F_BYREF = 0x2, F_ADDROF = 0x8, F_DESCRIPTOR = 0x10, F_EXPORTLIST = 0x20,
  F_USER = 0x40, F_EXPORT = 0x80, F_LIBVAR = 0x100, F_FUNCVAR = 0x200,
};

inline bool IsIntClass(int k) { return k == K_CHAR || k == K_DATENUMBER || k == K_INTEGER || k == K_SMALLINT; }

// Kind sets the parser and the emitters test.
// A data object with storage: a scalar, a string, an array or a structure.
inline bool IsVariableKind(int k) {
  switch (k) {
    case K_ADDR: case K_ARRAY: case K_CHAR: case K_DATENUMBER: case K_DATESTRING: case K_NUMBER:
    case K_SMALLNUMBER: case K_LABELVAR: case K_INTEGER: case K_REALADDR: case K_STRUCTARRAY:
    case K_SMALLINT: case K_STRING: case K_STRUCT:
      return true;
    default: return false;
  }
}
// A variable or a voice or fax object: what a statement may assign to.
inline bool IsAssignableKind(int k) { return IsVariableKind(k) || k == K_VSENTENCE || k == K_FAXDEF || k == K_FAXDOC; }
// What an operand may name: an assignable object or a voice-sentence definition.
inline bool IsOperandKind(int k) { return IsAssignableKind(k) || k == K_VSDEF; }
// What an argument may name: an operand or an any_value parameter.
inline bool IsArgumentKind(int k) { return IsOperandKind(k) || k == K_ANYVALUE; }
// Numbers a run-time subscript may be computed from.
inline bool IsNumericKind(int k) {
  return k == K_CHAR || k == K_NUMBER || k == K_SMALLNUMBER || k == K_INTEGER || k == K_SMALLINT;
}
// Values of four bytes that load and store as one word.
inline bool IsWordKind(int k) {
  switch (k) {
    case K_ADDR: case K_DATENUMBER: case K_SMALLNUMBER: case K_LABELVAR: case K_INTEGER:
    case K_REALADDR: case K_VSENTENCE:
      return true;
    default: return false;
  }
}
// Scalars a DLL argument passes by value.
inline bool IsPassableKind(int k) {
  switch (k) {
    case K_ADDR: case K_CHAR: case K_DATENUMBER: case K_NUMBER: case K_SMALLNUMBER: case K_INTEGER:
    case K_REALADDR: case K_SMALLINT:
      return true;
    default: return false;
  }
}
// DLL parameters that take a constant as an immediate value (a code label too).
inline bool IsImmediateArgKind(int k) { return (IsPassableKind(k) && k != K_REALADDR) || k == K_LABEL; }
// DLL parameters that take a computed value from the stack.
inline bool IsStackArgKind(int k) { return IsPassableKind(k) || k == K_LABEL; }
// Parameters of a block-script call that take a scalar of another kind converted.
inline bool IsScalarParamKind(int k) { return (IsPassableKind(k) && k != K_ADDR) || k == K_VSENTENCE; }
// Arguments that pass to a text parameter as their address.
inline bool IsTextSourceKind(int k) {
  return k == K_ADDR || k == K_DATESTRING || k == K_LABELVAR || k == K_STRING || k == K_FAXDEF || k == K_FAXDOC;
}
// Parameters that take no_value (a null address).
inline bool TakesNoValue(int k) {
  return k == K_ADDR || k == K_REALADDR || k == K_ANYVALUE || k == K_VSENTENCE || k == K_FAXDEF || k == K_FAXDOC;
}

// A dictionary entry.  Lists hang from their owner through `next`.
struct Entry {
  Entry* next = nullptr;
  std::string name;
  int16_t kind = 0;
  int16_t segment = 0;
  uint16_t offset = 0;
  uint16_t size = 0;
  uint16_t flags = 0;
  bool hasText = false;   // `text` holds an initial value
  int16_t depth = 0;      // structure definition: levels of structures inside it (kMaxNesting)
  // value A/B as raw initial-value bytes for scalars (A low word, B high word)
  uint64_t raw = 0;
  int count = 0;          // element count (arrays), parameter count (functions)
  int elemSize = 0;       // element size
  int paramSum = 0;       // running parameter size (functions)
  int16_t elemKind = 0;   // element kind (arrays of scalars or strings)
  int16_t retKind = 0;    // return kind (functions)
  Entry* def = nullptr;   // structure definition (20, 24); owner of a label (16)
  Entry* lib = nullptr;   // DLL-name or library entry (8, 28, 29, 30)
  Entry* list = nullptr;  // members (23), children (11), parameters (functions)
  Entry* values = nullptr;  // member-value list (24)
  std::string text;                    // initial text, descriptor or sentence bytes
  // initial values of an array (2, 20); most entries have none
  struct ArrayInit {
    std::vector<uint8_t> block;        // numeric array values
    std::vector<std::string> texts;    // string array values
    std::vector<char> textSet;
    std::vector<Entry*> elems;         // per element member-value chains (20)
  };
  std::unique_ptr<ArrayInit> init;
  ArrayInit& Init() {
    if (!init) init.reset(new ArrayInit);
    return *init;
  }
  ~Entry();
};

Entry* NewEntry();
void FreeList(Entry* e);
Entry* CopyEntry(const Entry* e);

// ---- tokenizer -------------------------------------------------------------------
// The open source file, read a block at a time.
struct Source {
  static constexpr size_t kBlock = 64 * 1024;
  FILE* file = nullptr;
  std::unique_ptr<char[]> buf;
  size_t pos = 0, len = 0;
  bool failed = false;  // a read failed: the input ends there and the compile fails
};

struct Lexer {
  int token = 0;
  std::string text;
  int32_t tint = 0;
  double tfloat = 0;
  int pushed = -1;
  std::string pushChars;  // characters put back into the input, last first
  int lineNumber = 1;
  int sourceIndex = 0;
  bool fileOpen = false;
  Source src;
  int userSource = 0;
  bool ended = false;
};

// ---- segments ---------------------------------------------------------------------
struct Segment {
  uint16_t size = 0;
  int16_t kind = -1;
  std::string name;
  std::unique_ptr<uint8_t[]> base;
  uint32_t cursor = 0;
};

struct Fixup {
  uint16_t seg, off;
  Entry* scope;
  Entry* label;
  int16_t refSource;
  int16_t relative;
  int16_t refLine;
  Entry* refFunction;  // function being compiled at the reference, for the error location
};

// A nameless constant of a data segment (string constants, type descriptors,
// the values of voice-sentence items): its bytes, kept in one pool, and its
// place. Nothing looks these up by name, so they stay out of the dictionary.
struct DataConst {
  uint16_t seg, off;
  uint32_t len;        // the rest of the area stays zero
  const char* bytes;   // in State::constPool
};

// Bytes kept in blocks that never move, so adding never copies what is there.
class BytePool {
 public:
  const char* Add(const void* bytes, size_t len);
  void Clear() { blocks_.clear(); used_ = kBlock; }

 private:
  static constexpr size_t kBlock = 64 * 1024;
  std::vector<std::unique_ptr<char[]>> blocks_;
  size_t used_ = kBlock;
};

struct ExportParam { std::string name; uint16_t type; uint16_t size; };
struct ExportValue { std::string name; int16_t value; };
struct ExportEntry {
  std::string name;
  uint16_t returnType = 0;
  uint16_t codeSeg = 0, codeOff = 0;
  std::vector<ExportParam> params;
  std::vector<ExportValue> values;
};

// Operand description
struct Operand {
  uint16_t seg = 0, off = 0;
  int kind = 0;
  int size = 0;
  bool indirect = false;
  uint32_t constOff = 0;
};

// Emission capture for library-call arguments, emitted right to left.
struct Captured {
  static constexpr int kMaxBytes = 32;  // the longest instruction (a 32-bit DLL call) has 24
  int room;
  int len = 0;
  uint8_t bytes[kMaxBytes];
  bool fix = false;
  Entry* scope = nullptr;
  Entry* label = nullptr;
  bool relative = false;
  // where the reference stood when it was captured, for its fix-up
  int16_t refLine = 0;
  int16_t refSource = 0;
  Entry* refFunction = nullptr;
};

// A file the compiler writes: a temporary file beside the target, put in
// place by Commit, so a failed compile leaves the old file as it was. Its
// outputs are derived files a build makes again, so the commit does not wait
// for the disk. A target that is a device (the null device, for one) is
// written directly.
class OutputFile {
 public:
  bool Open(const std::string& localPath);
  FILE* stream() const { return direct_ ? direct_ : atomic_.stream(); }
  bool Commit();  // false when a write, the flush or the rename failed
  void Abort();

 private:
  cvfs::AtomicFile atomic_{cvfs::AtomicFile::Sync::NoSync};
  FILE* direct_ = nullptr;
};

struct StringHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// The dictionary's map from name to entry: open addressing over entry
// pointers, keyed by each entry's own name text (which never changes once
// inserted). Sized ahead (Reserve) it never rehashes while a program is read.
class NameTable {
 public:
  Entry* Find(std::string_view name) const;
  bool Insert(Entry* e);  // false when the name is there already
  void Reserve(size_t entries);
  void Clear();
  size_t size() const { return count_; }
  template <typename F>
  void ForEach(F f) const {
    for (Entry* e : slots_)
      if (e) f(e);
  }

 private:
  static size_t Hash(std::string_view s) { return std::hash<std::string_view>{}(s); }
  void Grow(size_t slots);
  std::vector<Entry*> slots_;  // a power of two, at most 70% full
  size_t count_ = 0;
};

// Everything a compiler keeps during and between compiles. Each routine that
// reads or changes it takes it as its first argument, `cs`; the exported
// interface (kxcomp.h) is a thin layer over one it owns.
struct State {
  State();   // tables built, no program yet
  ~State();  // releases the dictionary
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  // tables
  int tokenKind[kTokenCodes];
  // tokenizer
  Lexer lx;
  char** sources = nullptr;
  // dictionary
  // keyed by the entry's own name text, which never changes once inserted
  NameTable dict;
  Entry* currentFunction = nullptr;
  uint64_t anonCounter = 0;
  std::vector<DataConst> constants;
  BytePool constPool;
  int nesting = 0;  // parser levels entered (kMaxNesting)
  // error location
  std::string labelText;
  int labelLine = 0;
  bool haveLocLabel = false;
  // functions
  Entry* startFunction = nullptr;
  Entry* endLabel = nullptr;
  std::vector<std::unique_ptr<Entry>> loose;  // entries outside the dictionary
  // code generation
  int generateCode = 0;
  Segment seg[kSegmentSlots];
  int nextSegment = 4;
  int currentCodeSegment = -1;
  int codeSegmentCount = 0;
  int currentDataSegment = 2;
  int lastDataSegment = 2;
  int lastVoiceSegment = 3;
  int lastFixedSegment = 3;
  std::vector<Fixup> fixups;
  std::vector<std::vector<Captured>*> capture;
  // system addresses for trace code
  uint16_t currGotoSeg = 0, currGotoOff = 0;
  // exports
  std::vector<ExportEntry> exports;
  // output
  OutputFile runFile;
  FILE* out = nullptr;  // runFile's stream while it is open
  uint32_t exportBytes = 0;
  bool sawFunctions = false;
  // last path of voice sentences
  uint16_t lastPathSeg = 0, lastPathOff = 0;
};

// One level of parser recursion; the level past kMaxNesting is refused:
//   Nest level(State& cs); KX_TRY(level.error());
class Nest {
 public:
  explicit Nest(State& cs) : nesting_(cs.nesting), ok_(++nesting_ <= kMaxNesting) {}
  ~Nest() { --nesting_; }
  Nest(const Nest&) = delete;
  Nest& operator=(const Nest&) = delete;
  int error() const { return ok_ ? 0 : kErrNesting; }

 private:
  int& nesting_;
  bool ok_;
};

// tables
void InitTables(State& cs);
int LookupKeyword(std::string_view s);
int LookupTypeName(std::string_view s);

// tokenizer
int NextToken(State& cs);  // 10503 once a read of the source failed
int PeekChar(State& cs);          // the next input character without taking it (-1 none)
void PutBackChar(State& cs, int c);
int CloseSource(State& cs);  // 10506 when the file could not be read or closed

// dictionary
int DictInsert(State& cs, Entry* e);        // takes ownership on success
int DictFind(State& cs, std::string_view name, Entry** out);
int FindMember(Entry* head, std::string_view name, Entry** out);
int AddMember(Entry* owner, Entry* m);
int LookupName(State& cs, std::string_view name, Entry** out);
int ResolveQualifiedName(State& cs, std::string_view text, uint16_t* seg, uint16_t* off, int* kind, int* size);
void DictClear(State& cs);
int SetName(Entry* e, std::string_view name);  // 10063 when too long

// system segment and descriptors
int BuildSystemSegment(State& cs);
int BuildTypeDescriptor(State& cs, Entry* e, uint16_t* seg, uint16_t* off, int* size);
int ConstantTypeDescriptor(State& cs, uint16_t* seg, uint16_t* off);
int KindTypeLetter(int kind);

// declarations
int ParseSections(State& cs);
int ParseDeclarator(State& cs, Entry* e, int constant);
int ParseStringDeclaratorAt(State& cs, Entry* e, int constant);  // "(" is current
int ParseVSentenceDefs(State& cs);
int ParseFuncDefs(State& cs);
int ParseFunctions(State& cs);

// segments and code
void InitSegmentTable(State& cs);
int AllocateData(State& cs, int size, uint16_t* seg, uint16_t* off);
int OpenNamedSegment(State& cs, const std::string& name, int* number);
int StartCodeGeneration(State& cs);
void ReleaseCodeSegments(State& cs);
int ResetCodeSegments(State& cs);
void CodePosition(State& cs, uint16_t* seg, uint16_t* off);
int AddFixup(State& cs, uint16_t seg, uint16_t off, Entry* scope, Entry* label, bool relative);
// Points the jump written at (pseg, poff) to (tseg, toff); a place outside the
// code written is a fault of the compiler (kErrEmitContract).
int PatchJump(State& cs, uint16_t pseg, uint16_t poff, uint16_t tseg, uint16_t toff, bool relative);
int ResolveFixups(State& cs);
void FreeFixups(State& cs);

// Emission. Every write first reserves `room` bytes (the segment is chained to
// the next one when they do not fit) and then writes at most that many:
// writing more than was reserved is a fault of the compiler (kErrEmitContract).
int Put(State& cs, int room, const uint8_t* bytes, int len, uint16_t* posSeg = nullptr, uint16_t* posOff = nullptr);
// `at`: a captured instruction being replayed; its fix-up keeps the
// location of the reference instead of the current one.
int PutFix(State& cs, int room, const uint8_t* bytes, int len, Entry* scope, Entry* label, bool relative,
           const struct Captured* at = nullptr);
int EmitOp(State& cs, int room, int op);
int EmitAddr(State& cs, int room, int op, uint16_t seg, uint16_t off);
int EmitAddrU16(State& cs, int room, int op, uint16_t seg, uint16_t off, uint16_t v);
int EmitU32(State& cs, int room, int op, uint32_t v);
int EmitU16(State& cs, int room, int op, uint16_t v);
int EmitI16(State& cs, int room, int op, int16_t v);
int EmitNumber(State& cs, double v);
int EmitPushInt(State& cs, int32_t v);      // 13
int EmitPushAddr(State& cs, uint16_t seg, uint16_t off);
int EmitLoad(State& cs, int kind, uint16_t seg, uint16_t off, uint16_t flags);
int EmitLoadThroughStack(State& cs, int kind);
int EmitStore(State& cs, int kind, uint16_t seg, uint16_t off, uint16_t flags);
int EmitStoreThroughStack(State& cs, int kind);
int EmitDrop(State& cs, int n);            // 23 or 28
int EmitFrame(State& cs, int n);           // 29
int EmitArith(State& cs, int op, int kind);
int ConvertTop(State& cs, int from, int to);
int ConvertTopForDll32(State& cs, int from, int to);
int ConvertSecond(State& cs, int from, int to);
int EmitLabelRef(State& cs, int room, int op, Entry* label, Entry* scope, bool relative, uint16_t* extra = nullptr, int extraLen = 0);

// statements, expressions and calls
int ParseBlock(State& cs);
int ParseExpression(State& cs, int* kind, int* size);
int ParseCondition(State& cs);
int AccessOperand(State& cs, Entry* sym, bool generate, Operand* op);
int ResolveStaticOperand(State& cs, Entry* sym, Operand* op);
int ParseOperandSizeof(State& cs, int* kind);
int ParseGosub(State& cs);
int ParseFunctionCall(State& cs, Entry* f);
int ParseRllCall(State& cs, Entry* f, Entry* libSym);
int ParseDllCall(State& cs, Entry* f);
int ParseLibraryAccess(State& cs, Entry* libSym, int* retKind);   // name "." function call
int ParseSubscript(State& cs, Entry* arr, bool gen, Operand* op);
int NewLabel(State& cs, std::string_view name, Entry** out);
// A nameless constant of `size` bytes (at least `len`) allocated in the data
// segments and holding `bytes`.
int AddDataConst(State& cs, const void* bytes, size_t len, int size, uint16_t* seg, uint16_t* off);
// A string constant: its text and terminator.
int AnonymousString(State& cs, const std::string& text, uint16_t* seg, uint16_t* off, int* size);

// exports
int AddExportEntry(State& cs, ExportEntry e);
void SetExportAddress(State& cs, const std::string& name, uint16_t seg, uint16_t off);

// output
int OpenRunFile(State& cs, const char* path);
int WriteRunFile(State& cs);
int WriteCodeSegments(State& cs);
int CloseRunFile(State& cs, char* path, int capacity);
void AbortRunFile(State& cs);  // a failed compile: the old file stays as it was
int WriteDebugFile(State& cs, FILE* f);

// the compiles of one state (the exported interface runs these on its own)
void InitCompiler(State& cs);  // tables rebuilt, code segments released
// Compiles `sources` (closed by an empty text) as one input; see KxCompileInto.
int CompileSources(State& cs, char* output, int capacity, char** sources, int writeOutput, int freshStart,
                   int writeDebug);
void GetErrorLocInfo(const State& cs, char* function, short* line, char* label, short* labelLine);
int GetVarAddr(State& cs, const char* name, int32_t* address);

// messages
std::string ErrorMessage(int code);
void PrintError(State& cs, int code, int line, const char* file);

inline void PutU16(std::vector<uint8_t>& v, uint16_t x) { v.push_back(uint8_t(x)); v.push_back(uint8_t(x >> 8)); }
inline void PutU32(std::vector<uint8_t>& v, uint32_t x) { for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i))); }

}  // namespace kxc
