// Operands, expressions, conditions and statements of function bodies.
#include <cstring>

#include "internal.h"
#include "parser.h"

namespace kxc {

namespace {

bool ResultKindOk(int k) { return IsVariableKind(k); }

int ParseFieldSelect(Entry* st, bool isDef, bool gen, Operand* op) {
  KX_TRY(NextToken());
  if (Tok() != T_POINT) return 0;
  KX_TRY(NextToken());
  if (Tok() != T_IDENT) return E_IdentifierExpected;
  Entry* def = isDef ? st : st->def;
  if (!def || (!isDef && st->kind != K_STRUCT && st->kind != K_STRUCTARRAY)) return E_AttemptAccessStructureFieldNonStructure;
  Entry* m;
  KX_TRY(FindMember(def->list, g.lx.text, &m));
  op->constOff += m->offset;
  if (gen && m->offset) {
    KX_TRY(EmitPushInt((int32_t)((uint32_t)m->offset << 16)));
    KX_TRY(EmitArith(T_PLUS, K_INTEGER));
  }
  op->kind = m->kind;
  op->size = m->size;
  if (isDef) return ParseFieldSelect(m, false, gen, op);
  return NextToken();
}

}  // namespace

int ParseSubscript(Entry* arr, bool gen, Operand* op) {
  if (arr->kind != K_ARRAY && arr->kind != K_STRUCTARRAY) return E_AttemptUseSubscriptNonArrayVariable;
  int n = arr->count;
  int esz = n ? arr->size / n : 0;
  op->kind = arr->kind;
  op->size = arr->size;
  KX_TRY(NextToken());
  if (Tok() != T_LBRACKET) return 0;
  KX_TRY(NextToken());
  if (Tok() == T_IDENT) {
    Entry* x;
    KX_TRY(LookupName(g.lx.text, &x));
    if (!gen) {
      KX_TRY(NextToken());
    } else {
      Operand xo;
      KX_TRY(AccessOperand(x, true, &xo));
      if (!IsNumericKind(xo.kind)) return E_InvalidTypeConversionAttempted;
      if (xo.indirect)
        KX_TRY(EmitLoadThroughStack(xo.kind));
      else
        KX_TRY(EmitLoad(xo.kind, xo.seg, xo.off, x->flags));
      KX_TRY(ConvertTop(xo.kind, K_INTEGER));
      KX_TRY(EmitPushInt(1));
      KX_TRY(EmitArith(T_MINUS, K_INTEGER));
      KX_TRY(EmitPushInt(esz));
      KX_TRY(EmitArith(T_STAR, K_INTEGER));
      KX_TRY(EmitU16(4, OP_SHIFT_LEFT, 16));
      KX_TRY(EmitArith(T_PLUS, K_INTEGER));
    }
  } else if (Tok() == T_INTCONST || Tok() == T_CHARCONST || Tok() == T_FLOATCONST) {
    double v = Tok() == T_FLOATCONST ? g.lx.tfloat : (double)g.lx.tint;
    if (!(v >= 1 && v < (double)n + 1)) return E_ArraySubscriptOutBounds;
    uint32_t byteOff = (uint32_t)((long)v - 1) * (uint32_t)esz;
    op->constOff += byteOff;
    if (gen && byteOff) {
      KX_TRY(EmitPushInt((int32_t)(byteOff << 16)));
      KX_TRY(EmitArith(T_PLUS, K_INTEGER));
    }
    KX_TRY(NextToken());
  } else {
    return E_InvalidTypeArraySubscript;
  }
  op->kind = arr->kind == K_ARRAY ? (int)arr->elemKind : (int)K_STRUCT;
  op->size = esz;
  if (Tok() != T_RBRACKET) return E_RightSquareBracketExpected;
  if (arr->kind == K_STRUCTARRAY) return ParseFieldSelect(arr->def, true, gen, op);
  return NextToken();
}

int ResolveStaticOperand(Entry* sym, Operand* op) {
  op->seg = (uint16_t)sym->segment;
  op->off = sym->offset;
  op->kind = sym->kind;
  op->size = sym->size;
  op->indirect = false;
  op->constOff = 0;
  switch (sym->kind) {
    case 1: case 4: case 6: case 7: case 10: case 12: case 15: case 16: case 17: case 19: case 21: case 22:
    case 25: case 26: case 27: case 33: case 34:
      return NextToken();
    case 2: case 20: case 24: {
      std::string path;
      int depth = 0;
      for (;;) {
        int t = Tok();
        if (!(t == T_POINT || t == T_IDENT || t == T_LBRACKET || t == T_RBRACKET || t == T_INTCONST)) break;
        if (t == T_RBRACKET && depth == 0) break;
        if ((sym->flags & F_BYREF) && (t == T_POINT || t == T_LBRACKET || t == T_RBRACKET)) {
          PutBackChar(g.lx.text[0]);
          return E_ConstantArraySubscriptExpectedButNon;
        }
        path += g.lx.text;
        if ((int)path.size() > kMaxAccessPath) return E_VariableNameTooLong;
        if (t == T_LBRACKET) ++depth;
        if (t == T_RBRACKET) --depth;
        KX_TRY(NextToken());
      }
      uint16_t s, o;
      int k, sz;
      KX_TRY(ResolveQualifiedName(path, &s, &o, &k, &sz));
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

int AccessOperand(Entry* sym, bool gen, Operand* op) {
  op->seg = (uint16_t)sym->segment;
  op->off = sym->offset;
  op->kind = sym->kind;
  op->size = sym->size;
  op->indirect = false;
  op->constOff = 0;
  switch (sym->kind) {
    case 1: case 4: case 6: case 7: case 10: case 12: case 13: case 15: case 16: case 17: case 19: case 21:
    case 22: case 25: case 26: case 27: case 33: case 34:
      return NextToken();
    case 24: {
      int r = ResolveStaticOperand(sym, op);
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
  if (gen) KX_TRY(EmitLoad(sym->kind, (uint16_t)sym->segment, sym->offset, sym->flags));
  if (sym->kind == K_STRUCT) {
    op->kind = K_STRUCT;
    op->size = sym->size;
    KX_TRY(ParseFieldSelect(sym, false, gen, op));
  } else {
    KX_TRY(ParseSubscript(sym, gen, op));
    op->off = (uint16_t)(op->off + op->constOff);
  }
  op->indirect = true;
  if (!ResultKindOk(op->kind)) return E_InvalidItemLeftHandSideAssignment;
  return 0;
}

int AnonymousString(const std::string& text, uint16_t* seg, uint16_t* off, int* size) {
  *size = (int)text.size() + 1;
  return AddDataConst(text.data(), text.size(), *size, seg, off);
}

int NewLabel(std::string_view name, Entry** out) {
  std::unique_ptr<Entry> e(NewEntry());
  KX_TRY(SetName(e.get(), name));
  e->kind = K_LABEL;
  e->segment = -1;
  e->def = g.currentFunction;
  KX_TRY(DictInsert(e.get()));
  *out = e.release();
  return 0;
}

// sizeof name: the size as an integer on the stack.
int ParseOperandSizeof(int* kind) {
  KX_TRY(NextToken());
  if (Tok() != T_IDENT) return E_IdentifierExpected;
  Entry* sym;
  KX_TRY(LookupName(g.lx.text, &sym));
  *kind = K_INTEGER;
  if (sym->kind == K_ARRAY || sym->kind == K_STRUCTARRAY) {
    Operand op;
    KX_TRY(ParseSubscript(sym, false, &op));
    bool element = op.kind != sym->kind;
    if (sym->segment == -2) return EmitAddr(10, OP_LOAD_WORD, 0xFFFE, (uint16_t)(sym->offset - (element ? 8 : 4)));
    return EmitPushInt(op.size);
  }
  if (sym->segment == -2 && InList(sym->kind, {K_DATESTRING, K_STRING, K_ANYVALUE, K_VSDEF})) {
    KX_TRY(EmitAddr(10, OP_LOAD_WORD, 0xFFFE, (uint16_t)(sym->offset - 4)));
  } else {
    KX_TRY(EmitPushInt(sym->size));
  }
  return NextToken();
}

int ParseLibraryAccess(Entry* libSym, int* retKind) {
  // The import names its function by the library as written; the library
  // entry itself is kept in upper case.
  const std::string written(StripPrefix(g.lx.text));
  KX_TRY(NextToken());
  if (Tok() != T_POINT) return E_ExpectedBeforeRLLFunctionName;
  KX_TRY(NextToken());
  if (Tok() != T_IDENT) return E_IdentifierExpected;
  if (libSym->name.size() + 1 + g.lx.text.size() > (size_t)kMaxCombinedName) return E_VariableNameTooLong;
  std::string name = libSym->name + "." + g.lx.text;
  Entry* f;
  if (libSym->kind == K_LIBRARY && written != libSym->name && DictFind(written + "." + g.lx.text, &f) == 0)
    name = written + "." + g.lx.text;
  KX_TRY(DictFind(name, &f));
  if (f->kind != K_IMPORT) return E_IdentifierNotFound;
  *retKind = f->retKind;
  return ParseRllCall(f, libSym);
}

namespace {

int DropResult(int retKind) { return EmitDrop(retKind == K_NUMBER ? 8 : 4); }

// A call reached through an identifier; kind 0 when the name is no callee.
int TryCall(Entry* sym, bool* called, int* retKind) {
  *called = true;
  switch (sym->kind) {
    case K_FUNCTION:
      *retKind = sym->retKind;
      return ParseFunctionCall(sym);
    case K_DLL: case K_DLL32: case K_WINDLL:
      *retKind = sym->retKind;
      return ParseDllCall(sym);
    case K_LIBRARY:
      return ParseLibraryAccess(sym, retKind);
    case K_STRING:
      if (PeekChar() == '.') return ParseLibraryAccess(sym, retKind);
      break;
    default:
      break;
  }
  *called = false;
  return 0;
}

int UnifyKinds(int left, int right, int* result) {
  auto cls = [](int k) { return IsIntClass(k) ? 0 : k == K_NUMBER ? 1 : k == K_SMALLNUMBER ? 2 : 3; };
  int l = cls(left), r = cls(right);
  *result = left;
  if (r == 0) {
    if (l == 0) return 0;
    if (l == 1) { *result = K_NUMBER; return EmitOp(2, OP_INT_TO_NUMBER); }
    if (l == 2) { *result = K_SMALLNUMBER; return EmitOp(2, OP_INT_TO_SMALLNUMBER); }
    return E_CompilerErrorType1Code9;
  }
  if (r == 1) {
    if (l == 0) { *result = K_NUMBER; return EmitOp(2, OP_SECOND_INT_TO_NUMBER); }
    if (l == 1) return 0;
    if (l == 2) { *result = K_NUMBER; return EmitOp(2, OP_SECOND_SMALLNUMBER_TO_NUMBER); }
    return E_CompilerErrorType1Code11;
  }
  if (r == 2) {
    if (l == 0) { *result = K_SMALLNUMBER; return EmitOp(2, OP_SECOND_INT_TO_SMALLNUMBER); }
    if (l == 1) { *result = K_NUMBER; return EmitOp(2, OP_SMALLNUMBER_TO_NUMBER); }
    if (l == 2) return 0;
    return E_CompilerErrorType1Code10;
  }
  if (l != 3) return E_CompilerErrorType1Code12;
  return left == right ? 0 : E_CompilerErrorType1Code12;
}

int PushIdentifierValue(int* kind, int* size) {
  std::string_view name = StripPrefix(g.lx.text);
  Entry* sym;
  KX_TRY(LookupName(name, &sym));
  bool called;
  int rk = 0;
  KX_TRY(TryCall(sym, &called, &rk));
  if (called) {
    *kind = rk;
    *size = 4;
    return 0;
  }
  if (!IsOperandKind(sym->kind)) return E_InvalidItemRightHandSideAssignment;
  Operand op;
  KX_TRY(AccessOperand(sym, true, &op));
  if (op.indirect)
    KX_TRY(EmitLoadThroughStack(op.kind));
  else
    KX_TRY(EmitLoad(op.kind, op.seg, op.off, sym->flags));
  *kind = op.kind;
  *size = op.size;
  return 0;
}

int ParseOperand(int left, int* kind, int* size) {
  int k = 0, sz = 4;
  switch (Tok()) {
    case T_IDENT:
      KX_TRY(PushIdentifierValue(&k, &sz));
      break;
    case T_SIZEOF:
      KX_TRY(ParseOperandSizeof(&k));
      sz = 4;
      break;
    case T_LPAREN:
      KX_TRY(NextToken());
      KX_TRY(ParseExpression(&k, &sz));
      if (Tok() != T_RPAREN) return E_RightParenthesisExpected;
      KX_TRY(NextToken());
      break;
    case T_CHARCONST:
      KX_TRY(EmitPushInt(g.lx.tint));
      k = K_CHAR;
      KX_TRY(NextToken());
      break;
    case T_FLOATCONST:
      KX_TRY(EmitNumber(g.lx.tfloat));
      k = K_NUMBER;
      sz = 8;
      KX_TRY(NextToken());
      break;
    case T_INTCONST:
      KX_TRY(EmitPushInt(g.lx.tint));
      k = K_INTEGER;
      KX_TRY(NextToken());
      break;
    case T_STRCONST: {
      uint16_t cs, co;
      KX_TRY(AnonymousString(g.lx.text, &cs, &co, &sz));
      KX_TRY(EmitPushAddr(cs, co));
      k = K_STRING;
      KX_TRY(NextToken());
      break;
    }
    case T_GOSUB:
      KX_TRY(ParseGosub());
      k = g.currentFunction ? (int)g.currentFunction->retKind : (int)K_INTEGER;
      break;
    default:
      return E_InvalidTermExpression;
  }
  if (left >= 0) {
    if (k == K_DATESTRING || k == K_STRING) return E_InvalidTermExpression;
    int u;
    KX_TRY(UnifyKinds(left, k, &u));
    k = u;
  }
  *kind = k;
  *size = sz;
  return 0;
}

}  // namespace

int ParseExpression(int* kind, int* size) {
  Nest level;
  KX_TRY(level.error());
  int cur, sz;
  if (Tok() == T_MINUS) {
    KX_TRY(EmitPushInt(0));
    cur = K_INTEGER;
    sz = 4;
  } else {
    KX_TRY(ParseOperand(-1, &cur, &sz));
  }
  for (;;) {
    int t = Tok();
    // a closing brace ends the expression of a statement written on the line of its block
    if (t == T_EOL || t == T_RPAREN || t == T_RBRACE) {
      *kind = cur;
      *size = sz;
      return 0;
    }
    if (t == T_PLUS || t == T_MINUS || t == T_STAR || t == T_SLASH || t == T_AND || t == T_OR) {
      KX_TRY(NextToken());
      int k, s;
      KX_TRY(ParseOperand(cur, &k, &s));
      cur = k;
      sz = s;
      KX_TRY(EmitArith(t, cur));
      continue;
    }
    return E_InvalidBinaryOperator;
  }
}

// ---- conditions -------------------------------------------------------------------------

namespace {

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
int AgreeKinds(int* left, int right) {
  CmpClass l = CmpClassOf(*left), r = CmpClassOf(right);
  switch (r) {
    case C_INT:
      if (l == C_INT || l == C_LABELVAR) return 0;
      if (l == C_NUMBER) return EmitOp(2, OP_INT_TO_NUMBER);
      if (l == C_SMALL) return EmitOp(2, OP_INT_TO_SMALLNUMBER);
      return E_IncompatibleTypesComparisonExpression;
    case C_NUMBER:
      if (l == C_INT || l == C_SMALL) {
        *left = K_NUMBER;
        return EmitOp(2, l == C_INT ? 118 : 122);
      }
      if (l == C_NUMBER) return 0;
      return E_IncompatibleTypesComparisonExpression;
    case C_SMALL:
      if (l == C_INT) {
        *left = K_SMALLNUMBER;
        return EmitOp(2, OP_SECOND_INT_TO_SMALLNUMBER);
      }
      if (l == C_NUMBER) return EmitOp(2, OP_SMALLNUMBER_TO_NUMBER);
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

int CmpOperand(int left, int* kind) {
  bool neg = false;
  if (Tok() == T_MINUS) {
    neg = true;
    KX_TRY(NextToken());
    if (Tok() == T_IDENT) return E_NumberExpectedAfterMinusSign;
    if (Tok() == T_STRCONST) return E_MinusSignInvalidBeforeStringConstant;
  }
  int k = 0;
  switch (Tok()) {
    case T_IDENT: {
      std::string name(g.lx.text);
      Entry* sym;
      int r = LookupName(name, &sym);
      if (r) {
        if (left < 0 || r != E_IdentifierNotFound || !(left == K_ADDR || left == K_LABELVAR)) return r;
        KX_TRY(NewLabel(name, &sym));
      }
      bool called;
      int rk = 0;
      if (sym->kind == K_FUNCTION || sym->kind == K_DLL || sym->kind == K_DLL32 || sym->kind == K_WINDLL) {
        KX_TRY(TryCall(sym, &called, &rk));
        k = rk;
      } else if (IsVariableKind(sym->kind)) {
        Operand op;
        KX_TRY(AccessOperand(sym, true, &op));
        if (op.indirect)
          KX_TRY(EmitLoadThroughStack(op.kind));
        else
          KX_TRY(EmitLoad(op.kind, op.seg, op.off, sym->flags));
        k = op.kind;
      } else if (sym->kind == K_LABEL) {
        KX_TRY(EmitLabelRef(6, OP_PUSH, sym, g.currentFunction, false));
        k = K_LABEL;
        KX_TRY(NextToken());
      } else if (left == K_LABELVAR) {
        Entry* l;
        KX_TRY(NewLabel(name, &l));
        KX_TRY(EmitLabelRef(6, OP_PUSH, l, g.currentFunction, false));
        k = K_LABEL;
        KX_TRY(NextToken());
      } else {
        return E_InvalidTermComparisonExpression;
      }
      break;
    }
    case T_SIZEOF:
      KX_TRY(ParseOperandSizeof(&k));
      break;
    case T_CHARCONST:
      KX_TRY(EmitPushInt(neg ? -g.lx.tint : g.lx.tint));
      k = K_CHAR;
      KX_TRY(NextToken());
      break;
    case T_INTCONST:
      KX_TRY(EmitPushInt(neg ? (int32_t)(0u - (uint32_t)g.lx.tint) : g.lx.tint));
      k = K_INTEGER;
      KX_TRY(NextToken());
      break;
    case T_FLOATCONST:
      KX_TRY(EmitNumber(neg ? -g.lx.tfloat : g.lx.tfloat));
      k = K_NUMBER;
      KX_TRY(NextToken());
      break;
    case T_STRCONST: {
      uint16_t cs, co;
      int csize;
      KX_TRY(AnonymousString(g.lx.text, &cs, &co, &csize));
      KX_TRY(EmitPushAddr(cs, co));
      k = K_STRING;
      KX_TRY(NextToken());
      break;
    }
    default:
      return E_InvalidTermComparisonExpression;
  }
  *kind = k;
  return 0;
}

int ParseComparison() {
  int lk;
  KX_TRY(CmpOperand(-1, &lk));
  {
    int self = lk;
    KX_TRY(AgreeKinds(&self, lk));
  }
  int op;
  switch (Tok()) {
    case T_EQ: op = 0; break;
    case T_NE: op = 1; break;
    case T_GE: op = 2; break;
    case T_GT: op = 3; break;
    case T_LE: op = 4; break;
    case T_LT: op = 5; break;
    default: return E_InvalidBinaryComparisonOperator;
  }
  KX_TRY(NextToken());
  int rk;
  KX_TRY(CmpOperand(lk, &rk));
  KX_TRY(AgreeKinds(&lk, rk));
  int base = CmpClassOf(lk) == C_STRING ? OP_COMPARE_STRING : lk == K_NUMBER ? OP_COMPARE_NUMBER : OP_COMPARE;
  return EmitOp(2, base + op);
}

int ParseTerm() {
  bool notOp = false;
  if (Tok() == T_NOT) {
    notOp = true;
    KX_TRY(NextToken());
  }
  switch (Tok()) {
    case T_LPAREN:
      KX_TRY(NextToken());
      KX_TRY(ParseCondition());
      if (Tok() != T_RPAREN) return E_RightParenthesisExpected;
      KX_TRY(NextToken());
      break;
    case T_MINUS: case T_IDENT: case T_SIZEOF: case T_CHARCONST: case T_FLOATCONST: case T_INTCONST:
    case T_STRCONST:
      KX_TRY(ParseComparison());
      break;
    default:
      return E_InvalidTermExpression;
  }
  if (notOp) KX_TRY(EmitOp(2, OP_LOGIC_NOT));
  return 0;
}

}  // namespace

int ParseCondition() {
  Nest level;
  KX_TRY(level.error());
  KX_TRY(ParseTerm());
  while (Tok() == T_AND || Tok() == T_OR) {
    int op = Tok() == T_AND ? OP_LOGIC_AND : OP_LOGIC_OR;
    KX_TRY(NextToken());
    KX_TRY(ParseTerm());
    KX_TRY(EmitOp(2, op));
  }
  if (Tok() != T_EOL && Tok() != T_RPAREN) return E_InvalidBinaryLogicalOperator;
  return 0;
}

// ---- statements ----------------------------------------------------------------------------

namespace {

int ParseStatement();

int ParseBody() {
  Nest level;
  KX_TRY(level.error());
  if (Tok() == T_LBRACE) return ParseBlock();
  return ParseStatement();
}

int RetKind() { return g.currentFunction ? (int)g.currentFunction->retKind : (int)K_INTEGER; }

int ParseLabelAssignment() {
  if (Tok() != T_IDENT) return E_IdentifierExpected;
  Entry* sym;
  if (DictFind(g.lx.text, &sym) != 0) KX_TRY(NewLabel(g.lx.text, &sym));
  if (sym->kind == K_LABELVAR)
    KX_TRY(EmitLoad(K_LABELVAR, (uint16_t)sym->segment, sym->offset, sym->flags));
  else if (sym->kind == K_LABEL)
    KX_TRY(EmitLabelRef(6, OP_PUSH, sym, g.currentFunction, false));
  else
    return E_InvalidTypeAssignedLabelVariable;
  return NextToken();
}

int ParseVoiceSentenceAssignment() {
  if (Tok() != T_IDENT) return E_IdentifierExpected;
  Entry* sym;
  KX_TRY(LookupName(g.lx.text, &sym));
  if (sym->kind != K_VSDEF && sym->kind != K_VSENTENCE) return E_YouCannotAssignVoiceSentenceAnything;
  KX_TRY(EmitLoad(sym->kind, (uint16_t)sym->segment, sym->offset, sym->flags));
  return NextToken();
}

int ParseAddressAssignment(int target) {
  if (Tok() == T_IDENT) {
    Entry* sym;
    KX_TRY(LookupName(g.lx.text, &sym));
    if (sym->kind == K_ADDR) {
      KX_TRY(EmitLoad(K_ADDR, (uint16_t)sym->segment, sym->offset, sym->flags));
      if (target == K_REALADDR) KX_TRY(EmitOp(2, OP_TO_REAL_ADDRESS));
    } else if (sym->kind == K_REALADDR) {
      if (target == K_ADDR) return E_AttemptAssignRealaddrVariableAddrVariable;
      KX_TRY(EmitLoad(K_REALADDR, (uint16_t)sym->segment, sym->offset, sym->flags));
    } else {
      return E_InvalidAssignmentAddrRealaddrVariable;
    }
    return NextToken();
  }
  if (Tok() == T_ADDROF) {
    KX_TRY(NextToken());
    if (Tok() != T_IDENT) return E_InvalidAssignmentAddrRealaddrVariable;
    Entry* sym;
    KX_TRY(LookupName(g.lx.text, &sym));
    switch (sym->kind) {
      case K_LABELVAR:
        KX_TRY(EmitLoad(K_LABELVAR, (uint16_t)sym->segment, sym->offset, sym->flags));
        break;
      case K_LABEL:
        KX_TRY(EmitLabelRef(6, OP_PUSH, sym, g.currentFunction, false));
        break;
      case K_REALADDR:
        if (target == K_ADDR) return E_AttemptAssignRealaddrVariableAddrVariable;
        KX_TRY(EmitLoad(K_REALADDR, (uint16_t)sym->segment, sym->offset, sym->flags));
        break;
      case K_ADDR:
        KX_TRY(EmitLoad(K_ADDR, (uint16_t)sym->segment, sym->offset, sym->flags));
        KX_TRY(EmitOp(2, OP_TO_REAL_ADDRESS));
        break;
      case 2: case 4: case 6: case 7: case 10: case 12: case 17: case 20: case 21: case 22: case 24: {
        Operand op;
        KX_TRY(ResolveStaticOperand(sym, &op));
        if (target == K_REALADDR)
          return EmitAddr(6, OP_REAL_ADDRESS + ((sym->flags & F_BYREF) ? 1 : 0), op.seg, op.off);
        return EmitPushAddr(op.seg, op.off);
      }
      default:
        return E_InvalidAssignmentAddrRealaddrVariable;
    }
    return NextToken();
  }
  return E_InvalidAssignmentAddrRealaddrVariable;
}

int ParseAssignment(Entry* sym) {
  if (sym->flags & F_CONST) return E_AssigningValueConstantNotAllowed;
  Operand op;
  KX_TRY(AccessOperand(sym, true, &op));
  int t = op.kind;
  if (Tok() != T_ASSIGN) return E_AssignmentOperatorExpected;
  KX_TRY(NextToken());
  int rk = t, rs = op.size;
  bool textTarget = t == K_DATESTRING || t == K_STRING;
  // A number stored into a by-reference string needs the string's address
  // below the value; the right-hand side is held back until its kind is known.
  bool holdBack = textTarget && !op.indirect && (sym->flags & F_BYREF) && g.generateCode;
  std::vector<Captured> held;
  switch (t) {
    case K_LABELVAR:
      KX_TRY(ParseLabelAssignment());
      break;
    case K_VSENTENCE:
      KX_TRY(ParseVoiceSentenceAssignment());
      break;
    case K_ADDR: case K_REALADDR:
      KX_TRY(ParseAddressAssignment(t));
      break;
    case K_DATESTRING: case K_STRING: {
      auto parse = [&] { return ParseExpression(&rk, &rs); };
      KX_TRY(holdBack ? CaptureInto(held, parse) : parse());
      break;
    }
    case K_STRUCT:
      KX_TRY(ParseExpression(&rk, &rs));
      if (rk != K_STRUCT || rs != op.size) return E_InvalidTypeConversionAttempted;
      break;
    default:
      KX_TRY(ParseExpression(&rk, &rs));
      KX_TRY(ConvertTop(rk, t));
      break;
  }
  auto replay = [&] { return Replay(held); };
  if (textTarget) {
    if (rk == K_DATESTRING || rk == K_STRING) {
      KX_TRY(replay());
      int n = rs < op.size ? rs : op.size - 1;
      if (op.indirect) return EmitU16(12, OP_COPY_STRING_VIA_STACK, (uint16_t)n);
      if (sym->flags & F_BYREF) return EmitAddrU16(12, OP_COPY_STRING_VIA_PTR, op.seg, op.off, (uint16_t)n);
      return EmitAddrU16(12, OP_COPY_STRING, op.seg, op.off, (uint16_t)n);
    }
    int base;
    if (IsIntClass(rk)) base = 127;
    else if (rk == K_NUMBER) base = 129;
    else if (rk == K_SMALLNUMBER) base = 131;
    else return E_InvalidTypeConversionAttempted;  // no text store for this kind
    bool onStack = op.indirect;
    if (holdBack) {
      KX_TRY(EmitAddr(10, OP_LOAD_WORD, op.seg, op.off));  // the string's address from the slot
      KX_TRY(replay());
      onStack = true;
    }
    return EmitAddrU16(8, base + (onStack ? 1 : 0), op.seg, op.off, (uint16_t)op.size);
  }
  if (t == K_STRUCT) {
    if (op.indirect) return EmitAddrU16(12, OP_COPY_STRUCT, 0xFFFE, (uint16_t)(int16_t)-8, (uint16_t)op.size);
    return EmitAddrU16(12, OP_COPY_STRUCT, op.seg, op.off, (uint16_t)op.size);
  }
  if (op.indirect) return EmitStoreThroughStack(t);
  return EmitStore(t, op.seg, op.off, sym->flags);
}

int ParseAssignmentOrCall() {
  std::string_view name = StripPrefix(g.lx.text);
  Entry* sym;
  KX_TRY(LookupName(name, &sym));
  bool called;
  int rk = 0;
  KX_TRY(TryCall(sym, &called, &rk));
  if (called) return DropResult(rk);
  if (sym->kind == K_VSDEF) return E_YouCannotAssignValueInitializedVoice;
  if (IsAssignableKind(sym->kind)) return ParseAssignment(sym);
  return E_InvalidItemLeftHandSideAssignment;
}

namespace {

// "(condition)" and the jump taken when it is false, its target patched
// later; (js, jo) is where the jump stands.
int ParseConditionAndFalseJump(uint16_t* js, uint16_t* jo) {
  if (Tok() != T_LPAREN) return E_LeftParenthesisExpected;
  KX_TRY(NextToken());
  KX_TRY(ParseCondition());
  if (Tok() != T_RPAREN) return E_RightParenthesisExpected;
  KX_TRY(NextToken());
  KX_TRY(SkipEols());
  const uint8_t jump[6] = {OP_JUMP_IF_FALSE, 0, 0, 0, 0, 0};  // its target patched later
  return Put(6, jump, 6, js, jo);
}

// Points the relative jump at (js, jo) to the current code position.
int PatchJumpToHere(uint16_t js, uint16_t jo) {
  uint16_t s, o;
  CodePosition(&s, &o);
  return PatchJump(js, jo, s, o, true);
}

}  // namespace

int ParseIf() {
  KX_TRY(NextToken());
  uint16_t js = 0, jo = 0;
  KX_TRY(ParseConditionAndFalseJump(&js, &jo));
  KX_TRY(ParseBody());
  KX_TRY(SkipEols());
  if (Tok() == T_ELSE) {
    uint16_t ks = 0, ko = 0;
    const uint8_t jump[6] = {OP_JUMP, 0, 0, 0, 0, 0};  // its target patched later
    KX_TRY(Put(6, jump, 6, &ks, &ko));
    KX_TRY(PatchJumpToHere(js, jo));
    KX_TRY(NextToken());
    KX_TRY(SkipEols());
    KX_TRY(ParseBody());
    return PatchJumpToHere(ks, ko);
  }
  return PatchJumpToHere(js, jo);
}

int ParseWhile() {
  KX_TRY(NextToken());
  uint16_t ls, lo;
  CodePosition(&ls, &lo);
  uint16_t js = 0, jo = 0;
  KX_TRY(ParseConditionAndFalseJump(&js, &jo));
  KX_TRY(ParseBody());
  KX_TRY(SkipEols());
  KX_TRY(EmitAddr(6, OP_JUMP, ls, lo));
  return PatchJumpToHere(js, jo);
}

// The label named by the current token, created when unknown; `known` tells
// whether it was found.
int LabelOperand(Entry** sym, bool* known) {
  std::string name(g.lx.text);
  int r = LookupName(name, sym);
  if (r == E_IdentifierNotFound) {
    *known = false;
    return NewLabel(name, sym);
  }
  *known = true;
  return r;
}

int PushLabelValue(Entry* sym, Operand* op) {
  if (op->indirect) return EmitLoadThroughStack(K_LABELVAR);
  return EmitLoad(K_LABELVAR, op->seg, op->off, sym->flags);
}

int ParseGoto() {
  KX_TRY(NextToken());
  if (Tok() != T_IDENT) return E_IdentifierExpected;
  Entry* sym;
  bool known;
  KX_TRY(LabelOperand(&sym, &known));
  if (!known || sym->kind == K_LABEL) {
    // the jump is recorded before the line ends, so a fix-up names the goto's line
    KX_TRY(EmitLabelRef(6, OP_JUMP, sym, g.currentFunction, true));
    return NextToken();
  }
  if (!InList(sym->kind, {K_LABELVAR, K_ARRAY, K_STRUCTARRAY, K_STRUCT})) return E_ArgumentGotoStatementInvalidType;
  Operand op;
  KX_TRY(AccessOperand(sym, true, &op));
  if (op.kind != K_LABELVAR) return E_ArgumentGotoStatementInvalidType;
  KX_TRY(PushLabelValue(sym, &op));
  return EmitOp(2, OP_JUMP_TO_POPPED);
}

int ParseIfInScope() {
  KX_TRY(NextToken());
  if (Tok() != T_IDENT) return E_IdentifierExpected;
  Entry* sym;
  bool known;
  KX_TRY(LabelOperand(&sym, &known));
  if (!known) return E_ArgumentGotoStatementInvalidType;
  if (!InList(sym->kind, {K_LABELVAR, K_ARRAY, K_STRUCTARRAY, K_STRUCT})) return E_ArgumentGotoStatementInvalidType;
  Operand op;
  KX_TRY(AccessOperand(sym, true, &op));
  if (op.kind != K_LABELVAR) return E_ArgumentGotoStatementInvalidType;
  KX_TRY(PushLabelValue(sym, &op));
  Entry* f = g.currentFunction;
  uint16_t extra[2] = {f ? (uint16_t)f->segment : (uint16_t)0, f ? f->offset : (uint16_t)0};
  return EmitLabelRef(20, OP_IF_IN_SCOPE, g.endLabel, nullptr, false, extra, 2);
}

int ParseReturn() {
  KX_TRY(NextToken());
  int rk = RetKind();
  if (Tok() == T_EOL) {
    if (rk == K_NUMBER)
      KX_TRY(EmitNumber(0.0));
    else
      KX_TRY(EmitPushInt(0));
  } else {
    int k, s;
    KX_TRY(ParseExpression(&k, &s));
    if (k != rk) KX_TRY(ConvertTop(k, rk));
  }
  KX_TRY(EmitStore(rk, 0xFFFE, (uint16_t)(int16_t)-16, F_BYREF));
  return EmitOp(2, OP_RETURN);
}

int ParseLabelDefinition() {
  std::string name = g.lx.text.substr(0, g.lx.text.size() - 1);
  if ((int)name.size() > kMaxLabelName) return E_VariableNameTooLong;
  Entry* sym;
  if (DictFind(name, &sym) != 0) {
    KX_TRY(NewLabel(name, &sym));
  } else if (sym->kind != K_LABEL || sym->segment != -1) {
    return E_IdentifierAlreadyDefined;
  }
  g.labelText = name;
  g.labelLine = g.lx.lineNumber;
  uint16_t s, o;
  CodePosition(&s, &o);
  sym->segment = (int16_t)s;
  sym->offset = o;
  size_t n = name.size();
  bool dollars = n >= 2 && name.compare(n - 2, 2, "$$") == 0;
  bool trace = n >= 2 && name.compare(n - 2, 2, "_$") == 0;
  if (trace) {
    KX_TRY(EmitOp(2, OP_TRACE_GOTO_LABEL));
    KX_TRY(EmitPushAddr(s, o));
    KX_TRY(EmitAddr(6, OP_STORE_WORD, g.currGotoSeg, g.currGotoOff));
    KX_TRY(EmitOp(2, OP_TRACE_GOTO_STORED));
  } else if (!dollars) {
    KX_TRY(EmitOp(2, OP_TRACE_LABEL));
  }
  KX_TRY(NextToken());
  if (Tok() != T_EOL) return E_EndLineExpected;
  return 0;
}

int ParseStatement() {
  switch (Tok()) {
    case T_IDENT: return ParseAssignmentOrCall();
    case T_GOTO: return ParseGoto();
    case T_IF: return ParseIf();
    case T_IFINSCOPE: return ParseIfInScope();
    case T_RETURN: return ParseReturn();
    case T_WHILE: return ParseWhile();
    case T_GOSUB:
      KX_TRY(ParseGosub());
      return DropResult(RetKind());
    case T_EXITPROGRAM:
      KX_TRY(EmitOp(2, OP_EXIT_PROGRAM));
      return NextToken();
    default: return E_StatementExpected;
  }
}

}  // namespace

int ParseGosub() {
  KX_TRY(NextToken());
  if (Tok() != T_IDENT) return E_IdentifierExpected;
  Entry* sym;
  bool known;
  KX_TRY(LabelOperand(&sym, &known));
  if (RetKind() == K_NUMBER) {
    KX_TRY(EmitNumber(0.0));
    KX_TRY(EmitFrame(-8));
  } else {
    KX_TRY(EmitPushInt(0));
    KX_TRY(EmitFrame(-4));
  }
  KX_TRY(EmitOp(2, OP_GOSUB_BEGIN));
  if (sym->kind == K_LABELVAR) {
    KX_TRY(EmitLoad(K_LABELVAR, (uint16_t)sym->segment, sym->offset, sym->flags));
    KX_TRY(EmitOp(6, OP_GOSUB_TO_POPPED));
  } else if (sym->kind == K_LABEL) {
    KX_TRY(EmitLabelRef(6, OP_GOSUB, sym, g.currentFunction, true));
  } else {
    return E_ArgumentGotoStatementInvalidType;
  }
  KX_TRY(EmitOp(2, OP_DROP));
  return NextToken();
}

int ParseBlock() {
  KX_TRY(SkipEols());
  if (Tok() != T_LBRACE) return E_LeftCurlyBracketExpected;
  KX_TRY(NextToken());
  for (;;) {
    switch (Tok()) {
      case T_EOL:
        KX_TRY(NextToken());
        break;
      case T_IDENT: case T_GOTO: case T_IF: case T_IFINSCOPE: case T_RETURN: case T_WHILE: case T_GOSUB:
      case T_EXITPROGRAM:
        KX_TRY(ParseStatement());
        break;
      case T_LABEL:
        KX_TRY(ParseLabelDefinition());
        break;
      case T_RBRACE:
        return NextToken();
      default:
        return E_StatementExpected;
    }
  }
}

}  // namespace kxc
