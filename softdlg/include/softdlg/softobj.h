// Definitions built from resources, the record-definition cache and the
// class-wide hub of the soft objects.
#pragma once
#include <softdlg/host.h>
#include <softdlg/statements.h>

class KXSoftObjDef : public KXObject {
 public:
  KXSoftObjDef(WORD wID, int nKind) : m_wID(wID), m_nKind(nKind) {}
  ~KXSoftObjDef() override = default;

  virtual void Validate() = 0;
  virtual KXObArray* GetSections(WORD wToken) = 0;
  virtual void AddSection(KXSection* pSection, WORD wToken) = 0;
  // Reads the resource of GetID from the definition module.
  virtual void Read();
  virtual void ReadSection(WORD wToken, KXResNav& nav);
  virtual void CheckSectionToken(WORD wToken) = 0;
  // Reads the words the navigator stands on.
  void ReadFrom(KXResNav& nav);

  int AddRef() { return ++m_nRefCount; }
  int Release() { return --m_nRefCount; }
  int GetRefCount() const { return m_nRefCount; }
  WORD GetID() const { return m_wID; }
  KXMultiLineStatement* FindSection(WORD wToken, const KXStatement& probe);

 protected:
  // Deletes the sections of an array and the array.
  static void DeleteSections(KXObArray*& pArray);
  static void Append(KXObArray*& pArray, KXSection* pSection);
  int m_nRefCount = 0;
  WORD m_wID;
  int m_nKind;
};

class KXSoftRecDef : public KXSoftObjDef {
 public:
  KXSoftRecDef(WORD wID, int nKind) : KXSoftObjDef(wID, nKind) {}
  ~KXSoftRecDef() override;

  // The shared definition of that record id, read on first use; one
  // reference is added for the caller.
  static KXSoftRecDef* Get(WORD wID);
  // Drops a reference; deletes the definition when it was the last.
  static void Put(KXSoftRecDef* pDef);
  // Number of definitions in the cache (for tests).
  static int CachedCount();

  void Validate() override;
  KXObArray* GetSections(WORD wToken) override;
  void AddSection(KXSection* pSection, WORD wToken) override;
  void CheckSectionToken(WORD wToken) override;

  KXMultiLineStatement* GetReferencesSection() const;
  KXMultiLineStatement* GetDataSection() const;
  KXMultiLineStatement* GetVerificationSection() const;
  WORD GetSoftDlgID() const;
  WORD GetSoftDlgHelpID() const;
  WORD GetPropSheetID() const;
  // The field statement of that id; an error when the definition lacks it.
  KXStatement* GetFieldStatement(WORD wFieldID) const;
  BOOL HasField(WORD wFieldID) const;

 private:
  KXObArray* m_pReferencesSections = nullptr;
  KXObArray* m_pDataSections = nullptr;
  KXObArray* m_pVerificationSections = nullptr;
  BOOL m_bReferencesDone = FALSE;
  BOOL m_bDataDone = FALSE;
  BOOL m_bVerificationDone = FALSE;
  BOOL m_bCached = FALSE;
};

class KXSoftDlgDef : public KXSoftObjDef {
 public:
  KXSoftDlgDef(WORD wID, int nKind) : KXSoftObjDef(wID, nKind) {}
  ~KXSoftDlgDef() override;
  static KXSoftDlgDef* Create(WORD wID);

  void Validate() override;
  KXObArray* GetSections(WORD wToken) override;
  void AddSection(KXSection* pSection, WORD wToken) override;
  void CheckSectionToken(WORD wToken) override;

  WORD GetDialogID() const { return m_wID; }
  WORD GetTemplateID() const;
  KXMultiLineStatement* GetReferencesSection() const;
  KXMultiLineStatement* GetSoftControlSection() const;
  KXMultiLineStatement* GetDataLinkSection() const;
  WORD GetGroupOfSubControl(WORD wControlID) const;
  KXStatement* FindControlStatement(WORD wControlID) const;

 private:
  KXObArray* m_pReferencesSections = nullptr;
  KXObArray* m_pSoftControlSections = nullptr;
  KXObArray* m_pDDLSections = nullptr;
  KXObArray* m_pNotifSections = nullptr;
  BOOL m_bReferencesDone = FALSE;
  BOOL m_bSoftControlDone = FALSE;
};

// The pages of a property sheet: one soft dialog statement each.
class KXSoftPropSheetDef : public KXSoftObjDef {
 public:
  KXSoftPropSheetDef(WORD wID, int nKind) : KXSoftObjDef(wID, nKind) {}
  ~KXSoftPropSheetDef() override;
  static KXSoftPropSheetDef* Create(WORD wID);

  void Validate() override;
  KXObArray* GetSections(WORD wToken) override;
  void AddSection(KXSection* pSection, WORD wToken) override;
  void CheckSectionToken(WORD wToken) override;

  int GetPageCount() const;
  WORD GetPageDialogID(int nPage) const;
  WORD GetPageHelpID(int nPage) const;

 private:
  KXObArray* m_pReferencesSections = nullptr;
  BOOL m_bReferencesDone = FALSE;
};

// Releases a dialog or sheet definition made by Create.
void KXReleaseDef(KXSoftObjDef* pDef);

class KXSoftObj : public KXObject {
 public:
  static void Initialize(KXSoftHost* pApp);
  static KXSoftHost* GetWinApp() { return s_pApp; }
  static HINSTANCE GetResourceInstance();
  static BOOL TestStyle(WORD wWord, WORD wBits) { return SoftStyleHas(wWord, wBits); }
  static void CallExtension(WORD wFunctionID, KXSoftRec* pContext, int nReserved, short* pResult);
  static const char* GetNativeTypeName(WORD wType);
  static const char* GetMemRepName(WORD wRep);

 private:
  static KXSoftHost* s_pApp;
};
