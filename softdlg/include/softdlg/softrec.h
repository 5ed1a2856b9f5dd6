// Field values, soft records, their fields and record arrays.
#pragma once
#include <map>
#include <memory>
#include <vector>

#include <softdlg/softobj.h>

class KXRecArray;

// ---- values -------------------------------------------------------------

class KXValue : public KXObject {
 public:
  ~KXValue() override = default;
  virtual WORD GetType() const { return NT_NONE; }
  virtual WORD GetFlags() const;
  virtual long& GetInt32();
  virtual short& GetInt16();
  virtual CString& GetText();
  virtual KXRecArray* GetRecArray();
  virtual KXValue& Assign(const KXValue& source);
  virtual KXValue& SetInt32(const long& v);
  virtual KXValue& SetInt16(const short& v);
  virtual KXValue& SetText(const CString& t);
  virtual KXValue& SetRecArray(const KXRecArray& records);
  // The value of that type read from a field's storage.
  static KXValue* FromStorage(WORD wType, const void* pMem, WORD wMemRep);
  // A default value of that type.
  static KXValue* MakeDefault(WORD wType);
};

class KXInt16 : public KXValue {
 public:
  KXInt16() = default;
  KXInt16(const void* pMem, WORD wMemRep);
  WORD GetType() const override { return NT_INT16; }
  WORD GetFlags() const override { return 0; }
  short& GetInt16() override { return m_n; }
  KXValue& Assign(const KXValue& source) override;
  KXValue& SetInt32(const long& v) override;
  KXValue& SetInt16(const short& v) override;
  KXValue& SetText(const CString& t) override;

 private:
  short m_n = 0;
};

class KXInt32 : public KXValue {
 public:
  KXInt32() = default;
  KXInt32(const void* pMem, WORD wMemRep);
  WORD GetType() const override { return NT_INT32; }
  WORD GetFlags() const override { return 0; }
  long& GetInt32() override { return m_n; }
  KXValue& Assign(const KXValue& source) override;
  KXValue& SetInt32(const long& v) override;
  KXValue& SetInt16(const short& v) override;
  KXValue& SetText(const CString& t) override;

 private:
  long m_n = 0;
};

class KXText : public KXValue {
 public:
  KXText() = default;
  KXText(const void* pMem, WORD wMemRep);
  WORD GetType() const override { return NT_TEXT; }
  WORD GetFlags() const override { return 0; }
  CString& GetText() override { return m_s; }
  KXValue& Assign(const KXValue& source) override;
  KXValue& SetInt32(const long& v) override;
  KXValue& SetInt16(const short& v) override;
  KXValue& SetText(const CString& t) override;

 private:
  CString m_s;
};

class KXBool : public KXValue {
 public:
  KXBool() = default;
  KXBool(const void* pMem, WORD wMemRep);
  WORD GetType() const override { return NT_BOOL; }
  WORD GetFlags() const override { return 0; }
  long& GetInt32() override { return m_n; }
  KXValue& Assign(const KXValue& source) override;
  KXValue& SetInt32(const long& v) override;
  KXValue& SetInt16(const short& v) override;
  KXValue& SetText(const CString& t) override;

 private:
  long m_n = 0;
};

class KXMonthAndDay : public KXValue {
 public:
  WORD GetType() const override { return NT_MONTHANDDAY; }
  WORD GetFlags() const override { return 0; }
  KXValue& Assign(const KXValue& source) override;
  short GetMonth() const { return m_nMonth; }
  short GetDay() const { return m_nDay; }
  void SetMonth(short n) { m_nMonth = n; }
  void SetDay(short n) { m_nDay = n; }

  // 0 valid, 1..7 the failures; for 6 `month` is the month read.
  static int CheckText(const CString& text, int& nMonth);
  static BOOL ValidateText(const CString& text, int nQuiet);
  static void NormalizeText(CString& text);
  static int DaysInMonth(int nMonth);

 private:
  short m_nMonth = 0;
  short m_nDay = 0;
};

class KXTime : public KXValue {
 public:
  WORD GetType() const override { return NT_TIME; }
  WORD GetFlags() const override { return 0; }
  KXValue& Assign(const KXValue& source) override;
  short GetHour() const { return m_nHour; }
  short GetMinute() const { return m_nMinute; }
  void SetHour(short n) { m_nHour = n; }
  void SetMinute(short n) { m_nMinute = n; }

  // 0 valid, 8095 a letter, 8123 any other failure.
  static UINT CheckText(CString text);
  static BOOL ValidateText(CString text, int nQuiet);
  static void NormalizeText(CString& text);

 private:
  short m_nHour = 25;
  short m_nMinute = 60;
};

class KXSoftRecSet : public KXValue {
 public:
  KXSoftRecSet();
  explicit KXSoftRecSet(KXObArray* pInitial);
  ~KXSoftRecSet() override;
  WORD GetType() const override { return NT_RECORDSET; }
  WORD GetFlags() const override { return 0; }
  KXRecArray* GetRecArray() override { return m_pRecordArray; }
  KXValue& Assign(const KXValue& source) override;
  KXValue& SetRecArray(const KXRecArray& records) override;

  static int FindRecord(WORD wFieldID, const KXFieldValue& value, KXRecArray& records);
  static int FindSortedRecord(WORD wFieldID, const KXFieldValue& value, class KXSortRecArray& records);
  static int FindRecordByInt32(WORD wFieldID, long nValue, KXRecArray& records);
  static int FindRecordByText(WORD wFieldID, CString text, KXRecArray& records);
  static int FindRecordByStringID(WORD wFieldID, WORD wStringID, KXRecArray& records);

 private:
  KXRecArray* m_pRecordArray;
};

// The decimal number at the front of a text, as the C library's atol reads it
// (clamped to 32 bits).
long KXTextToLong(const char* psz);
// The text of a string-table entry of the definition module.
CString KXLoadSoftString(UINT nID);

// ---- fields ---------------------------------------------------------------

class KXVirtualField : public KXObject {
 public:
  KXVirtualField(KXSoftRec* pRec, WORD wFieldID);
  ~KXVirtualField() override;

  KXInt16* GetInt16Value();
  KXInt32* GetInt32Value();
  KXText* GetTextValue();
  KXBool* GetBoolValue();
  KXSoftRecSet* GetRecSetValue();
  void SetInt32(const long& v);
  void SetInt16(const short& v);
  void SetText(const CString& t);
  void SetRecArray(const KXRecArray& records);
  void Assign(const KXVirtualField& source);
  BOOL HasValue() const { return m_wFirstType != NT_NONE; }
  void MarkChanged();
  BOOL IsChanged() const { return m_bChanged; }
  WORD GetFieldID() const { return m_wFieldID; }
  WORD GetNativeType() const { return m_wType; }
  // The value made first, null when none.
  KXValue* FirstValue() const;

 private:
  KXValue* GetValue(WORD wType);
  KXValue* MakeFromStorage(WORD wType) const;
  void EnsureForWrite(WORD wType);
  WORD m_wFieldID;
  WORD m_wType;
  KXSoftRec* m_pSoftRec;
  BOOL m_bChanged = FALSE;
  // The values by native type, at most one of each; the field owns them.
  // The first one made decides how storage is read.
  void Enter(WORD wType, KXValue* pValue);
  KXValue* m_pByType[8] = {};
  WORD m_wFirstType = NT_NONE;
};

class KXFieldValue : public KXObject {
 public:
  KXFieldValue() = default;
  KXFieldValue(WORD wFieldID, KXSoftRec* pRec) : m_pSoftRec(pRec), m_wFieldID(wFieldID) {}
  KXFieldValue(const KXFieldValue& other) : KXObject(), m_pSoftRec(other.m_pSoftRec), m_wFieldID(other.m_wFieldID) {}

  KXFieldValue& SetFieldID(WORD w) { m_wFieldID = w; return *this; }
  KXFieldValue& SetSoftRec(KXSoftRec* p) { m_pSoftRec = p; return *this; }
  WORD GetFieldID() const { return m_wFieldID; }
  KXSoftRec* GetSoftRec() const { return m_pSoftRec; }

  long& GetInt32() const;
  short& GetInt16() const;
  CString& GetText() const;
  KXRecArray* GetRecArray() const;
  KXFieldValue SetInt32(long v);
  KXFieldValue SetInt16(short v);
  KXFieldValue SetText(CString t);
  KXFieldValue SetRecArray(const KXRecArray& records);
  KXFieldValue operator=(const KXFieldValue& source);
  BOOL operator==(const KXFieldValue& other) const;
  BOOL operator<(const KXFieldValue& other) const;
  BOOL Validate(CString& text, int nQuiet) const;

 private:
  KXVirtualField* Field() const;
  KXSoftRec* m_pSoftRec = nullptr;
  WORD m_wFieldID = 0;
};

// ---- records --------------------------------------------------------------

class KXSoftRec : public KXSoftObj {
 public:
  explicit KXSoftRec(WORD wRecordID);
  ~KXSoftRec() override;
  KXSoftRec(const KXSoftRec&) = delete;
  KXSoftRec& operator=(const KXSoftRec&) = delete;

  virtual void LoadFields(WORD wFieldID) {}
  virtual int EditProperties();
  virtual BOOL Commit();
  virtual KXSoftRec& Assign(const KXSoftRec& other);
  virtual WORD GetFieldType(WORD wFieldID) const;
  virtual WORD GetFieldMemRep(WORD wFieldID) const;
  virtual void StoreField(WORD wFieldID);
  virtual void* GetFieldMem(WORD wFieldID);
  virtual void LoadField(WORD wFieldID) { LoadFields(wFieldID); }
  // Bytes the storage of a CHAR field holds (its terminator included).
  virtual size_t GetFieldMemSize(WORD wFieldID);

  WORD GetID() const;
  KXSoftRecDef* GetDef() const { return m_pSoftRecDef; }
  static KXSoftRec* Create(WORD wRecordID, int nAsItem);
  int RunSoftDlg(WORD wSoftDlgID, WORD wHelpID);
  KXVirtualField* GetVirtualField(WORD wFieldID, int nOwn);
  void SetModified(BOOL b) { m_bModified = b; }
  BOOL IsModified() const { return m_bModified; }
  void DiscardFieldValues();
  BOOL Verify(int nQuiet);
  int ShowVerificationMessage(KXStatement* pMsg, KXStatementPos* pPos, KXMultiLineStatement* pSection);
  void SetParent(KXSoftRec* pParent);
  KXSoftRec* GetParent() const { return m_pParentSoftRec; }
  int GetFieldMapCount() const { return m_pFieldMap.GetCount(); }

 protected:
  // Stores every changed field (except the outputs set) and empties the map.
  void StoreChangedFields();
  void DeleteFields();
  KXSoftRec* m_pParentSoftRec = nullptr;
  KXSoftRecDef* m_pSoftRecDef;
  KXMapWordToOb m_pFieldMap{10};
  // The map's fields in one block, for lookups without walking the map.
  std::vector<std::pair<WORD, KXVirtualField*>> m_FieldIndex;
  BOOL m_bModified = FALSE;
};

// A record that keeps its values in cells of its own.
class KXSoftRecMem : public KXSoftRec {
 public:
  explicit KXSoftRecMem(WORD wRecordID) : KXSoftRec(wRecordID) {}
  ~KXSoftRecMem() override;
  void LoadFields(WORD wFieldID) override;
  KXSoftRec& Assign(const KXSoftRec& other) override;
  void* GetFieldMem(WORD wFieldID) override;
  int GetCellCount() const { return m_nCount; }

 private:
  std::vector<void*> m_Cells;
  std::vector<WORD> m_FieldIDs;
  std::vector<WORD> m_Reps;
  int m_nCount = 0;
  bool m_bLoaded = false;
};

// A memory record that stands for an object kept elsewhere.
class KXSoftRecDataLink : public KXSoftRecMem {
 public:
  explicit KXSoftRecDataLink(WORD wRecordID) : KXSoftRecMem(wRecordID) {}
  virtual int CreateLinkedObject() = 0;
  virtual int DeleteLinkedObject() = 0;
};

// ---- record arrays ----------------------------------------------------------

class KXRecArray : public KXObject {
 public:
  explicit KXRecArray(KXObArray* pInitial = nullptr);
  KXRecArray(const KXRecArray& other);
  KXRecArray& operator=(const KXRecArray& other);
  ~KXRecArray() override = default;

  int GetSize() const { return static_cast<int>(m_Records.size()); }
  KXSoftRec* GetAt(int nIndex);
  void RemoveAt(int nIndex);
  int Add(const KXSoftRec& rec);
  // Writes the view back into the initial array; TRUE when every record
  // committed and every linked object was made or removed.
  BOOL CommitChanges();
  KXObArray* GetInitialArray() const { return m_pObArrayInitial; }
  // The record at the index itself, not its working copy.
  KXSoftRec* GetRecord(int nIndex) const;
  // The record as the view shows it, for reading: its working copy when one
  // was made, else the record itself (no copy is made).
  KXSoftRec* Peek(int nIndex) const;

 protected:
  void Swap(KXRecArray& other);
  KXObArray* m_pObArrayInitial;
  std::vector<KXSoftRec*> m_Records;
  // Working copies by record, in the records' identity order.
  std::map<KXSoftRec*, std::shared_ptr<KXSoftRec>> m_Copies;
  // The working copy of each record of the view, by index (null: none yet).
  std::vector<KXSoftRec*> m_CopyAt;
  // Records that Add made; shared by the copies of a view.
  std::vector<std::shared_ptr<struct KXAddedRecord>> m_Added;
};

class KXSortRecArray : public KXRecArray {
 public:
  KXSortRecArray() = default;
  explicit KXSortRecArray(KXObArray* pInitial) : KXRecArray(pInitial) {}
  explicit KXSortRecArray(const KXRecArray& other) : KXRecArray(other) {}
  KXSortRecArray(const KXSortRecArray& other) : KXRecArray(other) {}
  ~KXSortRecArray() override;
  KXSoftRec* GetAt(int nSortedPos);
  // The record at the sorted position, for reading (see KXRecArray::Peek).
  KXSoftRec* PeekSorted(int nSortedPos) const { return Peek(GetSortedIndex(nSortedPos)); }
  void Sort(WORD wFieldID, int nAscending);
  int GetSortedIndex(int nSortedPos) const;

 private:
  KXWordArray* m_pSortedIndex = nullptr;
};
