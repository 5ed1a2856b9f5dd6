/*
 * Turns numbered resources into reference-counted definition objects and links the soft objects to
 * the host application. Read opens the resource, and ReadFrom takes it section by section: the
 * token is checked against those seen before, a section object is made, filed in the list for its
 * kind and told to read itself, and a final Validate checks that the required sections came.
 * Record definitions are shared through a cache keyed by ID, while dialogs and property sheets are
 * built anew by each Create. KXSoftObj::Initialize must supply a host before a definition is read,
 * because the module handle comes from it.
 */
#include <softdlg/softrec.h>

// ---- definitions -----------------------------------------------------------------

void KXSoftObjDef::Read() {
  KXResNav nav(m_wID, KXSoftObj::GetResourceInstance());
  ReadFrom(nav);
}

// Expects the cursor on the first section token. Each section must leave it on its closing 0x0002,
// so the next word is the following section's token, and a 0 there ends the definition. An empty
// definition skips the loop and is refused by Validate.
void KXSoftObjDef::ReadFrom(KXResNav& nav) {
  WORD t = nav.GetCurrentToken();
  while (t != 0) {
    CheckSectionToken(t);
    ReadSection(t, nav);
    SOFT_CHECK(nav.GetCurrentToken() == SOFT_END, "section 0x%04X of definition %u does not end on 0x0002", t, m_wID);
    // The end of the resource shows only in a position that did not move. Without this test,
    // whatever word the navigator hands back there could be read as one more section token.
    DWORD before = nav.GetPosition();
    t = nav.GetNextToken();
    if (nav.GetPosition() == before) break;
  }
  Validate();
}

// nothrow new gives null instead of throwing, so a single test after the switch covers all six
// kinds, with msg telling in the exception which section could not be allocated.
void KXSoftObjDef::ReadSection(WORD wToken, KXResNav& nav) {
  KXSection* s = nullptr;
  UINT msg = 0;
  switch (wToken) {
    case SEC_REFERENCES: s = new (std::nothrow) KXReferencesSection(); msg = 1528; break;
    case SEC_DATA: s = new (std::nothrow) KXDataSection(); msg = 1532; break;
    case SEC_VERIFICATION: s = new (std::nothrow) KXVerificationSection(); msg = 1533; break;
    case SEC_DLGDATALINK: s = new (std::nothrow) KXDlgDataLinkSection(); msg = 1535; break;
    case SEC_SOFTCONTROL: s = new (std::nothrow) KXSoftControlSection(); msg = 1534; break;
    case SEC_NOTIFICATION: s = new (std::nothrow) KXNotificationSection(); msg = 1536; break;
    default: SOFT_FAIL("unknown section token 0x%04X in definition %u", wToken, m_wID);
  }
  if (s == nullptr) throw KXXMem(msg, __FILE__, __LINE__);
  // Filed before it is read, so the definition already owns the section. If Read or Validate
  // throws, the destructor of the definition frees it along with the others.
  AddSection(s, wToken);
  s->Read(nav);
  s->Validate();
}

// Takes ownership of pSection even when it fails: on both error paths the section is deleted
// before the throw, so the caller must not touch it again. The list is created by the first
// section, so a null list simply means that no section of that kind was read.
void KXSoftObjDef::Append(KXObArray*& pArray, KXSection* pSection) {
  if (pArray == nullptr) {
    pArray = new (std::nothrow) KXObArray();
    if (pArray == nullptr) {
      delete pSection;
      throw KXXMem(1514, __FILE__, __LINE__);
    }
  }
  if (!pArray->Add(pSection)) {
    delete pSection;
    throw KXXMem(1514, __FILE__, __LINE__);
  }
}

// Deletes the sections and their list. The pointer is taken by reference and reset, so a second
// call does nothing.
void KXSoftObjDef::DeleteSections(KXObArray*& pArray) {
  if (pArray == nullptr) return;
  for (int i = 0; i < pArray->GetSize(); ++i) delete pArray->GetAt(i);
  delete pArray;
  pArray = nullptr;
}

// Returns the first section of the kind that has a first-line statement matching the probe, or
// null. The stored statement is the one that compares, so only its own words count: a stored
// statement of two words also matches a probe of three that starts with the same two.
KXMultiLineStatement* KXSoftObjDef::FindSection(WORD wToken, const KXStatement& probe) {
  KXObArray* sections = GetSections(wToken);
  if (sections == nullptr) return nullptr;
  for (int i = 0; i < sections->GetSize(); ++i) {
    auto* s = static_cast<KXMultiLineStatement*>(sections->GetAt(i));
    for (int k = 0; k < s->GetNbStatements(LIST_FIRSTLINE); ++k)
      if (s->GetStatement(LIST_FIRSTLINE, k)->IsSameAs(probe)) return s;
  }
  return nullptr;
}

namespace {
KXMultiLineStatement* First(KXObArray* a) {
  return a != nullptr && a->GetSize() > 0 ? static_cast<KXMultiLineStatement*>(a->GetAt(0)) : nullptr;
}
// A function-level static is built on the first call, so the cache does not depend on the order in
// which globals are initialised.
KXMapWordToOb& Cache() {
  static KXMapWordToOb cache(10);
  return cache;
}
}  // namespace

// -- records

KXSoftRecDef::~KXSoftRecDef() {
  // The cache holds a bare pointer, so the entry has to go with the object or a later Get would
  // hand out freed memory. The flag is set only after the insertion; a definition that failed
  // while being read is not in the cache and must not remove an entry under its ID.
  if (m_bCached) Cache().RemoveKey(m_wID);
  DeleteSections(m_pReferencesSections);
  DeleteSections(m_pDataSections);
  DeleteSections(m_pVerificationSections);
}

// Returns the shared definition, reading it on the first request. Both paths add a reference for
// the caller, so every successful Get needs its own Put. The cache adds none of its own, which is
// why the last Put really deletes the definition and a later Get reads the resource again.
KXSoftRecDef* KXSoftRecDef::Get(WORD wID) {
  KXObject* found = nullptr;
  if (Cache().Lookup(wID, found)) {
    auto* def = static_cast<KXSoftRecDef*>(found);
    def->AddRef();
    return def;
  }
  auto* def = new (std::nothrow) KXSoftRecDef(wID, 0);
  if (def == nullptr) throw KXXMem(1506, __FILE__, __LINE__);
  try {
    def->Read();
  } catch (...) {
    delete def;
    throw;
  }
  // Entered only after Read has succeeded, so a half-read definition cannot be found by another
  // caller.
  Cache().SetAt(wID, def);
  def->m_bCached = TRUE;
  def->AddRef();
  return def;
}

void KXSoftRecDef::Put(KXSoftRecDef* pDef) {
  if (pDef != nullptr && pDef->Release() <= 0) delete pDef;
}

int KXSoftRecDef::CachedCount() { return Cache().GetCount(); }

// The verification section is optional; only the other two are required.
void KXSoftRecDef::Validate() {
  SOFT_CHECK(m_bReferencesDone && m_bDataDone, "record definition %u lacks its references or data section", m_wID);
}

KXObArray* KXSoftRecDef::GetSections(WORD wToken) {
  switch (wToken) {
    case SEC_REFERENCES: return m_pReferencesSections;
    case SEC_DATA: return m_pDataSections;
    case SEC_VERIFICATION: return m_pVerificationSections;
    default: SOFT_FAIL("record definitions have no section 0x%04X", wToken);
  }
}

void KXSoftRecDef::AddSection(KXSection* pSection, WORD wToken) {
  switch (wToken) {
    case SEC_REFERENCES: Append(m_pReferencesSections, pSection); break;
    case SEC_DATA: Append(m_pDataSections, pSection); break;
    case SEC_VERIFICATION: Append(m_pVerificationSections, pSection); break;
    // ReadSection has already let go of the section, so it is deleted here before the failure is
    // raised.
    default: delete pSection; SOFT_FAIL("record definitions have no section 0x%04X", wToken);
  }
}

// Enforces the order references, data, verification through flags that are set as the tokens pass.
// The references must come first and only once. The flags are raised before the section is read,
// so they tell that a section was announced, not that it was read to its end.
void KXSoftRecDef::CheckSectionToken(WORD wToken) {
  switch (wToken) {
    case SEC_REFERENCES:
      SOFT_CHECK(!m_bReferencesDone && !m_bDataDone && !m_bVerificationDone,
                 "record definition %u: references section repeated or not first", m_wID);
      m_bReferencesDone = TRUE;
      break;
    case SEC_DATA:
      SOFT_CHECK(m_bReferencesDone, "record definition %u: data section before the references", m_wID);
      m_bDataDone = TRUE;
      break;
    case SEC_VERIFICATION:
      SOFT_CHECK(m_bReferencesDone && m_bDataDone, "record definition %u: verification before the data", m_wID);
      m_bVerificationDone = TRUE;
      break;
    default: SOFT_FAIL("record definition %u: section token 0x%04X", m_wID, wToken);
  }
}

KXMultiLineStatement* KXSoftRecDef::GetReferencesSection() const { return First(m_pReferencesSections); }
KXMultiLineStatement* KXSoftRecDef::GetDataSection() const { return First(m_pDataSections); }
KXMultiLineStatement* KXSoftRecDef::GetVerificationSection() const { return First(m_pVerificationSections); }

// The dialog ID is the first fixed word of the soft-dialog reference. The result of
// FindStatementByType needs no null test, because that search fails with an error when nothing
// matches.
WORD KXSoftRecDef::GetSoftDlgID() const {
  KXMultiLineStatement* r = GetReferencesSection();
  SOFT_CHECK(r != nullptr, "record definition %u has no references", m_wID);
  return r->FindStatementByType(LIST_CORE, ST_SOFTDLG)->GetFixedParam(0);
}
WORD KXSoftRecDef::GetSoftDlgHelpID() const {
  KXMultiLineStatement* r = GetReferencesSection();
  SOFT_CHECK(r != nullptr, "record definition %u has no references", m_wID);
  return r->FindStatementByType(LIST_CORE, ST_SOFTDLG)->GetFixedParam(1);
}
WORD KXSoftRecDef::GetPropSheetID() const {
  KXMultiLineStatement* r = GetReferencesSection();
  SOFT_CHECK(r != nullptr, "record definition %u has no references", m_wID);
  return r->FindStatementByType(LIST_CORE, ST_SOFTPROPSHEET)->GetFixedParam(0);
}

// Fields are looked up by their first fixed word. FALSE makes the search return null, so the error
// raised here can name both the record and the field.
KXStatement* KXSoftRecDef::GetFieldStatement(WORD wFieldID) const {
  KXMultiLineStatement* d = GetDataSection();
  SOFT_CHECK(d != nullptr, "record definition %u has no data section", m_wID);
  KXStatement* s = d->FindStatementByParam(LIST_CORE, 0, wFieldID, FALSE);
  SOFT_CHECK(s != nullptr, "record %u has no field %u", m_wID, wFieldID);
  return s;
}

// Unlike GetFieldStatement, a missing data section counts as "no such field" and raises no error.
BOOL KXSoftRecDef::HasField(WORD wFieldID) const {
  KXMultiLineStatement* d = GetDataSection();
  return d != nullptr && d->FindStatementByParam(LIST_CORE, 0, wFieldID, FALSE) != nullptr;
}

// -- soft dialogs

KXSoftDlgDef::~KXSoftDlgDef() {
  DeleteSections(m_pReferencesSections);
  DeleteSections(m_pSoftControlSections);
  DeleteSections(m_pDDLSections);
  DeleteSections(m_pNotifSections);
}

// Dialog definitions are not cached: two calls with the same ID read the resource twice and give
// two objects. The caller gets one reference and gives it back through KXReleaseDef.
KXSoftDlgDef* KXSoftDlgDef::Create(WORD wID) {
  auto* def = new (std::nothrow) KXSoftDlgDef(wID, 0);
  if (def == nullptr) throw KXXMem(1507, __FILE__, __LINE__);
  try {
    def->Read();
  } catch (...) {
    delete def;
    throw;
  }
  def->AddRef();
  return def;
}

void KXSoftDlgDef::Validate() {
  SOFT_CHECK(m_bReferencesDone && m_bSoftControlDone, "soft dialog %u lacks its references or controls", m_wID);
}

KXObArray* KXSoftDlgDef::GetSections(WORD wToken) {
  switch (wToken) {
    case SEC_REFERENCES: return m_pReferencesSections;
    case SEC_SOFTCONTROL: return m_pSoftControlSections;
    case SEC_DLGDATALINK: return m_pDDLSections;
    case SEC_NOTIFICATION: return m_pNotifSections;
    default: SOFT_FAIL("soft dialogs have no section 0x%04X", wToken);
  }
}

void KXSoftDlgDef::AddSection(KXSection* pSection, WORD wToken) {
  switch (wToken) {
    case SEC_REFERENCES: Append(m_pReferencesSections, pSection); break;
    case SEC_SOFTCONTROL: Append(m_pSoftControlSections, pSection); break;
    case SEC_DLGDATALINK: Append(m_pDDLSections, pSection); break;
    case SEC_NOTIFICATION: Append(m_pNotifSections, pSection); break;
    default: delete pSection; SOFT_FAIL("soft dialogs have no section 0x%04X", wToken);
  }
}

// Only the references are limited to one section. Data links and notifications may come in either
// order and repeat, as long as the controls were announced before them.
void KXSoftDlgDef::CheckSectionToken(WORD wToken) {
  switch (wToken) {
    case SEC_REFERENCES:
      SOFT_CHECK(!m_bReferencesDone && !m_bSoftControlDone, "soft dialog %u: references repeated or not first", m_wID);
      m_bReferencesDone = TRUE;
      break;
    case SEC_SOFTCONTROL:
      SOFT_CHECK(m_bReferencesDone, "soft dialog %u: controls before the references", m_wID);
      m_bSoftControlDone = TRUE;
      break;
    case SEC_DLGDATALINK:
    case SEC_NOTIFICATION:
      SOFT_CHECK(m_bReferencesDone && m_bSoftControlDone, "soft dialog %u: section 0x%04X before the controls", m_wID,
                 wToken);
      break;
    default: SOFT_FAIL("soft dialog %u: section token 0x%04X", m_wID, wToken);
  }
}

WORD KXSoftDlgDef::GetTemplateID() const {
  KXMultiLineStatement* r = GetReferencesSection();
  SOFT_CHECK(r != nullptr, "soft dialog %u has no references", m_wID);
  return r->FindStatementByType(LIST_CORE, ST_DLGRES)->GetFixedParam(0);
}
KXMultiLineStatement* KXSoftDlgDef::GetReferencesSection() const { return First(m_pReferencesSections); }
KXMultiLineStatement* KXSoftDlgDef::GetSoftControlSection() const { return First(m_pSoftControlSections); }
KXMultiLineStatement* KXSoftDlgDef::GetDataLinkSection() const { return First(m_pDDLSections); }

// Returns the ID of the group that holds the given subcontrol, or 0 if none does. With a group
// 1200 holding 1201 and 1202, asking for 1202 gives 1200, while asking for 1200 gives 0, since
// only the members are compared. 0 is free to mean "none" because reading a group control refuses
// 0 as its first word.
WORD KXSoftDlgDef::GetGroupOfSubControl(WORD wControlID) const {
  KXMultiLineStatement* c = GetSoftControlSection();
  SOFT_CHECK(c != nullptr, "soft dialog %u has no controls", m_wID);
  for (int i = 0; i < c->GetNbStatements(LIST_CORE); ++i) {
    KXStatement* s = c->GetStatement(LIST_CORE, i);
    if (s->GetType() != ST_GROUPCTRL) continue;
    auto* g = static_cast<KXMultiLineStatement*>(s);
    for (int k = 0; k < g->GetNbStatements(LIST_CORE); ++k)
      if (g->GetStatement(LIST_CORE, k)->GetFixedParam(0) == wControlID) return g->GetFixedParam(0);
  }
  return 0;
}

// Searches the top level only, so a control inside a group is not found here; GetGroupOfSubControl
// leads to the group that holds it. Null means that no statement has this ID.
KXStatement* KXSoftDlgDef::FindControlStatement(WORD wControlID) const {
  KXMultiLineStatement* c = GetSoftControlSection();
  SOFT_CHECK(c != nullptr, "soft dialog %u has no controls", m_wID);
  for (int i = 0; i < c->GetNbStatements(LIST_CORE); ++i) {
    KXStatement* s = c->GetStatement(LIST_CORE, i);
    SOFT_CHECK(s->GetType() == ST_PLAINCTRL || s->GetType() == ST_GROUPCTRL, "foreign statement among controls");
    if (s->GetFixedParam(0) == wControlID) return s;
  }
  return nullptr;
}

// -- property sheets

KXSoftPropSheetDef::~KXSoftPropSheetDef() { DeleteSections(m_pReferencesSections); }

KXSoftPropSheetDef* KXSoftPropSheetDef::Create(WORD wID) {
  auto* def = new (std::nothrow) KXSoftPropSheetDef(wID, 0);
  if (def == nullptr) throw KXXMem(0, __FILE__, __LINE__);
  try {
    def->Read();
  } catch (...) {
    delete def;
    throw;
  }
  def->AddRef();
  return def;
}

void KXSoftPropSheetDef::Validate() { SOFT_CHECK(m_bReferencesDone, "property sheet %u lacks its pages", m_wID); }
KXObArray* KXSoftPropSheetDef::GetSections(WORD wToken) {
  SOFT_CHECK(wToken == SEC_REFERENCES, "property sheets have no section 0x%04X", wToken);
  return m_pReferencesSections;
}
void KXSoftPropSheetDef::AddSection(KXSection* pSection, WORD wToken) {
  if (wToken != SEC_REFERENCES) {
    delete pSection;
    SOFT_FAIL("property sheets have no section 0x%04X", wToken);
  }
  Append(m_pReferencesSections, pSection);
}
// One section is all a property sheet may have, so a repeated references section fails in the same
// check as a foreign token.
void KXSoftPropSheetDef::CheckSectionToken(WORD wToken) {
  SOFT_CHECK(wToken == SEC_REFERENCES && !m_bReferencesDone, "property sheet %u: section token 0x%04X", m_wID, wToken);
  m_bReferencesDone = TRUE;
}
// Counts only the soft-dialog statements, since a references section may also hold other kinds.
int KXSoftPropSheetDef::GetPageCount() const {
  KXMultiLineStatement* r = First(m_pReferencesSections);
  return r ? r->CountOfType(LIST_CORE, ST_SOFTDLG) : 0;
}
namespace {
// Finds the page by its rank among the soft-dialog statements, counted from 0. k grows only when
// the type matches, because && stops at the first false operand: in the order property sheet,
// dialog A, dialog B, page 1 is B. A negative or too large number matches nothing and ends in the
// failure below.
KXStatement* Page(KXObArray* refs, int nPage) {
  KXMultiLineStatement* r = First(refs);
  int k = 0;
  for (int i = 0; r && i < r->GetNbStatements(LIST_CORE); ++i) {
    KXStatement* s = r->GetStatement(LIST_CORE, i);
    if (s->GetType() == ST_SOFTDLG && k++ == nPage) return s;
  }
  SOFT_FAIL("property sheet has no page %d", nPage);
}
}  // namespace
WORD KXSoftPropSheetDef::GetPageDialogID(int nPage) const { return Page(m_pReferencesSections, nPage)->GetFixedParam(0); }
WORD KXSoftPropSheetDef::GetPageHelpID(int nPage) const { return Page(m_pReferencesSections, nPage)->GetFixedParam(1); }

void KXReleaseDef(KXSoftObjDef* pDef) {
  if (pDef != nullptr && pDef->Release() <= 0) delete pDef;
}

// ---- the hub -------------------------------------------------------------------------

KXSoftHost* KXSoftObj::s_pApp = nullptr;

// Keeps the bare pointer without taking ownership, so the host must outlive the use of the soft
// objects.
void KXSoftObj::Initialize(KXSoftHost* pApp) { s_pApp = pApp; }

HINSTANCE KXSoftObj::GetResourceInstance() {
  SOFT_CHECK(s_pApp != nullptr, "the soft objects are not initialised");
  HINSTANCE h = s_pApp->GetModuleInstance();
  SOFT_CHECK(h != nullptr, "no module holds the definitions");
  return h;
}

// Sends an external function number to the matching host method. pResult may be null, in which
// case the host is still called and its answer dropped. The third argument is ignored.
void KXSoftObj::CallExtension(WORD wFunctionID, KXSoftRec* pContext, int, short* pResult) {
  KXSoftHost* app = s_pApp;
  SOFT_CHECK(app != nullptr, "the soft objects are not initialised");
  SOFT_CHECK(pContext != nullptr, "external function %u without a record", wFunctionID);
  int r = 0;
  // For four of the functions a result of -1 leaves *pResult as the caller set it; for the other
  // four -1 is stored like any other value. With *pResult at 5 and a host result of -1, function
  // 32001 leaves 5 and function 32000 writes -1.
  bool writesMinusOne = true;
  switch (wFunctionID) {
    case 32000: r = app->RecordVoiceItem(pContext); break;
    case 32001: r = app->ImportVoiceItem(pContext); writesMinusOne = false; break;
    case 32002: r = app->ImportFaxItem(pContext); break;
    case 32003: r = app->RecordFaxConfirmation(pContext); break;
    case 32004: r = app->ImportFaxConfirmation(pContext); writesMinusOne = false; break;
    case 32005: r = app->RecordSpokenName(pContext); break;
    case 32006: r = app->ImportSpokenName(pContext); writesMinusOne = false; break;
    case 32007: r = app->DeleteFaxConfirmation(pContext); writesMinusOne = false; break;
    default: SOFT_FAIL("unknown external function %u", wFunctionID);
  }
  if (pResult != nullptr && (writesMinusOne || r != -1)) *pResult = static_cast<short>(r);
}

// The type number is the index into the table, so the order of the names matters: 2 gives "INT32".
// The bound 8 has to grow with the table; numbers from there on give an empty string.
const char* KXSoftObj::GetNativeTypeName(WORD wType) {
  static const char* const names[] = {"NONE", "INT16", "INT32", "TEXT", "BOOL", "MONTHANDDAY", "TIME", "RECORDSET"};
  return wType < 8 ? names[wType] : "";
}

const char* KXSoftObj::GetMemRepName(WORD wRep) {
  switch (wRep) {
    case MR_CHAR: return "CHAR";
    case MR_MEMSTRINGTABLEID: return "MEMSTRINGTABLEID";
    case MR_INT32: return "INT32";
    case MR_INT16: return "INT16";
    case MR_BOOL: return "BOOL";
    case MR_STRING: return "STRING";
    case MR_OBARRAY: return "OBARRAY";
    default: return "";
  }
}
