// The soft objects' host of a designer with a session manager: the item
// services (new items, checks, use counts, the item clipboard, recording and
// import) answered by the item session, everything else by the session
// manager's own host. The program installs it over the soft objects, and the
// item session as the clipboard's host, at start-up.
#pragma once
#include <softdlg/host.h>

// Sits between the soft objects and another host: a call that has nothing to do with items goes on
// to the base host with its arguments and result unchanged, so the base keeps its own behaviour
// for dialogs, help, views and server lists. The item calls are declared without a body, because
// the item session is only a forward-declared, incomplete type here and calling it needs its full
// header. The object holds just the two references and no state of its own.
class KXItemSession;

class KXItemHost : public KXSoftHost {
 public:
  // Both arguments are bound by reference and not owned, so the base host and the item session
  // must outlive this object. Passing this object as its own base would make each forwarded call
  // recurse without end.
  KXItemHost(KXSoftHost& base, KXItemSession& items) : m_Base(base), m_Items(items) {}

  HINSTANCE GetModuleInstance() override { return m_Base.GetModuleInstance(); }
  BOOL IsLocalMode() override { return m_Base.IsLocalMode(); }
  bool GetMinPasswordLength(int& n) override { return m_Base.GetMinPasswordLength(n); }
  void GetRecordSet(WORD id, KXFieldValue& out) override { m_Base.GetRecordSet(id, out); }
  KXSoftRec* CreateItemRecord(WORD id) override;
  int RunSoftDlg(WORD id, KXSoftRec* rec, WORD help) override { return m_Base.RunSoftDlg(id, rec, help); }
  int RunPropertySheet(WORD id, KXSoftRec* rec) override { return m_Base.RunPropertySheet(id, rec); }
  int RecordVoiceItem(KXSoftRec* rec) override;
  int ImportVoiceItem(KXSoftRec* rec) override;
  int ImportFaxItem(KXSoftRec* rec) override;
  int RecordFaxConfirmation(KXSoftRec* rec) override;
  int ImportFaxConfirmation(KXSoftRec* rec) override;
  int RecordSpokenName(KXSoftRec* rec) override;
  int ImportSpokenName(KXSoftRec* rec) override;
  int DeleteFaxConfirmation(KXSoftRec* rec) override;
  void ReleaseServerRec() override { m_Base.ReleaseServerRec(); }
  KXListLookup FindResPermList(long id) override { return m_Base.FindResPermList(id); }
  KXListLookup FindLanguage(int id) override { return m_Base.FindLanguage(id); }
  void AddVoiceItemRef(short id) override;
  void ReleaseVoiceItemRef(short id) override;
  void AddFaxItemRef(short id) override;
  void ReleaseFaxItemRef(short id) override;
  // Use counts of restriction lists stay with the base host, unlike those of voice and fax items
  // above.
  int AddResPermRef(long id) override { return m_Base.AddResPermRef(id); }
  int ReleaseResPermRef(long id) override { return m_Base.ReleaseResPermRef(id); }
  int UpdateResPermUsage() override { return m_Base.UpdateResPermUsage(); }
  void VerifyLanguages() override { m_Base.VerifyLanguages(); }
  int CopyVoiceItemIdToClipboard(short id, int clear, int reset) override;
  int CopyFaxItemIdToClipboard(short id, int clear, int reset) override;
  // Takes a long id and an int flag, as the item session's CopyResPermList does, while the two
  // item copies above take a short id.
  int CopyResPermListToClipboard(long id, int clear) override;
  HWND GetMainWindow() override { return m_Base.GetMainWindow(); }
  void ShowHelp(WORD id) override { m_Base.ShowHelp(id); }
  void AttachView(HWND w) override { m_Base.AttachView(w); }
  void DetachView(HWND w) override { m_Base.DetachView(w); }
  BOOL HasAttachedView() override { return m_Base.HasAttachedView(); }
  KXSoftRec* GetCurrentUserApp() override;
  void ReloadRecordSet(WORD id) override { m_Base.ReloadRecordSet(id); }
  void LoadFilesToPump(WORD id, int start) override { m_Base.LoadFilesToPump(id, start); }
  KXSoftRec* NewVoiceItem() override;
  KXSoftRec* NewFaxItem() override;
  BOOL CheckVoiceItem(KXSoftRec* item, BOOL* nameFree, BOOL* idFree) override;
  BOOL CheckFaxItem(KXSoftRec* item, BOOL* nameFree, BOOL* idFree) override;
  BOOL CheckVoiceItemNameAndId(CString name, int id, BOOL* nameFree, BOOL* idFree) override;
  BOOL CheckFaxItemNameAndId(CString name, int id, BOOL* nameFree, BOOL* idFree) override;
  BOOL IsVoiceClipboardEmpty() override;
  BOOL IsFaxClipboardEmpty() override;
  BOOL IsBlockClipboardEmpty() override;
  BOOL IsClipboardFromCurrentApp() override;
  int CopyVoiceItemToClipboard(KXSoftRec* item, BOOL clear, BOOL reset) override;
  int CopyFaxItemToClipboard(KXSoftRec* item, BOOL clear, BOOL reset) override;
  // Conflicts are settled by the base host, in the caller's own list; the paste calls below take a
  // list of the same type, so the choices must be in it before they run.
  int ResolveAllConflicts(TIListImp<TClipInfo>& c) override { return m_Base.ResolveAllConflicts(c); }
  int PasteVoiceItems(TIListImp<TClipInfo>& resolved) override;
  int PasteFaxItems(TIListImp<TClipInfo>& resolved) override;

 private:
  // A reference cannot be reseated, so changing the base host means making a new object.
  KXSoftHost& m_Base;
  KXItemSession& m_Items;
};
