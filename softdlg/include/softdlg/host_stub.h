// A host that gives records what they ask in the simplest form: local mode,
// no password minimum, memory records for new items, dialogs answered OK,
// server lists not loaded, every item and list operation a quiet success.
// Tools and benchmarks derive from it and override what they need.
#pragma once
#include <softdlg/host.h>
#include <softdlg/softrec.h>

// Gives each call of KXSoftHost a constant answer, an empty body or a fresh memory record. It has
// no data members, so nothing done through one call shows up in another: references added are not
// counted and an attached view is not remembered. The four name and id checks share one private
// helper. Since each pure virtual is overridden, the class can be created as it is, and a derived
// host replaces single answers.
class KXSoftHostStub : public KXSoftHost {
 public:
  // A null name gives the handle of the running executable, so definitions kept in a DLL need an
  // override.
  HINSTANCE GetModuleInstance() override { return GetModuleHandleA(nullptr); }
  BOOL IsLocalMode() override { return TRUE; }
  // True with 0 means the profile was asked and sets no minimum; false would mean that it could
  // not be asked.
  bool GetMinPasswordLength(int& n) override {
    n = 0;
    return true;
  }
  // Leaves the field value as the caller passed it.
  void GetRecordSet(WORD, KXFieldValue&) override {}
  // Passes the id on without checking it against the interface's four item classes.
  KXSoftRec* CreateItemRecord(WORD id) override { return new KXSoftRecMem(id); }
  // Reports OK with the record unchanged.
  int RunSoftDlg(WORD, KXSoftRec*, WORD) override { return 1; }
  int RunPropertySheet(WORD, KXSoftRec*) override { return 1; }
  int RecordVoiceItem(KXSoftRec*) override { return 0; }
  int ImportVoiceItem(KXSoftRec*) override { return 0; }
  int ImportFaxItem(KXSoftRec*) override { return 0; }
  int RecordFaxConfirmation(KXSoftRec*) override { return 0; }
  int ImportFaxConfirmation(KXSoftRec*) override { return 0; }
  int RecordSpokenName(KXSoftRec*) override { return 0; }
  int ImportSpokenName(KXSoftRec*) override { return 0; }
  int DeleteFaxConfirmation(KXSoftRec*) override { return 0; }
  void ReleaseServerRec() override {}
  // NotLoaded leaves open whether the list exists, which Absent would deny.
  KXListLookup FindResPermList(long) override { return KXListLookup::NotLoaded; }
  KXListLookup FindLanguage(int) override { return KXListLookup::NotLoaded; }
  void AddVoiceItemRef(short) override {}
  void ReleaseVoiceItemRef(short) override {}
  void AddFaxItemRef(short) override {}
  void ReleaseFaxItemRef(short) override {}
  int AddResPermRef(long) override { return 0; }
  int ReleaseResPermRef(long) override { return 0; }
  int UpdateResPermUsage() override { return 0; }
  void VerifyLanguages() override {}
  int CopyVoiceItemIdToClipboard(short, int, int) override { return 0; }
  int CopyFaxItemIdToClipboard(short, int, int) override { return 0; }
  int CopyResPermListToClipboard(long, int) override { return 0; }
  HWND GetMainWindow() override { return nullptr; }
  void ShowHelp(WORD) override {}
  void AttachView(HWND) override {}
  void DetachView(HWND) override {}
  BOOL HasAttachedView() override { return FALSE; }
  KXSoftRec* GetCurrentUserApp() override { return nullptr; }
  void ReloadRecordSet(WORD) override {}
  void LoadFilesToPump(WORD, int) override {}
  // No free id is looked up here; the caller must delete the record.
  KXSoftRec* NewVoiceItem() override { return new KXSoftRecMem(22801); }
  KXSoftRec* NewFaxItem() override { return new KXSoftRecMem(22802); }
  BOOL CheckVoiceItem(KXSoftRec*, BOOL* n, BOOL* i) override { return Free(n, i); }
  BOOL CheckFaxItem(KXSoftRec*, BOOL* n, BOOL* i) override { return Free(n, i); }
  BOOL CheckVoiceItemNameAndId(CString, int, BOOL* n, BOOL* i) override { return Free(n, i); }
  BOOL CheckFaxItemNameAndId(CString, int, BOOL* n, BOOL* i) override { return Free(n, i); }
  BOOL IsVoiceClipboardEmpty() override { return TRUE; }
  BOOL IsFaxClipboardEmpty() override { return TRUE; }
  BOOL IsBlockClipboardEmpty() override { return TRUE; }
  BOOL IsClipboardFromCurrentApp() override { return FALSE; }
  int CopyVoiceItemToClipboard(KXSoftRec*, BOOL, BOOL) override { return 0; }
  int CopyFaxItemToClipboard(KXSoftRec*, BOOL, BOOL) override { return 0; }
  int ResolveAllConflicts(TIListImp<TClipInfo>&) override { return 1; }
  // Returns -1 where the copy calls return 0, and leaves the list as it was.
  int PasteVoiceItems(TIListImp<TClipInfo>&) override { return -1; }
  int PasteFaxItems(TIListImp<TClipInfo>&) override { return -1; }

 private:
  // Either pointer may be null, for a caller that wants only one of the answers.
  static BOOL Free(BOOL* n, BOOL* i) {
    if (n) *n = TRUE;
    if (i) *i = TRUE;
    return TRUE;
  }
};
