// Function calls and argument passing.
#include <cstring>

#include "internal.h"
#include "parser.h"

namespace kxc {

namespace {

// Compiles calls of block-script, library and DLL functions, checking arguments against the
// callee's parameter list and emitting the code that passes them. Block-script and library calls
// share a prologue that reserves the result slot and handles arguments in two passes, with
// PendingArg carrying what the first pass learned to the second. The running argBytes must match
// what is really on the stack, because addresses are computed from it. DLL calls instead capture
// the code of each argument and replay it in reverse. Failures travel up as nonzero codes through
// KX_TRY.
bool TextParam(int k) { return InList(k, {K_ADDR, K_DATESTRING, K_STRING, K_FAXDEF, K_FAXDOC}); }
bool DataKind(int k) { return IsArgumentKind(k); }

// Records that a variable was converted to another kind for its parameter, so that the parameter's
// final value can be converted back and stored in the variable after the call.
struct WriteBack {
  int argKind;
  uint16_t seg, off;
  int paramKind;
  // The argument byte count just after the converted value was pushed, thus the end of that value
  // and not its start.
  int stackOffset;
  bool byRef;
  uint16_t extra;
};

// 1 for integer kinds, 2 for floating-point kinds, 0 for kinds that cannot take part in a numeric
// write-back.
int NumClass(int k) { return IsIntClass(k) ? 1 : (k == K_NUMBER || k == K_SMALLNUMBER) ? 2 : 0; }
int NumSize(int k) {
  switch (k) {
    case K_CHAR: return 1;
    case K_SMALLINT: return 2;
    case K_NUMBER: return 8;
    default: return 4;
  }
}

int EmitWriteBack(State& cs, const WriteBack& w) {
  int sc = NumClass(w.paramKind), tc = NumClass(w.argKind);
  if (!sc || !tc) return Put(cs, 20, nullptr, 0);
  std::vector<uint8_t> b;
  PutU16(b, OP_WRITE_BACK);
  PutU16(b, (uint16_t)sc);
  PutU16(b, (uint16_t)NumSize(w.paramKind));
  // The low byte holds the class of the target and 256 marks a variable reached by reference, so a
  // floating-point target by reference gives 258.
  PutU16(b, (uint16_t)(tc + (w.byRef ? 256 : 0)));
  PutU16(b, (uint16_t)NumSize(w.argKind));
  // Turns the end of the value into its start: a K_NUMBER whose stackOffset is 12 begins at 4. The
  // fields add up to the 20 bytes announced to Put.
  PutU32(b, (uint32_t)(w.stackOffset - (w.paramKind == K_NUMBER ? 8 : 4)));
  PutU16(b, w.seg);
  PutU16(b, w.off);
  PutU16(b, w.extra);
  return Put(cs, 20, b.data(), (int)b.size());
}

// Segments -2 and -3 mark variables addressed relative to the stack frame. FinishArgument relies
// on this to fetch their addresses and sizes at run time.
bool InFrame(const Entry* e) { return e && (e->segment == -2 || e->segment == -3); }

// Pushes a zero of the result's width, 8 bytes for K_NUMBER and 4 otherwise. It must come before
// the arguments so that the slot lies beneath them.
int PushResultSlot(State& cs, int retKind) {
  if (retKind == K_NUMBER) return EmitNumber(cs, 0.0);
  return EmitPushInt(cs, 0);
}

// An argument of a block-script or library-function call between its two
// parts: the first is emitted left to right as the arguments are read, the
// second right to left once all are read.
struct PendingArg {
  int pk = 0;               // the parameter's kind
  int s = 0;                // argument bytes before this argument
  // True once the first part has left the value or its address on the stack. It selects the branch
  // taken in FinishArgument.
  bool pushed = false;
  int e = 0;                // the argument's kind
  // Byte size handed over with the address where the parameter kind calls for one.
  int size = 0;
  Entry* sym = nullptr;     // the named variable, if any
  Operand op;
};

// A named argument: a variable, or a function or label passed by its address
// (a label not yet defined only where the parameter takes an address).
int ParseNamedArgument(State& cs, int& argBytes, std::vector<WriteBack>& wbs, PendingArg& a) {
  const int pk = a.pk;
  bool& pushed = a.pushed;
  int& e = a.e;
  int& size = a.size;
  Entry*& sym = a.sym;
  Operand& op = a.op;
  std::string name(cs.lx.text);
  int r = LookupName(cs, name, &sym);
  // Segment -1 means the function or label has been mentioned but not yet placed, so its address
  // has to be filled in by a later fix-up.
  bool unset = r == E_IdentifierNotFound || (r == 0 && (sym->kind == K_FUNCTION || sym->kind == K_LABEL) && sym->segment == -1);
  if (unset) {
    if (pk != K_ADDR) return r == E_IdentifierNotFound ? r : E_RightParenthesisExpected;
    if (r == E_IdentifierNotFound) KX_TRY(NewLabel(cs, name, &sym));
    // A function is referenced without an owner, a label together with the current function, which
    // gives the label its scope.
    KX_TRY(EmitLabelRef(cs, 6, OP_PUSH, sym, sym->kind == K_FUNCTION ? nullptr : cs.currentFunction, false));
    pushed = true;
    argBytes += 4;
    e = pk;
    // With no symbol left, FinishArgument treats the pushed address as a plain value and skips its
    // array and structure branches.
    sym = nullptr;
    KX_TRY(NextToken(cs));
    return 0;
  }
  if (r) return r;
  if (sym->kind == K_FUNCTION || sym->kind == K_LABEL) {
    if (!TextParam(pk)) return E_InvalidTypeFunctionParameter;
    KX_TRY(EmitPushAddr(cs, (uint16_t)sym->segment, sym->offset));
    pushed = true;
    argBytes += 4;
    e = pk;
    sym = nullptr;
    KX_TRY(NextToken(cs));
    return 0;
  }
  if (!DataKind(sym->kind)) return TextParam(pk) ? E_InvalidTypeConversionAttempted : E_InvalidTypeFunctionParameter;
  // This also moves past the name and its subscripts, so this path has no NextToken of its own.
  // When op.indirect is set, the computed address is already on the stack.
  KX_TRY(AccessOperand(cs, sym, true, &op));
  e = op.kind;
  size = op.size;
  bool byRef = sym->flags & F_BYREF;
  // Marks an argument that needs no conversion. Its address is normally left for FinishArgument to
  // emit, so nothing has been counted yet.
  bool rowA = false;
  if (pk == e) {
    rowA = true;
  } else if (pk == K_ANYVALUE) {
    if (!op.indirect) {
      if (byRef)
        KX_TRY(EmitLoad(cs, e, op.seg, op.off, sym->flags));
      else if (e == K_ADDR || e == K_LABELVAR || e == K_VSENTENCE)
        KX_TRY(EmitLoad(cs, e, op.seg, op.off, sym->flags));
      else if (e == K_VSDEF)
        KX_TRY(EmitLoad(cs, e, op.seg, op.off, 0x400));
      else
        KX_TRY(EmitPushAddr(cs, op.seg, op.off));
    }
    // The parameter receives an address and a size. The address is on the stack now, and
    // FinishArgument adds the size above it.
    pushed = true;
    argBytes += 4;
  } else if (TextParam(pk) && IsTextSourceKind(e)) {
    rowA = true;
    e = pk;
  } else if ((pk == K_DATENUMBER || pk == K_INTEGER) && (e == K_DATENUMBER || e == K_INTEGER)) {
    rowA = true;
    e = pk;
  } else if (IsScalarParamKind(pk)) {
    if (op.indirect)
      KX_TRY(EmitLoadThroughStack(cs, e));
    else if (e == K_VSDEF)
      KX_TRY(EmitLoad(cs, e, op.seg, op.off, 0x400));
    else
      KX_TRY(EmitLoad(cs, e, op.seg, op.off, sym->flags));
    // The kinds differ, so the callee works on a converted copy on the stack. Without the
    // write-back recorded below, its changes to the parameter would not reach the variable.
    KX_TRY(ConvertTop(cs, e, pk));
    pushed = true;
    argBytes += pk == K_NUMBER ? 8 : 4;
    // Inserting at the front makes later arguments write back first. If one variable is passed
    // twice this way, the value from the leftmost argument is stored last and stays.
    wbs.insert(wbs.begin(), WriteBack{e, op.seg, op.off, pk, argBytes, byRef, (uint16_t)op.constOff});
    e = pk;
  } else {
    return TextParam(pk) ? E_InvalidTypeConversionAttempted : E_InvalidTypeFunctionParameter;
  }
  if (rowA && op.indirect) {
    // Counts the address that AccessOperand left on the stack. Array elements and structures by
    // reference use it as a pushed value, while other operands go through the op.indirect tests in
    // FinishArgument.
    argBytes += 4;
    pushed = sym->kind == K_ARRAY || sym->kind == K_STRUCTARRAY || (sym->kind == K_STRUCT && byRef);
  }
  return 0;
}

// A character or integer constant, negated after a minus sign.
int ParseIntegerArgument(State& cs, bool neg, int& argBytes, PendingArg& a) {
  const int pk = a.pk;
  int& s = a.s;
  bool& pushed = a.pushed;
  int& e = a.e;
  int& size = a.size;
  int32_t v = cs.lx.tint;
  // Negating through unsigned arithmetic wraps for the smallest 32-bit value, where signed
  // negation would be undefined.
  if (neg) v = (int32_t)(0u - (uint32_t)v);
  int ck = Tok(cs) == T_CHARCONST ? K_CHAR : K_INTEGER;
  KX_TRY(EmitPushInt(cs, v));
  pushed = true;
  argBytes += 4;
  if (pk == K_ANYVALUE) {
    // A constant has no address of its own, so the address of the copy just pushed is pushed too.
    // Starting from 0, the value takes bytes 0 to 4 and the address 4 to 8. Moving s to 4 makes
    // the argument begin at the address, not at the value.
    KX_TRY(EmitFrame(cs, -4));
    argBytes += 4;
    s += 4;
    e = ck;
    size = ck == K_CHAR ? 1 : 4;
  } else {
    if (pk != ck) KX_TRY(ConvertTop(cs, ck, pk));
    // The conversion widened the value from 4 to 8 bytes, and the count has to follow.
    if (pk == K_NUMBER) argBytes += 4;
    e = pk;
    size = 4;
  }
  KX_TRY(NextToken(cs));
  return 0;
}

// A floating-point constant, negated after a minus sign.
int ParseFloatArgument(State& cs, bool neg, int& argBytes, PendingArg& a) {
  const int pk = a.pk;
  int& s = a.s;
  bool& pushed = a.pushed;
  int& e = a.e;
  int& size = a.size;
  double v = neg ? -cs.lx.tfloat : cs.lx.tfloat;
  KX_TRY(EmitNumber(cs, v));
  pushed = true;
  argBytes += 8;
  if (pk == K_ANYVALUE) {
    // Same scheme as for integers, but the value takes 8 bytes: from 0, argBytes ends at 12 and s
    // at 8.
    KX_TRY(EmitFrame(cs, -8));
    argBytes += 4;
    s += 8;
    e = K_NUMBER;
    size = 8;
  } else {
    if (pk != K_NUMBER) {
      KX_TRY(ConvertTop(cs, K_NUMBER, pk));
      // The 8-byte constant shrank to a 4-byte value when it was converted.
      argBytes -= 4;
    }
    e = pk;
    size = 8;
  }
  KX_TRY(NextToken(cs));
  return 0;
}

// A data definition: the type descriptor of a variable or of a constant.
int ParseDataDefArgument(State& cs, int& argBytes, PendingArg& a) {
  const int pk = a.pk;
  bool& pushed = a.pushed;
  int& e = a.e;
  int& size = a.size;
  Entry*& sym = a.sym;
  Operand& op = a.op;
  KX_TRY(NextToken(cs));
  uint16_t ds, dof;
  // Stays 4 for a constant, because ConstantTypeDescriptor reports no size.
  int dsize = 4;
  if (Tok(cs) == T_IDENT) {
    Entry* v;
    KX_TRY(LookupName(cs, cs.lx.text, &v));
    Operand vo;
    KX_TRY(AccessOperand(cs, v, false, &vo));
    // The descriptor describes the entry of the variable itself, so the operand found just above
    // is not used for it.
    KX_TRY(BuildTypeDescriptor(cs, v, &ds, &dof, &dsize));
  } else if (Tok(cs) == T_CHARCONST || Tok(cs) == T_FLOATCONST || Tok(cs) == T_INTCONST || Tok(cs) == T_STRCONST) {
    KX_TRY(ConstantTypeDescriptor(cs, &ds, &dof));
    KX_TRY(NextToken(cs));
  } else {
    return E_IdentifierExpected;
  }
  // From here on the descriptor is passed like a string: op holds its address, size its length,
  // and no symbol remains to divert FinishArgument.
  sym = nullptr;
  op.seg = ds;
  op.off = dof;
  e = K_STRING;
  size = dsize;
  if (pk == K_ANYVALUE) {
    KX_TRY(EmitPushAddr(cs, ds, dof));
    pushed = true;
    argBytes += 4;
  }
  return 0;
}

// The first part of the argument for parameter p, up to its comma.
int ParseArgumentFirst(State& cs, Entry* p, int& argBytes, std::vector<WriteBack>& wbs, PendingArg& a) {
  int& pk = a.pk;
  pk = p->kind;
  bool neg = false;
  if (Tok(cs) == T_MINUS) {
    KX_TRY(NextToken(cs));
    // A minus sign is accepted before a numeric constant only; a variable or a general expression
    // after it is refused.
    if (Tok(cs) != T_FLOATCONST && Tok(cs) != T_INTCONST) return E_NumberExpectedAfterMinusSign;
    neg = true;
  }
  int& s = a.s;
  // Must be taken before the argument emits anything, since FinishArgument finds the start of the
  // argument by its distance from the top of the stack.
  s = argBytes;
  bool& pushed = a.pushed;
  int& e = a.e;
  int& size = a.size;
  Operand& op = a.op;
  switch (Tok(cs)) {
    case T_IDENT: {
      KX_TRY(ParseNamedArgument(cs, argBytes, wbs, a));
      break;
    }
    case T_ADDROF: {
      KX_TRY(NextToken(cs));
      if (Tok(cs) != T_IDENT) return E_IdentifierExpected;
      Entry* v;
      KX_TRY(LookupName(cs, cs.lx.text, &v));
      KX_TRY(AccessOperand(cs, v, true, &op));
      if (pk == K_ADDR) {
        // An indirect operand already has its address on the stack, and a second push would put
        // the byte count out of step.
        if (!op.indirect) KX_TRY(EmitPushAddr(cs, op.seg, op.off));
      } else if (pk == K_REALADDR) {
        if (op.indirect)
          KX_TRY(EmitOp(cs, 2, OP_TO_REAL_ADDRESS));
        else
          KX_TRY(EmitAddr(cs, 6, OP_REAL_ADDRESS + ((v->flags & F_BYREF) ? 1 : 0), op.seg, op.off));
      } else {
        return E_InvalidTypeConversionAttempted;
      }
      pushed = true;
      argBytes += 4;
      e = pk;
      size = 4;
      break;
    }
    case T_SIZEOF: {
      int k;
      KX_TRY(ParseOperandSizeof(cs, &k));
      if (pk != K_INTEGER) KX_TRY(ConvertTop(cs, K_INTEGER, pk));
      pushed = true;
      argBytes += 4;
      e = pk;
      size = 4;
      break;
    }
    case T_CHARCONST: case T_INTCONST: {
      KX_TRY(ParseIntegerArgument(cs, neg, argBytes, a));
      break;
    }
    case T_FLOATCONST: {
      KX_TRY(ParseFloatArgument(cs, neg, argBytes, a));
      break;
    }
    case T_STRCONST: {
      if (pk != K_DATESTRING && pk != K_STRING && pk != K_ANYVALUE) return E_InvalidTypeFunctionParameter;
      // For text parameters only the location and size are noted here; FinishArgument pushes them
      // once the arguments to the right are finished.
      KX_TRY(AnonymousString(cs, cs.lx.text, &op.seg, &op.off, &size));
      e = K_STRING;
      if (pk == K_ANYVALUE) {
        KX_TRY(EmitPushAddr(cs, op.seg, op.off));
        pushed = true;
        argBytes += 4;
      }
      KX_TRY(NextToken(cs));
      break;
    }
    case T_NOVALUE: {
      if (!TakesNoValue(pk)) return E_FunctionCallParameterTypeDoesNot;
      // The empty value differs by kind: a real address becomes zero, the other accepted kinds get
      // segment 0xFFFF with offset 0.
      if (pk == K_REALADDR)
        KX_TRY(EmitPushAddr(cs, 0, 0));
      else
        KX_TRY(EmitPushAddr(cs, 0xFFFF, 0));
      pushed = true;
      argBytes += 4;
      e = pk;
      size = 0;
      KX_TRY(NextToken(cs));
      break;
    }
    case T_DATADEF: {
      KX_TRY(ParseDataDefArgument(cs, argBytes, a));
      break;
    }
    default:
      return E_InvalidFunctionParameter;
  }
  if (Tok(cs) == T_COMMA) {
    // The comma is consumed together with line ends after it, so an argument list can continue on
    // the next line.
    KX_TRY(NextToken(cs));
    KX_TRY(SkipEols(cs));
  } else if (Tok(cs) != T_RPAREN) {
    return E_CommaRightParenthesisExpected;
  }
  return 0;
}

// The second part of an argument, after the arguments to its right.
int FinishArgument(State& cs, PendingArg& a, int& argBytes) {
  const int pk = a.pk, s = a.s, e = a.e, size = a.size;
  bool& pushed = a.pushed;
  Entry* const sym = a.sym;
  const Operand& op = a.op;
  if (pushed) {
    if (pk == K_ANYVALUE) {
      // When such a parameter is passed on from the frame, its size is known only at run time and
      // is read from the word 4 bytes below its slot.
      if (sym && sym->kind == K_ANYVALUE && InFrame(sym))
        KX_TRY(EmitAddr(cs, 10, OP_LOAD_WORD, (uint16_t)sym->segment, (uint16_t)(sym->offset - 4)));
      else
        KX_TRY(EmitPushInt(cs, size));
      argBytes += 4;
      KX_TRY(EmitFrame(cs, s - argBytes));
    } else if (sym && (sym->kind == K_ARRAY || sym->kind == K_STRUCTARRAY)) {
      if (pk == K_STRING || pk == K_DATESTRING) {
        KX_TRY(EmitPushInt(cs, size));
        argBytes += 4;
      }
      KX_TRY(EmitFrame(cs, s - argBytes));
      // EmitFrame yields the place where the element's address is stored. Loading through it
      // replaces that with the address itself, which is what the callee expects.
      KX_TRY(EmitLoadThroughStack(cs, K_INTEGER));
    } else if (sym && sym->kind == K_STRUCT && (sym->flags & F_BYREF)) {
      KX_TRY(EmitFrame(cs, s - argBytes));
      KX_TRY(EmitLoadThroughStack(cs, K_INTEGER));
    } else {
      KX_TRY(EmitFrame(cs, s - argBytes));
    }
  } else if (InFrame(sym)) {
    if (InList(e, {K_DATESTRING, K_STRING, K_VSDEF, K_FAXDEF})) {
      // The variable's own size word lies 4 bytes below its slot and is forwarded first, so the
      // callee finds the size beneath the address just as this function did.
      KX_TRY(EmitAddr(cs, 10, OP_LOAD_WORD, (uint16_t)sym->segment, (uint16_t)(sym->offset - 4)));
      argBytes += 4;
    }
    if (op.indirect)
      KX_TRY(EmitFrame(cs, s - argBytes));
    else
      KX_TRY(EmitAddr(cs, 10, OP_LOAD_WORD, (uint16_t)sym->segment, sym->offset));
    // A frame slot already holds an address, so the word is loaded and handed on instead of taking
    // the address of the slot.
    pushed = true;
  } else {
    if (e == K_ARRAY || e == K_STRUCTARRAY) {
      // Size of one element: 40 bytes in 10 elements give 4. The test for a zero count avoids a
      // division by zero. Structure arrays take the size from their definition instead.
      int es = sym && sym->count ? sym->size / sym->count : size;
      if (e == K_STRUCTARRAY && sym && sym->def) es = sym->def->size;
      KX_TRY(EmitPushInt(cs, es));
      argBytes += 4;
    }
    if (InList(e, {K_ARRAY, K_DATESTRING, K_STRUCTARRAY, K_STRING, K_VSDEF, K_FAXDEF, K_FAXDOC})) {
      // The total size goes above the element size and directly below the address.
      // DllSizeofArgument depends on this order when it reads them at 4 and 8 bytes below a slot.
      KX_TRY(EmitPushInt(cs, size));
      argBytes += 4;
    }
    if (op.indirect) {
      if (pk != K_STRUCT) {
        KX_TRY(EmitFrame(cs, s - argBytes));
        KX_TRY(EmitLoadThroughStack(cs, K_INTEGER));
      }
    } else if (e == K_FAXDEF) {
      // Two instructions written by hand, a push of the address and a mark on it, with the low
      // byte of each word first. Both must stay together in one 10-byte Put.
      uint8_t b[10] = {OP_PUSH, 0, uint8_t(op.seg), uint8_t(op.seg >> 8), uint8_t(op.off), uint8_t(op.off >> 8), OP_MARK_ADDRESS, 0, 1, 0};
      KX_TRY(Put(cs, 10, b, 10));
    } else {
      KX_TRY(EmitPushAddr(cs, op.seg, op.off));
    }
    pushed = true;
  }
  if (pushed) argBytes += 4;
  return 0;
}

// The arguments of a block-script or library-function call.
int ParseCallArguments(State& cs, Entry* first, int& argBytes, std::vector<WriteBack>& wbs) {
  // Nothing of the second pass can be emitted until the whole list is read, so the state of each
  // argument is kept here.
  std::vector<PendingArg> args;
  for (Entry* p = first;; p = p->next) {
    if (Tok(cs) == T_RPAREN) {
      if (p) return E_NotEnoughArgumentsSpecifiedFunctionCall;
      break;
    }
    if (!p) return E_RightParenthesisExpected;
    args.emplace_back();
    KX_TRY(ParseArgumentFirst(cs, p, argBytes, wbs, args.back()));
  }
  // Going right to left leaves the word of the first argument on top of the stack.
  for (size_t i = args.size(); i-- > 0;) KX_TRY(FinishArgument(cs, args[i], argBytes));
  return 0;
}

// ---- library calls --------------------------------------------------------------------

int ValueClass(int k) {
  switch (k) {
    case K_CHAR: return 0;
    case K_SMALLINT: return 1;
    case K_NUMBER: return 3;
    default: return 2;
  }
}

// by value: 33-40 or 151-158
int EmitArgVariable(State& cs, int kind, uint16_t seg, uint16_t off, bool byRef, bool w32) {
  if (!cs.generateCode) return 0;
  int c = ValueClass(kind);
  if (c == 2 && !IsWordKind(kind)) {
    KX_TRY(Put(cs, 6, nullptr, 0));
    return E_CompilerErrorType3Code1;
  }
  // An integer by reference for a 32-bit DLL gives 151 + 2 + 4 = 157; a character by value for the
  // others gives 33.
  int op = (w32 ? 151 : 33) + c + (byRef ? 4 : 0);
  return EmitAddr(cs, 6, op, seg, off);
}

// immediate: 42-44
int EmitArgImmediate(State& cs, int kind, uint32_t v, double d, bool w32) {
  if (!cs.generateCode) return 0;
  if (!IsImmediateArgKind(kind)) {
    KX_TRY(Put(cs, kind == K_NUMBER ? 10 : 6, nullptr, 0));
    return E_CompilerErrorType3Code3;
  }
  if (kind == K_NUMBER) {
    uint64_t bits;
    // Copies the bit pattern of the double so that it can be written as two 32-bit halves, low
    // half first. With the opcode this makes 10 bytes.
    std::memcpy(&bits, &d, 8);
    std::vector<uint8_t> b;
    PutU16(b, 44);
    PutU32(b, (uint32_t)bits);
    PutU32(b, (uint32_t)(bits >> 32));
    return Put(cs, 10, b.data(), (int)b.size());
  }
  // The short form serves 16-bit calls with a K_SMALLINT; 32-bit calls pass it as a full word.
  return EmitU32(cs, 6, (kind == K_SMALLINT && !w32) ? OP_ARG16_SHORT : OP_ARG16_WORD, v);
}

// from the stack: 45-48 or 145-148
int EmitArgFromStack(State& cs, int kind, bool w32) {
  if (!cs.generateCode) return 0;
  if (!IsStackArgKind(kind)) {
    KX_TRY(Put(cs, 2, nullptr, 0));
    return E_CompilerErrorType3Code4;
  }
  return EmitOp(cs, 2, (w32 ? OP_ARG32_FROM_STACK : OP_ARG16_FROM_STACK) + ValueClass(kind));
}

int EmitRealAddr(State& cs, uint16_t seg, uint16_t off, bool byRef, bool w32) {
  return EmitAddr(cs, 6, (w32 ? OP_REAL_ADDRESS32 : OP_REAL_ADDRESS) + (byRef ? 1 : 0), seg, off);
}

// The two sorts of DLL call convert differently, so conversions for DLL arguments must go through
// here and not straight to ConvertTop.
int Conv(State& cs, int from, int to, bool w32) { return w32 ? ConvertTopForDll32(cs, from, to) : ConvertTop(cs, from, to); }

bool PassableKind(int k) { return IsPassableKind(k); }

// A named argument of a library call: a variable, or a label passed by its
// address.
int DllNamedArgument(State& cs, Entry* p, bool w32) {
  int pk = p->kind;
  std::string name(cs.lx.text);
  Entry* sym;
  int r = LookupName(cs, name, &sym);
  bool unset = r == E_IdentifierNotFound || (r == 0 && (sym->kind == K_FUNCTION || sym->kind == K_LABEL) && sym->segment == -1);
  if (unset) {
    if (pk != K_ADDR) return r == E_IdentifierNotFound ? r : E_RightParenthesisExpected;
    if (r == E_IdentifierNotFound) KX_TRY(NewLabel(cs, name, &sym));
    if (sym->kind == K_FUNCTION) {
      if (cs.generateCode) return E_CompilerErrorType3Code3;
    } else {
      KX_TRY(EmitLabelRef(cs, 6, OP_ARG16_WORD, sym, cs.currentFunction, false));
    }
    return NextToken(cs);
  }
  if (r) return r;
  if (sym->kind == K_LABEL && pk == K_ADDR) {
    // The address is known, so it goes out as an immediate: segment 3, offset 0x20 gives
    // 0x00200003.
    KX_TRY(EmitU32(cs, 6, OP_ARG16_WORD, (uint32_t)(uint16_t)sym->segment | ((uint32_t)sym->offset << 16)));
    return NextToken(cs);
  }
  if (!DataKind(sym->kind)) return E_InvalidTypeFunctionParameter;
  bool byRef = sym->flags & F_BYREF;
  // Equal kinds are passed without conversion, by value or by address. Differing kinds take the
  // load, convert and pass route at the end.
  if (sym->kind == pk) {
    Operand op;
    KX_TRY(ResolveStaticOperand(cs, sym, &op));
    bool byAddress = false;
    switch (sym->kind) {
      case 1: case 4: case 6: case 10: case 12: case 17: case 19: case 21:
        // The parameter's declaration decides: with F_ADDROF the callee gets the variable's
        // address, otherwise a copy of its value.
        if (p->flags & F_ADDROF) {
          byAddress = true;
        } else {
          return EmitArgVariable(cs, op.kind, op.seg, op.off, byRef, w32);
        }
        break;
      case K_ARRAY:
        if (sym->elemKind != p->elemKind) return E_FunctionCallParameterTypeDoesNot;
        byAddress = true;
        break;
      case K_STRUCTARRAY: case K_STRUCT:
        // Compares the definitions by identity, so two structures with the same layout but
        // separate definitions do not match.
        if (sym->def != p->def) return E_FunctionCallParameterTypeDoesNot;
        byAddress = true;
        break;
      case K_DATESTRING: case K_STRING: case K_FAXDEF: case K_FAXDOC:
        byAddress = true;
        break;
      default:
        return E_InvalidTypeFunctionParameter;
    }
    if (byAddress) {
      // The real address is first put on the stack and then moved from there into the argument
      // area.
      KX_TRY(EmitRealAddr(cs, op.seg, op.off, byRef, w32));
      return EmitOp(cs, 2, w32 ? OP_ARG32_WORD_FROM_STACK : OP_ARG16_WORD_FROM_STACK);
    }
    return 0;
  }
  Operand op;
  KX_TRY(AccessOperand(cs, sym, true, &op));
  if (op.indirect)
    KX_TRY(EmitLoadThroughStack(cs, op.kind));
  else
    KX_TRY(EmitLoad(cs, op.kind, op.seg, op.off, sym->flags));
  KX_TRY(Conv(cs, op.kind, pk, w32));
  if (!PassableKind(pk)) return E_InvalidTypeFunctionParameter;
  return EmitArgFromStack(cs, pk, w32);
}

// The size of a variable or of an array element as a library call's argument.
int DllSizeofArgument(State& cs, Entry* p, bool w32) {
  int pk = p->kind;
  KX_TRY(NextToken(cs));
  if (Tok(cs) != T_IDENT) return E_IdentifierExpected;
  Entry* v;
  KX_TRY(LookupName(cs, cs.lx.text, &v));
  bool array = v->kind == K_ARRAY || v->kind == K_STRUCTARRAY;
  bool element = false;
  int size = v->size;
  if (array) {
    Operand op;
    KX_TRY(ParseSubscript(cs, v, false, &op));
    // A subscript makes the operand's kind differ from the array's own, which tells one element
    // from the whole array.
    element = op.kind != v->kind;
    size = op.size;
  } else {
    KX_TRY(NextToken(cs));
  }
  bool frame = v->segment == -2;
  bool fromFrame = frame && (array || InList(v->kind, {K_DATESTRING, K_STRING, K_ANYVALUE, K_VSDEF}));
  // For a frame variable at offset 20, the whole size is read at 16 and the size of an element at
  // 12.
  uint16_t below = (uint16_t)(v->offset - (element ? 8 : 4));
  if (pk == K_INTEGER) {
    // 35 and 153 are the by-value opcodes of EmitArgVariable for class 2, so the size word is
    // passed like an integer variable.
    if (fromFrame) return EmitAddr(cs, 6, w32 ? 153 : 35, 0xFFFE, below);
    if (v->kind == K_ANYVALUE) return E_CompilerErrorType2Code14;
    return EmitU32(cs, 6, OP_ARG16_WORD, (uint32_t)size);
  }
  if (v->kind == K_ANYVALUE && !frame) return E_CompilerErrorType2Code13;
  if (fromFrame)
    KX_TRY(EmitAddr(cs, 10, OP_LOAD_WORD, 0xFFFE, below));
  else
    KX_TRY(EmitPushInt(cs, size));
  KX_TRY(Conv(cs, K_INTEGER, pk, w32));
  return EmitArgFromStack(cs, pk, w32);
}

// Emits the code for one argument and leaves the token after it. `neg` matters for the integer and
// floating-point cases; the caller has made sure that a minus sign precedes nothing else.
int DllArgument(State& cs, Entry* p, bool w32, bool neg) {
  int pk = p->kind;
  switch (Tok(cs)) {
    case T_IDENT: return DllNamedArgument(cs, p, w32);
    case T_ADDROF: {
      KX_TRY(NextToken(cs));
      if (Tok(cs) != T_IDENT) return E_IdentifierExpected;
      Entry* v;
      KX_TRY(LookupName(cs, cs.lx.text, &v));
      Operand op;
      KX_TRY(AccessOperand(cs, v, true, &op));
      if (pk == K_ADDR) {
        if (op.indirect) return EmitOp(cs, 2, w32 ? OP_ARG32_WORD_FROM_STACK : OP_ARG16_WORD_FROM_STACK);
        return EmitU32(cs, 6, OP_ARG16_WORD, (uint32_t)op.seg | ((uint32_t)op.off << 16));
      }
      if (pk == K_REALADDR || ((p->flags & F_ADDROF) && v->kind == pk)) {
        if (op.indirect)
          KX_TRY(Conv(cs, K_ADDR, K_REALADDR, w32));
        else
          KX_TRY(EmitRealAddr(cs, op.seg, op.off, v->flags & F_BYREF, w32));
        return EmitOp(cs, 2, w32 ? OP_ARG32_WORD_FROM_STACK : OP_ARG16_WORD_FROM_STACK);
      }
      return E_InvalidTypeConversionAttempted;
    }
    case T_SIZEOF: return DllSizeofArgument(cs, p, w32);
    case T_CHARCONST: {
      int32_t v = cs.lx.tint;
      // A constant of the parameter's own kind goes out as an immediate. Otherwise it is pushed,
      // converted and taken from the stack, as the other constant cases also do.
      if (pk == K_CHAR) {
        KX_TRY(EmitArgImmediate(cs, K_CHAR, (uint32_t)v, 0, w32));
      } else {
        KX_TRY(EmitPushInt(cs, v));
        KX_TRY(Conv(cs, K_CHAR, pk, w32));
        KX_TRY(EmitArgFromStack(cs, pk, w32));
      }
      return NextToken(cs);
    }
    case T_FLOATCONST: {
      double d = neg ? -cs.lx.tfloat : cs.lx.tfloat;
      if (pk == K_NUMBER) {
        KX_TRY(EmitArgImmediate(cs, K_NUMBER, 0, d, w32));
      } else {
        KX_TRY(EmitNumber(cs, d));
        KX_TRY(Conv(cs, K_NUMBER, pk, w32));
        KX_TRY(EmitArgFromStack(cs, pk, w32));
      }
      return NextToken(cs);
    }
    case T_INTCONST: {
      int32_t v = cs.lx.tint;
      if (neg) v = (int32_t)(0u - (uint32_t)v);
      if (pk == K_INTEGER) {
        KX_TRY(EmitArgImmediate(cs, K_INTEGER, (uint32_t)v, 0, w32));
      } else {
        KX_TRY(EmitPushInt(cs, v));
        KX_TRY(Conv(cs, K_INTEGER, pk, w32));
        KX_TRY(EmitArgFromStack(cs, pk, w32));
      }
      return NextToken(cs);
    }
    case T_STRCONST: {
      uint16_t sseg, co;
      int csize;
      KX_TRY(AnonymousString(cs, cs.lx.text, &sseg, &co, &csize));
      KX_TRY(EmitRealAddr(cs, sseg, co, false, w32));
      KX_TRY(EmitOp(cs, 2, w32 ? OP_ARG32_WORD_FROM_STACK : OP_ARG16_WORD_FROM_STACK));
      return NextToken(cs);
    }
    case T_NOVALUE:
      // Written as one word, 0xFFFF is segment 0xFFFF with offset 0, the same empty address that
      // block-script calls use.
      if (pk == K_ADDR) KX_TRY(EmitU32(cs, 6, OP_ARG16_WORD, 0xFFFFu));
      else if (pk == K_REALADDR) KX_TRY(EmitU32(cs, 6, OP_ARG16_WORD, 0));
      else return E_DLLTypeFunctionCallYouCan;
      return NextToken(cs);
    default:
      return E_InvalidFunctionParameter;
  }
}

// The arguments of a DLL call: each is parsed with its code held back, then
// the held code is emitted right to left.
int ParseDllArguments(State& cs, Entry* first, bool w32) {
  std::vector<std::vector<Captured>> held;
  int index = 0;
  for (Entry* p = first;; p = p->next, ++index) {
    if (Tok(cs) == T_RPAREN) {
      if (p) return E_NotEnoughArgumentsSpecifiedFunctionCall;
      break;
    }
    if (!p) return E_RightParenthesisExpected;
    // The comma is checked before each argument after the first, whereas ParseArgumentFirst
    // consumes it after the argument.
    if (index > 0) {
      if (Tok(cs) != T_COMMA) return E_CommaRightParenthesisExpected;
      KX_TRY(NextToken(cs));
      KX_TRY(SkipEols(cs));
    }
    bool neg = false;
    if (Tok(cs) == T_MINUS) {
      KX_TRY(NextToken(cs));
      if (Tok(cs) != T_FLOATCONST && Tok(cs) != T_INTCONST) return E_NumberExpectedAfterMinusSign;
      neg = true;
    }
    held.emplace_back();
    // Holding the code back lets the source be read left to right while the order of emission is
    // decided later.
    KX_TRY(CaptureInto(cs, held.back(), [&] { return DllArgument(cs, p, w32, neg); }));
  }
  // For two arguments the code of the second is emitted first, then that of the first.
  for (size_t i = held.size(); i-- > 0;) KX_TRY(Replay(cs, held[i]));
  return 0;
}

// "(arguments)" of a call of a block-script function: the result slot, the
// arguments and their frame; leaves the closing parenthesis as the token.
int ParseCallPrologue(State& cs, Entry* f, int& argBytes, std::vector<WriteBack>& wbs) {
  KX_TRY(NextToken(cs));
  if (Tok(cs) != T_LPAREN) return E_LeftParenthesisExpected;
  KX_TRY(PushResultSlot(cs, f->retKind));
  KX_TRY(NextToken(cs));
  argBytes = 0;
  KX_TRY(ParseCallArguments(cs, f->list, argBytes, wbs));
  if (argBytes > kMaxArgBytes) return E_CompiledProgramLargerThanMaximumAllowable;  // the stack moves of the call would not fit 16 bits
  // Pushes the address of the result slot beneath the arguments. Two integer arguments make
  // argBytes 16, so with a 4-byte result the distance is -20.
  KX_TRY(EmitFrame(cs, -(argBytes + (f->retKind == K_NUMBER ? 8 : 4))));
  // Counts the result address just pushed; the call instruction carries this total.
  argBytes += 4;
  if (Tok(cs) != T_RPAREN) return E_RightParenthesisExpected;
  return 0;
}

}  // namespace

int ParseFunctionCall(State& cs, Entry* f) {
  int argBytes = 0;
  std::vector<WriteBack> wbs;
  KX_TRY(ParseCallPrologue(cs, f, argBytes, wbs));
  // the call is written before the line may end, so its fix-up names the call's line
  uint16_t extra[1] = {(uint16_t)argBytes};
  // Going through a label reference allows a call to a function that is not yet defined; the
  // address is then supplied by a fix-up.
  KX_TRY(EmitLabelRef(cs, 8, (f->flags & F_EXPORT) ? OP_CALL_EXPORT : OP_CALL, f, nullptr, true, extra, 1));
  KX_TRY(NextToken(cs));
  // Has to follow the call, because the parameters hold their final values only then.
  for (const WriteBack& w : wbs) KX_TRY(EmitWriteBack(cs, w));
  return 0;
}

int ParseRllCall(State& cs, Entry* f, Entry* libSym) {
  int argBytes = 0;
  std::vector<WriteBack> wbs;
  KX_TRY(ParseCallPrologue(cs, f, argBytes, wbs));
  KX_TRY(NextToken(cs));
  // Seven words, 14 bytes: the library and the function are each named by segment and offset,
  // followed by the parameter count and the argument bytes.
  std::vector<uint8_t> b;
  PutU16(b, OP_CALL_LIBRARY);
  PutU16(b, (uint16_t)libSym->segment);
  PutU16(b, libSym->offset);
  PutU16(b, (uint16_t)f->segment);
  PutU16(b, f->offset);
  PutU16(b, (uint16_t)f->count);
  PutU16(b, (uint16_t)argBytes);
  return Put(cs, 14, b.data(), (int)b.size());
}

int ParseDllCall(State& cs, Entry* f) {
  KX_TRY(NextToken(cs));
  if (Tok(cs) != T_LPAREN) return E_LeftParenthesisExpected;
  KX_TRY(PushResultSlot(cs, f->retKind));
  KX_TRY(NextToken(cs));
  bool w32 = f->kind == K_DLL32;
  KX_TRY(ParseDllArguments(cs, f->list, w32));
  // Names the result slot by its distance below the stack top: -8 for K_NUMBER and -4 for other
  // results.
  uint16_t rseg = 0xFFFE, roff = (uint16_t)(int16_t)(f->retKind == K_NUMBER ? -8 : -4);
  // For a 32-bit DLL the 16 bytes are the 14 of the plain form plus the word for the parameter
  // count.
  int room = f->kind == K_DLL32 ? 16 : f->kind == K_WINDLL ? 26 : 14;
  int member;
  switch (f->retKind) {
    case K_CHAR: member = 0; break;
    case K_SMALLINT: member = 1; break;
    case K_DATENUMBER: case K_SMALLNUMBER: case K_INTEGER: member = 2; break;
    case K_NUMBER: member = 3; break;
    // No call opcode exists for this result kind. It is refused when code is generated, while a
    // check without output goes on.
    default: member = -1; break;
  }
  uint16_t lseg = f->lib ? (uint16_t)f->lib->segment : 0, loff = f->lib ? f->lib->offset : 0;
  std::vector<uint8_t> b;
  if (f->kind == K_WINDLL) {
    uint32_t bytes = 0;
    // Small parameters are widened to 2 bytes: sizes 1, 8 and 4 add up to 2 + 8 + 4 = 14.
    for (Entry* p = f->list; p; p = p->next) bytes += (p->size == 1 || p->size == 2) ? 2 : p->size == 8 ? 8 : 4;
    uint16_t ds, dof;
    int dsize;
    KX_TRY(BuildTypeDescriptor(cs, f, &ds, &dof, &dsize));
    if (cs.generateCode && member < 0) {
      KX_TRY(Put(cs, room, nullptr, 0));
      return E_CompilerErrorType3Code5;
    }
    PutU16(b, (uint16_t)(OP_CALL_WINDLL + member));
    PutU16(b, lseg); PutU16(b, loff);
    PutU16(b, (uint16_t)f->segment); PutU16(b, f->offset);
    PutU16(b, (uint16_t)f->count);
    PutU32(b, bytes);
    PutU16(b, ds); PutU16(b, dof);
    PutU16(b, rseg); PutU16(b, roff);
  } else {
    if (cs.generateCode && member < 0) {
      KX_TRY(Put(cs, room, nullptr, 0));
      return E_CompilerErrorType3Code5;
    }
    PutU16(b, (uint16_t)((f->kind == K_DLL32 ? OP_CALL_DLL32 : OP_CALL_DLL16) + member));
    PutU16(b, lseg); PutU16(b, loff);
    PutU16(b, (uint16_t)f->segment); PutU16(b, f->offset);
    if (f->kind == K_DLL32) PutU16(b, (uint16_t)f->count);
    PutU16(b, rseg); PutU16(b, roff);
  }
  // The call is emitted while the closing parenthesis is still the token, before reading on can
  // move to another line.
  KX_TRY(Put(cs, room, b.data(), (int)b.size()));
  if (Tok(cs) != T_RPAREN) return E_RightParenthesisExpected;
  return NextToken(cs);
}

}  // namespace kxc
