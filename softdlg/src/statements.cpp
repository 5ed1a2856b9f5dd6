/*
 * Reads the word stream of a definition into a tree of statements and later walks the ones that
 * are active for a record. A statement stores its token, its fixed words and then as many optional
 * words as those fixed words call for. A multi-line statement adds a list of first-line statements
 * and a core block between 0x0001 and 0x0002, and nested conditions ask their owning section which
 * tokens may appear. Reading starts with the cursor on the statement's own token and leaves it on
 * the last word used, a convention each Read has to keep. FindFirst, FindNext and GetStatementAt
 * then share a cursor that nests along with the conditions.
 */
#include <softdlg/statements.h>

// ---- single-line statements ---------------------------------------------------

void KXStatement::Validate() {}

// Fallback for statement kinds that do not define their own count. GetType is asked only when
// there are words, since this can be reached on a statement that holds none.
int KXStatement::GetNbOptionalParams() { SOFT_FAIL("statement 0x%04X cannot count its optional words", GetNbParams() ? GetType() : 0); }

int KXStatement::GetOptionalParamIndex(WORD wStyleBit) {
  SOFT_FAIL("statement 0x%04X has no optional word for style bit 0x%04X", GetNbParams() ? GetType() : 0, wStyleBit);
}

void KXStatement::Read(KXResNav& nav) { ReadWords(nav); }

// Words are stored in stream order: the token at 0, the fixed words from 1 to m_nFixed, the
// optional ones after them. The accessors below count on this layout.
void KXStatement::ReadWords(KXResNav& nav) {
  m_Words.Add(nav.GetCurrentToken());
  auto take = [&]() {
    // 0 is a legal word, so the end of the definition is recognised by a position that stands
    // still and not by the value returned.
    DWORD before = nav.GetPosition();
    WORD w = nav.GetNextToken();
    SOFT_CHECK(nav.GetPosition() != before, "definition ends inside statement 0x%04X", GetType());
    m_Words.Add(w);
  };
  for (int i = 0; i < m_nFixed; ++i) take();
  // Can only be asked once the fixed words are stored, because the overrides look at the style or
  // kind among them. Most of them also run CheckP1 here, so a zero first word is refused during
  // reading.
  int nOptional = GetNbOptionalParams();
  for (int i = 0; i < nOptional; ++i) take();
}

// Counts the words beyond the token and the fixed ones: 7 words with 4 fixed leave 2. The result
// is held at 0 for a statement that is still missing some of its fixed words.
int KXStatement::GetNbOptionalHeld() const {
  int n = GetNbParams() - 1 - m_nFixed;
  return n > 0 ? n : 0;
}

WORD KXStatement::GetParam(int i) const {
  SOFT_CHECK(i >= 0 && i < GetNbParams(), "statement has no word %d", i);
  return m_Words.GetAt(i);
}

// Fixed words are numbered from 0 without the token, so fixed word 0 is stored word 1.
WORD KXStatement::GetFixedParam(int i) const {
  SOFT_CHECK(i >= 0 && i < m_nFixed, "statement has no fixed word %d", i);
  return GetParam(i + 1);
}

// The style is the last fixed word: with 3 fixed words it is stored word 3, the same one that
// GetFixedParam(2) returns.
WORD KXStatement::GetStyle() const {
  SOFT_CHECK(m_nFixed > 0, "statement has no style word");
  return GetParam(m_nFixed);
}

// Optional words start right after the style: with 3 fixed words, optional word 0 is stored word
// 4. The index is checked against the words really held, not against what the style calls for.
WORD KXStatement::GetOptionalParam(int i) const {
  SOFT_CHECK(i >= 0 && i < GetNbOptionalHeld(), "statement 0x%04X has no optional word %d", GetType(), i);
  return GetParam(m_nFixed + 1 + i);
}

// Overwrites a word that exists and inserts one at or past the end, so a statement can be built by
// hand without a stream.
void KXStatement::SetParam(int i, WORD w) {
  SOFT_CHECK(i >= 0 && i < 0x10000, "word position %d out of range", i);
  if (i < m_Words.GetSize()) {
    m_Words.SetAt(i, w);
  } else {
    if (!m_Words.InsertAt(i, w)) throw KXXMem(0, __FILE__, __LINE__);
  }
}

// Compares only as many words as this statement holds, so the test is not symmetric. {A, 5} is the
// same as {A, 5, 7}, but {A, 5, 7} is not the same as {A, 5}; a statement without words equals
// everything.
BOOL KXStatement::IsSameAs(const KXStatement& other) const {
  for (int i = 0; i < GetNbParams(); ++i) {
    if (i >= other.GetNbParams() || m_Words.GetAt(i) != other.m_Words.GetAt(i)) return FALSE;
  }
  return TRUE;
}

// Refuses 0 as the first word after the token, and also a statement that has no such word.
void KXStatement::CheckP1() const {
  SOFT_CHECK(GetNbParams() > 1 && m_Words.GetAt(1) != 0, "statement 0x%04X has 0 as its first word", GetType());
}

int KXSRVersionStatement::GetNbOptionalParams() { CheckP1(); return 0; }
int KXSRVersionStatement::GetOptionalParamIndex(WORD w) { return KXStatement::GetOptionalParamIndex(w); }
// No CheckP1 here, so a style statement may carry 0 as its first word; the same goes for the
// soft-dialog and property-sheet statements below.
int KXStyleStatement::GetNbOptionalParams() { return 0; }
int KXStyleStatement::GetOptionalParamIndex(WORD w) { return KXStatement::GetOptionalParamIndex(w); }
int KXNotifStatement::GetNbOptionalParams() { CheckP1(); return 0; }
int KXNotifStatement::GetOptionalParamIndex(WORD w) { return KXStatement::GetOptionalParamIndex(w); }
int KXExtensionStatement::GetNbOptionalParams() { CheckP1(); return 0; }
int KXExtensionStatement::GetOptionalParamIndex(WORD w) { return KXStatement::GetOptionalParamIndex(w); }

// The second fixed word decides: codes 1127 and 1130 bring one more word, other codes none.
int KXReactionStatement::GetNbOptionalParams() {
  CheckP1();
  WORD code = GetFixedParam(1);
  return code == 1127 || code == 1130 ? 1 : 0;
}
int KXReactionStatement::GetOptionalParamIndex(WORD w) {
  if (w == 1128) return 0;
  return KXStatement::GetOptionalParamIndex(w);
}

// The two style bits share a single optional word, so a style of 0x003 still adds one and not two.
int KXMsgBoxStatement::GetNbOptionalParams() {
  CheckP1();
  return HasStyle(0x001) || HasStyle(0x002) ? 1 : 0;
}
int KXMsgBoxStatement::GetOptionalParamIndex(WORD w) {
  if (w == 0x8100) return 0;
  return KXStatement::GetOptionalParamIndex(w);
}

int KXSoftDlgStatement::GetNbOptionalParams() { return 0; }
int KXSoftDlgStatement::GetOptionalParamIndex(WORD w) { return KXStatement::GetOptionalParamIndex(w); }
int KXDlgResStatement::GetNbOptionalParams() { CheckP1(); return 0; }
int KXDlgResStatement::GetOptionalParamIndex(WORD w) { return KXStatement::GetOptionalParamIndex(w); }

// Each of the four bits that is set adds one word, so a style of 0x006 means two optional words.
int KXFieldStatement::GetNbOptionalParams() {
  CheckP1();
  int n = 0;
  for (WORD bit : {0x002, 0x010, 0x004, 0x008})
    if (HasStyle(bit)) ++n;
  return n;
}
// The optional words follow the order 0x002, 0x010, 0x004, 0x008, which is not numeric. A word's
// index is the number of set bits that come before its own: with style 0x01A, the word for 0x8008
// has two ahead of it and sits at index 2. The bit asked for is not tested, so the caller has to
// know that it is set. A new bit must be added here and in the count above in the same order.
int KXFieldStatement::GetOptionalParamIndex(WORD w) {
  auto count = [&](std::initializer_list<WORD> bits) {
    int n = 0;
    for (WORD b : bits)
      if (HasStyle(b)) ++n;
    return n;
  };
  switch (w) {
    case 0x8002: return 0;
    case 0x8010: return count({0x002});
    case 0x8004: return count({0x002, 0x010});
    case 0x8008: return count({0x002, 0x010, 0x004});
    default: return KXStatement::GetOptionalParamIndex(w);
  }
}

// The number depends on the control kind first and the style second. Kind 0x4006 has two words and
// a third with style 0x004, kinds 0x4003 and 0x4004 have one only with style 0x001, and all other
// kinds have exactly one.
int KXPlainCtrlStatement::GetNbOptionalParams() {
  CheckP1();
  WORD kind = GetFixedParam(1);
  if (kind == 0x4003 || kind == 0x4004) return HasStyle(0x001) ? 1 : 0;
  if (kind == 0x4006) return HasStyle(0x004) ? 3 : 2;
  return 1;
}
int KXPlainCtrlStatement::GetOptionalParamIndex(WORD w) {
  if (HasStyle(0x001)) return 0;
  if (HasStyle(0x004)) return 2;
  return KXStatement::GetOptionalParamIndex(w);
}

int KXSubCtrlStatement::GetNbOptionalParams() { CheckP1(); return 0; }
int KXSubCtrlStatement::GetOptionalParamIndex(WORD w) { return KXStatement::GetOptionalParamIndex(w); }
int KXSoftPropSheetStatement::GetNbOptionalParams() { return 0; }
int KXSoftPropSheetStatement::GetOptionalParamIndex(WORD w) { return KXStatement::GetOptionalParamIndex(w); }
// Style 0x001 brings a pair of words, not a single one.
int KXParamStatement::GetNbOptionalParams() { CheckP1(); return HasStyle(0x001) ? 2 : 0; }
int KXParamStatement::GetOptionalParamIndex(WORD w) { return KXStatement::GetOptionalParamIndex(w); }
int KXDlgHelpStatement::GetNbOptionalParams() { CheckP1(); return 0; }
int KXDlgHelpStatement::GetOptionalParamIndex(WORD w) { return KXStatement::GetOptionalParamIndex(w); }

// ---- multi-line statements -----------------------------------------------------

KXMultiLineStatement::~KXMultiLineStatement() {
  for (KXObArray* list : {m_pFirstLines, m_pCoreStatements}) {
    if (list == nullptr) continue;
    for (int i = 0; i < list->GetSize(); ++i) delete list->GetAt(i);
    delete list;
  }
}

KXObArray* KXMultiLineStatement::List(WORD wKind) const {
  if (wKind == LIST_CORE) return m_pCoreStatements;
  if (wKind == LIST_FIRSTLINE) return m_pFirstLines;
  SOFT_FAIL("unknown statement list %u", wKind);
}

// A list is created by its first statement, so a null list counts as empty and loops over it do
// not run.
int KXMultiLineStatement::GetNbStatements(WORD wKind) const {
  KXObArray* list = List(wKind);
  return list ? list->GetSize() : 0;
}

KXStatement* KXMultiLineStatement::GetStatement(WORD wKind, int i) const {
  KXObArray* list = List(wKind);
  SOFT_CHECK(list != nullptr && i >= 0 && i < list->GetSize(), "no statement %d in the list", i);
  auto* s = static_cast<KXStatement*>(list->GetAt(i));
  SOFT_CHECK(s != nullptr, "empty entry in a statement list");
  return s;
}

// Returns the first statement whose fixed word i has the value. Statements with too few fixed
// words are passed over, since GetFixedParam would fail on them. When nothing matches, bRequired
// chooses between an error and null.
KXStatement* KXMultiLineStatement::FindStatementByParam(WORD wKind, int i, WORD wValue, BOOL bRequired) const {
  for (int k = 0; k < GetNbStatements(wKind); ++k) {
    KXStatement* s = GetStatement(wKind, k);
    if (i < s->GetNbFixed() && s->GetFixedParam(i) == wValue) return s;
  }
  SOFT_CHECK(!bRequired, "no statement with word %u", wValue);
  return nullptr;
}

// Does not return null: callers use the result directly and rely on the failure raised when the
// type is absent.
KXStatement* KXMultiLineStatement::FindStatementByType(WORD wKind, WORD wToken) const {
  for (int k = 0; k < GetNbStatements(wKind); ++k) {
    KXStatement* s = GetStatement(wKind, k);
    if (s->GetType() == wToken) return s;
  }
  SOFT_FAIL("no statement 0x%04X", wToken);
}

int KXMultiLineStatement::CountWithStyle(WORD wKind, WORD wBit) const {
  int n = 0;
  for (int k = 0; k < GetNbStatements(wKind); ++k)
    if (GetStatement(wKind, k)->HasStyle(wBit)) ++n;
  return n;
}

int KXMultiLineStatement::CountOfType(WORD wKind, WORD wToken) const {
  int n = 0;
  for (int k = 0; k < GetNbStatements(wKind); ++k)
    if (GetStatement(wKind, k)->GetType() == wToken) ++n;
  return n;
}

// Takes ownership of the statement, and deletes it before throwing if the list cannot be created
// or extended.
void KXMultiLineStatement::AddStatement(KXStatement* pStatement, WORD wKind) {
  KXObArray*& list = wKind == LIST_FIRSTLINE ? m_pFirstLines : m_pCoreStatements;
  if (list == nullptr) {
    list = new (std::nothrow) KXObArray();
    if (list == nullptr) {
      delete pStatement;
      throw KXXMem(1512, __FILE__, __LINE__);
    }
  }
  if (!list->Add(pStatement)) {
    delete pStatement;
    throw KXXMem(1512, __FILE__, __LINE__);
  }
}

// Makes an empty statement of the class that fits the token; the caller owns it until
// AddStatement. 0x3104 has a case of its own so that it is reported as reserved and not as
// unknown.
KXStatement* KXMultiLineStatement::CreateStatement(WORD wToken) {
  KXStatement* s = nullptr;
  switch (wToken) {
    case ST_SRVERSION: s = new (std::nothrow) KXSRVersionStatement(); break;
    case ST_STYLE: s = new (std::nothrow) KXStyleStatement(); break;
    case ST_NOTIF: s = new (std::nothrow) KXNotifStatement(); break;
    case ST_COND: s = new (std::nothrow) KXCondStatement(); break;
    case ST_EXTENSION: s = new (std::nothrow) KXExtensionStatement(); break;
    case ST_REACTION: s = new (std::nothrow) KXReactionStatement(); break;
    case ST_MSGBOX: s = new (std::nothrow) KXMsgBoxStatement(); break;
    case ST_MSGBEEP: SOFT_FAIL("the reserved statement 0x3104 cannot be read");
    case ST_SOFTDLG: s = new (std::nothrow) KXSoftDlgStatement(); break;
    case ST_DLGRES: s = new (std::nothrow) KXDlgResStatement(); break;
    case ST_FIELD: s = new (std::nothrow) KXFieldStatement(); break;
    case ST_DATALINK: s = new (std::nothrow) KXDataLinkStatement(); break;
    case ST_PLAINCTRL: s = new (std::nothrow) KXPlainCtrlStatement(); break;
    case ST_GROUPCTRL: s = new (std::nothrow) KXGroupCtrlStatement(); break;
    case ST_SUBCTRL: s = new (std::nothrow) KXSubCtrlStatement(); break;
    case ST_SOFTPROPSHEET: s = new (std::nothrow) KXSoftPropSheetStatement(); break;
    case ST_PARAM: s = new (std::nothrow) KXParamStatement(); break;
    case ST_DLGHELP: s = new (std::nothrow) KXDlgHelpStatement(); break;
    default: SOFT_FAIL("unknown statement token 0x%04X", wToken);
  }
  if (s == nullptr) throw KXXMem(0, __FILE__, __LINE__);
  return s;
}

// Reads the statement's own words if it has any, then the first-line statements, then the block.
// ReadFirstLines may also stop on a 0 or at the end of the resource, so the check for 0x0001 is
// what reports a missing block.
void KXMultiLineStatement::Read(KXResNav& nav) {
  if (m_bHasFirstLine) ReadWords(nav);
  ReadFirstLines(nav);
  SOFT_CHECK(nav.GetCurrentToken() == SOFT_BEGIN, "expected 0x0001 at word %u, found 0x%04X", nav.GetPosition(),
             nav.GetCurrentToken());
  ReadBlock(nav);
}

// Entered with the cursor on 0x0001 and left with it on the matching 0x0002. Inner blocks use up
// their own end marks, so the first 0x0002 seen at this level closes this block.
void KXMultiLineStatement::ReadBlock(KXResNav& nav) {
  for (;;) {
    DWORD before = nav.GetPosition();
    WORD t = nav.GetNextToken();
    // The position has to have moved, or a cursor stuck on the last word could pass for a closing
    // 0x0002 and hide a block that was never closed.
    if (t == SOFT_END && nav.GetPosition() != before) {
      // ReadStatement and ReadSection call Validate again after Read, so an override has to
      // tolerate being run twice on the same statement.
      Validate();
      return;
    }
    SOFT_CHECK(nav.GetPosition() != before && t != 0, "block not closed before word %u", nav.GetPosition());
    // Checked before the statement is created, so a refused token leaves nothing to free.
    CheckToken(t);
    ReadStatement(t, LIST_CORE, nav);
  }
}

// Leaves the cursor on the word that ended the list, since Read still has to look at it.
void KXMultiLineStatement::ReadFirstLines(KXResNav& nav) {
  for (;;) {
    DWORD before = nav.GetPosition();
    WORD t = nav.GetNextToken();
    if (nav.GetPosition() == before || t == 0 || t == SOFT_BEGIN) return;
    CheckFirstLineToken(t);
    ReadStatement(t, LIST_FIRSTLINE, nav);
  }
}

void KXMultiLineStatement::ReadStatement(WORD wToken, WORD wKind, KXResNav& nav) {
  KXStatement* s = CreateStatement(wToken);
  // A condition needs its owner section and depth before it is read, because its own block passes
  // tokens to that section and hands the depth on to conditions inside it. A condition within one
  // of depth 2 gets depth 3. The limit bounds the recursion that nested conditions cause.
  if (wToken == ST_COND) {
    auto* c = static_cast<KXCondStatement*>(s);
    c->SetOwnerSection(GetOwnerSection());
    if (m_nDepth + 1 > kSoftMaxNesting) {
      delete s;
      SOFT_FAIL("conditions nest deeper than %d", kSoftMaxNesting);
    }
    c->SetDepth(m_nDepth + 1);
  }
  // Added before it is read, so the tree owns the statement if Read throws. An extension met among
  // the first lines is filed with the core statements, where the walk over LIST_CORE will find it.
  AddStatement(s, (wToken == ST_EXTENSION || wKind != LIST_FIRSTLINE) ? LIST_CORE : LIST_FIRSTLINE);
  s->Read(nav);
  s->Validate();
}

void KXMultiLineStatement::CheckFirstLineToken(WORD wToken) {
  SOFT_FAIL("statement 0x%04X is not accepted as a first line", wToken);
}

// A nested statement without rules of its own accepts what its section accepts, so conditions need
// no token list for each kind of section.
void KXMultiLineStatement::CheckToken(WORD wToken) {
  SOFT_CHECK(m_pOwnerSection != nullptr, "statement 0x%04X has no section to accept it", wToken);
  m_pOwnerSection->CheckToken(wToken);
}

// Kind 0x4078 has two optional words. Kind 0x4079 has one, and style 0x004 adds a second, which is
// why the index for 0x8004 is 1.
int KXGroupCtrlStatement::GetNbOptionalParams() {
  CheckP1();
  WORD kind = GetFixedParam(1);
  if (kind == 0x4078) return 2;
  if (kind == 0x4079) return HasStyle(0x004) ? 2 : 1;
  return 0;
}
int KXGroupCtrlStatement::GetOptionalParamIndex(WORD w) {
  if (w == 0x8004) return 1;
  return KXStatement::GetOptionalParamIndex(w);
}
void KXGroupCtrlStatement::CheckToken(WORD wToken) {
  SOFT_CHECK(wToken == ST_SUBCTRL, "a group control holds only 0x3208, not 0x%04X", wToken);
}

// The block is optional here. The next word is only peeked at, because if it is not 0x0001 it
// belongs to the enclosing block; taking it would make the outer ReadBlock miss a statement or its
// own end.
void KXModMultiLineStatement::Read(KXResNav& nav) {
  if (m_bHasFirstLine) ReadWords(nav);
  if (nav.PeekNextToken() != SOFT_BEGIN) return;
  nav.GetNextToken();
  ReadBlock(nav);
}

int KXDataLinkStatement::GetNbOptionalParams() { CheckP1(); return 0; }
// Style 0x002 promises parameters, so an empty block or none at all is refused. ReadStatement runs
// this check even when no block was read.
void KXDataLinkStatement::Validate() {
  SOFT_CHECK(!HasStyle(0x002) || GetNbStatements(LIST_CORE) > 0, "data link of control %u needs parameters",
             GetFixedParam(0));
}
void KXDataLinkStatement::CheckToken(WORD wToken) {
  SOFT_CHECK(wToken == ST_PARAM, "a data link holds only 0x320A, not 0x%04X", wToken);
}

// ---- sections ------------------------------------------------------------------

void KXSection::CheckToken(WORD wToken) {
  SOFT_CHECK(m_pOwnerSection != nullptr && m_pOwnerSection != this, "statement 0x%04X is not accepted here",
             wToken);
  m_pOwnerSection->CheckToken(wToken);
}
void KXSection::CheckFirstLineToken(WORD wToken) { KXMultiLineStatement::CheckFirstLineToken(wToken); }

namespace {
// Fails unless the token is in the list. An empty list refuses every token, which is how a
// references section rules out first lines.
void Accept(WORD wToken, std::initializer_list<WORD> accepted, const char* what) {
  for (WORD a : accepted)
    if (a == wToken) return;
  SOFT_FAIL("%s does not accept statement 0x%04X", what, wToken);
}
}  // namespace

void KXReferencesSection::CheckFirstLineToken(WORD t) { Accept(t, {}, "the first lines of a references section"); }
void KXReferencesSection::CheckToken(WORD t) {
  Accept(t, {ST_SOFTDLG, ST_SOFTPROPSHEET, ST_DLGRES, ST_DLGHELP}, "a references section");
}
void KXDataSection::CheckFirstLineToken(WORD t) { Accept(t, {ST_SRVERSION}, "the first lines of a data section"); }
void KXDataSection::CheckToken(WORD t) { Accept(t, {ST_FIELD}, "a data section"); }
void KXVerificationSection::CheckFirstLineToken(WORD t) {
  Accept(t, {ST_SRVERSION, ST_STYLE}, "the first lines of a verification section");
}
void KXVerificationSection::CheckToken(WORD t) { Accept(t, {ST_MSGBOX, ST_COND}, "a verification section"); }
void KXDlgDataLinkSection::CheckFirstLineToken(WORD t) {
  Accept(t, {ST_SRVERSION}, "the first lines of a data-link section");
}
void KXDlgDataLinkSection::CheckToken(WORD t) { Accept(t, {ST_DATALINK}, "a data-link section"); }
void KXSoftControlSection::CheckFirstLineToken(WORD t) {
  Accept(t, {ST_SRVERSION, ST_NOTIF}, "the first lines of a soft-control section");
}
void KXSoftControlSection::CheckToken(WORD t) { Accept(t, {ST_PLAINCTRL, ST_GROUPCTRL}, "a soft-control section"); }
void KXNotificationSection::CheckFirstLineToken(WORD t) {
  Accept(t, {ST_NOTIF}, "the first lines of a notification section");
}
void KXNotificationSection::CheckToken(WORD t) {
  Accept(t, {ST_REACTION, ST_COND, ST_EXTENSION}, "a notification section");
}

// ---- the walk over active statements ---------------------------------------------

KXStatementPos::~KXStatementPos() { delete m_pCondPos; }
// Only replaces the pointer. The old nested cursor has to be freed or already gone before the
// call, or it leaks.
void KXStatementPos::SetCondStatementPos(KXCondStatementPos* p) { m_pCondPos = p; }

namespace {
KXStatementPos* NewPos() {
  auto* p = new (std::nothrow) KXStatementPos();
  if (p == nullptr) throw KXXMem(0, __FILE__, __LINE__);
  return p;
}
}  // namespace

// Puts the cursor on the first active statement and returns it. A condition counts only if its own
// FindFirst finds something; otherwise it is passed over. With bCreate the cursor must be null on
// entry and is made here, without it an existing one is reused. If nothing is active, the caller's
// cursor is deleted and set to null, so it must not be kept under a second pointer.
KXStatementPos* KXMultiLineStatement::FindFirst(WORD wKind, KXSoftRec* pRec, KXStatementPos*& pPos, BOOL bCreate) {
  int n = GetNbStatements(wKind);
  for (int i = 0; i < n; ++i) {
    KXStatement* s = GetStatement(wKind, i);
    KXCondStatementPos* c = nullptr;
    if (s->GetType() == ST_COND) {
      c = static_cast<KXCondStatement*>(s)->FindFirst(wKind, pRec);
      if (c == nullptr) continue;
    }
    if (bCreate) {
      if (pPos != nullptr) {
        // Until the cursor takes it over, c belongs to this function and has to be freed on each
        // error path.
        delete c;
        SOFT_FAIL("a new cursor over one that exists");
      }
      try {
        pPos = NewPos();
      } catch (...) {
        delete c;
        throw;
      }
    }
    if (pPos == nullptr) {
      delete c;
      SOFT_FAIL("no cursor to walk with");
    }
    pPos->m_nIndex = i;
    delete pPos->m_pCondPos;
    pPos->SetCondStatementPos(c);
    return pPos;
  }
  delete pPos;
  pPos = nullptr;
  return nullptr;
}

// Moves on to the next active statement, first inside the current condition and then along this
// list. At the end it deletes the cursor and sets it to null, so a loop can run until pPos is null
// without cleaning up; one that stops early must delete the cursor itself.
KXStatementPos* KXMultiLineStatement::FindNext(WORD wKind, KXSoftRec* pRec, KXStatementPos*& pPos) {
  SOFT_CHECK(pPos != nullptr, "no cursor to advance");
  int i = pPos->m_nIndex;
  int n = GetNbStatements(wKind);
  SOFT_CHECK(i >= 0 && i < n, "cursor past the end of its list");
  if (pPos->m_pCondPos != nullptr) {
    KXStatement* s = GetStatement(wKind, i);
    SOFT_CHECK(s->GetType() == ST_COND, "nested cursor over a statement that is not a condition");
    KXStatementPos* inner = pPos->m_pCondPos;
    static_cast<KXCondStatement*>(s)->FindNext(wKind, pRec, inner);
    if (inner != nullptr) return pPos;
    // The inner walk is relied on to free its cursor when it sets inner to null, as this function
    // does with pPos. The old pointer must be cleared, or deleting pPos would free that cursor a
    // second time.
    pPos->SetCondStatementPos(nullptr);
  }
  // Conditions that yield nothing are stepped over: from index 0 in a list of A, an inactive
  // condition and B, the cursor lands on index 2.
  for (int j = i + 1; j < n; ++j) {
    pPos->m_nIndex = j;
    KXStatement* s = GetStatement(wKind, j);
    if (s->GetType() != ST_COND) return pPos;
    KXCondStatementPos* c = static_cast<KXCondStatement*>(s)->FindFirst(wKind, pRec);
    if (c != nullptr) {
      pPos->SetCondStatementPos(c);
      return pPos;
    }
  }
  delete pPos;
  pPos = nullptr;
  return nullptr;
}

// Follows the nested cursors down to the statement they point at, so a caller gets the active
// statement inside a condition and not the condition itself.
KXStatement* KXMultiLineStatement::GetStatementAt(WORD wKind, KXStatementPos* pPos) const {
  SOFT_CHECK(pPos != nullptr, "no cursor");
  KXStatement* s = GetStatement(wKind, pPos->m_nIndex);
  if (pPos->m_pCondPos == nullptr) return s;
  SOFT_CHECK(s->GetType() == ST_COND, "nested cursor over a statement that is not a condition");
  return static_cast<KXCondStatement*>(s)->GetStatementAt(wKind, pPos->m_pCondPos);
}
