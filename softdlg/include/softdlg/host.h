// What the soft objects are given by the program around them: the
// application object (lists, limits, items, clipboard, external functions and
// the dialogs of records), the designer's block objects, and the model
// library's access to a block's parameters. Each is an abstract class the
// designer and the model side implement; tests use doubles.
#pragma once
#include <windows.h>

#include <kx/cstring.h>

class KXSoftRec;
class KXFieldValue;
struct TClipInfo;
template <class T>
class TIListImp;

// A lookup in one of the server's lists.
enum class KXListLookup { Found, Absent, NotLoaded };

class KXSoftHost {
 public:
  virtual ~KXSoftHost() = default;

  // The module that holds the definition resources and the string table.
  virtual HINSTANCE GetModuleInstance() = 0;
  virtual BOOL IsLocalMode() = 0;
  // The minimum password length of the security profile; false when it
  // cannot be asked.
  virtual bool GetMinPasswordLength(int& nLength) = 0;

  // Points `out` at the record-set field that the list source id names.
  virtual void GetRecordSet(WORD wListSourceID, KXFieldValue& out) = 0;

  // The records of the item classes (22004, 22801, 22802, 22807); null for
  // another id.
  virtual KXSoftRec* CreateItemRecord(WORD wRecordID) = 0;

  // The dialog and the property sheet of a record; their results (1 for OK).
  virtual int RunSoftDlg(WORD wDialogID, KXSoftRec* pRec, WORD wHelpID) = 0;
  virtual int RunPropertySheet(WORD wSheetID, KXSoftRec* pRec) = 0;

  // External functions 32000 to 32007 of the definitions: 0 done, 1 failed
  // and reported, -1 nothing done.
  virtual int RecordVoiceItem(KXSoftRec* pRec) = 0;
  virtual int ImportVoiceItem(KXSoftRec* pRec) = 0;
  virtual int ImportFaxItem(KXSoftRec* pRec) = 0;
  virtual int RecordFaxConfirmation(KXSoftRec* pRec) = 0;
  virtual int ImportFaxConfirmation(KXSoftRec* pRec) = 0;
  virtual int RecordSpokenName(KXSoftRec* pRec) = 0;
  virtual int ImportSpokenName(KXSoftRec* pRec) = 0;
  virtual int DeleteFaxConfirmation(KXSoftRec* pRec) = 0;

  // The server's lists, as the block records check them.
  virtual void ReleaseServerRec() = 0;
  virtual KXListLookup FindResPermList(long nListID) = 0;
  virtual KXListLookup FindLanguage(int nLanguageID) = 0;

  // Usage counts and clipboard of the current application.
  virtual void AddVoiceItemRef(short nItemID) = 0;
  virtual void ReleaseVoiceItemRef(short nItemID) = 0;
  virtual void AddFaxItemRef(short nItemID) = 0;
  virtual void ReleaseFaxItemRef(short nItemID) = 0;
  virtual int AddResPermRef(long nListID) = 0;
  virtual int ReleaseResPermRef(long nListID) = 0;
  virtual int UpdateResPermUsage() = 0;
  virtual void VerifyLanguages() = 0;
  virtual int CopyVoiceItemIdToClipboard(short nItemID, int, int) = 0;
  virtual int CopyFaxItemIdToClipboard(short nItemID, int, int) = 0;
  virtual int CopyResPermListToClipboard(long nListID, int nClearFirst) = 0;

  // What the soft dialogs ask of the application.
  // The main window, the parent of dialogs when none is active.
  virtual HWND GetMainWindow() = 0;
  // Help at that context (0: the contents).
  virtual void ShowHelp(WORD wHelpID) = 0;
  virtual void AttachView(HWND hWnd) = 0;
  virtual void DetachView(HWND hWnd) = 0;
  virtual BOOL HasAttachedView() = 0;
  // The open application of the active program; null when none.
  virtual KXSoftRec* GetCurrentUserApp() = 0;
  virtual void ReloadRecordSet(WORD wListSourceID) = 0;
  virtual void LoadFilesToPump(WORD wListSourceID, int nStart) = 0;
  // New item records with the lowest free id; the caller owns them.
  virtual KXSoftRec* NewVoiceItem() = 0;
  virtual KXSoftRec* NewFaxItem() = 0;
  virtual BOOL CheckVoiceItem(KXSoftRec* pItem, BOOL* pNameFree, BOOL* pIdFree) = 0;
  virtual BOOL CheckFaxItem(KXSoftRec* pItem, BOOL* pNameFree, BOOL* pIdFree) = 0;
  virtual BOOL CheckVoiceItemNameAndId(CString name, int nID, BOOL* pNameFree, BOOL* pIdFree) = 0;
  virtual BOOL CheckFaxItemNameAndId(CString name, int nID, BOOL* pNameFree, BOOL* pIdFree) = 0;
  virtual BOOL IsVoiceClipboardEmpty() = 0;
  virtual BOOL IsFaxClipboardEmpty() = 0;
  virtual BOOL IsBlockClipboardEmpty() = 0;
  virtual BOOL IsClipboardFromCurrentApp() = 0;
  virtual int CopyVoiceItemToClipboard(KXSoftRec* pItem, BOOL bClearFirst, BOOL bResetInUse) = 0;
  virtual int CopyFaxItemToClipboard(KXSoftRec* pItem, BOOL bClearFirst, BOOL bResetInUse) = 0;
  // The conflict resolver over the clipboard's name conflicts: asks the
  // user about each; 1 when every conflict was settled.
  virtual int ResolveAllConflicts(TIListImp<TClipInfo>& conflicts) = 0;
  // Pastes the clipboard's items with the resolutions settled in the list.
  virtual int PasteVoiceItems(TIListImp<TClipInfo>& resolved) = 0;
  virtual int PasteFaxItems(TIListImp<TClipInfo>& resolved) = 0;
};

// The designer's object for one block on a page.
class KXBlockView {
 public:
  virtual ~KXBlockView() = default;
  // The description text; null when the block has none.
  virtual const char* GetDescription() = 0;
  virtual void SetDescription(const char* pszText) = 0;
  // Whether the connector stub of output n is shown.
  virtual BOOL IsOutputStubVisible(int n) = 0;
};

// One block instance in the model library, as a handle.
struct qrbHandleType;

// A parameter buffer of the model and its size in bytes.
struct KXParamMem {
  void* pData = nullptr;
  size_t nSize = 0;
};

// The model library's access to block parameters (its qrbSDO exports).
class KXModelSDO {
 public:
  virtual ~KXModelSDO() = default;
  virtual int GetSymbolOffset(int nBlockType, const char* pszName) = 0;
  virtual char GetSymbolType(int nBlockType, const char* pszName) = 0;
  // Check boxes and radio groups: the value inside the block; edits: the
  // value buffer, pData null while none is allocated.
  virtual KXParamMem GetSymbolPtr(int nBlockType, const char* pszName, qrbHandleType* pBlock, int nOffset) = 0;
  // A fresh zero-filled value buffer for an edit parameter.
  virtual KXParamMem AllocateMem(int nBlockType, const char* pszName, qrbHandleType* pBlock, int nOffset) = 0;
  virtual void FreeMem(void* pData) = 0;
  virtual const char* GetOutputDataName(int nBlockType, int n, qrbHandleType* pBlock) = 0;
  virtual const char* GetOutputDataConnection(int nBlockType, int n, qrbHandleType* pBlock) = 0;
  virtual short IsOutputOptionalApplicable(int nBlockType, qrbHandleType* pBlock, const char* pszLabel) = 0;
  virtual void SetIconFinished(qrbHandleType* pBlock, int nFinished) = 0;
};
