// Voice and fax items: the records the designer shows and edits for them,
// each bound to its voice-sentence symbol in the application's program, the
// item lists of an open application with their server operations, and the
// session manager's item commands with the item clipboard between
// applications.
#pragma once
#include <softdlg/softrec.h>

#include <session/items_cliphost.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

struct Symbol;
struct TClipInfo;
class KXSoftRecPBV;
template <class T>
class TIListImp;
class KXUserApp;
class KXWinApp;
namespace clip {
class ClipboardProgram;
}

namespace kxitems {
// The record types, the fields and the item types of the server.
enum : WORD { kVoiceRecord = 22801, kFaxRecord = 22802 };
enum : WORD {
  kVoiceName = 25300, kVoiceId = 25301, kVoiceDescription = 25302, kVoiceInUse = 25303, kVoiceConnected = 25304,
  kVoicePasteMode = 25305,
  kFaxName = 25320, kFaxId = 25321, kFaxDescription = 25322, kFaxConfirmation = 25323, kFaxInUse = 25324,
  kFaxConnected = 25325, kFaxPasteMode = 25326,
};
enum : int { kSentenceKind = 35, kVoiceMedia = 0, kFaxMedia = 3, kSpokenNameId = 9999 };

// The field ids of one item kind.
struct ItemFields {
  WORD record, name, id, description, inUse, connected, pasteMode;
  int media;
};
const ItemFields& VoiceFields();
const ItemFields& FaxFields();
}  // namespace kxitems

// A voice or fax item: the record and the symbol it stands for (null while
// unbound). The two kinds differ only by their fields and the fax item's
// recorded confirmation.
class KXItemRec : public KXSoftRecDataLink {
 public:
  ~KXItemRec() override;
  void LoadFields(WORD wFieldID) override;
  void StoreField(WORD wFieldID) override;
  void* GetFieldMem(WORD wFieldID) override;
  int CreateLinkedObject() override;
  int DeleteLinkedObject() override;

  // One use more (more) or less, never below none; In use follows.
  void ChangeUseCount(bool more);
  Symbol* GetSymbol() const { return m_pSymbol; }
  const kxitems::ItemFields& Fields() const { return m_Fields; }
  bool IsFax() const { return m_Fields.media == kxitems::kFaxMedia; }

  CString Name();
  short Id();
  CString Description();

 protected:
  KXItemRec(const kxitems::ItemFields& fields, Symbol* symbol);
  // The symbol's value made and linked: false (reported 8003) when memory
  // ran out.
  bool MakeValue(void*& value);
  void RemoveSymbol();

  const kxitems::ItemFields& m_Fields;
  Symbol* m_pSymbol;
  int32_t m_nInUse = 0;
};

class KXVoiceItem : public KXItemRec {
 public:
  explicit KXVoiceItem(Symbol* symbol = nullptr);
};

class KXFaxItem : public KXItemRec {
 public:
  explicit KXFaxItem(Symbol* symbol = nullptr);
  CString Confirmation();
};

// The item lists of one open application and their operations on the
// server. The lists are built from the program's voice-sentence symbols.
class KXUserAppItems {
 public:
  explicit KXUserAppItems(KXUserApp& app);
  ~KXUserAppItems();
  KXUserAppItems(const KXUserAppItems&) = delete;
  KXUserAppItems& operator=(const KXUserAppItems&) = delete;

  KXUserApp& App() const { return m_App; }
  KXObArray& VoiceItems() { return m_Voice; }
  KXObArray& FaxItems() { return m_Fax; }
  KXObArray& List(bool fax) { return fax ? m_Fax : m_Voice; }

  // Client statuses (0 done); a refusal is reported. Done: the work file is
  // written and the program marked modified.
  int AddVoiceItemOnServer(const char* name, int id, const char* description);
  int DeleteVoiceItemOnServer(const char* name, int id, const char* description);
  int AddFaxItemOnServer(const char* name, int id, const char* description);
  int DeleteFaxItemOnServer(const char* name, int id, const char* description);
  int DeleteFaxConfirmationOnServer(KXSoftRec& faxItem);
  // Makes voice item 9999 on the server; false when that was refused
  // (reported).
  bool CreateSpokenNameItem();
  bool IsSpokenNameRecorded() const { return m_bSpokenName; }
  const std::string& SpokenName() const { return m_SpokenName; }

  // Adds an item as the list's commit does for a record added to it: its
  // symbol made and, unless it is pasted, the item added on the server. The
  // list takes it over; false (reported, the item deleted) when refused.
  bool Insert(KXItemRec* item);

  bool HasVoiceItem(int id) const;
  bool HasFaxItem(int id) const;
  KXItemRec* FindItem(bool fax, int id) const;
  // The lowest id not in the list: field 25301 the voice list, else the fax
  // list.
  int GetNextItemId(WORD wFieldID) const;
  int GetNextVoiceItemId() const { return GetNextItemId(kxitems::kVoiceId); }
  int GetNextFaxItemId() const { return GetNextItemId(kxitems::kFaxId); }
  // Plain records with the next free id; the caller owns them.
  KXSoftRec* NewVoiceItemRecord() const;
  KXSoftRec* NewFaxItemRecord() const;

  void ChangeVoiceItemUse(int id, bool more);
  void ChangeFaxItemUse(int id, bool more);

  // Rebuilds the voice (0) or fax (else) list from the program's symbols.
  void LoadItems(int kind);

 private:
  int OnServer(int operation, int type, int id, const char* name, const char* description, UINT failure);
  void Saved();

  KXUserApp& m_App;
  KXObArray m_Voice;
  KXObArray m_Fax;
  bool m_bSpokenName = false;
  std::string m_SpokenName;
};

// The session manager's item commands and the item clipboard. It follows
// the session manager's current application; every item list it keeps is
// that of an application still open.
class KXItemSession : public kxitems::ItemClipServices {
 public:
  explicit KXItemSession(KXWinApp& session);
  ~KXItemSession() override;
  // The clipboard's host over this session.
  kxitems::ItemClipHost& ClipHost() { return m_ClipHost; }
  // The item session of the designer (the one made last), or null.
  static KXItemSession* Instance();
  // Forgets the item lists of an application that is closed.
  void Forget(KXUserApp* app);
  KXItemSession(const KXItemSession&) = delete;
  KXItemSession& operator=(const KXItemSession&) = delete;

  // The item lists of an open application (built on first use).
  KXUserAppItems& ItemsOf(KXUserApp& app);
  // The current application's, or null without one.
  KXUserAppItems* CurrentItems();
  // The designer's clipboard program, whose blocks a paste renumbers.
  void SetClipboardProgram(clip::ClipboardProgram* program) { m_pClipProgram = program; }

  KXSoftRec* NewVoiceItem();
  KXSoftRec* NewFaxItem();
  bool IsVoiceItemIdUsed(int id);
  bool IsFaxItemIdUsed(int id);
  BOOL CheckVoiceItemNameAndId(const CString& name, int id, BOOL* nameFree, BOOL* idFree);
  BOOL CheckFaxItemNameAndId(const CString& name, int id, BOOL* nameFree, BOOL* idFree);
  BOOL CheckVoiceItem(KXSoftRec* item, BOOL* nameFree, BOOL* idFree);
  BOOL CheckFaxItem(KXSoftRec* item, BOOL* nameFree, BOOL* idFree);
  int AddVoiceItemOnServer(const char* name, int id, const char* description);
  int DeleteVoiceItemOnServer(const char* name, int id, const char* description);
  int AddFaxItemOnServer(const char* name, int id, const char* description);
  int DeleteFaxItemOnServer(const char* name, int id, const char* description);
  void AddVoiceItemRef(int id);
  void ReleaseVoiceItemRef(int id);
  void AddFaxItemRef(int id);
  void ReleaseFaxItemRef(int id);

  // Recording and import (external functions 32000 to 32007): 0 done, 1
  // failed (reported), -1 nothing done.
  int RecordVoiceItem(KXSoftRec* item);
  int ImportVoiceItem(KXSoftRec* item);
  int ImportFaxItem(KXSoftRec* item);
  int RecordFaxConfirmation(KXSoftRec* item);
  int ImportFaxConfirmation(KXSoftRec* item);
  int DeleteFaxConfirmation(KXSoftRec* item);
  // The import itself of a chosen file: the WAV or TIFF file as the item's
  // recording, or a WAV file as a fax item's confirmation.
  int ImportFrom(bool fax, bool confirmation, KXSoftRec* item, const std::string& path);
  int RecordSpokenName();
  int ImportSpokenName();

  // Define Voice Items and Define Fax Items: the current application's item
  // list in its soft dialog (14501, 14505); what the dialog changed is
  // committed to the list, the model and the server. 0, or -1 without an
  // application (reported).
  int DefineVoiceItems();
  int DefineFaxItems();
  // The application record those dialogs edit while they run, else null.
  KXSoftRec* EditedAppRecord() const { return m_pEdited; }

  // The item clipboard.
  int CopyVoiceItemToClipboard(KXSoftRec* item, bool clearFirst, bool resetInUse);
  int CopyFaxItemToClipboard(KXSoftRec* item, bool clearFirst, bool resetInUse);
  int CopyVoiceItemIdToClipboard(int id, bool clearFirst, bool resetInUse);
  int CopyFaxItemIdToClipboard(int id, bool clearFirst, bool resetInUse);
  int PasteVoiceItems(TIListImp<TClipInfo>& conflicts);
  int PasteFaxItems(TIListImp<TClipInfo>& conflicts);
  int SetBlocksOnClipboard() override;
  int ClearClipboard();
  bool IsBlockClipboardEmpty() const { return !m_bBlocks; }
  bool IsVoiceClipboardEmpty() const { return !m_bVoice; }
  bool IsFaxClipboardEmpty() const { return !m_bFax; }
  bool IsClipboardFromCurrentApp();
  // The clipboard application's identity and items (empty without one).
  const std::string& ClipName() const { return m_Clip.name; }
  int ClipId() const { return m_Clip.id; }
  int ClipItemCount(bool fax) const;

  // kxitems::ItemClipServices
  bool FromCurrentApp() override { return IsClipboardFromCurrentApp(); }
  bool FindClipboardItem(int media, int id, const char* name) override;
  bool IsItemIdUsed(int media, int id) override;
  bool IsItemSymbol(const char* name, int media, int id) override;
  void CopyBlockItems(kxitems::ItemBlock& block) override;
  void CopyImport(const char* import) override;
  // The current application's used restriction list goes to the clipboard
  // (the blocks' records ask it while they are copied); 0.
  int CopyResPermList(long id, int clear);
  void AddBlockItemRefs(kxitems::ItemBlock& block) override;
  const void* CurrentProgram() override;
  int CurrentAppId() override;
  int PasteItems(TIListImp<TClipInfo>& conflicts) override;

 private:
  struct ClipApp {
    bool exists = false;
    std::string name;
    int id = 0;
    KXObArray voice, fax;
  };
  KXUserApp* Current();
  KXUserAppItems* CurrentOrTell(UINT message);
  int CopyToClipboard(KXItemRec* item, bool clearFirst, bool resetInUse);
  int Paste(bool fax, TIListImp<TClipInfo>& conflicts);
  // Skip (1), replace (2) or neither (0) for the copy, renaming and
  // renumbering it as the user chose.
  int ApplyPasteChoice(KXItemRec& copy, TIListImp<TClipInfo>& conflicts);
  void RenumberItemRefs(bool fax, short oldId, short newId);
  void DropClipApp();
  int Import(bool fax, bool confirmation, KXSoftRec* item);
  int Record(bool fax, KXSoftRec* item);
  int Define(bool fax);
  BOOL CheckNameAndId(bool fax, const CString& name, int id, BOOL* nameFree, BOOL* idFree);
  int SpokenName(bool import);

  KXWinApp& m_Session;
  // The lists by application, with the program they were read from: an
  // application object made where a closed one was gets lists of its own.
  struct Lists {
    const void* program = nullptr;
    std::unique_ptr<KXUserAppItems> items;
  };
  std::map<KXUserApp*, Lists> m_Items;
  clip::ClipboardProgram* m_pClipProgram = nullptr;
  bool m_bBlocks = false, m_bVoice = false, m_bFax = false, m_bImports = false, m_bResPerms = false;
  ClipApp m_Clip;
  kxitems::ItemClipHost m_ClipHost{*this};
  KXSoftRec* m_pEdited = nullptr;
};

namespace kxitems {
// Runs f on the values record of the block (its parameters as fields).
void WithBlockValues(ItemBlock& block, const std::function<void(KXSoftRecPBV&)>& f);

// Room for any path the file system takes (its end included).
inline constexpr size_t kImportPathCapacity = 4096;
// The open-file dialog of an import: the chosen path, or "" when cancelled
// or when the path the dialog returned is longer than the room (reported
// 8128; a path is never cut).
std::string AskImportFile(bool tiff, size_t capacity = kImportPathCapacity);
}  // namespace kxitems
