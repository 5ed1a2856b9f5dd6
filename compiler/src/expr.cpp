// Operands, expressions, conditions and statements of function bodies.
#include <cstring>

#include "internal.h"
#include "parser.h"

namespace kxc {

namespace {

// Parses the bodies of functions in one pass and emits stack-machine code as the tokens go by,
// with no syntax tree in between. The parsing functions start on the first token of their
// construct, leave the first token after it in the shared State, and return 0 or an error code
// that ends the parse. A name is first turned into an Operand, either a fixed segment and offset
// or an address pushed at run time, and its indirect flag decides which load or store follows.
// Statements build on expressions and on a separate grammar for conditions. Forward jumps are
// emitted with an empty target and patched later, while a label used before its definition gets an
// entry that the definition fills in.
bool ResultKindOk(int k) { return IsVariableKind(k); }

// Starts on the token before a possible point and steps over it itself. With no point the operand
// stays as it was. isDef means that st is itself the definition holding the member list; otherwise
// the list is reached through st->def. An isDef call goes one level further through the chosen
// member, a plain call stops after one member.
int ParseFieldSelect(State& cs, Entry* st, bool isDef, bool gen, Operand* op) {
  KX_TRY(NextToken(cs));
  if (Tok(cs) != T_POINT) return 0;
  KX_TRY(NextToken(cs));
  if (Tok(cs) != T_IDENT) return E_IdentifierExpected;
  Entry* def = isDef ? st : st->def;
  if (!def || (!isDef && st->kind != K_STRUCT && st->kind != K_STRUCTARRAY)) return E_AttemptAccessStructureFieldNonStructure;
  Entry* m;
  KX_TRY(FindMember(def->list, cs.lx.text, &m));
  op->constOff += m->offset;
  // The base address is already on the stack and takes offsets in its upper 16 bits, so a member
  // at offset 6 adds 6 << 16 = 393216. The shift is done unsigned to avoid signed overflow. A
  // member at offset 0 needs no code.
  if (gen && m->offset) {
    KX_TRY(EmitPushInt(cs, (int32_t)((uint32_t)m->offset << 16)));
    KX_TRY(EmitArith(cs, T_PLUS, K_INTEGER));
  }
  op->kind = m->kind;
  op->size = m->size;
  if (isDef) return ParseFieldSelect(cs, m, false, gen, op);
  return NextToken(cs);
}

}  // namespace

// Starts on the array's name. Without a bracket the operand describes the whole array and keeps
// the array's kind; with one it describes the element. With gen set, the array's address must
// already be on top of the stack, because the byte offset is added to it. With gen clear, nothing
// is emitted.
int ParseSubscript(State& cs, Entry* arr, bool gen, Operand* op) {
  if (arr->kind != K_ARRAY && arr->kind != K_STRUCTARRAY) return E_AttemptUseSubscriptNonArrayVariable;
  int n = arr->count;
  // The size covers all elements, so 40 bytes and a count of 10 give 4 per element. A count of
  // zero gives 0 and avoids the division.
  int esz = n ? arr->size / n : 0;
  op->kind = arr->kind;
  op->size = arr->size;
  KX_TRY(NextToken(cs));
  if (Tok(cs) != T_LBRACKET) return 0;
  KX_TRY(NextToken(cs));
  if (Tok(cs) == T_IDENT) {
    Entry* x;
    KX_TRY(LookupName(cs, cs.lx.text, &x));
    // Without code generation the value of the subscript does not matter, so the name only has to
    // exist.
    if (!gen) {
      KX_TRY(NextToken(cs));
    } else {
      Operand xo;
      KX_TRY(AccessOperand(cs, x, true, &xo));
      if (!IsNumericKind(xo.kind)) return E_InvalidTypeConversionAttempted;
      if (xo.indirect)
        KX_TRY(EmitLoadThroughStack(cs, xo.kind));
      else
        KX_TRY(EmitLoad(cs, xo.kind, xo.seg, xo.off, x->flags));
      // Subscripts count from 1. For a value of 3 and 4-byte elements the emitted code computes (3
      // - 1) * 4 = 8, shifts it into the offset half and adds it to the base address below.
      KX_TRY(ConvertTop(cs, xo.kind, K_INTEGER));
      KX_TRY(EmitPushInt(cs, 1));
      KX_TRY(EmitArith(cs, T_MINUS, K_INTEGER));
      KX_TRY(EmitPushInt(cs, esz));
      KX_TRY(EmitArith(cs, T_STAR, K_INTEGER));
      KX_TRY(EmitU16(cs, 4, OP_SHIFT_LEFT, 16));
      KX_TRY(EmitArith(cs, T_PLUS, K_INTEGER));
    }
  } else if (Tok(cs) == T_INTCONST || Tok(cs) == T_CHARCONST || Tok(cs) == T_FLOATCONST) {
    double v = Tok(cs) == T_FLOATCONST ? cs.lx.tfloat : (double)cs.lx.tint;
    // Written as a negated test so that a NaN fails too. With n = 10, the values 0 and 11 are
    // refused while 10.5 passes and is cut to 10 below.
    if (!(v >= 1 && v < (double)n + 1)) return E_ArraySubscriptOutBounds;
    // Constant subscripts are folded at compile time: subscript 3 with 4-byte elements gives 8.
    // The result goes into constOff and, when not zero, onto the address on the stack.
    uint32_t byteOff = (uint32_t)((long)v - 1) * (uint32_t)esz;
    op->constOff += byteOff;
    if (gen && byteOff) {
      KX_TRY(EmitPushInt(cs, (int32_t)(byteOff << 16)));
      KX_TRY(EmitArith(cs, T_PLUS, K_INTEGER));
    }
    KX_TRY(NextToken(cs));
  } else {
    return E_InvalidTypeArraySubscript;
  }
  op->kind = arr->kind == K_ARRAY ? (int)arr->elemKind : (int)K_STRUCT;
  op->size = esz;
  if (Tok(cs) != T_RBRACKET) return E_RightSquareBracketExpected;
  // The current token is still the closing bracket; ParseFieldSelect steps over it, so it must not
  // be consumed here.
  if (arr->kind == K_STRUCTARRAY) return ParseFieldSelect(cs, arr->def, true, gen, op);
  return NextToken(cs);
}

// Resolves the operand to a fixed segment and offset, so indirect stays false. For the kinds that
// may have components, the whole access path is gathered as text and resolved in one go.
int ResolveStaticOperand(State& cs, Entry* sym, Operand* op) {
  op->seg = (uint16_t)sym->segment;
  op->off = sym->offset;
  op->kind = sym->kind;
  op->size = sym->size;
  op->indirect = false;
  op->constOff = 0;
  switch (sym->kind) {
    case 1: case 4: case 6: case 7: case 10: case 12: case 15: case 16: case 17: case 19: case 21: case 22:
    case 25: case 26: case 27: case 33: case 34:
      return NextToken(cs);
    case 2: case 20: case 24: {
      std::string path;
      int depth = 0;
      for (;;) {
        int t = Tok(cs);
        if (!(t == T_POINT || t == T_IDENT || t == T_LBRACKET || t == T_RBRACKET || t == T_INTCONST)) break;
        // A closing bracket that was not opened within this path belongs to an enclosing
        // subscript, as after b in a[b], and is left for that caller.
        if (t == T_RBRACKET && depth == 0) break;
        // A component of a by-reference variable has no fixed address. The character is put back
        // because ParseSubscript begins with NextToken and must read the bracket again;
        // AccessOperand catches this error code and takes the run-time route.
        if ((sym->flags & F_BYREF) && (t == T_POINT || t == T_LBRACKET || t == T_RBRACKET)) {
          PutBackChar(cs, cs.lx.text[0]);
          return E_ConstantArraySubscriptExpectedButNon;
        }
        path += cs.lx.text;
        if ((int)path.size() > kMaxAccessPath) return E_VariableNameTooLong;
        if (t == T_LBRACKET) ++depth;
        if (t == T_RBRACKET) --depth;
        KX_TRY(NextToken(cs));
      }
      uint16_t s, o;
      int k, sz;
      KX_TRY(ResolveQualifiedName(cs, path, &s, &o, &k, &sz));
      // The path may end on something other than a variable, so the kind found is checked before
      // it is handed on.
      if (!ResultKindOk(k)) return E_InvalidItemLeftHandSideAssignment;
      op->seg = s;
      op->off = o;
      op->kind = k;
      op->size = sz;
      return 0;
    }
    default:
      return E_VariableConstantExpectedButIdentifierAnother;
  }
}

// Yields one of two forms. With indirect false, seg and off locate the value and nothing was
// pushed. With indirect true, the address is on the stack if gen is set, and kind and size are
// those of the selected component. Callers must test indirect before they choose a load or store.
int AccessOperand(State& cs, Entry* sym, bool gen, Operand* op) {
  op->seg = (uint16_t)sym->segment;
  op->off = sym->offset;
  op->kind = sym->kind;
  op->size = sym->size;
  op->indirect = false;
  op->constOff = 0;
  switch (sym->kind) {
    case 1: case 4: case 6: case 7: case 10: case 12: case 13: case 15: case 16: case 17: case 19: case 21:
    case 22: case 25: case 26: case 27: case 33: case 34:
      return NextToken(cs);
    // The fixed address is tried first. Only the error that marks a by-reference component falls
    // through to the run-time route; success and other errors are returned as they are.
    case 24: {
      int r = ResolveStaticOperand(cs, sym, op);
      if (r != E_ConstantArraySubscriptExpectedButNon) return r;
      op->seg = (uint16_t)sym->segment;
      op->off = sym->offset;
      break;
    }
    case 2: case 20:
      break;
    default:
      return E_VariableConstantExpectedButIdentifierAnother;
  }
  // The base must be pushed before the subscript or field is parsed, since their code adds to the
  // value on top of the stack.
  if (gen) KX_TRY(EmitLoad(cs, sym->kind, (uint16_t)sym->segment, sym->offset, sym->flags));
  if (sym->kind == K_STRUCT) {
    op->kind = K_STRUCT;
    op->size = sym->size;
    KX_TRY(ParseFieldSelect(cs, sym, false, gen, op));
  } else {
    KX_TRY(ParseSubscript(cs, sym, gen, op));
    // Only constant steps are in constOff. A variable subscript shows up in the address on the
    // stack alone.
    op->off = (uint16_t)(op->off + op->constOff);
  }
  op->indirect = true;
  if (!ResultKindOk(op->kind)) return E_InvalidItemLeftHandSideAssignment;
  return 0;
}

// The size reported is one more than the text length, so "abc" gives 4. The assignment code
// compares this size with that of the target.
int AnonymousString(State& cs, const std::string& text, uint16_t* seg, uint16_t* off, int* size) {
  *size = (int)text.size() + 1;
  return AddDataConst(cs, text.data(), text.size(), *size, seg, off);
}

// Makes a label entry tied to the current function. Segment -1 marks it as not yet defined, which
// ParseLabelDefinition relies on to tell a forward reference from a duplicate. The unique_ptr lets
// go only after DictInsert has succeeded, so an early return frees the entry.
int NewLabel(State& cs, std::string_view name, Entry** out) {
  std::unique_ptr<Entry> e(NewEntry());
  KX_TRY(SetName(e.get(), name));
  e->kind = K_LABEL;
  e->segment = -1;
  e->def = cs.currentFunction;
  KX_TRY(DictInsert(cs, e.get()));
  *out = e.release();
  return 0;
}

// sizeof name: the size as an integer on the stack.
int ParseOperandSizeof(State& cs, int* kind) {
  KX_TRY(NextToken(cs));
  if (Tok(cs) != T_IDENT) return E_IdentifierExpected;
  Entry* sym;
  KX_TRY(LookupName(cs, cs.lx.text, &sym));
  *kind = K_INTEGER;
  if (sym->kind == K_ARRAY || sym->kind == K_STRUCTARRAY) {
    Operand op;
    // gen is false, so sizeof a[i] emits no code for the subscript.
    KX_TRY(ParseSubscript(cs, sym, false, &op));
    // ParseSubscript changes the kind only when a subscript was present, which tells sizeof a[1]
    // from sizeof a.
    bool element = op.kind != sym->kind;
    // For segment -2 the size is read at run time from a word stored below the variable's offset.
    // At offset 20 an element's size is read from 12 and the whole array's from 16. Both returns
    // here skip NextToken because ParseSubscript has already moved on.
    if (sym->segment == -2) return EmitAddr(cs, 10, OP_LOAD_WORD, 0xFFFE, (uint16_t)(sym->offset - (element ? 8 : 4)));
    return EmitPushInt(cs, op.size);
  }
  if (sym->segment == -2 && InList(sym->kind, {K_DATESTRING, K_STRING, K_ANYVALUE, K_VSDEF})) {
    KX_TRY(EmitAddr(cs, 10, OP_LOAD_WORD, 0xFFFE, (uint16_t)(sym->offset - 4)));
  } else {
    KX_TRY(EmitPushInt(cs, sym->size));
  }
  return NextToken(cs);
}

// Joins the library and function names with a point and looks for an import entry under that name.
// The call itself is left to ParseRllCall, which starts on the function's name.
int ParseLibraryAccess(State& cs, Entry* libSym, int* retKind) {
  // The import names its function by the library as written; the library
  // entry itself is kept in upper case.
  const std::string written(StripPrefix(cs.lx.text));
  KX_TRY(NextToken(cs));
  if (Tok(cs) != T_POINT) return E_ExpectedBeforeRLLFunctionName;
  KX_TRY(NextToken(cs));
  if (Tok(cs) != T_IDENT) return E_IdentifierExpected;
  if (libSym->name.size() + 1 + cs.lx.text.size() > (size_t)kMaxCombinedName) return E_VariableNameTooLong;
  std::string name = libSym->name + "." + cs.lx.text;
  Entry* f;
  // This search only probes for the spelling as written. If it fails, the name built from the
  // entry stays in use, and the search below reports the error if that is missing too.
  if (libSym->kind == K_LIBRARY && written != libSym->name && DictFind(cs, written + "." + cs.lx.text, &f) == 0)
    name = written + "." + cs.lx.text;
  KX_TRY(DictFind(cs, name, &f));
  if (f->kind != K_IMPORT) return E_IdentifierNotFound;
  *retKind = f->retKind;
  return ParseRllCall(cs, f, libSym);
}

namespace {

// Must match the width of the value that a call or gosub leaves: 8 bytes for K_NUMBER, 4 for the
// rest.
int DropResult(State& cs, int retKind) { return EmitDrop(cs, retKind == K_NUMBER ? 8 : 4); }

// A call reached through an identifier; kind 0 when the name is no callee.
int TryCall(State& cs, Entry* sym, bool* called, int* retKind) {
  *called = true;
  switch (sym->kind) {
    case K_FUNCTION:
      *retKind = sym->retKind;
      return ParseFunctionCall(cs, sym);
    case K_DLL: case K_DLL32: case K_WINDLL:
      *retKind = sym->retKind;
      return ParseDllCall(cs, sym);
    case K_LIBRARY:
      return ParseLibraryAccess(cs, sym, retKind);
    // A string variable can also stand for a library. Peeking at the next character decides this
    // without consuming the name, so an ordinary use such as s = "x" can still be parsed from the
    // same token.
    case K_STRING:
      if (PeekChar(cs) == '.') return ParseLibraryAccess(cs, sym, retKind);
      break;
    default:
      break;
  }
  *called = false;
  return 0;
}

// Brings the two topmost values to one kind before arithmetic. The right value is on top and the
// left below it, so the OP_SECOND_ codes convert the left one. Number wins over small number, and
// small number over integer: an integer left of a number is converted underneath it. Within the
// integer class the left kind is kept.
int UnifyKinds(State& cs, int left, int right, int* result) {
  auto cls = [](int k) { return IsIntClass(k) ? 0 : k == K_NUMBER ? 1 : k == K_SMALLNUMBER ? 2 : 3; };
  int l = cls(left), r = cls(right);
  *result = left;
  if (r == 0) {
    if (l == 0) return 0;
    if (l == 1) { *result = K_NUMBER; return EmitOp(cs, 2, OP_INT_TO_NUMBER); }
    if (l == 2) { *result = K_SMALLNUMBER; return EmitOp(cs, 2, OP_INT_TO_SMALLNUMBER); }
    return E_CompilerErrorType1Code9;
  }
  if (r == 1) {
    if (l == 0) { *result = K_NUMBER; return EmitOp(cs, 2, OP_SECOND_INT_TO_NUMBER); }
    if (l == 1) return 0;
    if (l == 2) { *result = K_NUMBER; return EmitOp(cs, 2, OP_SECOND_SMALLNUMBER_TO_NUMBER); }
    return E_CompilerErrorType1Code11;
  }
  if (r == 2) {
    if (l == 0) { *result = K_SMALLNUMBER; return EmitOp(cs, 2, OP_SECOND_INT_TO_SMALLNUMBER); }
    if (l == 1) { *result = K_NUMBER; return EmitOp(cs, 2, OP_SMALLNUMBER_TO_NUMBER); }
    if (l == 2) return 0;
    return E_CompilerErrorType1Code10;
  }
  // Values outside the numeric classes are never converted; both sides must have exactly the same
  // kind.
  if (l != 3) return E_CompilerErrorType1Code12;
  return left == right ? 0 : E_CompilerErrorType1Code12;
}

// Leaves the value of a name on the stack. Calls are tried first because a called function pushes
// its own result, which needs no load afterwards.
int PushIdentifierValue(State& cs, int* kind, int* size) {
  std::string_view name = StripPrefix(cs.lx.text);
  Entry* sym;
  KX_TRY(LookupName(cs, name, &sym));
  bool called;
  int rk = 0;
  KX_TRY(TryCall(cs, sym, &called, &rk));
  if (called) {
    *kind = rk;
    *size = 4;
    return 0;
  }
  if (!IsOperandKind(sym->kind)) return E_InvalidItemRightHandSideAssignment;
  Operand op;
  KX_TRY(AccessOperand(cs, sym, true, &op));
  if (op.indirect)
    KX_TRY(EmitLoadThroughStack(cs, op.kind));
  else
    KX_TRY(EmitLoad(cs, op.kind, op.seg, op.off, sym->flags));
  *kind = op.kind;
  *size = op.size;
  return 0;
}

// Pushes one term. left is the kind of the value already below it, or -1 for the first term. When
// there is one, both are brought to a common kind here, so the caller can emit the operator at
// once.
int ParseOperand(State& cs, int left, int* kind, int* size) {
  int k = 0, sz = 4;
  switch (Tok(cs)) {
    case T_IDENT:
      KX_TRY(PushIdentifierValue(cs, &k, &sz));
      break;
    case T_SIZEOF:
      KX_TRY(ParseOperandSizeof(cs, &k));
      sz = 4;
      break;
    case T_LPAREN:
      KX_TRY(NextToken(cs));
      KX_TRY(ParseExpression(cs, &k, &sz));
      if (Tok(cs) != T_RPAREN) return E_RightParenthesisExpected;
      KX_TRY(NextToken(cs));
      break;
    case T_CHARCONST:
      KX_TRY(EmitPushInt(cs, cs.lx.tint));
      k = K_CHAR;
      KX_TRY(NextToken(cs));
      break;
    case T_FLOATCONST:
      KX_TRY(EmitNumber(cs, cs.lx.tfloat));
      k = K_NUMBER;
      sz = 8;
      KX_TRY(NextToken(cs));
      break;
    case T_INTCONST:
      KX_TRY(EmitPushInt(cs, cs.lx.tint));
      k = K_INTEGER;
      KX_TRY(NextToken(cs));
      break;
    case T_STRCONST: {
      uint16_t sseg, co;
      KX_TRY(AnonymousString(cs, cs.lx.text, &sseg, &co, &sz));
      KX_TRY(EmitPushAddr(cs, sseg, co));
      k = K_STRING;
      KX_TRY(NextToken(cs));
      break;
    }
    case T_GOSUB:
      KX_TRY(ParseGosub(cs));
      // A gosub used as a term yields a value of the enclosing function's return kind, or an
      // integer outside a function.
      k = cs.currentFunction ? (int)cs.currentFunction->retKind : (int)K_INTEGER;
      break;
    default:
      return E_InvalidTermExpression;
  }
  if (left >= 0) {
    // Text cannot be the right side of an operator. As the first term it is allowed, which is how
    // a string reaches an assignment.
    if (k == K_DATESTRING || k == K_STRING) return E_InvalidTermExpression;
    int u;
    KX_TRY(UnifyKinds(cs, left, k, &u));
    k = u;
  }
  *kind = k;
  *size = sz;
  return 0;
}

}  // namespace

// Evaluates strictly from left to right; all operators have the same rank. 2 + 3 * 4 gives (2 + 3)
// * 4 = 20 unless parentheses say otherwise. The closing token is not consumed, so the caller
// checks that it is the one it needs.
int ParseExpression(State& cs, int* kind, int* size) {
  Nest level(cs);
  KX_TRY(level.error());
  int cur, sz;
  // A leading minus pushes 0 and stays the current token, so the loop handles it as a subtraction:
  // -5 + 2 becomes (0 - 5) + 2 = -3. Before a number constant, UnifyKinds converts that zero.
  if (Tok(cs) == T_MINUS) {
    KX_TRY(EmitPushInt(cs, 0));
    cur = K_INTEGER;
    sz = 4;
  } else {
    KX_TRY(ParseOperand(cs, -1, &cur, &sz));
  }
  for (;;) {
    int t = Tok(cs);
    // a closing brace ends the expression of a statement written on the line of its block
    if (t == T_EOL || t == T_RPAREN || t == T_RBRACE) {
      *kind = cur;
      *size = sz;
      return 0;
    }
    if (t == T_PLUS || t == T_MINUS || t == T_STAR || t == T_SLASH || t == T_AND || t == T_OR) {
      KX_TRY(NextToken(cs));
      int k, s;
      KX_TRY(ParseOperand(cs, cur, &k, &s));
      cur = k;
      sz = s;
      KX_TRY(EmitArith(cs, t, cur));
      continue;
    }
    return E_InvalidBinaryOperator;
  }
}

// ---- conditions -------------------------------------------------------------------------

namespace {

// Groups kinds by how they are compared. Kinds that land in C_OTHER cannot take part in a
// comparison.
enum CmpClass { C_INT, C_LABELVAR, C_LABEL, C_NUMBER, C_SMALL, C_STRING, C_OTHER };

CmpClass CmpClassOf(int k) {
  if (IsIntClass(k)) return C_INT;
  switch (k) {
    case K_LABELVAR: return C_LABELVAR;
    case K_LABEL: return C_LABEL;
    case K_NUMBER: return C_NUMBER;
    case K_SMALLNUMBER: return C_SMALL;
    case K_DATESTRING: case K_STRING: return C_STRING;
    default: return C_OTHER;
  }
}

// Makes the kinds of a comparison agree; the left value lies below.
int AgreeKinds(State& cs, int* left, int right) {
  // On success *left holds the common kind, from which ParseComparison picks its opcode. It is
  // rewritten only when the lower value is converted; when the upper one is, *left already names
  // the result.
  CmpClass l = CmpClassOf(*left), r = CmpClassOf(right);
  switch (r) {
    case C_INT:
      // A label variable may be compared with an integer as it stands. The reverse order, with the
      // integer on the left, is refused below.
      if (l == C_INT || l == C_LABELVAR) return 0;
      if (l == C_NUMBER) return EmitOp(cs, 2, OP_INT_TO_NUMBER);
      if (l == C_SMALL) return EmitOp(cs, 2, OP_INT_TO_SMALLNUMBER);
      return E_IncompatibleTypesComparisonExpression;
    case C_NUMBER:
      if (l == C_INT || l == C_SMALL) {
        *left = K_NUMBER;
        return EmitOp(cs, 2, l == C_INT ? 118 : 122);
      }
      if (l == C_NUMBER) return 0;
      return E_IncompatibleTypesComparisonExpression;
    case C_SMALL:
      if (l == C_INT) {
        *left = K_SMALLNUMBER;
        return EmitOp(cs, 2, OP_SECOND_INT_TO_SMALLNUMBER);
      }
      if (l == C_NUMBER) return EmitOp(cs, 2, OP_SMALLNUMBER_TO_NUMBER);
      if (l == C_SMALL) return 0;
      return E_IncompatibleTypesComparisonExpression;
    case C_STRING:
      return l == C_STRING ? 0 : E_IncompatibleTypesComparisonExpression;
    case C_LABELVAR: case C_LABEL:
      return (l == C_LABELVAR || l == C_LABEL) ? 0 : E_IncompatibleTypesComparisonExpression;
    default:
      return E_InvalidTermComparisonExpression;
  }
}

// Pushes one side of a comparison. left is the kind of the first side, or -1 while that side
// itself is being read.
int CmpOperand(State& cs, int left, int* kind) {
  bool neg = false;
  if (Tok(cs) == T_MINUS) {
    neg = true;
    KX_TRY(NextToken(cs));
    if (Tok(cs) == T_IDENT) return E_NumberExpectedAfterMinusSign;
    if (Tok(cs) == T_STRCONST) return E_MinusSignInvalidBeforeStringConstant;
  }
  int k = 0;
  switch (Tok(cs)) {
    case T_IDENT: {
      std::string name(cs.lx.text);
      Entry* sym;
      int r = LookupName(cs, name, &sym);
      if (r) {
        // An unknown name is accepted only on the right of an address or label variable, where it
        // can be a label defined further down. Elsewhere the lookup error stands.
        if (left < 0 || r != E_IdentifierNotFound || !(left == K_ADDR || left == K_LABELVAR)) return r;
        KX_TRY(NewLabel(cs, name, &sym));
      }
      bool called;
      int rk = 0;
      if (sym->kind == K_FUNCTION || sym->kind == K_DLL || sym->kind == K_DLL32 || sym->kind == K_WINDLL) {
        KX_TRY(TryCall(cs, sym, &called, &rk));
        k = rk;
      } else if (IsVariableKind(sym->kind)) {
        Operand op;
        KX_TRY(AccessOperand(cs, sym, true, &op));
        if (op.indirect)
          KX_TRY(EmitLoadThroughStack(cs, op.kind));
        else
          KX_TRY(EmitLoad(cs, op.kind, op.seg, op.off, sym->flags));
        k = op.kind;
      } else if (sym->kind == K_LABEL) {
        KX_TRY(EmitLabelRef(cs, 6, OP_PUSH, sym, cs.currentFunction, false));
        k = K_LABEL;
        KX_TRY(NextToken(cs));
      } else if (left == K_LABELVAR) {
        Entry* l;
        KX_TRY(NewLabel(cs, name, &l));
        KX_TRY(EmitLabelRef(cs, 6, OP_PUSH, l, cs.currentFunction, false));
        k = K_LABEL;
        KX_TRY(NextToken(cs));
      } else {
        return E_InvalidTermComparisonExpression;
      }
      break;
    }
    case T_SIZEOF:
      KX_TRY(ParseOperandSizeof(cs, &k));
      break;
    case T_CHARCONST:
      KX_TRY(EmitPushInt(cs, neg ? -cs.lx.tint : cs.lx.tint));
      k = K_CHAR;
      KX_TRY(NextToken(cs));
      break;
    case T_INTCONST:
      // Negated in unsigned arithmetic because negating the smallest 32-bit integer would overflow
      // as a signed value.
      KX_TRY(EmitPushInt(cs, neg ? (int32_t)(0u - (uint32_t)cs.lx.tint) : cs.lx.tint));
      k = K_INTEGER;
      KX_TRY(NextToken(cs));
      break;
    case T_FLOATCONST:
      KX_TRY(EmitNumber(cs, neg ? -cs.lx.tfloat : cs.lx.tfloat));
      k = K_NUMBER;
      KX_TRY(NextToken(cs));
      break;
    case T_STRCONST: {
      uint16_t sseg, co;
      int csize;
      KX_TRY(AnonymousString(cs, cs.lx.text, &sseg, &co, &csize));
      KX_TRY(EmitPushAddr(cs, sseg, co));
      k = K_STRING;
      KX_TRY(NextToken(cs));
      break;
    }
    default:
      return E_InvalidTermComparisonExpression;
  }
  *kind = k;
  return 0;
}

// Compares two single operands, not expressions: a + 1 > b fails at the plus, since a comparison
// operator must follow the first operand.
int ParseComparison(State& cs) {
  int lk;
  KX_TRY(CmpOperand(cs, -1, &lk));
  {
    // Checking the left kind against itself emits no code, but refuses kinds that cannot be
    // compared before the operator is read. A copy is passed because AgreeKinds may write to it.
    int self = lk;
    KX_TRY(AgreeKinds(cs, &self, lk));
  }
  int op;
  // These numbers are offsets from the first opcode of a comparison family, so the three families
  // must keep this order.
  switch (Tok(cs)) {
    case T_EQ: op = 0; break;
    case T_NE: op = 1; break;
    case T_GE: op = 2; break;
    case T_GT: op = 3; break;
    case T_LE: op = 4; break;
    case T_LT: op = 5; break;
    default: return E_InvalidBinaryComparisonOperator;
  }
  KX_TRY(NextToken(cs));
  int rk;
  KX_TRY(CmpOperand(cs, lk, &rk));
  KX_TRY(AgreeKinds(cs, &lk, rk));
  // lk is now the common kind of both sides. Small numbers share the plain comparison with
  // integers and labels. A greater-than between strings gives OP_COMPARE_STRING + 3.
  int base = CmpClassOf(lk) == C_STRING ? OP_COMPARE_STRING : lk == K_NUMBER ? OP_COMPARE_NUMBER : OP_COMPARE;
  return EmitOp(cs, 2, base + op);
}

// NOT binds to one comparison or one parenthesised condition: not a == b and c means (not a == b)
// and c. Its opcode comes after the operand because it works on the result on the stack.
int ParseTerm(State& cs) {
  bool notOp = false;
  if (Tok(cs) == T_NOT) {
    notOp = true;
    KX_TRY(NextToken(cs));
  }
  switch (Tok(cs)) {
    // A parenthesis here opens a nested condition, not an arithmetic group.
    case T_LPAREN:
      KX_TRY(NextToken(cs));
      KX_TRY(ParseCondition(cs));
      if (Tok(cs) != T_RPAREN) return E_RightParenthesisExpected;
      KX_TRY(NextToken(cs));
      break;
    case T_MINUS: case T_IDENT: case T_SIZEOF: case T_CHARCONST: case T_FLOATCONST: case T_INTCONST:
    case T_STRCONST:
      KX_TRY(ParseComparison(cs));
      break;
    default:
      return E_InvalidTermExpression;
  }
  if (notOp) KX_TRY(EmitOp(cs, 2, OP_LOGIC_NOT));
  return 0;
}

}  // namespace

// AND and OR have the same rank and group to the left: a == 1 or b == 1 and c == 1 means (a == 1
// or b == 1) and c == 1. No jump is emitted between terms, so both sides are evaluated, calls
// included.
int ParseCondition(State& cs) {
  Nest level(cs);
  KX_TRY(level.error());
  KX_TRY(ParseTerm(cs));
  while (Tok(cs) == T_AND || Tok(cs) == T_OR) {
    int op = Tok(cs) == T_AND ? OP_LOGIC_AND : OP_LOGIC_OR;
    KX_TRY(NextToken(cs));
    KX_TRY(ParseTerm(cs));
    KX_TRY(EmitOp(cs, 2, op));
  }
  // The closing token is left for the caller, which needs the parenthesis to end its own
  // construct.
  if (Tok(cs) != T_EOL && Tok(cs) != T_RPAREN) return E_InvalidBinaryLogicalOperator;
  return 0;
}

// ---- statements ----------------------------------------------------------------------------

namespace {

int ParseStatement(State& cs);

// The body of an if or while is a block or a single statement. Bodies nest through here, so the
// level is checked before going deeper.
int ParseBody(State& cs) {
  Nest level(cs);
  KX_TRY(level.error());
  if (Tok(cs) == T_LBRACE) return ParseBlock(cs);
  return ParseStatement(cs);
}

int RetKind(State& cs) { return cs.currentFunction ? (int)cs.currentFunction->retKind : (int)K_INTEGER; }

int ParseLabelAssignment(State& cs) {
  if (Tok(cs) != T_IDENT) return E_IdentifierExpected;
  Entry* sym;
  // An unknown name becomes a label still to be defined, so a label variable can be set to a label
  // further down.
  if (DictFind(cs, cs.lx.text, &sym) != 0) KX_TRY(NewLabel(cs, cs.lx.text, &sym));
  if (sym->kind == K_LABELVAR)
    KX_TRY(EmitLoad(cs, K_LABELVAR, (uint16_t)sym->segment, sym->offset, sym->flags));
  else if (sym->kind == K_LABEL)
    KX_TRY(EmitLabelRef(cs, 6, OP_PUSH, sym, cs.currentFunction, false));
  else
    return E_InvalidTypeAssignedLabelVariable;
  return NextToken(cs);
}

int ParseVoiceSentenceAssignment(State& cs) {
  if (Tok(cs) != T_IDENT) return E_IdentifierExpected;
  Entry* sym;
  KX_TRY(LookupName(cs, cs.lx.text, &sym));
  if (sym->kind != K_VSDEF && sym->kind != K_VSENTENCE) return E_YouCannotAssignVoiceSentenceAnything;
  KX_TRY(EmitLoad(cs, sym->kind, (uint16_t)sym->segment, sym->offset, sym->flags));
  return NextToken(cs);
}

// target is the kind being assigned to. A K_ADDR value is converted when the target is K_REALADDR,
// while the opposite direction is refused.
int ParseAddressAssignment(State& cs, int target) {
  if (Tok(cs) == T_IDENT) {
    Entry* sym;
    KX_TRY(LookupName(cs, cs.lx.text, &sym));
    if (sym->kind == K_ADDR) {
      KX_TRY(EmitLoad(cs, K_ADDR, (uint16_t)sym->segment, sym->offset, sym->flags));
      if (target == K_REALADDR) KX_TRY(EmitOp(cs, 2, OP_TO_REAL_ADDRESS));
    } else if (sym->kind == K_REALADDR) {
      if (target == K_ADDR) return E_AttemptAssignRealaddrVariableAddrVariable;
      KX_TRY(EmitLoad(cs, K_REALADDR, (uint16_t)sym->segment, sym->offset, sym->flags));
    } else {
      return E_InvalidAssignmentAddrRealaddrVariable;
    }
    return NextToken(cs);
  }
  if (Tok(cs) == T_ADDROF) {
    KX_TRY(NextToken(cs));
    if (Tok(cs) != T_IDENT) return E_InvalidAssignmentAddrRealaddrVariable;
    Entry* sym;
    KX_TRY(LookupName(cs, cs.lx.text, &sym));
    switch (sym->kind) {
      case K_LABELVAR:
        KX_TRY(EmitLoad(cs, K_LABELVAR, (uint16_t)sym->segment, sym->offset, sym->flags));
        break;
      case K_LABEL:
        KX_TRY(EmitLabelRef(cs, 6, OP_PUSH, sym, cs.currentFunction, false));
        break;
      case K_REALADDR:
        if (target == K_ADDR) return E_AttemptAssignRealaddrVariableAddrVariable;
        KX_TRY(EmitLoad(cs, K_REALADDR, (uint16_t)sym->segment, sym->offset, sym->flags));
        break;
      case K_ADDR:
        KX_TRY(EmitLoad(cs, K_ADDR, (uint16_t)sym->segment, sym->offset, sym->flags));
        KX_TRY(EmitOp(cs, 2, OP_TO_REAL_ADDRESS));
        break;
      case 2: case 4: case 6: case 7: case 10: case 12: case 17: case 20: case 21: case 22: case 24: {
        Operand op;
        // ResolveStaticOperand has already moved past the operand, so this case returns directly
        // instead of reaching the NextToken after the switch.
        KX_TRY(ResolveStaticOperand(cs, sym, &op));
        if (target == K_REALADDR)
          return EmitAddr(cs, 6, OP_REAL_ADDRESS + ((sym->flags & F_BYREF) ? 1 : 0), op.seg, op.off);
        return EmitPushAddr(cs, op.seg, op.off);
      }
      default:
        return E_InvalidAssignmentAddrRealaddrVariable;
    }
    return NextToken(cs);
  }
  return E_InvalidAssignmentAddrRealaddrVariable;
}

// The target is parsed first, so for an indirect target its address lies below the value when the
// store is emitted. The store then depends on the target's kind, on whether it is indirect, and on
// F_BYREF.
int ParseAssignment(State& cs, Entry* sym) {
  if (sym->flags & F_CONST) return E_AssigningValueConstantNotAllowed;
  Operand op;
  KX_TRY(AccessOperand(cs, sym, true, &op));
  int t = op.kind;
  if (Tok(cs) != T_ASSIGN) return E_AssignmentOperatorExpected;
  KX_TRY(NextToken(cs));
  // The label, voice and address cases leave rk as the target kind; ParseExpression overwrites it
  // in the others.
  int rk = t, rs = op.size;
  bool textTarget = t == K_DATESTRING || t == K_STRING;
  // A number stored into a by-reference string needs the string's address
  // below the value; the right-hand side is held back until its kind is known.
  bool holdBack = textTarget && !op.indirect && (sym->flags & F_BYREF) && cs.generateCode;
  std::vector<Captured> held;
  switch (t) {
    case K_LABELVAR:
      KX_TRY(ParseLabelAssignment(cs));
      break;
    case K_VSENTENCE:
      KX_TRY(ParseVoiceSentenceAssignment(cs));
      break;
    case K_ADDR: case K_REALADDR:
      KX_TRY(ParseAddressAssignment(cs, t));
      break;
    case K_DATESTRING: case K_STRING: {
      auto parse = [&] { return ParseExpression(cs, &rk, &rs); };
      // Captured code goes into held instead of the output. Both text branches below must replay
      // it before their store, or the value would never be computed.
      KX_TRY(holdBack ? CaptureInto(cs, held, parse) : parse());
      break;
    }
    case K_STRUCT:
      KX_TRY(ParseExpression(cs, &rk, &rs));
      // Structures are copied whole, so only equal sizes are accepted; the members are not
      // compared.
      if (rk != K_STRUCT || rs != op.size) return E_InvalidTypeConversionAttempted;
      break;
    default:
      KX_TRY(ParseExpression(cs, &rk, &rs));
      KX_TRY(ConvertTop(cs, rk, t));
      break;
  }
  auto replay = [&] { return Replay(cs, held); };
  if (textTarget) {
    if (rk == K_DATESTRING || rk == K_STRING) {
      KX_TRY(replay());
      // A source that fits is copied with its own size; a longer one is cut to one less than the
      // target. For a target of 10, a source of 4 copies 4 and one of 20 copies 9.
      int n = rs < op.size ? rs : op.size - 1;
      // Tested before F_BYREF because a selected component already has its address on the stack,
      // even when the variable itself is passed by reference.
      if (op.indirect) return EmitU16(cs, 12, OP_COPY_STRING_VIA_STACK, (uint16_t)n);
      if (sym->flags & F_BYREF) return EmitAddrU16(cs, 12, OP_COPY_STRING_VIA_PTR, op.seg, op.off, (uint16_t)n);
      return EmitAddrU16(cs, 12, OP_COPY_STRING, op.seg, op.off, (uint16_t)n);
    }
    int base;
    if (IsIntClass(rk)) base = 127;
    else if (rk == K_NUMBER) base = 129;
    else if (rk == K_SMALLNUMBER) base = 131;
    else return E_InvalidTypeConversionAttempted;  // no text store for this kind
    // The opcode after base is the form that finds the target's address on the stack below the
    // value.
    bool onStack = op.indirect;
    if (holdBack) {
      KX_TRY(EmitAddr(cs, 10, OP_LOAD_WORD, op.seg, op.off));  // the string's address from the slot
      KX_TRY(replay());
      onStack = true;
    }
    return EmitAddrU16(cs, 8, base + (onStack ? 1 : 0), op.seg, op.off, (uint16_t)op.size);
  }
  if (t == K_STRUCT) {
    if (op.indirect) return EmitAddrU16(cs, 12, OP_COPY_STRUCT, 0xFFFE, (uint16_t)(int16_t)-8, (uint16_t)op.size);
    return EmitAddrU16(cs, 12, OP_COPY_STRUCT, op.seg, op.off, (uint16_t)op.size);
  }
  if (op.indirect) return EmitStoreThroughStack(cs, t);
  return EmitStore(cs, t, op.seg, op.off, sym->flags);
}

// Handles a statement that begins with a name. A call's result is dropped at once, so the stack is
// level again when the next statement starts.
int ParseAssignmentOrCall(State& cs) {
  std::string_view name = StripPrefix(cs.lx.text);
  Entry* sym;
  KX_TRY(LookupName(cs, name, &sym));
  bool called;
  int rk = 0;
  KX_TRY(TryCall(cs, sym, &called, &rk));
  if (called) return DropResult(cs, rk);
  if (sym->kind == K_VSDEF) return E_YouCannotAssignValueInitializedVoice;
  if (IsAssignableKind(sym->kind)) return ParseAssignment(cs, sym);
  return E_InvalidItemLeftHandSideAssignment;
}

namespace {

// "(condition)" and the jump taken when it is false, its target patched
// later; (js, jo) is where the jump stands.
int ParseConditionAndFalseJump(State& cs, uint16_t* js, uint16_t* jo) {
  if (Tok(cs) != T_LPAREN) return E_LeftParenthesisExpected;
  KX_TRY(NextToken(cs));
  KX_TRY(ParseCondition(cs));
  if (Tok(cs) != T_RPAREN) return E_RightParenthesisExpected;
  KX_TRY(NextToken(cs));
  // Lets the body begin on a later line than the condition.
  KX_TRY(SkipEols(cs));
  const uint8_t jump[6] = {OP_JUMP_IF_FALSE, 0, 0, 0, 0, 0};  // its target patched later
  return Put(cs, 6, jump, 6, js, jo);
}

// Points the relative jump at (js, jo) to the current code position.
int PatchJumpToHere(State& cs, uint16_t js, uint16_t jo) {
  uint16_t s, o;
  CodePosition(cs, &s, &o);
  return PatchJump(cs, js, jo, s, o, true);
}

}  // namespace

// With an else the code is laid out as: condition, jump if false to B, A, jump to the end, B.
int ParseIf(State& cs) {
  KX_TRY(NextToken(cs));
  uint16_t js = 0, jo = 0;
  KX_TRY(ParseConditionAndFalseJump(cs, &js, &jo));
  KX_TRY(ParseBody(cs));
  // Line ends are skipped so that an else on a following line is still found.
  KX_TRY(SkipEols(cs));
  if (Tok(cs) == T_ELSE) {
    uint16_t ks = 0, ko = 0;
    const uint8_t jump[6] = {OP_JUMP, 0, 0, 0, 0, 0};  // its target patched later
    KX_TRY(Put(cs, 6, jump, 6, &ks, &ko));
    // Patched after the jump over the else part has been emitted, so that a false condition lands
    // behind that jump and runs the else part.
    KX_TRY(PatchJumpToHere(cs, js, jo));
    KX_TRY(NextToken(cs));
    KX_TRY(SkipEols(cs));
    KX_TRY(ParseBody(cs));
    return PatchJumpToHere(cs, ks, ko);
  }
  return PatchJumpToHere(cs, js, jo);
}

// The position is taken before the condition, so every round tests it again. The exit jump is
// patched after the jump back, which puts its target behind the loop.
int ParseWhile(State& cs) {
  KX_TRY(NextToken(cs));
  uint16_t ls, lo;
  CodePosition(cs, &ls, &lo);
  uint16_t js = 0, jo = 0;
  KX_TRY(ParseConditionAndFalseJump(cs, &js, &jo));
  KX_TRY(ParseBody(cs));
  KX_TRY(SkipEols(cs));
  KX_TRY(EmitAddr(cs, 6, OP_JUMP, ls, lo));
  return PatchJumpToHere(cs, js, jo);
}

// The label named by the current token, created when unknown; `known` tells
// whether it was found.
int LabelOperand(State& cs, Entry** sym, bool* known) {
  std::string name(cs.lx.text);
  // known is also true when the lookup fails in some other way, so callers must check the returned
  // code before they use it.
  int r = LookupName(cs, name, sym);
  if (r == E_IdentifierNotFound) {
    *known = false;
    return NewLabel(cs, name, sym);
  }
  *known = true;
  return r;
}

int PushLabelValue(State& cs, Entry* sym, Operand* op) {
  if (op->indirect) return EmitLoadThroughStack(cs, K_LABELVAR);
  return EmitLoad(cs, K_LABELVAR, op->seg, op->off, sym->flags);
}

int ParseGoto(State& cs) {
  KX_TRY(NextToken(cs));
  if (Tok(cs) != T_IDENT) return E_IdentifierExpected;
  Entry* sym;
  bool known;
  KX_TRY(LabelOperand(cs, &sym, &known));
  // A label is jumped to directly, even when it is not defined yet. Anything else must yield a
  // label variable, whose value is pushed and jumped to.
  if (!known || sym->kind == K_LABEL) {
    // the jump is recorded before the line ends, so a fix-up names the goto's line
    KX_TRY(EmitLabelRef(cs, 6, OP_JUMP, sym, cs.currentFunction, true));
    return NextToken(cs);
  }
  if (!InList(sym->kind, {K_LABELVAR, K_ARRAY, K_STRUCTARRAY, K_STRUCT})) return E_ArgumentGotoStatementInvalidType;
  Operand op;
  KX_TRY(AccessOperand(cs, sym, true, &op));
  // The check above is on the variable as a whole. This one is on the selected part: goto t[2]
  // needs an element that is a label variable.
  if (op.kind != K_LABELVAR) return E_ArgumentGotoStatementInvalidType;
  KX_TRY(PushLabelValue(cs, sym, &op));
  return EmitOp(cs, 2, OP_JUMP_TO_POPPED);
}

// Accepts only an existing label variable or a component of that kind, never a plain label. The
// emitted instruction refers to cs.endLabel and carries the current function's position as two
// extra words, both zero outside a function.
int ParseIfInScope(State& cs) {
  KX_TRY(NextToken(cs));
  if (Tok(cs) != T_IDENT) return E_IdentifierExpected;
  Entry* sym;
  bool known;
  KX_TRY(LabelOperand(cs, &sym, &known));
  if (!known) return E_ArgumentGotoStatementInvalidType;
  if (!InList(sym->kind, {K_LABELVAR, K_ARRAY, K_STRUCTARRAY, K_STRUCT})) return E_ArgumentGotoStatementInvalidType;
  Operand op;
  KX_TRY(AccessOperand(cs, sym, true, &op));
  if (op.kind != K_LABELVAR) return E_ArgumentGotoStatementInvalidType;
  KX_TRY(PushLabelValue(cs, sym, &op));
  Entry* f = cs.currentFunction;
  uint16_t extra[2] = {f ? (uint16_t)f->segment : (uint16_t)0, f ? f->offset : (uint16_t)0};
  return EmitLabelRef(cs, 20, OP_IF_IN_SCOPE, cs.endLabel, nullptr, false, extra, 2);
}

int ParseReturn(State& cs) {
  KX_TRY(NextToken(cs));
  int rk = RetKind(cs);
  // A bare return still stores a zero, in the width of the return kind, so the caller finds a
  // defined value.
  if (Tok(cs) == T_EOL) {
    if (rk == K_NUMBER)
      KX_TRY(EmitNumber(cs, 0.0));
    else
      KX_TRY(EmitPushInt(cs, 0));
  } else {
    int k, s;
    KX_TRY(ParseExpression(cs, &k, &s));
    if (k != rk) KX_TRY(ConvertTop(cs, k, rk));
  }
  // The value goes out by reference through the slot at -16 and must be stored before OP_RETURN.
  KX_TRY(EmitStore(cs, rk, 0xFFFE, (uint16_t)(int16_t)-16, F_BYREF));
  return EmitOp(cs, 2, OP_RETURN);
}

// The token's text has one character after the name, which is cut off. Jumps recorded earlier
// refer to the same entry, so filling in its segment and offset gives them their target.
int ParseLabelDefinition(State& cs) {
  std::string name = cs.lx.text.substr(0, cs.lx.text.size() - 1);
  if ((int)name.size() > kMaxLabelName) return E_VariableNameTooLong;
  Entry* sym;
  if (DictFind(cs, name, &sym) != 0) {
    KX_TRY(NewLabel(cs, name, &sym));
  } else if (sym->kind != K_LABEL || sym->segment != -1) {
    return E_IdentifierAlreadyDefined;
  }
  cs.labelText = name;
  cs.labelLine = cs.lx.lineNumber;
  uint16_t s, o;
  // Taken before any trace code is emitted, so a jump to the label runs that code too.
  CodePosition(cs, &s, &o);
  sym->segment = (int16_t)s;
  sym->offset = o;
  size_t n = name.size();
  // The ending of the name picks the trace code: top$$ gets none, top_$ gets the goto trace, and
  // plain top gets the simple label trace.
  bool dollars = n >= 2 && name.compare(n - 2, 2, "$$") == 0;
  bool trace = n >= 2 && name.compare(n - 2, 2, "_$") == 0;
  if (trace) {
    KX_TRY(EmitOp(cs, 2, OP_TRACE_GOTO_LABEL));
    // The label's own address is stored at the current-goto position between the two trace codes.
    KX_TRY(EmitPushAddr(cs, s, o));
    KX_TRY(EmitAddr(cs, 6, OP_STORE_WORD, cs.currGotoSeg, cs.currGotoOff));
    KX_TRY(EmitOp(cs, 2, OP_TRACE_GOTO_STORED));
  } else if (!dollars) {
    KX_TRY(EmitOp(cs, 2, OP_TRACE_LABEL));
  }
  KX_TRY(NextToken(cs));
  if (Tok(cs) != T_EOL) return E_EndLineExpected;
  return 0;
}

int ParseStatement(State& cs) {
  switch (Tok(cs)) {
    case T_IDENT: return ParseAssignmentOrCall(cs);
    case T_GOTO: return ParseGoto(cs);
    case T_IF: return ParseIf(cs);
    case T_IFINSCOPE: return ParseIfInScope(cs);
    case T_RETURN: return ParseReturn(cs);
    case T_WHILE: return ParseWhile(cs);
    case T_GOSUB:
      KX_TRY(ParseGosub(cs));
      // ParseGosub leaves a value for use in expressions; as a statement nobody takes it, so it is
      // removed.
      return DropResult(cs, RetKind(cs));
    case T_EXITPROGRAM:
      KX_TRY(EmitOp(cs, 2, OP_EXIT_PROGRAM));
      return NextToken(cs);
    default: return E_StatementExpected;
  }
}

}  // namespace

// Leaves one value of the current function's return kind on the stack, which the caller must use
// or drop. An unknown name becomes a label to be defined later.
int ParseGosub(State& cs) {
  KX_TRY(NextToken(cs));
  if (Tok(cs) != T_IDENT) return E_IdentifierExpected;
  Entry* sym;
  bool known;
  KX_TRY(LabelOperand(cs, &sym, &known));
  // A zero is pushed ahead of the call as the place of the result, 8 bytes for a number and 4
  // otherwise, the same widths that DropResult removes.
  if (RetKind(cs) == K_NUMBER) {
    KX_TRY(EmitNumber(cs, 0.0));
    KX_TRY(EmitFrame(cs, -8));
  } else {
    KX_TRY(EmitPushInt(cs, 0));
    KX_TRY(EmitFrame(cs, -4));
  }
  KX_TRY(EmitOp(cs, 2, OP_GOSUB_BEGIN));
  if (sym->kind == K_LABELVAR) {
    KX_TRY(EmitLoad(cs, K_LABELVAR, (uint16_t)sym->segment, sym->offset, sym->flags));
    KX_TRY(EmitOp(cs, 6, OP_GOSUB_TO_POPPED));
  } else if (sym->kind == K_LABEL) {
    KX_TRY(EmitLabelRef(cs, 6, OP_GOSUB, sym, cs.currentFunction, true));
  } else {
    return E_ArgumentGotoStatementInvalidType;
  }
  KX_TRY(EmitOp(cs, 2, OP_DROP));
  return NextToken(cs);
}

// Parses statements up to the matching brace and consumes it. Empty lines are allowed anywhere.
// Labels are accepted only here, so one cannot be the unbraced body of an if or while.
int ParseBlock(State& cs) {
  KX_TRY(SkipEols(cs));
  if (Tok(cs) != T_LBRACE) return E_LeftCurlyBracketExpected;
  KX_TRY(NextToken(cs));
  for (;;) {
    switch (Tok(cs)) {
      case T_EOL:
        KX_TRY(NextToken(cs));
        break;
      case T_IDENT: case T_GOTO: case T_IF: case T_IFINSCOPE: case T_RETURN: case T_WHILE: case T_GOSUB:
      case T_EXITPROGRAM:
        KX_TRY(ParseStatement(cs));
        break;
      case T_LABEL:
        KX_TRY(ParseLabelDefinition(cs));
        break;
      case T_RBRACE:
        return NextToken(cs);
      default:
        return E_StatementExpected;
    }
  }
}

}  // namespace kxc
