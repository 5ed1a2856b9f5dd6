// The server's lists as one soft record (22803), so that a dialog's list
// control binds to them like to any other field: the applications (25350),
// the standard prompts (25351), the restriction/permission lists (25352),
// the languages (25353), the volumes (25287) and the voice forms (25288).
// The record owns every record of its lists.
#pragma once
#include <softdlg/softrec.h>

#include <vector>

// A plain application record (22004) as the lists hold it: its own record
// lists are its own too.
class KXAppEntryRec : public KXSoftRecMem {
 public:
  KXAppEntryRec() : KXSoftRecMem(22004) {}
  ~KXAppEntryRec() override;
  void StoreField(WORD wFieldID) override;

 private:
  std::vector<KXObject*> m_Removed;
};

class KXServerRec : public KXSoftRecDataLink {
 public:
  // Reads the lists (not the applications); the file-list mode is the mode
  // the application list is read with and decides which failures are told.
  // Without a server (local mode) nothing is asked: the lists stay empty
  // but for the one volume 1.
  KXServerRec(int fileListMode, bool localMode);
  ~KXServerRec() override;

  int FileListMode() const { return m_nMode; }
  // The application list for the current application (id, 0 for none), in
  // the record's mode; 8067 when the server cannot give it.
  void LoadFilesToDisplay(int currentAppId);
  // The server's whole application list from that index on; what the list
  // holds before it stays where it is, an application already listed is not
  // listed twice.
  void LoadFilesToPump(int start);
  // Index of the first list / language of that id; -1 when none or never
  // read.
  int FindResPermList(long listId);
  int FindLanguage(int localLanguageId);
  bool ResPermListsLoaded() const { return m_bResPermLoaded; }
  bool LanguagesLoaded() const { return m_bLanguagesLoaded; }

  // The application list (field 25350), for reading and for adding to.
  KXObArray& Applications();

  void* GetFieldMem(WORD wFieldID) override;
  void StoreField(WORD wFieldID) override;
  int CreateLinkedObject() override { return 1; }
  int DeleteLinkedObject() override { return 1; }

  static constexpr WORD kApplications = 25350, kPrompts = 25351, kResPerms = 25352, kLanguages = 25353,
                        kVolumes = 25287, kVoiceForms = 25288;

 private:
  KXObArray& List(WORD wFieldID);
  int m_nMode;
  bool m_bLocal;
  bool m_bResPermLoaded = false, m_bLanguagesLoaded = false;
  // Records taken out of the application list by a commit; a dialog's view
  // may still show them until the record goes.
  std::vector<KXObject*> m_Removed;
};
