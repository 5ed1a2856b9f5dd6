/*
 * Implements a condition that tests one field of a record and leads to a then or an else section.
 * Read parses the style, operands and nested statements and sorts the statements into the two
 * sections. Evaluate computes the test, and FindFirst uses its result to choose the section to
 * search. The cursor remembers that choice, so FindNext and GetStatementAt stay in the same
 * section without testing again.
 */
#include <softdlg/softrec.h>

#include <cstring>

KXCondStatement::~KXCondStatement() {
  delete m_pThen;
  delete m_pElse;
}

// The count tells a reader how many operand words follow, so it must agree with what Evaluate
// fetches: two for a range or list test, one for a plain comparison. Style 0x8900 takes none,
// because the length test gets its limit from the application. The order of the checks matters
// when several bits are set.
int KXCondStatement::GetNbOptionalParams() {
  CheckP1();
  if (HasStyle(0x010) || HasStyle(0x020)) return 2;
  if (HasStyle(0x040) || HasStyle(0x800)) return 0;
  if (HasStyle(0x002)) return 2;
  return 1;
}

int KXCondStatement::GetOptionalParamIndex(WORD wStyleBit) { return KXStatement::GetOptionalParamIndex(wStyleBit); }

KXSection* KXCondStatement::Branch(int nDecision) {
  // A reference to the member pointer, so the section made below is stored in the statement, which
  // deletes it later. A branch that was never asked for stays null, and FindFirst relies on that.
  KXSection*& s = nDecision == ResultElse ? m_pElse : m_pThen;
  if (s == nullptr) {
    s = new (std::nothrow) KXSection();
    if (s == nullptr) throw KXXMem(0, __FILE__, __LINE__);
    s->SetOwnerSection(m_pOwnerSection);
    s->SetDepth(m_nDepth);
  }
  return s;
}

KXSection* KXCondStatement::GetThenSection() { return Branch(ResultThen); }
KXSection* KXCondStatement::GetElseSection() { return Branch(ResultElse); }

void KXCondStatement::ReadNested(WORD wToken, KXResNav& nav) {
  // Statements before any marker belong to the then branch.
  if (m_ResultDecision == ResultNone) m_ResultDecision = ResultThen;
  KXSection* s = Branch(m_ResultDecision);
  s->CheckToken(wToken);
  s->ReadStatement(wToken, LIST_CORE, nav);
}

void KXCondStatement::Read(KXResNav& nav) {
  ReadWords(nav);
  m_ResultDecision = ResultNone;
  DWORD before = nav.GetPosition();
  WORD t = nav.GetNextToken();
  // A read that does not move the position, or that yields 0, means the data has ended.
  SOFT_CHECK(nav.GetPosition() != before && t != 0, "definition ends after condition on field %u", GetFixedParam(0));
  if (t != SOFT_BEGIN) {
    ReadNested(t, nav);
    return;
  }
  // A marker holds for all statements up to the next one: A, else, B, C, then, D puts A and D in
  // the then section and B and C in the else section.
  for (;;) {
    before = nav.GetPosition();
    t = nav.GetNextToken();
    SOFT_CHECK(nav.GetPosition() != before && t != 0, "condition block on field %u not closed", GetFixedParam(0));
    if (t == SOFT_END) return;
    if (t == SOFT_THEN) {
      m_ResultDecision = ResultThen;
    } else if (t == SOFT_ELSE) {
      m_ResultDecision = ResultElse;
    } else {
      ReadNested(t, nav);
    }
  }
}

namespace {

CString OperandText(KXSoftRec* pRec, WORD w, BOOL bField) {
  if (bField) return KXFieldValue(w, pRec).GetText();
  return KXLoadSoftString(w);
}

long OperandNumber(KXSoftRec* pRec, WORD wType, WORD w, BOOL bField) {
  // A literal for a 16-bit field is read as signed, so the word 0xFFFF means -1; for the other
  // types it means 65535.
  if (wType == NT_INT16) return bField ? KXFieldValue(w, pRec).GetInt16() : static_cast<short>(w);
  return bField ? KXFieldValue(w, pRec).GetInt32() : static_cast<long>(w);
}

}  // namespace

// Returns 1 or 0. If several tests are set, equal and greater come before range, and range before
// the rest. The inversion by 0x001 at the end does not reach the branches that return early.
int KXCondStatement::Evaluate(KXSoftRec* pRec) {
  SOFT_CHECK(pRec != nullptr, "a condition needs a record");
  WORD f = GetFixedParam(0);
  WORD t = pRec->GetFieldType(f);
  KXFieldValue v(f, pRec);
  WORD style = GetStyle();
  BOOL eqGt = HasStyle(0x100) || HasStyle(0x200);
  BOOL range = HasStyle(0x030);
  SOFT_CHECK(eqGt || range || HasStyle(0x040) || HasStyle(0x080) || HasStyle(0x002),
             "condition on field %u selects no test (style 0x%04X)", f, style);
  BOOL byField = HasStyle(0x400);

  // The length tests: no limit (0) lets every text pass; a limit that could
  // not be asked lets none pass.
  int limit = 0;
  bool limitKnown = true;
  if (HasStyle(0x800)) {
    KXSoftHost* app = KXSoftObj::GetWinApp();
    // Without an application, or in local mode, the limit stays 0 and every length passes.
    if (app != nullptr && !app->IsLocalMode()) {
      int n = 0;
      if (app->GetMinPasswordLength(n)) {
        limit = n;
      } else {
        limitKnown = false;
      }
    }
  }
  auto lengthTest = [&](bool greater) {
    if (!limitKnown) return false;
    if (limit == 0) return true;
    int len = v.GetText().GetLength();
    // With a limit of 6, a text of 6 passes the equal test and one of 7 the greater test; both
    // styles together mean at least 6.
    return greater ? len > limit : len == limit;
  };

  bool c = false;
  if (eqGt) {
    if (HasStyle(0x100)) {
      switch (t) {
        case NT_INT16: c = OperandNumber(pRec, t, GetOptionalParam(0), byField) == v.GetInt16(); break;
        case NT_INT32:
        case NT_BOOL: c = OperandNumber(pRec, t, GetOptionalParam(0), byField) == v.GetInt32(); break;
        case NT_TEXT:
          if (HasStyle(0x800)) c = lengthTest(false);
          else c = lstrcmpA(v.GetText(), OperandText(pRec, GetOptionalParam(0), byField)) == 0;
          break;
        default: SOFT_FAIL("equal test on field %u of type %u", f, t);
      }
    }
    // Tried only when the equal test is unset or has failed, so both styles together mean greater
    // or equal.
    if (!c && HasStyle(0x200)) {
      switch (t) {
        case NT_INT16: c = v.GetInt16() > OperandNumber(pRec, t, GetOptionalParam(0), byField); break;
        case NT_INT32: c = v.GetInt32() > OperandNumber(pRec, t, GetOptionalParam(0), byField); break;
        case NT_TEXT:
          if (HasStyle(0x800)) c = lengthTest(true);
          else c = lstrcmpA(v.GetText(), OperandText(pRec, GetOptionalParam(0), byField)) > 0;
          break;
        default: SOFT_FAIL("greater test on field %u of type %u", f, t);
      }
    }
  } else if (range) {
    BOOL inclusive = HasStyle(0x010);
    // cmp(a, b) < 0, = 0, > 0 as a is below, equal to or above b.
    int loCmp = 0, hiCmp = 0, order = 0;
    if (t == NT_INT16 || t == NT_INT32) {
      long lo = OperandNumber(pRec, t, GetOptionalParam(0), byField);
      long hi = OperandNumber(pRec, t, GetOptionalParam(1), byField);
      long x = t == NT_INT16 ? v.GetInt16() : v.GetInt32();
      // Equal bounds give 1 as well and fail the check below, so a range from 5 to 5 is refused
      // even when inclusive.
      order = lo < hi ? -1 : 1;
      loCmp = x < lo ? -1 : x > lo ? 1 : 0;
      hiCmp = x < hi ? -1 : x > hi ? 1 : 0;
    } else if (t == NT_TEXT) {
      CString lo = OperandText(pRec, GetOptionalParam(0), byField);
      CString hi = OperandText(pRec, GetOptionalParam(1), byField);
      CString x = v.GetText();
      order = lstrcmpA(lo, hi) < 0 ? -1 : 1;
      loCmp = lstrcmpA(x, lo);
      hiCmp = lstrcmpA(x, hi);
    } else {
      SOFT_FAIL("range test on field %u of type %u", f, t);
    }
    SOFT_CHECK(order < 0, "range bounds of the condition on field %u are not ascending", f);
    // For bounds 5 and 10, the values 6 to 9 pass in both forms, while 5 and 10 pass only when
    // inclusive.
    if (loCmp > 0) {
      c = hiCmp < 0 || (inclusive && hiCmp == 0);
    } else {
      c = inclusive && loCmp == 0;
    }
  } else if (HasStyle(0x080)) {
    SOFT_FAIL("the reserved test 0x080 on field %u", f);
  } else if (HasStyle(0x040)) {
    // Style 0x8040 gives 1 for an empty text and 0 otherwise. With 0x8041 an empty text gives 0
    // here, and any other text becomes 1 through the inversion below.
    if (v.GetText().IsEmpty()) return style == 0x8040 ? 1 : 0;
    c = false;
  } else {
    KXSoftHost* app = KXSoftObj::GetWinApp();
    SOFT_CHECK(app != nullptr, "a list test needs the application");
    KXFieldValue list;
    app->GetRecordSet(GetOptionalParam(0), list);
    KXRecArray* records = list.GetRecArray();
    SOFT_CHECK(records != nullptr, "list %u has no records", GetOptionalParam(0));
    KXRecArray view(*records);
    // Gives 1 when the search returns -1 and 0 when it returns anything else; 0x001 is not
    // applied.
    return KXSoftRecSet::FindRecord(GetOptionalParam(1), v, view) == -1 ? 1 : 0;
  }
  if (HasStyle(0x001)) c = !c;
  return c ? 1 : 0;
}

KXCondStatementPos* KXCondStatement::FindFirst(WORD wKind, KXSoftRec* pRec) {
  int r = Evaluate(pRec);
  KXSection* s = r == 1 ? m_pThen : m_pElse;
  if (s == nullptr) return nullptr;
  auto* c = new (std::nothrow) KXCondStatementPos();
  if (c == nullptr) throw KXXMem(0, __FILE__, __LINE__);
  c->m_nBranch = r;
  // The section's search works on p and may set it to null, which means nothing was found. For the
  // same reason the handler below deletes p and not c.
  KXStatementPos* p = c;
  try {
    s->FindFirst(wKind, pRec, p, FALSE);
  } catch (...) {
    delete p;
    throw;
  }
  return p != nullptr ? c : nullptr;
}

void KXCondStatement::FindNext(WORD wKind, KXSoftRec* pRec, KXStatementPos*& pCursor) {
  SOFT_CHECK(pCursor != nullptr, "no cursor to advance");
  // Uses the branch stored by FindFirst, so a record changed in the meantime cannot move the
  // cursor into the other section.
  KXSection* s = static_cast<KXCondStatementPos*>(pCursor)->m_nBranch == 1 ? m_pThen : m_pElse;
  SOFT_CHECK(s != nullptr, "cursor in a branch that does not exist");
  s->FindNext(wKind, pRec, pCursor);
}

KXStatement* KXCondStatement::GetStatementAt(WORD wKind, KXStatementPos* pCursor) const {
  SOFT_CHECK(pCursor != nullptr, "no cursor");
  KXSection* s = static_cast<KXCondStatementPos*>(pCursor)->m_nBranch == 1 ? m_pThen : m_pElse;
  SOFT_CHECK(s != nullptr, "cursor in a branch that does not exist");
  return s->GetStatementAt(wKind, pCursor);
}
