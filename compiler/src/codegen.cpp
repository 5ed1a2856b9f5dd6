// Segment table, data allocation, instruction emitters, fix-ups and exports.
#include <cstring>

#include "internal.h"

namespace kxc {

// ---- segment table and data allocation --------------------------------------------

void InitSegmentTable(State& cs) {
  // Slots 0 to 3 are in use from the start, so nextSegment ends up at 4, the first number
  // OpenSegmentNumber will hand out.
  for (int i = 0; i < kSegmentSlots; ++i) {
    Segment& s = cs.seg[i];
    // The kind follows the values set elsewhere: 1 is code, 2 is data, 3 is data in the voice
    // chain and 4 is a named segment. Slots above 4 stay at -1 until they are opened.
    s.kind = i <= 4 ? (int16_t)i : (int16_t)-1;
    s.size = i == 3 ? 4 : 0;
    s.name.clear();
    // Slot 1 keeps its buffer and cursor, because OpenCodeSegment reuses a buffer it finds there
    // and resets the cursor itself.
    if (i != 1) {
      s.base.reset();
      s.cursor = 0;
    }
  }
  cs.nextSegment = 4;
  cs.currentDataSegment = 2;
  cs.lastDataSegment = 2;
  cs.lastVoiceSegment = 3;
  cs.lastFixedSegment = 3;
}

static int OpenSegmentNumber(State& cs, int* number) {
  // The check comes before the increment, so a refused request leaves nextSegment as it was.
  if (cs.nextSegment >= kSegmentSlots) return E_CompiledProgramLargerThanMaximumAllowable;
  *number = cs.nextSegment++;
  return 0;
}

// Reserves a range and returns its address by advancing the size counter; no bytes are written
// here. With 10 bytes used, a request for 6 returns offset 10 and leaves the size at 16.
int AllocateData(State& cs, int size, uint16_t* seg, uint16_t* off) {
  if (size < 0 || size > kSegCapacity) return E_CompiledProgramLargerThanMaximumAllowable;
  int cur = cs.currentDataSegment;
  if (cur < 0 || cur >= kSegmentSlots) return E_CompiledProgramLargerThanMaximumAllowable;
  // An item is never split. If it does not fit whole, a new segment is opened and the rest of the
  // old one stays unused; filling a segment exactly to its capacity is allowed.
  if (size + cs.seg[cur].size > kSegCapacity) {
    int n;
    KX_TRY(OpenSegmentNumber(cs, &n));
    Segment& s = cs.seg[n];
    s.name.clear();
    // The new segment continues the chain that ran full. After the last voice segment it is again
    // kind 3 and begins at 4, as slot 3 does in InitSegmentTable; after any other segment it is
    // plain data, even when the full one was named.
    if (cur == cs.lastVoiceSegment) {
      s.kind = 3;
      s.size = 4;
      cs.lastVoiceSegment = n;
    } else {
      s.kind = 2;
      s.size = 0;
      cs.lastDataSegment = n;
    }
    cs.currentDataSegment = cur = n;
  }
  *seg = (uint16_t)cur;
  *off = cs.seg[cur].size;
  cs.seg[cur].size = (uint16_t)(cs.seg[cur].size + size);
  return 0;
}

int OpenNamedSegment(State& cs, const std::string& name, int* number) {
  // The name is checked before a number is taken, so a name that is too long uses up no slot.
  if ((int)name.size() > kMaxSegmentName) return E_VariableNameTooLong;
  KX_TRY(OpenSegmentNumber(cs, number));
  Segment& s = cs.seg[*number];
  s.size = 0;
  s.kind = 4;
  s.name = name;
  // From here AllocateData places everything in the named segment, so the caller must save the
  // previous number and put it back.
  cs.currentDataSegment = *number;
  // ReleaseCodeSegments gives numbers back starting just above this one, so the named segment
  // keeps its number when code is discarded.
  cs.lastFixedSegment = *number;
  return 0;
}

// ---- code segments ------------------------------------------------------------------

static int OpenCodeSegment(State& cs) {
  Segment& s = cs.seg[cs.currentCodeSegment];
  // The buffer is allocated once per slot. The nothrow form turns a failed allocation into an
  // error code, and the buffer is zeroed at every opening because a kept one still holds earlier
  // code.
  if (!s.base) {
    s.base.reset(new (std::nothrow) uint8_t[kSegCapacity]);
    if (!s.base) return E_NoMoreSystemMemoryAvailable;
  }
  std::memset(s.base.get(), 0, kSegCapacity);
  s.cursor = 0;
  s.size = 0;
  s.kind = 1;
  return 0;
}

int StartCodeGeneration(State& cs) {
  cs.currentCodeSegment = 1;
  cs.codeSegmentCount = 1;
  KX_TRY(OpenCodeSegment(cs));
  // OpenCodeSegment has just set cursor and size to 0. Skipping four bytes leaves them zero and
  // puts the first instruction at offset 4.
  cs.seg[1].cursor += 4;
  cs.seg[1].size += 4;
  return 0;
}

static int NextCodeSegment(State& cs) {
  // The count includes slot 1 and is raised before the test, so kMaxCodeSegments segments are
  // accepted and the next one is refused.
  ++cs.codeSegmentCount;
  if (cs.codeSegmentCount >= kMaxCodeSegments + 1) return E_CompiledProgramLargerThanMaximumAllowable;
  int n;
  KX_TRY(OpenSegmentNumber(cs, &n));
  cs.currentCodeSegment = n;
  return OpenCodeSegment(cs);
}

void ReleaseCodeSegments(State& cs) {
  // After InitSegmentTable lastFixedSegment is at least 3, so the loop begins at slot 4 or higher
  // and slot 1 keeps its buffer for the next start.
  int f = cs.lastFixedSegment + 1;
  if (cs.nextSegment != f) {
    cs.nextSegment = f;
    for (int i = f; i < kSegmentSlots; ++i) {
      if (cs.seg[i].base) {
        cs.seg[i].base.reset();
        cs.seg[i].size = 0;
        cs.seg[i].cursor = 0;
      }
    }
  }
  // With -1 here, EnsureCodeRoom refuses to emit and CodePosition reports 0:0 until
  // StartCodeGeneration runs again.
  cs.currentCodeSegment = -1;
}

int ResetCodeSegments(State& cs) {
  ReleaseCodeSegments(cs);
  if (cs.generateCode == 1) return StartCodeGeneration(cs);
  return 0;
}

// Reports where the next byte would go. If the next instruction has to move to a new segment, this
// position receives the linking jump instead, so an address taken here still leads to that
// instruction.
void CodePosition(State& cs, uint16_t* seg, uint16_t* off) {
  if (cs.currentCodeSegment < 0) {
    *seg = 0;
    *off = 0;
    return;
  }
  *seg = (uint16_t)cs.currentCodeSegment;
  *off = (uint16_t)cs.seg[cs.currentCodeSegment].cursor;
}

static int EnsureCodeRoom(State& cs, int n) {
  if (cs.currentCodeSegment < 0) return E_CompiledProgramLargerThanMaximumAllowable;
  Segment& s = cs.seg[cs.currentCodeSegment];
  // Put writes at most n bytes, so more than 26 stay free after each write, which leaves space for
  // the six-byte jump below. For n = 10 at least 37 bytes must be free.
  if ((int)(kSegCapacity - s.cursor) > n + 26) return 0;
  int old = cs.currentCodeSegment;
  // The new segment is opened before the jump is written because the jump needs its number; the
  // old number was saved since this call changes currentCodeSegment.
  KX_TRY(NextCodeSegment(cs));
  Segment& o = cs.seg[old];
  uint8_t* p = o.base.get() + o.cursor;
  // The jump has a two-byte opcode, then segment and offset, low byte first. Going on in segment 5
  // gives the operand bytes 05 00 00 00, the start of that segment.
  p[0] = OP_JUMP;
  p[1] = 0;
  p[2] = uint8_t(cs.currentCodeSegment);
  p[3] = uint8_t(cs.currentCodeSegment >> 8);
  p[4] = 0;
  p[5] = 0;
  o.cursor += 6;
  return 0;
}

// room is the space to guarantee and len the bytes really written. Callers also pass len 0 to
// reserve without writing, which can still move the code on to a new segment.
int Put(State& cs, int room, const uint8_t* bytes, int len, uint16_t* posSeg, uint16_t* posOff) {
  if (len > room || len < 0) return kErrEmitContract;
  if (!cs.generateCode) return 0;
  // While a capture is active the instruction goes to the innermost list and has no address yet,
  // so posSeg and posOff are left unset. PutFix handles capture itself for that reason.
  if (!cs.capture.empty()) {
    if (len > Captured::kMaxBytes) return kErrEmitContract;
    Captured& c = cs.capture.back()->emplace_back();
    c.room = room;
    c.len = len;
    if (len) std::memcpy(c.bytes, bytes, len);
    return 0;
  }
  KX_TRY(EnsureCodeRoom(cs, room));
  // The position is read after EnsureCodeRoom, since that call may have switched segments.
  uint16_t s, o;
  CodePosition(cs, &s, &o);
  if (posSeg) *posSeg = s;
  if (posOff) *posOff = o;
  Segment& sg = cs.seg[cs.currentCodeSegment];
  if (len) std::memcpy(sg.base.get() + sg.cursor, bytes, len);
  sg.cursor += len;
  return 0;
}

// Emits an instruction whose label has no address yet and notes where it lies, so that
// ResolveFixups can fill in the target. During capture the label details travel with the stored
// bytes instead.
int PutFix(State& cs, int room, const uint8_t* bytes, int len, Entry* scope, Entry* label, bool relative, const Captured* at) {
  if (!cs.generateCode) return 0;
  if (!cs.capture.empty()) {
    if (len > room || len < 0 || len > Captured::kMaxBytes) return kErrEmitContract;
    Captured c;
    c.room = room;
    c.len = len;
    if (len) std::memcpy(c.bytes, bytes, len);
    c.fix = true;
    c.scope = scope;
    c.label = label;
    c.relative = relative;
    // at carries the place of the original reference. Without it the current lexer position is
    // used, with the source index stored from zero and never below 0.
    if (at) {
      c.refLine = at->refLine;
      c.refSource = at->refSource;
      c.refFunction = at->refFunction;
    } else {
      int src = cs.lx.sourceIndex - 1;
      c.refLine = (int16_t)cs.lx.lineNumber;
      c.refSource = (int16_t)(src > 0 ? src : 0);
      c.refFunction = cs.currentFunction;
    }
    cs.capture.back()->push_back(std::move(c));
    return 0;
  }
  uint16_t s, o;
  KX_TRY(Put(cs, room, bytes, len, &s, &o));
  KX_TRY(AddFixup(cs, s, o, scope, label, relative));
  // AddFixup has just stamped the current position on the new entry. It is replaced by the
  // original one, so an undefined label is reported where it was written.
  if (at) {
    Fixup& f = cs.fixups.back();
    f.refLine = at->refLine;
    f.refSource = at->refSource;
    f.refFunction = at->refFunction;
  }
  return 0;
}

namespace {

// Builds one instruction: a two-byte opcode, then operands appended low byte first whatever the
// host's byte order. Opcode and operands together must fit in 32 bytes.
struct Ins {
  uint8_t b[32];
  int n = 0;
  explicit Ins(int op) { u16((uint16_t)op); }
  Ins& u16(uint16_t v) {
    b[n++] = uint8_t(v);
    b[n++] = uint8_t(v >> 8);
    return *this;
  }
  Ins& u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) b[n++] = uint8_t(v >> (8 * i));
    return *this;
  }
  Ins& addr(uint16_t seg, uint16_t off) { return u16(seg).u16(off); }
  Ins& f64(double d) {
    uint64_t v;
    // The copy reads the bit pattern of the double without converting its value.
    std::memcpy(&v, &d, 8);
    for (int i = 0; i < 8; ++i) b[n++] = uint8_t(v >> (8 * i));
    return *this;
  }
};

inline int PutIns(State& cs, int room, const Ins& i) { return Put(cs, room, i.b, i.n); }

// value class: 0 character, 1 short, 2 word, 3 number, -1 none
int ClassOf(int kind) {
  // The class is added to the first opcode of a load or store family, so each family must list its
  // opcodes in the order character, short, word, number.
  switch (kind) {
    case K_CHAR: return 0;
    case K_SMALLINT: return 1;
    case K_ADDR: case K_DATENUMBER: case K_SMALLNUMBER: case K_LABELVAR: case K_LABEL:
    case K_INTEGER: case K_REALADDR: case K_ANYVALUE: case K_VSENTENCE:
      return 2;
    case K_NUMBER: return 3;
    default: return -1;
  }
}

bool StoreWord(int kind) { return IsWordKind(kind); }

}  // namespace

int EmitOp(State& cs, int room, int op) { return PutIns(cs, room, Ins(op)); }
int EmitAddr(State& cs, int room, int op, uint16_t seg, uint16_t off) { return PutIns(cs, room, Ins(op).addr(seg, off)); }
int EmitAddrU16(State& cs, int room, int op, uint16_t seg, uint16_t off, uint16_t v) {
  return PutIns(cs, room, Ins(op).addr(seg, off).u16(v));
}
int EmitU32(State& cs, int room, int op, uint32_t v) { return PutIns(cs, room, Ins(op).u32(v)); }
int EmitU16(State& cs, int room, int op, uint16_t v) { return PutIns(cs, room, Ins(op).u16(v)); }
int EmitI16(State& cs, int room, int op, int16_t v) { return PutIns(cs, room, Ins(op).u16((uint16_t)v)); }
int EmitNumber(State& cs, double v) { return PutIns(cs, 10, Ins(OP_PUSH_NUMBER).f64(v)); }
int EmitPushInt(State& cs, int32_t v) { return PutIns(cs, 6, Ins(OP_PUSH).u32((uint32_t)v)); }
// Has the same layout as EmitPushInt, with the segment in the low half. Segment 2, offset 16 gives
// the bytes 02 00 10 00, the same as pushing the integer 1048578.
int EmitPushAddr(State& cs, uint16_t seg, uint16_t off) { return PutIns(cs, 6, Ins(OP_PUSH).addr(seg, off)); }

int EmitLoad(State& cs, int kind, uint16_t seg, uint16_t off, uint16_t flags) {
  if (!cs.generateCode) return 0;
  bool byref = flags & F_BYREF;
  switch (kind) {
    case K_ARRAY: case K_DATESTRING: case K_STRUCTARRAY: case K_STRING: case K_STRUCT: case K_VSDEF:
      // 0xFFFD is -3 as a signed value, the segment that ParseExportPrototype gives to parameters.
      // For these and for by-reference items the address is fetched with a word load instead of
      // being pushed as a constant.
      if (byref || seg == 0xFFFD) return PutIns(cs, 10, Ins(OP_LOAD_WORD).addr(seg, off));
      // The push and the marking instruction are written as one ten-byte unit, so a segment change
      // cannot come between them.
      if (flags & 0x400) return PutIns(cs, 10, Ins(OP_PUSH).addr(seg, off).u16(OP_MARK_ADDRESS).u16(0));
      return PutIns(cs, 10, Ins(OP_PUSH).addr(seg, off));
    case K_VSENTENCE:
      return PutIns(cs, 10, Ins(byref ? OP_LOAD_VSENTENCE_VIA_PTR : OP_LOAD_WORD).addr(seg, off));
    default: {
      int c = ClassOf(kind);
      // A kind without a value class still reserves its room before the type error is returned. If
      // that reservation fails, its error is the one reported.
      if (c < 0) {
        KX_TRY(Put(cs, 10, nullptr, 0));
        return E_CompilerErrorType3Code1;
      }
      return PutIns(cs, 10, Ins((byref ? OP_LOAD_VIA_PTR : OP_LOAD) + c).addr(seg, off));
    }
  }
}

int EmitLoadThroughStack(State& cs, int kind) {
  int c = ClassOf(kind);
  // Here a kind without a class emits nothing and succeeds, whereas EmitStoreThroughStack returns
  // an error for it.
  if (c < 0) return Put(cs, 2, nullptr, 0);
  return PutIns(cs, 2, Ins(OP_LOAD_THROUGH_STACK + c));
}

int EmitStore(State& cs, int kind, uint16_t seg, uint16_t off, uint16_t flags) {
  if (!cs.generateCode) return 0;
  int c = ClassOf(kind);
  // ClassOf counts more kinds as words than may be stored, so a word kind that IsWordKind rejects
  // is turned into an error.
  if (c == 2 && !StoreWord(kind)) c = -1;
  if (c < 0) {
    KX_TRY(Put(cs, 6, nullptr, 0));
    return E_CompilerErrorType3Code2;
  }
  return PutIns(cs, 6, Ins(((flags & F_BYREF) ? OP_STORE_VIA_PTR : OP_STORE) + c).addr(seg, off));
}

int EmitStoreThroughStack(State& cs, int kind) {
  if (!cs.generateCode) return 0;
  int c = ClassOf(kind);
  if (c < 0) {
    KX_TRY(Put(cs, 2, nullptr, 0));
    return E_CompilerErrorType3Code6;
  }
  return PutIns(cs, 2, Ins(OP_STORE_THROUGH_STACK + c));
}

int EmitDrop(State& cs, int n) {
  // Four bytes have a short form without an operand. Other amounts are passed as a negative 16-bit
  // value: 12 becomes 0xFFF4.
  if (n == 4) return PutIns(cs, 2, Ins(OP_DROP));
  return PutIns(cs, 4, Ins(OP_MOVE_STACK).u16((uint16_t)(int16_t)(-n)));
}

int EmitFrame(State& cs, int n) { return PutIns(cs, 4, Ins(OP_FRAME_ADDRESS).u16((uint16_t)(int16_t)n)); }

// The opcodes of each family must follow the order add, subtract, multiply, divide. T_STAR on
// K_NUMBER gives OP_ADD_NUMBER + 2.
int EmitArith(State& cs, int op, int kind) {
  int base;
  switch (op) {
    case T_PLUS: base = 0; break;
    case T_MINUS: base = 1; break;
    case T_STAR: base = 2; break;
    case T_SLASH: base = 3; break;
    case T_AND: return PutIns(cs, 2, Ins(kind == K_NUMBER ? OP_BIT_AND_NUMBER : OP_BIT_AND));
    // Every token not listed above ends up as a bitwise or, so the caller has to pass arithmetic
    // and bit operators only.
    default: return PutIns(cs, 2, Ins(kind == K_NUMBER ? OP_BIT_OR_NUMBER : OP_BIT_OR));
  }
  int first = kind == K_NUMBER ? OP_ADD_NUMBER : kind == K_SMALLNUMBER ? OP_ADD_SMALLNUMBER : OP_ADD;
  return PutIns(cs, 2, Ins(first + base));
}

namespace {

enum ConvRow { R_INT, R_NUMBER, R_SMALL, R_STRING, R_ADDRLIKE, R_VOICE, R_OTHER };

ConvRow RowOf(int k, bool dll32) {
  if (IsIntClass(k)) return R_INT;
  switch (k) {
    case K_NUMBER: return R_NUMBER;
    case K_SMALLNUMBER: return R_SMALL;
    case K_DATESTRING: case K_STRING: return R_STRING;
    case K_ADDR: case K_ARRAY: case K_LABELVAR: case K_STRUCTARRAY: case K_STRUCT: case K_ANYVALUE:
      return R_ADDRLIKE;
    case K_LABEL: return dll32 ? R_ADDRLIKE : R_OTHER;
    case K_VSDEF: case K_VSENTENCE: return R_VOICE;
    default: return R_OTHER;
  }
}

// 0 nothing, >0 instruction, <0 error
int ConvCode(int from, int to, bool dll32) {
  ConvRow r = RowOf(from, dll32);
  int real = dll32 ? OP_TO_REAL_ADDRESS32 : OP_TO_REAL_ADDRESS;
  // Strings and address-like kinds already serve as addresses and need no instruction. Integers
  // are accepted as addresses only for 32-bit DLL calls.
  if (to == K_ADDR) {
    if (r == R_STRING || r == R_ADDRLIKE) return 0;
    if (dll32 && r == R_INT) return 0;
    return -1;
  }
  if (IsIntClass(to)) {
    switch (r) {
      case R_INT: return 0;
      case R_NUMBER: return OP_NUMBER_TO_INT;
      case R_SMALL: return OP_SMALLNUMBER_TO_INT;
      case R_STRING: return OP_STRING_TO_INT;
      default: return -1;
    }
  }
  if (to == K_NUMBER) {
    switch (r) {
      case R_INT: return OP_INT_TO_NUMBER;
      case R_NUMBER: return 0;
      case R_SMALL: return OP_SMALLNUMBER_TO_NUMBER;
      case R_STRING: return OP_STRING_TO_NUMBER;
      default: return -1;
    }
  }
  if (to == K_SMALLNUMBER) {
    switch (r) {
      case R_INT: return OP_INT_TO_SMALLNUMBER;
      case R_NUMBER: return OP_NUMBER_TO_SMALLNUMBER;
      case R_SMALL: return 0;
      case R_STRING: return OP_STRING_TO_SMALLNUMBER;
      default: return -1;
    }
  }
  if (to == K_REALADDR) {
    switch (r) {
      case R_STRING: case R_ADDRLIKE: case R_VOICE: return real;
      default: return -1;
    }
  }
  if (to == K_VSENTENCE) return r == R_VOICE ? 0 : -1;
  return -1;
}

int Convert(State& cs, int from, int to, bool dll32) {
  if (to == K_ANYVALUE) return 0;
  // Type errors are still found when no code is generated, so both modes reject the same
  // conversions.
  if (!cs.generateCode) {
    return ConvCode(from, to, dll32) < 0 ? E_InvalidTypeConversionAttempted : 0;
  }
  int c = ConvCode(from, to, dll32);
  if (c < 0) {
    KX_TRY(Put(cs, 2, nullptr, 0));
    return E_InvalidTypeConversionAttempted;
  }
  // Room is reserved even if no instruction is needed, just as in the case that emits one.
  if (c == 0) return Put(cs, 2, nullptr, 0);
  return PutIns(cs, 2, Ins(c));
}

}  // namespace

int ConvertTop(State& cs, int from, int to) { return Convert(cs, from, to, false); }
int ConvertTopForDll32(State& cs, int from, int to) { return Convert(cs, from, to, true); }

int ConvertSecond(State& cs, int from, int to) {
  int c = 0;
  bool fromNum = IsIntClass(from) || from == K_NUMBER || from == K_SMALLNUMBER;
  if (!fromNum) {
    KX_TRY(Put(cs, 2, nullptr, 0));
    return E_InvalidTypeConversionAttempted;
  }
  // Only the source kind has been checked so far. A pair that matches no branch, such as integer
  // to integer, leaves c at 0, emits nothing and succeeds.
  if (IsIntClass(from) && to == K_SMALLNUMBER) c = OP_SECOND_INT_TO_SMALLNUMBER;
  else if (IsIntClass(from) && to == K_NUMBER) c = OP_SECOND_INT_TO_NUMBER;
  else if (from == K_SMALLNUMBER && IsIntClass(to)) c = OP_SECOND_SMALLNUMBER_TO_INT;
  else if (from == K_SMALLNUMBER && to == K_NUMBER) c = OP_SECOND_SMALLNUMBER_TO_NUMBER;
  else if (from == K_NUMBER && IsIntClass(to)) c = OP_SECOND_NUMBER_TO_INT;
  else if (from == K_NUMBER && to == K_SMALLNUMBER) c = OP_SECOND_NUMBER_TO_SMALLNUMBER;
  if (!c) return Put(cs, 2, nullptr, 0);
  return PutIns(cs, 2, Ins(c));
}

int EmitLabelRef(State& cs, int room, int op, Entry* label, Entry* scope, bool relative, uint16_t* extra, int extraLen) {
  Ins i(op);
  // For an undefined label the segment field is written as 0xFFFF, a placeholder that PatchJump
  // overwrites. The extra words follow the address, so patching does not touch them.
  i.addr((uint16_t)label->segment, label->offset);
  for (int k = 0; k < extraLen; ++k) i.u16(extra[k]);
  // A label that is already defined gets its absolute address at once; scope and relative matter
  // only for references that wait for a fix-up.
  if (label->segment == -1) return PutFix(cs, room, i.b, i.n, scope, label, relative);
  return PutIns(cs, room, i);
}

// ---- fix-ups ------------------------------------------------------------------------

int AddFixup(State& cs, uint16_t seg, uint16_t off, Entry* scope, Entry* label, bool relative) {
  Fixup f;
  f.seg = seg;
  f.off = off;
  f.scope = scope;
  f.label = label;
  int src = cs.lx.sourceIndex - 1;
  f.refSource = (int16_t)(src > 0 ? src : 0);
  f.relative = relative ? 1 : 0;
  f.refLine = (int16_t)cs.lx.lineNumber;
  f.refFunction = cs.currentFunction;
  // push_back reports lack of memory by throwing, which is turned into an error code like those of
  // the other emitters.
  try {
    cs.fixups.push_back(f);
  } catch (...) {
    return E_NoMoreSystemMemoryAvailable;
  }
  return 0;
}

int PatchJump(State& cs, uint16_t pseg, uint16_t poff, uint16_t tseg, uint16_t toff, bool relative) {
  if (!cs.generateCode) return 0;
  // the jump must lie wholly in code already written
  if (pseg >= kSegmentSlots) return kErrEmitContract;
  Segment& s = cs.seg[pseg];
  // The six bytes checked are the opcode and the address field, the part that every patched
  // instruction has.
  if (s.kind != 1 || !s.base || (uint32_t)poff + 6 > s.cursor) return kErrEmitContract;
  uint8_t* p = s.base.get() + poff + 2;
  // The distance counts from the start of the instruction, not from its end.
  int d = (int)toff - (int)poff;
  if (relative && tseg == pseg && d >= -32768 && d <= 32767) {
    // 0xFFFE in the segment field marks the relative form. A jump at 100 to 40 has distance -60
    // and gets the bytes FE FF C4 FF. A target in another segment or out of 16-bit range takes the
    // absolute form below.
    p[0] = 0xFE;
    p[1] = 0xFF;
    p[2] = uint8_t(d);
    p[3] = uint8_t((uint16_t)d >> 8);
  } else {
    p[0] = uint8_t(tseg);
    p[1] = uint8_t(tseg >> 8);
    p[2] = uint8_t(toff);
    p[3] = uint8_t(toff >> 8);
  }
  return 0;
}

int ResolveFixups(State& cs) {
  // This must wait until every function body is parsed, because only then are forward references
  // defined. It stops at the first reference that fails.
  for (const Fixup& f : cs.fixups) {
    int err = 0;
    if (f.label->segment == -1)
      err = E_LabelReferencedButNotDefined;
    else if (f.scope && f.label->def != f.scope)
      err = E_AttemptGotoLabelOutsideCurrentFunction;
    if (err) {
      // Puts the reader's position back to the reference, so the error names that line and
      // function. Adding 1 undoes the zero-based index stored in the fix-up.
      cs.lx.lineNumber = f.refLine;
      cs.lx.sourceIndex = f.refSource + 1;
      cs.currentFunction = f.refFunction;
      cs.labelText.clear();
      cs.labelLine = 0;
      return err;
    }
    KX_TRY(PatchJump(cs, f.seg, f.off, (uint16_t)f.label->segment, f.label->offset, f.relative != 0));
  }
  return 0;
}

void FreeFixups(State& cs) {
  cs.fixups.clear();
  cs.fixups.shrink_to_fit();
}

// ---- export table -------------------------------------------------------------------

int AddExportEntry(State& cs, ExportEntry e) {
  cs.exports.push_back(std::move(e));
  return 0;
}

void SetExportAddress(State& cs, const std::string& name, uint16_t seg, uint16_t off) {
  // ParseExportPrototype adds the entry and ParseFunctionBody later supplies its address. A name
  // that is not in the table is ignored.
  for (ExportEntry& e : cs.exports)
    if (e.name == name) {
      e.codeSeg = seg;
      e.codeOff = off;
      return;
    }
}

}  // namespace kxc
