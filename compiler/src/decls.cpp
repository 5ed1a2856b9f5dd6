// Declaration sections: data, structures, global segments, fax documents,
// voice sentences, prototypes and the functions section.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <corvala/cnum.h>

#include "internal.h"
#include "parser.h"

namespace kxc {

namespace {

// These tokens also end the section before them. A keyword added here needs its own case in
// ParseSections too, or that loop would stay on the same token for good.
bool IsSectionKeyword(int t) {
  switch (t) {
    case T_CONSTANTS: case T_VARIABLES: case T_GLOBALSEG: case T_STRUCTDEFS: case T_FUNCDEFS:
    case T_FUNCTIONS: case T_VSENTENCEDEFS: case T_FAXDOCUMENTDEFS:
      return true;
    default: return false;
  }
}

// The range test keeps codes outside the table from being used as an index; callers take -1 to
// mean that the token names no type.
int TokenKind(State& cs, int t) { return (t >= 0 && t < kTokenCodes) ? cs.tokenKind[t] : -1; }

void SetLocLabel(State& cs, const std::string& text) {
  cs.labelText = text;
  cs.labelLine = cs.lx.lineNumber;
}

// ---- initial values -----------------------------------------------------------------

// sizeof operand in a declaration: the size of the named operand.
int SizeofValue(State& cs, int* size) {
  // On entry the sizeof keyword is current; on success the token after the operand is.
  KX_TRY(NextToken(cs));
  if (Tok(cs) != T_IDENT) return E_IdentifierExpected;
  Entry* e;
  KX_TRY(LookupName(cs, cs.lx.text, &e));
  if (e->kind == K_ARRAY || e->kind == K_STRUCTARRAY) {
    Operand op;
    (void)op;
    // element or whole array, no code
    KX_TRY(NextToken(cs));
    // Without a subscript the whole array is measured, with one a single element: size 40 and
    // count 10 give 40 or 4.
    if (Tok(cs) != T_LBRACKET) {
      *size = e->size;
      return 0;
    }
    KX_TRY(NextToken(cs));
    int n = e->count;
    int esz = n ? e->size / n : 0;
    // A named subscript only has to exist, since its value does not affect the element size. A
    // constant must lie in 1 to n, and a fraction is cut off first, so 2.9 counts as 2.
    if (Tok(cs) == T_IDENT) {
      Entry* x;
      KX_TRY(LookupName(cs, cs.lx.text, &x));
      KX_TRY(NextToken(cs));
    } else if (Tok(cs) == T_INTCONST || Tok(cs) == T_CHARCONST || Tok(cs) == T_FLOATCONST) {
      long v = Tok(cs) == T_FLOATCONST ? (long)cs.lx.tfloat : (long)cs.lx.tint;
      if (v < 1 || v > n) return E_ArraySubscriptOutBounds;
      KX_TRY(NextToken(cs));
    } else {
      return E_InvalidTypeArraySubscript;
    }
    if (Tok(cs) != T_RBRACKET) return E_RightSquareBracketExpected;
    KX_TRY(NextToken(cs));
    *size = esz;
    return 0;
  }
  *size = e->size;
  return NextToken(cs);
}

// A scalar value of the given kind into `raw` (the first bytes of value A/B).
int ScalarValue(State& cs, int kind, uint64_t* raw) {
  if (Tok(cs) == T_SIZEOF) {
    int size;
    KX_TRY(SizeofValue(cs, &size));
    // raw holds the bit pattern in the form of the target kind, so the integer size is first
    // converted to a double or a float where needed.
    if (kind == K_NUMBER) {
      double d = size;
      std::memcpy(raw, &d, 8);
    } else if (kind == K_SMALLNUMBER) {
      float f = (float)size;
      uint32_t b;
      std::memcpy(&b, &f, 4);
      *raw = b;
    } else {
      *raw = (uint32_t)size;
    }
    // Returns without reading on, because SizeofValue has already stepped past its operand.
    return 0;
  }
  bool neg = false;
  if (Tok(cs) == T_MINUS) {
    neg = true;
    KX_TRY(NextToken(cs));
  }
  switch (kind) {
    case K_CHAR: {
      int32_t v;
      if (Tok(cs) == T_CHARCONST) {
        v = cs.lx.tint;
      } else if (Tok(cs) == T_INTCONST) {
        v = cs.lx.tint;
        if (v < -128 || v > 255) return E_NumberBeingAssignedVariableOutRange;
      } else {
        return E_CharacterConstantExpected;
      }
      if (neg) v = -v;
      *raw = (uint32_t)v;
      break;
    }
    case K_DATENUMBER: case K_INTEGER: case K_SMALLINT: {
      if (Tok(cs) != T_INTCONST) return E_IntegerValueExpected;
      int32_t v = cs.lx.tint;
      // Negating as unsigned avoids signed overflow for the lowest 32-bit value, which has no
      // positive counterpart.
      if (neg) v = (int32_t)(0u - (uint32_t)v);
      *raw = (uint32_t)v;
      break;
    }
    case K_NUMBER: case K_SMALLNUMBER: {
      double d;
      if (Tok(cs) == T_FLOATCONST)
        d = cs.lx.tfloat;
      else if (Tok(cs) == T_INTCONST)
        d = cs.lx.tint;
      else
        return E_FloatingPointNumberExpected;
      if (neg) d = -d;
      if (kind == K_NUMBER) {
        std::memcpy(raw, &d, 8);
      } else {
        // The value is narrowed to float first, and raw then takes its 32 bits rather than the
        // upper or lower half of the double.
        float f = (float)d;
        uint32_t b;
        std::memcpy(&b, &f, 4);
        *raw = b;
      }
      break;
    }
    default:
      return E_CompilerErrorType1Code1;
  }
  return NextToken(cs);
}

bool IsScalarValueKind(int k) {
  return k == K_CHAR || k == K_DATENUMBER || k == K_NUMBER || k == K_SMALLNUMBER || k == K_INTEGER ||
         k == K_SMALLINT;
}

// Values of one structure, member after member, as a chain of copies.
int StructValues(State& cs, Entry* def, Entry** chain, bool* first) {
  // tail points at the link to be filled next, so the copies come out in member order without a
  // special case for the first one.
  Entry** tail = chain;
  for (Entry* m = def ? def->list : nullptr; m; m = m->next) {
    if (!*first) {
      if (Tok(cs) != T_COMMA) return E_CommaEndLineExpected;
      KX_TRY(NextToken(cs));
      KX_TRY(SkipEols(cs));
    }
    // Values are stored in a copy of the member, so the definition itself stays free of them and
    // can serve further variables.
    Entry* c = CopyEntry(m);
    *tail = c;
    tail = &c->next;
    if (m->kind == K_STRUCT) {
      KX_TRY(StructValues(cs, m->def, &c->values, first));
      continue;
    }
    *first = false;
    if (IsScalarValueKind(m->kind)) {
      KX_TRY(ScalarValue(cs, m->kind, &c->raw));
    } else if (m->kind == K_STRING || m->kind == K_DATESTRING) {
      if (Tok(cs) != T_STRCONST) return E_StringConstantExpected;
      c->hasText = true;
      c->text = cs.lx.text;
      KX_TRY(NextToken(cs));
    } else {
      return E_CompilerErrorType1Code6;
    }
  }
  return 0;
}

int ArrayValues(State& cs, Entry* e) {
  int n = e->count;
  int w = e->elemSize;
  bool strings = e->elemKind == K_STRING || e->elemKind == K_DATESTRING;
  Entry::ArrayInit& v = e->Init();
  // Strings are kept as separate texts with a flag for each element; all other elements go into
  // one byte image of the whole array.
  if (strings) {
    v.texts.assign(n, std::string());
    v.textSet.assign(n, 0);
  } else {
    v.block.assign(e->size, 0);
  }
  // Every element needs a value. Too few end in the comma error here, too many in the missing
  // brace error in ParseInitializer.
  for (int i = 0; i < n; ++i) {
    if (i > 0) {
      if (Tok(cs) != T_COMMA) return E_CommaEndLineExpected;
      KX_TRY(NextToken(cs));
    }
    // Line ends are skipped before a value, so a list may break after a comma but not before one.
    KX_TRY(SkipEols(cs));
    if (IsScalarValueKind(e->elemKind)) {
      uint64_t raw = 0;
      KX_TRY(ScalarValue(cs, e->elemKind, &raw));
      // Elements are laid out low byte first. In an array of four-byte integers, the value 258 at
      // index 2 fills bytes 8 to 11 with 02 01 00 00.
      for (int b = 0; b < w && b < 8; ++b) v.block[(size_t)i * w + b] = uint8_t(raw >> (8 * b));
    } else if (strings) {
      if (Tok(cs) != T_STRCONST) return E_StringConstantExpected;
      if ((int)cs.lx.text.size() > w) return E_StringConstantTooLong;
      v.texts[i] = cs.lx.text;
      v.textSet[i] = 1;
      KX_TRY(NextToken(cs));
    } else {
      return E_CompilerErrorType1Code7;
    }
  }
  return 0;
}

int ParseInitializer(State& cs, Entry* e) {
  // The assignment sign is current on entry and is passed here; on success the token after the
  // value is current.
  KX_TRY(NextToken(cs));
  switch (e->kind) {
    case K_ARRAY: case K_STRUCTARRAY: case K_STRUCT: {
      KX_TRY(SkipEols(cs));
      if (Tok(cs) != T_LBRACE) return E_LeftCurlyBracketExpected;
      KX_TRY(NextToken(cs));
      if (e->kind == K_ARRAY) {
        KX_TRY(ArrayValues(cs, e));
      } else if (e->kind == K_STRUCT) {
        bool first = true;
        KX_TRY(StructValues(cs, e->def, &e->values, &first));
      } else {
        bool first = true;
        // first is shared by all elements, so their members form one flat list inside a single
        // pair of braces. Two elements of two simple members each are written as 1, 2, 3, 4.
        std::vector<Entry*>& elems = e->Init().elems;
        elems.assign(e->count, nullptr);
        for (int i = 0; i < e->count; ++i) KX_TRY(StructValues(cs, e->def, &elems[i], &first));
      }
      KX_TRY(SkipEols(cs));
      if (Tok(cs) != T_RBRACE) return E_RightCurlyBracketExpected;
      return NextToken(cs);
    }
    case K_CHAR: case K_DATENUMBER: case K_NUMBER: case K_SMALLNUMBER: case K_INTEGER: case K_SMALLINT:
      return ScalarValue(cs, e->kind, &e->raw);
    case K_DATESTRING: case K_STRING: case K_FAXDEF: {
      if (Tok(cs) != T_STRCONST) return E_StringConstantExpected;
      e->hasText = true;
      if (e->kind == K_FAXDEF) {
        e->text = cs.lx.text;
        // The size of a fax document depends on its text: 12 characters give 21. It is known only
        // now, so the caller must allocate the data after this call.
        e->size = (uint16_t)(e->text.size() + 9);
      } else {
        // One byte is kept for the terminator and longer text is cut without an error: with size
        // 5, "abcdef" is stored as "abcd".
        size_t keep = e->size > 0 ? e->size - 1 : 0;
        e->text = cs.lx.text.substr(0, keep);
      }
      return NextToken(cs);
    }
    default:
      return E_CompilerErrorType1Code1;
  }
}

int ParseArraySuffix(State& cs, Entry* e) {
  int esz;
  switch (e->kind) {
    case K_ADDR: case K_DATENUMBER: case K_SMALLNUMBER: case K_LABELVAR: case K_INTEGER: case K_REALADDR:
      esz = 4; break;
    case K_CHAR: esz = 1; break;
    case K_NUMBER: esz = 8; break;
    case K_SMALLINT: esz = 2; break;
    // Other kinds, such as strings and structures, use the size already set in the entry, which is
    // why ParseDeclarator fills it in before it comes here.
    default: esz = e->size; break;
  }
  KX_TRY(NextToken(cs));
  if (Tok(cs) != T_INTCONST) return E_ArraySizeValueExpected;
  // Read as unsigned, a negative count becomes very large and fails the capacity test below. The
  // product is formed in 64 bits so that it cannot wrap round and pass.
  uint32_t n = (uint32_t)cs.lx.tint;
  if (n == 0) return E_ArraySizeValueExpected;                       // an array needs an element
  if ((uint64_t)esz * n > (uint64_t)kSegCapacity) return E_CompiledProgramLargerThanMaximumAllowable;
  // A structure array is known by its own kind and keeps the definition in def; other arrays move
  // their kind to elemKind.
  if (e->kind == K_STRUCT) {
    e->kind = K_STRUCTARRAY;
  } else {
    e->elemKind = e->kind;
    e->kind = K_ARRAY;
  }
  e->elemSize = esz;
  e->count = (int)n;
  e->size = (uint16_t)(esz * n);
  // Leaves the closing bracket current; ParseDeclarator steps past it.
  KX_TRY(NextToken(cs));
  if (Tok(cs) != T_RBRACKET) return E_RightSquareBracketExpected;
  return 0;
}

}  // namespace

int ParseDeclarator(State& cs, Entry* e, int constant) {
  if (Tok(cs) != T_IDENT) return E_IdentifierExpected;
  KX_TRY(SetName(e, cs.lx.text));
  // Sets the size before a subscript or initial value is read, since both use it. Kinds not listed
  // keep what the caller stored: the structure size from DeclareOne or the length from
  // ParseStringDeclaratorAt.
  switch (e->kind) {
    case 1: case 6: case 12: case 15: case 17: case 19: case 25: case 27: case 34: e->size = 4; break;
    case 4: e->size = 1; break;
    case 7: e->size = 15; break;
    case 10: e->size = 8; break;
    case 21: e->size = 2; break;
    default: break;
  }
  KX_TRY(NextToken(cs));
  if (Tok(cs) == T_LBRACKET) {
    KX_TRY(ParseArraySuffix(cs, e));
    KX_TRY(NextToken(cs));
  }
  if (Tok(cs) == T_ASSIGN) return ParseInitializer(cs, e);
  // Reached only when no assignment follows, which is an error for a constant because it must have
  // a value.
  if (constant) return E_AssignmentOperatorExpected;
  return 0;
}

namespace {

// The type at the start of a declaration line: its kind and, for a
// structure, the definition; the token after the type is current.
int ParseTypeStart(State& cs, int* kind, Entry** def, int errNoType, std::string* typeText) {
  *def = nullptr;
  if (typeText) *typeText = cs.lx.text;
  if (Tok(cs) == T_STRUCTURE) {
    KX_TRY(NextToken(cs));
    if (Tok(cs) != T_IDENT) return E_IdentifierExpected;
    Entry* d;
    KX_TRY(DictFind(cs, cs.lx.text, &d));
    // The name may belong to something other than a structure; that is reported as if it had not
    // been found.
    if (d->kind != K_STRUCTDEF) return E_IdentifierNotFound;
    // The keyword's text is replaced by the structure's name, so the type lookup for export
    // parameters sees the real type.
    if (typeText) *typeText = cs.lx.text;
    *kind = K_STRUCT;
    *def = d;
    return 0;
  }
  int k = TokenKind(cs, Tok(cs));
  if (k == -1) return errNoType;
  *kind = k;
  // The last token of the type is still current here, and the callers step past it themselves.
  return 0;
}

// One declarator of the given kind into e; the token after the type or
// after a comma is current.
int DeclareOne(State& cs, Entry* e, int kind, Entry* def, int constant) {
  e->kind = (int16_t)kind;
  if (constant) e->flags |= F_CONST;
  // A string's length stands in parentheses before the name and is read for each declarator, so
  // every name after a comma needs its own length.
  if (kind == K_STRING) return ParseStringDeclaratorAt(cs, e, constant);
  if (kind == K_STRUCT) {
    e->def = def;
    e->size = def->size;
  }
  return ParseDeclarator(cs, e, constant);
}

// Skips blank lines of a declaration section; `ended` when the section or
// the input ends.
int NextSectionItem(State& cs, bool* ended) {
  while (Tok(cs) == T_EOL) KX_TRY(NextToken(cs));
  *ended = Tok(cs) == T_END || IsSectionKeyword(Tok(cs));
  return 0;
}

// A new dictionary entry of `kind` named by the current identifier.
int NewNamedEntry(State& cs, int kind, std::unique_ptr<Entry>& e) {
  if (Tok(cs) != T_IDENT) return E_IdentifierExpected;
  e.reset(NewEntry());
  KX_TRY(SetName(e.get(), cs.lx.text));
  e->kind = kind;
  return 0;
}

int ParseDeclarationList(State& cs, int constant) {
  for (;;) {
    bool ended = false;
    KX_TRY(NextSectionItem(cs, &ended));
    // The section keyword is left current for ParseSections to act on.
    if (ended) return 0;
    int kind;
    Entry* def;
    KX_TRY(ParseTypeStart(cs, &kind, &def, E_DeclarationDeclarationSectionExpected, nullptr));
    KX_TRY(NextToken(cs));
    for (;;) {
      // ParseTypeStart accepts every token that has a kind, including some that cannot be a
      // variable or constant; this list narrows them down.
      switch (kind) {
        case 22: case 24: case 1: case 4: case 6: case 7: case 10: case 12: case 15: case 17: case 19: case 21:
          break;
        default:
          return E_InvalidTypeVariableConstant;
      }
      // The pointer owns the entry until DictInsert succeeds, so an error on the way frees it.
      // Releasing it earlier would leak it on failure, and not releasing it would free an entry
      // the dictionary still uses.
      std::unique_ptr<Entry> e(NewEntry());
      KX_TRY(DeclareOne(cs, e.get(), kind, def, constant));
      // Space can be reserved only now, because a subscript may have multiplied the size.
      KX_TRY(AllocateData(cs, e->size, (uint16_t*)&e->segment, &e->offset));
      KX_TRY(DictInsert(cs, e.get()));
      e.release();
      if (Tok(cs) == T_EOL) {
        KX_TRY(NextToken(cs));
        break;
      }
      if (Tok(cs) != T_COMMA) return E_CommaEndLineExpected;
      // A comma may be followed by line ends, and the next line then continues with the same type.
      KX_TRY(NextToken(cs));
      KX_TRY(SkipEols(cs));
    }
  }
}

int ParseStructDefs(State& cs) {
  KX_TRY(NextToken(cs));
  for (;;) {
    bool ended = false;
    KX_TRY(NextSectionItem(cs, &ended));
    if (ended) return 0;
    std::unique_ptr<Entry> s;
    KX_TRY(NewNamedEntry(cs, K_STRUCTDEF, s));
    KX_TRY(NextToken(cs));
    KX_TRY(SkipEols(cs));
    if (Tok(cs) != T_LBRACE) return E_LeftCurlyBracketExpected;
    KX_TRY(NextToken(cs));
    // Kept in 32 bits so that the capacity test sees the true sum before it is narrowed to the
    // 16-bit size.
    uint32_t total = 0;
    while (Tok(cs) != T_RBRACE && Tok(cs) != T_END) {
      if (Tok(cs) == T_EOL) {
        KX_TRY(NextToken(cs));
        continue;
      }
      switch (Tok(cs)) {
        case T_SMALLNUMBER: case T_ADDR: case T_CHARACTER: case T_NUMBER: case T_LABELKW: case T_INTEGER:
        case T_REALADDR: case T_SMALLINTEGER: case T_STRING: case T_STRUCTURE: case T_DATENUMBER:
        case T_DATESTRING:
          break;
        default:
          return E_TypeSpecifierExpected;
      }
      int kind;
      Entry* def;
      KX_TRY(ParseTypeStart(cs, &kind, &def, E_TypeSpecifierExpected, nullptr));
      if (def) {
        // structures inside structures: their values, images and records are
        // built one level inside the next
        if (def->depth + 1 >= kMaxNesting) return kErrNesting;
        // The depth is one more than that of the deepest structure among the members: holding one
        // of depth 1 gives 2. The test above refuses a depth that would reach kMaxNesting.
        s->depth = std::max<int16_t>(s->depth, (int16_t)(def->depth + 1));
      }
      KX_TRY(NextToken(cs));
      for (;;) {
        std::unique_ptr<Entry> m(NewEntry());
        KX_TRY(DeclareOne(cs, m.get(), kind, def, 0));
        // Members are packed without padding. A one-byte member followed by a four-byte one gives
        // the offsets 0 and 1 and a total of 5.
        m->offset = (uint16_t)total;
        total += m->size;
        if (total > (uint32_t)kSegCapacity) return E_CompiledProgramLargerThanMaximumAllowable;
        KX_TRY(AddMember(s.get(), m.get()));
        m.release();
        // The closing brace may follow the last member on the same line, so it ends the list just
        // as a line end does.
        if (Tok(cs) == T_EOL || Tok(cs) == T_RBRACE || Tok(cs) == T_END) break;
        if (Tok(cs) != T_COMMA) return E_CommaEndLineExpected;
        KX_TRY(NextToken(cs));
        KX_TRY(SkipEols(cs));
      }
    }
    s->size = (uint16_t)total;
    // The name is entered only after the body is complete, so a structure cannot be found as the
    // type of its own members.
    KX_TRY(DictInsert(cs, s.get()));
    s.release();
    KX_TRY(NextToken(cs));
    if (Tok(cs) == T_COMMA) return E_EndLineExpected;
  }
}

int ParseGlobalSegment(State& cs) {
  KX_TRY(NextToken(cs));
  if (Tok(cs) != T_LABEL) return E_GlobalSegmentIdentifierExpected;
  std::unique_ptr<Entry> e(NewEntry());
  KX_TRY(SetName(e.get(), cs.lx.text));
  if ((int)cs.lx.text.size() > kMaxSegmentName) return E_VariableNameTooLong;
  e->kind = K_GLOBALSEG;
  // Saved before OpenNamedSegment switches the current segment.
  int saved = cs.currentDataSegment;
  int number;
  KX_TRY(OpenNamedSegment(cs, cs.lx.text, &number));
  // The entry keeps the segment's number in raw.
  e->raw = (uint32_t)number;
  KX_TRY(DictInsert(cs, e.get()));
  e.release();
  KX_TRY(NextToken(cs));
  int r = ParseDeclarationList(cs, 0);
  // Restored whether or not the declarations succeeded, so data of later sections does not land in
  // the named segment.
  cs.currentDataSegment = saved;
  return r;
}

int ParseFaxDocumentDefs(State& cs) {
  KX_TRY(NextToken(cs));
  for (;;) {
    bool ended = false;
    KX_TRY(NextSectionItem(cs, &ended));
    if (ended) return 0;
    std::unique_ptr<Entry> e;
    KX_TRY(NewNamedEntry(cs, K_FAXDEF, e));
    KX_TRY(NextToken(cs));
    if (Tok(cs) != T_ASSIGN) return E_AssignmentOperatorExpected;
    // Sets the size from the text, so it must come before AllocateData.
    KX_TRY(ParseInitializer(cs, e.get()));
    KX_TRY(AllocateData(cs, e->size, (uint16_t*)&e->segment, &e->offset));
    KX_TRY(DictInsert(cs, e.get()));
    e.release();
  }
}

}  // namespace

int ParseStringDeclaratorAt(State& cs, Entry* e, int constant) {
  if (Tok(cs) != T_LPAREN) return E_LeftParenthesisExpected;
  KX_TRY(NextToken(cs));
  if (Tok(cs) != T_INTCONST) return E_IntegerValueExpected;
  // As with array counts, a negative length turns into a large unsigned number and is refused by
  // the capacity test.
  uint32_t n = (uint32_t)cs.lx.tint;
  if (n == 0) return E_IntegerValueExpected;                        // no room for the terminator
  if (n > (uint32_t)kSegCapacity) return E_CompiledProgramLargerThanMaximumAllowable;
  // Must be set before ParseDeclarator, which uses it as element size for an array and as the
  // limit for an initial text.
  e->size = (uint16_t)n;
  KX_TRY(NextToken(cs));
  if (Tok(cs) != T_RPAREN) return E_RightParenthesisExpected;
  KX_TRY(NextToken(cs));
  return ParseDeclarator(cs, e, constant);
}

// ---- sections -------------------------------------------------------------------------

int ParseSections(State& cs) {
  // Each section parser returns with the next section keyword or the end of input current, and the
  // loop goes on from there.
  for (;;) {
    int t = Tok(cs);
    if (t == T_EOL) {
      KX_TRY(NextToken(cs));
      continue;
    }
    if (t == T_END) return 0;
    if (!IsSectionKeyword(t)) return E_DeclarationSectionExpected;
    // Until a function body sets its own name, error reports use the section keyword as their
    // label.
    SetLocLabel(cs, cs.lx.text);
    switch (t) {
      case T_CONSTANTS:
        // Constants and variables share a parser that expects the keyword to be passed already;
        // the other section parsers step over it themselves.
        KX_TRY(NextToken(cs));
        KX_TRY(ParseDeclarationList(cs, 1));
        break;
      case T_VARIABLES:
        KX_TRY(NextToken(cs));
        KX_TRY(ParseDeclarationList(cs, 0));
        break;
      case T_GLOBALSEG:
        KX_TRY(ParseGlobalSegment(cs));
        break;
      case T_STRUCTDEFS:
        KX_TRY(ParseStructDefs(cs));
        break;
      case T_FUNCDEFS:
        KX_TRY(ParseFuncDefs(cs));
        break;
      case T_VSENTENCEDEFS:
        KX_TRY(ParseVSentenceDefs(cs));
        break;
      case T_FAXDOCUMENTDEFS:
        KX_TRY(ParseFaxDocumentDefs(cs));
        break;
      case T_FUNCTIONS:
        // Succeeds only at the end of input with all fix-ups patched, so the files written next
        // contain final addresses.
        KX_TRY(ParseFunctions(cs));
        cs.sawFunctions = true;
        KX_TRY(WriteRunFile(cs));
        KX_TRY(WriteCodeSegments(cs));
        break;
    }
  }
}

// ---- prototypes -------------------------------------------------------------------------

namespace {

// Gives the frame bytes a parameter takes up, which differ from its declared size: 12 for arrays,
// 8 for strings, 4 for most others.
int FrameSlot(int kind, bool scriptOrExport) {
  if (kind == K_ARRAY || kind == K_STRUCTARRAY) return 12;
  if (kind == K_DATESTRING || kind == K_STRING || kind == K_VSDEF || kind == K_FAXDOC) return 8;
  if (kind == K_ANYVALUE && scriptOrExport) return 8;
  return 4;
}

// Frame offsets are negative 16-bit values; a parameter whose slot (its
// lowest word is slot - 4 below its offset) would lie further down is
// refused rather than wrapped.
int AssignFrameSlots(Entry* f, int16_t segment, bool import) {
  // The first parameter lies at -20 and each further one below it by the slot of the one before.
  // An integer, a string and an integer get -20, -24 and -32.
  int off = -20;
  for (Entry* p = f->list; p; p = p->next) {
    // An import's untyped parameter is turned into a four-byte structure before its slot is
    // chosen, so it takes 4 bytes instead of 8.
    if (import && p->kind == K_ANYVALUE) {
      p->kind = K_STRUCT;
      p->size = 4;
    }
    int slot = FrameSlot(p->kind, !import);
    if (off - slot + 4 < kMinFrameOffset) return E_CompiledProgramLargerThanMaximumAllowable;
    // The negative segment marks a frame parameter instead of a real segment: -2 for script
    // functions and imports, -3 for exports. EmitLoad tests for the latter as 0xFFFD.
    p->segment = segment;
    p->offset = (uint16_t)(int16_t)off;
    off -= slot;
  }
  return 0;
}

// Starts at the token after the left parenthesis and ends with the right one current. An empty
// list returns at once with count still at its initial value.
int ParseParameterList(State& cs, Entry* owner, bool dll) {
  uint32_t total = 0;
  for (;;) {
    if (Tok(cs) == T_EOL || Tok(cs) == T_END) return E_RightParenthesisExpected;
    if (Tok(cs) == T_RPAREN) return 0;
    bool addrOf = false;
    if (dll && Tok(cs) == T_ADDROF) {
      addrOf = true;
      KX_TRY(NextToken(cs));
      if (Tok(cs) == T_RPAREN) return E_IdentifierExpected;
    }
    switch (Tok(cs)) {
      case T_SMALLNUMBER: case T_ADDR: case T_CHARACTER: case T_NUMBER: case T_INTEGER: case T_REALADDR:
      case T_SMALLINTEGER: case T_STRING: case T_STRUCTURE: case T_DATENUMBER: case T_DATESTRING:
      case T_FAXDOCUMENT:
        break;
      // DLL functions take neither untyped nor voice sentence parameters; the other prototypes do.
      case T_ANYVALUE: case T_VSENTENCE:
        if (!dll) break;
        return E_TypeSpecifierAddrKeywordExpected;
      default:
        return dll ? E_TypeSpecifierAddrKeywordExpected : E_TypeSpecifierExpected;
    }
    int kind;
    Entry* def;
    std::string typeText;
    KX_TRY(ParseTypeStart(cs, &kind, &def, dll ? E_TypeSpecifierAddrKeywordExpected : E_TypeSpecifierExpected, &typeText));
    KX_TRY(NextToken(cs));
    std::unique_ptr<Entry> p(NewEntry());
    KX_TRY(DeclareOne(cs, p.get(), kind, def, 0));
    // Outside DLL prototypes every parameter is passed by reference, and EmitLoad and EmitStore
    // choose their opcodes by this flag.
    if (!dll) p->flags |= F_BYREF;
    if (addrOf) p->flags |= F_ADDROF;
    // This is a running offset over the declared sizes. It stays for DLL functions; for the others
    // AssignFrameSlots replaces it with a frame offset.
    p->offset = (uint16_t)total;
    total += p->size;
    if (total > (uint32_t)kSegCapacity) return E_CompiledProgramLargerThanMaximumAllowable;
    owner->paramSum = (int)total;
    // This overwrites the entry's size. The DLL and import parsers, where size means the length of
    // the name, set it again after the list.
    owner->size = (uint16_t)total;
    // For exports the type number is packed into the high byte above the kind.
    // ParseExportPrototype takes the two apart again before the kind is used.
    if (owner->flags & F_EXPORTLIST) p->kind = (int16_t)(p->kind | (LookupTypeName(typeText) << 8));
    KX_TRY(AddMember(owner, p.get()));
    p.release();
    owner->count++;
    if (Tok(cs) == T_COMMA) {
      KX_TRY(NextToken(cs));
      KX_TRY(SkipEols(cs));
      continue;
    }
    if (Tok(cs) != T_RPAREN) return E_CommaRightParenthesisExpected;
    return 0;
  }
}

int ParseFunctionPrototype(State& cs, bool start) {
  int rk = TokenKind(cs, Tok(cs));
  if (rk == -1) return E_InvalidFunctionReturnType;
  KX_TRY(NextToken(cs));
  if (Tok(cs) != T_IDENT) return E_IdentifierExpected;
  std::unique_ptr<Entry> f(NewEntry());
  KX_TRY(SetName(f.get(), cs.lx.text));
  f->kind = K_FUNCTION;
  // A segment of -1 means that no body has been seen. ParseFunctionBody replaces it, and
  // CheckEntryPoints looks for entries that still have it.
  f->segment = -1;
  f->retKind = rk;
  if (cs.lx.userSource == 1) f->flags |= F_USER;
  KX_TRY(NextToken(cs));
  if (Tok(cs) != T_LPAREN) return E_LeftParenthesisExpected;
  KX_TRY(NextToken(cs));
  KX_TRY(ParseParameterList(cs, f.get(), false));
  // Can be tested only after the list, when the number of parameters is known.
  if (start && f->count > 0) return E_FunctionContainingStartKeywordCannotHave;
  KX_TRY(AssignFrameSlots(f.get(), -2, false));
  KX_TRY(DictInsert(cs, f.get()));
  // The dictionary owns the entry from here on; the plain pointer is kept to record the start
  // function.
  Entry* fp = f.release();
  if (start) cs.startFunction = fp;
  KX_TRY(NextToken(cs));
  if (Tok(cs) != T_EOL) return E_EndLineExpected;
  return 0;
}

int AllocName(State& cs, Entry* e, int len) { return AllocateData(cs, len, (uint16_t*)&e->segment, &e->offset); }

int ParseDllPrototype(State& cs, int kind) {
  std::string lib;
  if (Tok(cs) == T_IDENT) {
    // The limit of eight characters holds for a plain identifier; a quoted WINDLL name is limited
    // only by kMaxName.
    if (cs.lx.text.size() > 8) return E_DLLFilenameCannotMoreThan8;
    lib = cs.lx.text;
  } else if (kind == K_WINDLL && Tok(cs) == T_STRCONST) {
    lib = cs.lx.text;
  } else {
    return E_DLLFilenameExpectedAfterDllKeyword;
  }
  if ((int)lib.size() > kMaxName) return E_VariableNameTooLong;
  Entry* root;
  // ParseFuncDefs has made sure that this root entry exists.
  KX_TRY(DictFind(cs, "dll", &root));
  Entry* dn;
  // Each library has one entry below the root, so further prototypes from the same library share
  // it and its name is allocated once.
  if (FindMember(root->list, lib, &dn) != 0) {
    std::unique_ptr<Entry> d(NewEntry());
    KX_TRY(SetName(d.get(), lib));
    d->kind = K_DLLNAME;
    d->size = (uint16_t)(lib.size() + 1);
    KX_TRY(AllocName(cs, d.get(), d->size));
    KX_TRY(AddMember(root, d.get()));
    dn = d.release();
  }
  KX_TRY(NextToken(cs));
  int rk = TokenKind(cs, Tok(cs));
  if (rk == -1) return E_InvalidFunctionReturnType;
  KX_TRY(NextToken(cs));
  if (Tok(cs) != T_IDENT) return E_IdentifierExpected;
  std::unique_ptr<Entry> f(NewEntry());
  KX_TRY(SetName(f.get(), cs.lx.text));
  f->kind = (int16_t)kind;
  f->retKind = rk;
  f->lib = dn;
  // Space for the name and its terminator: a name of four characters takes 5 bytes.
  f->size = (uint16_t)(f->name.size() + 1);
  KX_TRY(AllocName(cs, f.get(), f->size));
  // Entered before the parameters are read, so from here the dictionary owns the entry even if the
  // list turns out to be wrong.
  KX_TRY(DictInsert(cs, f.get()));
  Entry* fp = f.release();
  KX_TRY(NextToken(cs));
  if (Tok(cs) != T_LPAREN) return E_LeftParenthesisExpected;
  KX_TRY(NextToken(cs));
  KX_TRY(ParseParameterList(cs, fp, true));
  // ParseParameterList has put the sum of the parameter sizes here, so the length of the name is
  // restored.
  fp->size = (uint16_t)(fp->name.size() + 1);
  KX_TRY(NextToken(cs));
  if (Tok(cs) != T_EOL) return E_EndLineExpected;
  return 0;
}


Entry* StringVariable(State& cs, const std::string& name) {
  Entry* v;
  // A missing name and a name of another kind both give null, which callers take to mean a literal
  // library or function name.
  if (DictFind(cs, name, &v) == 0 && v->kind == K_STRING) return v;
  return nullptr;
}

int ParseImportPrototype(State& cs) {
  if (Tok(cs) != T_IDENT) return E_DLLFilenameExpectedAfterDllKeyword;
  std::string written(StripPrefix(cs.lx.text));
  if (written.size() > 12) return E_DLLFilenameCannotMoreThan8;
  // The shared entry is looked up in capitals, so spellings that differ only in ASCII case mean
  // one library. The original spelling is kept for the variable lookup below.
  std::string upper = written;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  Entry* root;
  KX_TRY(DictFind(cs, "dll", &root));
  Entry* lib;
  if (FindMember(root->list, upper, &lib) != 0) {
    std::unique_ptr<Entry> l(NewEntry());
    KX_TRY(SetName(l.get(), upper));
    l->kind = K_LIBRARY;
    if (cs.lx.userSource == 1) l->flags |= F_USER;
    l->size = (uint16_t)(upper.size() + 5);
    KX_TRY(AllocName(cs, l.get(), l->size));
    // If a string variable has the library's name, the entry points at that variable and the flag
    // records it, so the name is taken from there and not from the space just reserved.
    if (Entry* v = StringVariable(cs, written)) {
      l->flags |= F_LIBVAR;
      l->segment = v->segment;
      l->offset = v->offset;
    }
    KX_TRY(AddMember(root, l.get()));
    lib = l.release();
  }
  KX_TRY(NextToken(cs));
  int rk = TokenKind(cs, Tok(cs));
  if (rk == -1) return E_InvalidFunctionReturnType;
  KX_TRY(NextToken(cs));
  if (Tok(cs) != T_IDENT) return E_IdentifierExpected;
  std::string module(StripPrefix(cs.lx.text));
  KX_TRY(NextToken(cs));
  if (Tok(cs) != T_POINT) return E_ExpectedBeforeRLLFunctionName;
  KX_TRY(NextToken(cs));
  if (Tok(cs) != T_IDENT) return E_IdentifierExpected;
  std::string func = cs.lx.text;
  std::unique_ptr<Entry> f(NewEntry());
  // The dictionary name joins module and function, so equal function names from different modules
  // remain distinct.
  KX_TRY(SetName(f.get(), module + "." + func));
  f->kind = K_IMPORT;
  f->retKind = rk;
  f->lib = lib;
  if (cs.lx.userSource == 1) f->flags |= F_USER;
  f->size = (uint16_t)(f->name.size() + 1);
  KX_TRY(AllocName(cs, f.get(), f->size));
  // Works as for the library: a string variable with the function's name supplies the address.
  if (Entry* v = StringVariable(cs, func)) {
    f->flags |= F_FUNCVAR;
    f->segment = v->segment;
    f->offset = v->offset;
  }
  KX_TRY(NextToken(cs));
  if (Tok(cs) != T_LPAREN) return E_LeftParenthesisExpected;
  KX_TRY(NextToken(cs));
  KX_TRY(ParseParameterList(cs, f.get(), false));
  // The parameter list has overwritten size with its own sum, so it is computed again from the
  // name.
  f->size = (uint16_t)(f->name.size() + 1);
  KX_TRY(AssignFrameSlots(f.get(), -2, true));
  KX_TRY(DictInsert(cs, f.get()));
  f.release();
  KX_TRY(NextToken(cs));
  if (Tok(cs) != T_EOL) return E_EndLineExpected;
  return 0;
}

int ParseExportPrototype(State& cs) {
  int rk = TokenKind(cs, Tok(cs));
  if (rk == -1) return E_InvalidFunctionReturnType;
  ExportEntry ex;
  // Must be read before the next token replaces the text of the return type.
  ex.returnType = (uint16_t)LookupTypeName(cs.lx.text);
  KX_TRY(NextToken(cs));
  if (Tok(cs) != T_IDENT) return E_IdentifierExpected;
  std::unique_ptr<Entry> f(NewEntry());
  KX_TRY(SetName(f.get(), cs.lx.text));
  f->kind = K_FUNCTION;
  f->flags = F_EXPORT;
  if (cs.lx.userSource == 1) f->flags |= F_USER;
  f->segment = -1;
  f->retKind = rk;
  KX_TRY(NextToken(cs));
  if (Tok(cs) != T_LPAREN) return E_LeftParenthesisExpected;
  KX_TRY(NextToken(cs));
  // The flag is set only while the list is read, to make ParseParameterList pack type numbers into
  // the kinds. It is cleared before the result is checked, so it does not outlast a failure.
  f->flags |= F_EXPORTLIST;
  int r = ParseParameterList(cs, f.get(), false);
  f->flags &= (uint16_t)~F_EXPORTLIST;
  KX_TRY(r);
  for (Entry* p = f->list; p; p = p->next) {
    // Separates the packed type number and restores the plain kind. This must come before
    // AssignFrameSlots, which compares plain kinds to find the slot sizes.
    ex.params.push_back({p->name, (uint16_t)((uint16_t)p->kind >> 8), p->size});
    p->kind = (int16_t)(p->kind & 0xFF);
  }
  KX_TRY(AssignFrameSlots(f.get(), -3, false));
  // Copied while f still owns the entry, as f is empty after the release below.
  std::string name = f->name;
  KX_TRY(DictInsert(cs, f.get()));
  f.release();
  KX_TRY(NextToken(cs));
  // After a colon the line may list names with integer values, such as Low = 1, High = 9. The list
  // ends at the line end or at the first value with no comma after it.
  if (Tok(cs) == T_COLON) {
    for (;;) {
      KX_TRY(NextToken(cs));
      if (Tok(cs) == T_EOL) break;
      std::string vname = cs.lx.text;
      KX_TRY(NextToken(cs));
      if (Tok(cs) != T_ASSIGN) return E_AssignmentOperatorExpected;
      KX_TRY(NextToken(cs));
      long long v = 0;
      if (Tok(cs) == T_INTCONST) cnum::ScanInt(cs.lx.text, v, 10);
      ex.values.push_back({vname, (int16_t)v});
      KX_TRY(NextToken(cs));
      if (Tok(cs) != T_COMMA) break;
    }
  }
  ex.name = name;
  KX_TRY(AddExportEntry(cs, std::move(ex)));
  if (Tok(cs) != T_EOL) return E_EndLineExpected;
  return 0;
}

}  // namespace

int ParseFuncDefs(State& cs) {
  Entry* root;
  // The root is created only once, so several sections of prototypes add their libraries to the
  // same list.
  if (DictFind(cs, "dll", &root) != 0) {
    std::unique_ptr<Entry> r(NewEntry());
    r->name = "dll";
    r->kind = K_DLLROOT;
    r->segment = (int16_t)cs.currentDataSegment;
    KX_TRY(DictInsert(cs, r.get()));
    r.release();
  }
  KX_TRY(NextToken(cs));
  bool start = false;
  for (;;) {
    if (Tok(cs) == T_START) {
      if (cs.startFunction) return E_KeywordStartFoundMoreThanOne;
      // The keyword applies to the next prototype, even across blank lines, and is cleared once
      // that prototype has been read.
      start = true;
      KX_TRY(NextToken(cs));
      continue;
    }
    if (Tok(cs) == T_EOL) {
      KX_TRY(NextToken(cs));
      continue;
    }
    if (Tok(cs) == T_END || IsSectionKeyword(Tok(cs))) return 0;
    if (Tok(cs) == T_DLL || Tok(cs) == T_DLL32 || Tok(cs) == T_WINDLL) {
      if (start) return E_StartKeywordCannotAppearDllType;
      int kind = Tok(cs) == T_DLL ? K_DLL : Tok(cs) == T_DLL32 ? K_DLL32 : K_WINDLL;
      KX_TRY(NextToken(cs));
      KX_TRY(ParseDllPrototype(cs, kind));
    } else if (Tok(cs) == T_IMPORT) {
      KX_TRY(NextToken(cs));
      KX_TRY(ParseImportPrototype(cs));
    } else if (Tok(cs) == T_EXPORT) {
      KX_TRY(NextToken(cs));
      KX_TRY(ParseExportPrototype(cs));
    } else {
      KX_TRY(ParseFunctionPrototype(cs, start));
    }
    start = false;
  }
}

namespace {

int ParseFunctionBody(State& cs) {
  Entry* f;
  KX_TRY(DictFind(cs, cs.lx.text, &f));
  // These functions have their code elsewhere, so giving them a body gets its own error instead of
  // the general one for names that are not functions.
  if (f->kind == K_DLL || f->kind == K_DLL32 || f->kind == K_WINDLL || f->kind == K_IMPORT) return E_AttemptDefineFunctionBlockDLLType;
  if (f->kind != K_FUNCTION) return E_AttemptDefineCodeNonFunctionIdentifier;
  uint16_t s, o;
  // The address is stored before the body is parsed, so calls to the function from within itself
  // already find it.
  CodePosition(cs, &s, &o);
  f->segment = (int16_t)s;
  f->offset = o;
  if (f->flags & F_EXPORT) SetExportAddress(cs, f->name, s, o);
  // This unnamed label stands for the end of the function. It starts undefined, so a jump to it
  // from inside the body waits as a fix-up.
  auto end = std::make_unique<Entry>();
  end->kind = K_LABEL;
  end->segment = -1;
  end->def = cs.currentFunction;
  cs.endLabel = end.get();
  // Fix-ups keep plain pointers to the label until ResolveFixups runs, so it is owned by the state
  // and outlives this call. Moving the owner does not move the label itself.
  cs.loose.push_back(std::move(end));
  cs.currentFunction = f;
  SetLocLabel(cs, f->name);
  KX_TRY(NextToken(cs));
  KX_TRY(ParseBlock(cs));
  // The end label lies at the return emitted below, so jumps to the end leave the function through
  // that one instruction.
  CodePosition(cs, &s, &o);
  cs.endLabel->segment = (int16_t)s;
  cs.endLabel->offset = o;
  return EmitOp(cs, 2, OP_RETURN);
}

}  // namespace

namespace {

// The start function and every export must have a body: the file's start
// address and export addresses point at them.  A missing one is reported as
// an undefined reference, located at that function with no label.
int CheckEntryPoints(State& cs) {
  Entry* missing = nullptr;
  // The start function is looked at first, then the exports in table order, and the first one
  // without a body is reported.
  if (cs.startFunction && cs.startFunction->segment == -1) missing = cs.startFunction;
  for (const ExportEntry& e : cs.exports) {
    if (missing) break;
    Entry* f;
    if (DictFind(cs, e.name, &f) == 0 && f->kind == K_FUNCTION && f->segment == -1) missing = f;
  }
  if (!missing) return 0;
  cs.currentFunction = missing;
  cs.labelText.clear();
  cs.labelLine = 0;
  return E_LabelReferencedButNotDefined;
}

}  // namespace

int ParseFunctions(State& cs) {
  KX_TRY(NextToken(cs));
  for (;;) {
    // A repeated functions keyword is skipped; any other section keyword fails the identifier test
    // below, so no other section can follow this one.
    if (Tok(cs) == T_EOL || Tok(cs) == T_FUNCTIONS) {
      KX_TRY(NextToken(cs));
      continue;
    }
    if (Tok(cs) == T_END) {
      // Fix-ups come first, so a call to a function without a body is reported at the call, before
      // the entry points are checked.
      KX_TRY(ResolveFixups(cs));
      return CheckEntryPoints(cs);
    }
    if (Tok(cs) != T_IDENT) return E_IdentifierExpected;
    KX_TRY(ParseFunctionBody(cs));
  }
}

}  // namespace kxc
