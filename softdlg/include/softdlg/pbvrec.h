// The record whose fields are the parameters of one block in the model.
#pragma once
#include <cstdint>
#include <map>

#include <softdlg/softrec.h>

struct KXOutputDataStruct {
  CString Name;
  CString Connection;
  short Visible = 0;
};

class KXSoftRecPBV : public KXSoftRec {
 public:
  // A definition has at most this many item fields and as many list fields.
  static constexpr int kMaxRefFields = 20;

  KXSoftRecPBV(WORD wRecordID, KXBlockView* pBlock, qrbHandleType* pHandle, int nBlockType, KXModelSDO* pModel);
  ~KXSoftRecPBV() override;

  void LoadFields(WORD wFieldID) override;
  int EditProperties() override;
  void StoreField(WORD wFieldID) override;
  void* GetFieldMem(WORD wFieldID) override;
  size_t GetFieldMemSize(WORD wFieldID) override;
  virtual int GetSymbolOffset(CString name);

  int GetOutputData(int n, KXOutputDataStruct& out);
  int GetFieldOffset(WORD wFieldID) const;
  void AllocateFieldMem(WORD wFieldID, void*& pBuffer);
  void CopyItemsToClipboard();
  void CopyResPermsToClipboard();
  void ReleaseItemRefs();
  void AddItemRefs();
  void ReleaseResPermRefs();
  void AddResPermRefs();
  void CheckLanguages();
  // Renumber item references; the changed fields are stored whatever the
  // block's checks say, which run quietly. TRUE when the block passes them.
  BOOL ReplaceVoiceItemID(short nOldID, short nNewID);
  BOOL ReplaceFaxItemID(short nOldID, short nNewID);
  int UpdateFinishedState();

  int GetVoiceFaxFieldCount() const { return static_cast<int>(m_VoiceFaxSoftID.size()); }
  int GetResPermFieldCount() const { return static_cast<int>(m_ResPermSoftID.size()); }
  int GetBoundFieldCount() const { return static_cast<int>(m_FieldMap.size()); }
  KXObArray* GetOutputs() const { return m_pOutputs; }

 private:
  bool IsFaxRecord() const { return GetID() == 23004; }
  CString ParamName(WORD wFieldID) const;
  BOOL ReplaceItemID(bool bFax, short nOldID, short nNewID);
  KXBlockView* m_pBlock;
  qrbHandleType* m_pHandle;
  int m_nBlockType;
  KXModelSDO* m_pModel;
  std::vector<WORD> m_VoiceFaxSoftID;
  std::vector<WORD> m_ResPermSoftID;
  std::vector<DWORD> m_FieldMap;
  std::vector<std::pair<WORD, size_t>> m_Sizes;  // bytes of the CHAR buffers seen
  bool m_bLoaded = false;
  KXObArray* m_pOutputs = nullptr;
  CString m_Notes;  // text storage of field 28116 between load and store
  // Zero values read for number fields the block holds no number for; the
  // block gets a buffer of its own only when such a field is stored.
  std::map<WORD, std::int64_t> m_Blanks;
  void* BlankOf(WORD wFieldID);
  bool IsBlank(const void* p) const;
  void* NewNumberMem(WORD wFieldID, size_t nNeeded);
};
