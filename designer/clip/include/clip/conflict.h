// Paste conflicts: before a paste, every clipboard item whose name clashes
// with the target is asked about in turn: a block keeps a new name; a voice
// or fax item changes its name and id, or, when the target holds the very
// same item, is skipped or replaces the existing one. The choices go into
// the model's clash entries, which the model's paste and the session
// manager's item paste carry out.
#pragma once
#include <string>
#include <vector>

#include <kx/object.h>  // TClipInfo
#include <kxmodel/qrb.h>

namespace flow {
class Program;
}

namespace clip {

// The clash entry's fields as the questions use them: the item's id, the id
// chosen for it (-1: none), its media (0 voice, 3 fax, else a block-name
// clash) and whether it replaces the existing item.
inline int EntryId(const TClipInfo& e) { return e.Scope; }
inline int EntryNewId(const TClipInfo& e) { return e.Reserved; }
// A voice sentence the model copied is a voice or fax item when the item
// clipboard holds an item of its name, and has that item's media; the
// model's record of it carries no media (-1).
int EntryMedia(const TClipInfo& e);
inline int EntryReplace(const TClipInfo& e) { return e.Flag; }
inline void SetEntryId(TClipInfo& e, int v) { e.Scope = v; }
inline void SetEntryNewId(TClipInfo& e, int v) { e.Reserved = v; }
inline void SetEntryMedia(TClipInfo& e, int v) { e.SentenceNumber = v; }
inline void SetEntryReplace(TClipInfo& e, int v) { e.Flag = static_cast<std::uint8_t>(v); }
// A voice or fax item: its media is 0 or 3.
bool IsItemEntry(const TClipInfo& e);

// The choice the identical-item questions remember for the run.
enum class Remembered { kChange, kSkip, kReplace };

class TConflictResolveObj {
 public:
  // The entries of the list (skip and replace cleared); voice and fax items
  // are left out when the clipboard came from the target's application.
  TConflictResolveObj(TIListImp<TClipInfo>& clashes, int source_id, flow::Program& target);
  ~TConflictResolveObj();
  TConflictResolveObj(const TConflictResolveObj&) = delete;
  TConflictResolveObj& operator=(const TConflictResolveObj&) = delete;

  int GetCount() const { return static_cast<int>(m_pClipInfoArray->size()); }
  TClipInfo* GetAt(int index) const;
  void Add(TClipInfo* entry) { m_pClipInfoArray->push_back(entry); }
  // 2 when the user cancelled, else 1.
  int ResolveAll();

  int AskClash(int index, TClipInfo* entry, bool& all);
  int AskIdentical(int index, TClipInfo* entry, bool& all, Remembered& remembered);
  bool IsSameItem(int index, const TClipInfo* entry) const;
  bool IsNameFree(const char* name, bool test_clipboard) const;
  bool IsValidNewName(const char* name) const;
  bool IsIdFree(int media, int id, bool test_clipboard) const;
  bool IsValidNewId(int media, int id) const;
  void MakeNewName(TClipInfo* entry) const;
  void MakeNewId(TClipInfo* entry) const;
  int CurrentIndex() const { return m_nIndex; }
  void SetCurrentIndex(int i) { m_nIndex = i; }

 private:
  std::vector<TClipInfo*>* m_pClipInfoArray;
  int m_nIndex = 0;
};

// The dialog over one entry, on template "DIALOG_CONFLICT1" (name or id
// clash) or "DIALOG_CONFLICT2" (identical item).
class TResolveConflictDlg {
 public:
  TResolveConflictDlg(TConflictResolveObj& owner, int index, TClipInfo* entry, bool& all,
                      Remembered* remembered);
  // 1 OK (or the all button), 2 Cancel.
  int Execute();

 private:
  static INT_PTR CALLBACK Proc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp);
  void Init();
  void Command(int id);
  void EnableNames(bool on);
  // The designer's help at the topic of the clash.
  void Help();
  void ApplyNameRadio();
  bool Accept();
  void Report(int id);

  TConflictResolveObj& owner_;
  int index_;
  TClipInfo* entry_;
  bool& all_;
  Remembered* remembered_;
  HWND dlg_ = nullptr;
};

}  // namespace clip
