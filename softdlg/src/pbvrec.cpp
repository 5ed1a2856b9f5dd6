/*
 * Presents a block of the model as a record whose fields are read from and written to the model's
 * parameters. LoadFields maps each bound field to a parameter offset and notes which fields refer
 * to items or permission lists; GetFieldMem and StoreField then use that map to reach the model's
 * memory. Outputs and notes take their own paths, through an array of memory records and the
 * block's description. The reference methods walk the noted fields, and EditProperties brackets
 * the dialog with them so that the application's counts follow the edited values.
 */
#include <softdlg/pbvrec.h>

#include <cstdint>
#include <cstring>

namespace {
KXSoftHost* App() {
  KXSoftHost* app = KXSoftObj::GetWinApp();
  SOFT_CHECK(app != nullptr, "the soft objects are not initialised");
  return app;
}
constexpr WORD kOutputs = 28115;
constexpr WORD kNotes = 28116;
constexpr short kMaxItemID = 3000;
}  // namespace

// The block may be null, and later methods test for that, but the model may not. Both reference
// lists get their full capacity here, and LoadFields refuses to exceed it.
KXSoftRecPBV::KXSoftRecPBV(WORD wRecordID, KXBlockView* pBlock, qrbHandleType* pHandle, int nBlockType,
                           KXModelSDO* pModel)
    : KXSoftRec(wRecordID), m_pBlock(pBlock), m_pHandle(pHandle), m_nBlockType(nBlockType), m_pModel(pModel) {
  SOFT_CHECK(pModel != nullptr, "a block record needs the model");
  m_VoiceFaxSoftID.reserve(kMaxRefFields);
  m_ResPermSoftID.reserve(kMaxRefFields);
}

KXSoftRecPBV::~KXSoftRecPBV() {
  // The cached values may point into the outputs: drop them first.
  DeleteFields();
  if (m_pOutputs != nullptr) {
    // The array holds plain pointers, so the records made in LoadFields are deleted one by one
    // before it.
    for (int i = 0; i < m_pOutputs->GetSize(); ++i) delete m_pOutputs->GetAt(i);
    delete m_pOutputs;
  }
}

// The name comes from the string resource named by the field statement's 0x8010 parameter. A field
// without style 0x010 has no such binding and fails the check.
CString KXSoftRecPBV::ParamName(WORD wFieldID) const {
  KXStatement* s = m_pSoftRecDef->GetFieldStatement(wFieldID);
  SOFT_CHECK(s->HasStyle(0x010), "field %u of record %u is not bound to a parameter", wFieldID, GetID());
  return KXLoadSoftString(s->GetOptionalParamByStyle(0x8010));
}

int KXSoftRecPBV::GetSymbolOffset(CString name) { return m_pModel->GetSymbolOffset(m_nBlockType, name); }

// The first call loads all fields whatever id is passed, and later calls return at once. The
// reference methods call it first because their lists are empty until then.
void KXSoftRecPBV::LoadFields(WORD) {
  if (m_bLoaded) return;
  m_bLoaded = true;
  KXMultiLineStatement* d = m_pSoftRecDef->GetDataSection();
  int n = d ? d->GetNbStatements(LIST_CORE) : 0;
  for (int i = 0; i < n; ++i) {
    KXStatement* s = d->GetStatement(LIST_CORE, i);
    SOFT_CHECK(s->GetType() == ST_FIELD, "statement 0x%04X among the fields of record %u", s->GetType(), GetID());
    if (!s->HasStyle(0x010)) continue;
    WORD id = s->GetFixedParam(0);
    CString name = KXLoadSoftString(s->GetOptionalParamByStyle(0x8010));
    int offset = GetSymbolOffset(name);
    // The offset has to fit in 16 bits because it shares a DWORD with the field id: offset 18 and
    // field 25300 are kept as 0x001262D4.
    SOFT_CHECK(offset >= 0 && offset <= 0xFFFF, "parameter %s has offset %d", static_cast<const char*>(name), offset);
    m_FieldMap.push_back((static_cast<DWORD>(offset) << 16) | id);
    unsigned char type = static_cast<unsigned char>(m_pModel->GetSymbolType(m_nBlockType, name));
    // The model's symbol type decides the list: 35 marks a voice or fax item reference, 21 a
    // permission list reference, and other types are in neither.
    std::vector<WORD>* refs = type == 35 ? &m_VoiceFaxSoftID : type == 21 ? &m_ResPermSoftID : nullptr;
    if (refs != nullptr) {
      SOFT_CHECK(refs->size() < static_cast<size_t>(kMaxRefFields), "record %u has more than %d reference fields",
                 GetID(), kMaxRefFields);
      refs->push_back(id);
    }
  }
  if (!m_pSoftRecDef->HasField(kOutputs)) return;
  m_pOutputs = new KXObArray();
  KXOutputDataStruct out;
  for (int k = 0; GetOutputData(k, out); ++k) {
    auto* rec = new KXSoftRecMem(23024);
    if (!m_pOutputs->Add(rec)) {
      // A record that could not be added has no owner yet. Once added, the destructor frees it,
      // even if a later step in this loop fails.
      delete rec;
      throw KXXMem(0, __FILE__, __LINE__);
    }
    KXFieldValue(28111, rec).SetText(out.Name);
    KXFieldValue(28112, rec).SetText(out.Connection);
    KXFieldValue(28114, rec).SetInt32(out.Visible);
    SOFT_CHECK(rec->Commit(), "output %d of the block could not be kept", k);
  }
}

// A null name marks the end, so callers count n up from 0 until the result is 0. Visible is 1 only
// if flag 0x1000 is set, there is a block and its stub n is visible; without a block it is 0.
int KXSoftRecPBV::GetOutputData(int n, KXOutputDataStruct& out) {
  const char* name = m_pModel->GetOutputDataName(m_nBlockType, n, m_pHandle);
  if (name == nullptr) return 0;
  const char* connection = m_pModel->GetOutputDataConnection(m_nBlockType, n, m_pHandle);
  SOFT_CHECK(connection != nullptr, "output %s has no connection text", name);
  short flags = m_pModel->IsOutputOptionalApplicable(m_nBlockType, m_pHandle, name);
  out.Name = name;
  out.Connection = connection;
  out.Visible = (flags & 0x1000) && m_pBlock != nullptr && m_pBlock->IsOutputStubVisible(n) ? 1 : 0;
  return 1;
}

int KXSoftRecPBV::GetFieldOffset(WORD wFieldID) const {
  for (DWORD e : m_FieldMap)
    if ((e & 0xFFFF) == wFieldID) return static_cast<int>(e >> 16);
  SOFT_FAIL("field %u of record %u is not bound", wFieldID, GetID());
}

// On entry pBuffer must be null or a buffer of the model, because it is given back through
// FreeMem; a blank from BlankOf must not be passed. The new size replaces the field's old entry in
// m_Sizes, which keeps one entry per field.
void KXSoftRecPBV::AllocateFieldMem(WORD wFieldID, void*& pBuffer) {
  if (pBuffer != nullptr) m_pModel->FreeMem(pBuffer);
  pBuffer = nullptr;
  KXParamMem mem = m_pModel->AllocateMem(m_nBlockType, ParamName(wFieldID), m_pHandle, GetFieldOffset(wFieldID));
  SOFT_CHECK(mem.pData != nullptr, "no value buffer for field %u", wFieldID);
  pBuffer = mem.pData;
  for (auto& s : m_Sizes)
    if (s.first == wFieldID) {
      s.second = mem.nSize;
      return;
    }
  m_Sizes.emplace_back(wFieldID, mem.nSize);
}

// Zero means that no size has been noted for the field yet, or that the model gave zero.
size_t KXSoftRecPBV::GetFieldMemSize(WORD wFieldID) {
  for (auto& s : m_Sizes)
    if (s.first == wFieldID) return s.second;
  return 0;
}

void* KXSoftRecPBV::GetFieldMem(WORD wFieldID) {
  LoadField(wFieldID);
  if (wFieldID == kOutputs) {
    SOFT_CHECK(m_pOutputs != nullptr, "record %u has no outputs", GetID());
    return m_pOutputs;
  }
  if (wFieldID == kNotes) {
    const char* d = m_pBlock != nullptr ? m_pBlock->GetDescription() : nullptr;
    m_Notes = d != nullptr ? d : "";
    return const_cast<char*>(static_cast<const char*>(m_Notes));
  }
  int offset = GetFieldOffset(wFieldID);
  KXParamMem mem = m_pModel->GetSymbolPtr(m_nBlockType, ParamName(wFieldID), m_pHandle, offset);
  void* p = mem.pData;
  if (p == nullptr) {
    // A number field the block has no number for (none yet, or a name that
    // is not a value) reads as zero without touching what the block holds.
    WORD rep = GetFieldMemRep(wFieldID);
    // Reading must not create a value in the block, so number fields get a zeroed blank of this
    // record. Other fields get a real buffer from the model.
    if (rep == MR_INT32 || rep == MR_BOOL || rep == MR_INT16) return BlankOf(wFieldID);
    AllocateFieldMem(wFieldID, p);
  } else {
    bool known = false;
    // The model may return another size than last time, so the noted one is refreshed on each
    // read.
    for (auto& s : m_Sizes)
      if (s.first == wFieldID) {
        s.second = mem.nSize;
        known = true;
      }
    if (!known) m_Sizes.emplace_back(wFieldID, mem.nSize);
  }
  return p;
}

void KXSoftRecPBV::StoreField(WORD wFieldID) {
  KXFieldValue v(wFieldID, this);
  if (wFieldID == kNotes) {
    SOFT_CHECK(m_pBlock != nullptr, "no block to take the notes");
    m_pBlock->SetDescription(v.GetText());
    return;
  }
  void* mem = GetFieldMem(wFieldID);
  WORD rep = GetFieldMemRep(wFieldID);
  switch (rep) {
    case MR_CHAR: {
      // The text is copied out before AllocateFieldMem frees the old buffer, which the field value
      // may still refer to.
      CString text = v.GetText();
      AllocateFieldMem(wFieldID, mem);
      // The model's buffer holds the parameter's longest text; a longer one
      // is cut there.
      size_t size = GetFieldMemSize(wFieldID);
      SOFT_CHECK(size > 0, "the value buffer of field %u has no size", wFieldID);
      size_t n = static_cast<size_t>(text.GetLength());
      // One byte is kept for the terminator: with a size of 10, a text of 12 characters is cut to
      // 9 and the zero goes to index 9.
      if (n > size - 1) n = size - 1;
      std::memcpy(mem, static_cast<const char*>(text), n);
      static_cast<char*>(mem)[n] = 0;
      break;
    }
    case MR_INT32:
    case MR_BOOL: {
      int32_t n = static_cast<int32_t>(v.GetInt32());
      // A blank belongs to this record, and a number written there would not reach the block. A
      // real buffer is allocated first, at the moment there is something to store.
      if (IsBlank(mem)) mem = NewNumberMem(wFieldID, sizeof n);
      std::memcpy(mem, &n, sizeof n);
      break;
    }
    case MR_INT16: {
      int16_t n = v.GetInt16();
      if (IsBlank(mem)) mem = NewNumberMem(wFieldID, sizeof n);
      std::memcpy(mem, &n, sizeof n);
      break;
    }
    case MR_STRING: *static_cast<CString*>(mem) = v.GetText(); break;
    default: SOFT_FAIL("field %u cannot be stored as 0x%04X", wFieldID, rep);
  }
}

// Sets the blank back to zero on each request, so nothing left from earlier use is read. Its 64
// bits are enough for the 16-bit and 32-bit number forms.
void* KXSoftRecPBV::BlankOf(WORD wFieldID) {
  std::int64_t& b = m_Blanks[wFieldID];
  b = 0;
  return &b;
}

// Compares addresses and not contents, so a stored zero in the model's memory is not taken for a
// blank.
bool KXSoftRecPBV::IsBlank(const void* p) const {
  for (const auto& b : m_Blanks)
    if (p == &b.second) return true;
  return false;
}

void* KXSoftRecPBV::NewNumberMem(WORD wFieldID, size_t nNeeded) {
  void* p = nullptr;
  AllocateFieldMem(wFieldID, p);
  // A size of 0 passes as unknown; a known size must hold the number, for example 4 bytes for
  // MR_INT32.
  SOFT_CHECK(GetFieldMemSize(wFieldID) == 0 || GetFieldMemSize(wFieldID) >= nNeeded,
             "the value buffer of field %u is too small for its number", wFieldID);
  return p;
}

int KXSoftRecPBV::EditProperties() {
  LoadFields(0xFFFF);
  if (GetID() == 23003) App()->ReleaseServerRec();
  // References are released while the fields still hold the old values and added again after the
  // dialog. If item 12 is changed to 15, 12 loses a reference and 15 gains one; if nothing
  // changes, the two steps cancel out.
  ReleaseItemRefs();
  ReleaseResPermRefs();
  int result = 0;
  try {
    result = KXSoftRec::EditProperties();
  } catch (...) {
    // The references must come back on this path too, or the application would count too few users
    // of the items and lists.
    AddItemRefs();
    AddResPermRefs();
    throw;
  }
  AddItemRefs();
  AddResPermRefs();
  CheckLanguages();
  return result;
}

void KXSoftRecPBV::CopyItemsToClipboard() {
  LoadFields(0xFFFF);
  for (WORD id : m_VoiceFaxSoftID) {
    short v = KXFieldValue(id, this).GetInt16();
    // Item ids run from 1 to 3000. Values such as 0 or the missing mark -2 name no item and are
    // skipped, here and in the two methods that count item references.
    if (v < 1 || v > kMaxItemID) continue;
    if (IsFaxRecord()) App()->CopyFaxItemIdToClipboard(v, 0, 0);
    else App()->CopyVoiceItemIdToClipboard(v, 0, 0);
  }
}

void KXSoftRecPBV::CopyResPermsToClipboard() {
  LoadFields(0xFFFF);
  for (WORD id : m_ResPermSoftID) {
    long v = KXFieldValue(id, this).GetInt32();
    if (v > 0) App()->CopyResPermListToClipboard(v, 0);
  }
}

void KXSoftRecPBV::ReleaseItemRefs() {
  LoadFields(0xFFFF);
  for (WORD id : m_VoiceFaxSoftID) {
    short v = KXFieldValue(id, this).GetInt16();
    if (v < 1 || v > kMaxItemID) continue;
    if (IsFaxRecord()) App()->ReleaseFaxItemRef(v);
    else App()->ReleaseVoiceItemRef(v);
  }
}

void KXSoftRecPBV::AddItemRefs() {
  LoadFields(0xFFFF);
  for (WORD id : m_VoiceFaxSoftID) {
    short v = KXFieldValue(id, this).GetInt16();
    if (v < 1 || v > kMaxItemID) continue;
    if (IsFaxRecord()) App()->AddFaxItemRef(v);
    else App()->AddVoiceItemRef(v);
  }
}

void KXSoftRecPBV::ReleaseResPermRefs() {
  LoadFields(0xFFFF);
  // No range test here, unlike for items: the application receives each value as it stands, and
  // AddResPermRefs passes them the same way, so the two stay in balance.
  for (WORD id : m_ResPermSoftID) App()->ReleaseResPermRef(KXFieldValue(id, this).GetInt32());
}

void KXSoftRecPBV::AddResPermRefs() {
  LoadFields(0xFFFF);
  for (WORD id : m_ResPermSoftID) App()->AddResPermRef(KXFieldValue(id, this).GetInt32());
  // Runs once, after all references are back, so the usage is worked out from the complete set.
  App()->UpdateResPermUsage();
}

void KXSoftRecPBV::CheckLanguages() {
  if (GetID() == 23005) App()->VerifyLanguages();
}

BOOL KXSoftRecPBV::ReplaceItemID(bool bFax, short nOldID, short nNewID) {
  LoadFields(0xFFFF);
  // A record with references of the other kind has nothing to replace and reports success. One
  // without references goes on, and its result is that of Verify.
  if (IsFaxRecord() != bFax && !m_VoiceFaxSoftID.empty()) return TRUE;
  for (WORD id : m_VoiceFaxSoftID) {
    KXFieldValue v(id, this);
    if (v.GetInt16() == nOldID) v.SetInt16(nNewID);
  }
  // A renumbering stores the new numbers even in a block that is not
  // complete yet; its checks run without a word to the user.
  BOOL passes = Verify(1);
  StoreChangedFields();
  return passes;
}

BOOL KXSoftRecPBV::ReplaceVoiceItemID(short nOldID, short nNewID) { return ReplaceItemID(false, nOldID, nNewID); }
BOOL KXSoftRecPBV::ReplaceFaxItemID(short nOldID, short nNewID) { return ReplaceItemID(true, nOldID, nNewID); }

// Returns 1 when no verification statement matches and every output is in order, otherwise 0, and
// gives the same value to the block's icon. It may also change the record by storing a missing
// mark.
int KXSoftRecPBV::UpdateFinishedState() {
  // A list id is marked missing (-2) only when the server's list was read
  // and lacks it; a list that was never loaded proves nothing.
  if (GetID() == 23003) {
    KXFieldValue v(28026, this);
    long id = v.GetInt32();
    // The lookup has to answer Absent for the mark to be set, and id 0 is not looked up at all.
    // For languages below, the value left out is -1.
    if (id != 0 && App()->FindResPermList(id) == KXListLookup::Absent) {
      v.SetInt32(-2);
      StoreField(28026);
    }
  }
  if (GetID() == 23005) {
    KXFieldValue v(28121, this);
    short id = v.GetInt16();
    if (id != -1 && App()->FindLanguage(id) == KXListLookup::Absent) {
      v.SetInt16(-2);
      StoreField(28121);
    }
  }
  KXObArray* sections = m_pSoftRecDef->GetSections(SEC_VERIFICATION);
  for (int i = 0; sections != nullptr && i < sections->GetSize(); ++i) {
    auto* section = static_cast<KXMultiLineStatement*>(sections->GetAt(i));
    KXStatementPos* pos = nullptr;
    section->FindFirst(LIST_CORE, this, pos, TRUE);
    // One match from the verification sections is enough to call the block unfinished. The
    // position object is ours to delete before leaving.
    if (pos != nullptr) {
      delete pos;
      m_pModel->SetIconFinished(m_pHandle, 0);
      return 0;
    }
  }
  int finished = 1;
  KXOutputDataStruct out;
  for (int n = 0; GetOutputData(n, out); ++n) {
    short flags = m_pModel->IsOutputOptionalApplicable(m_nBlockType, m_pHandle, out.Name);
    // An output holds the block back only when 0x1000 is set and both 0x1 and 0x10 are clear:
    // flags 0x1000 fail, while 0x1010, 0x1001 and 0 pass.
    bool inOrder = (flags & 0x1) || !(flags & 0x1000) || (flags & 0x10);
    if (!inOrder) {
      finished = 0;
      break;
    }
  }
  m_pModel->SetIconFinished(m_pHandle, finished);
  return finished;
}
