// The imported applications and the used restriction/permission lists of
// one open application. An import makes the imported application's run
// library a DirezEdevo library of the program (named "<Name>.<ID>"); the
// server keeps each application's import list and, with a use count, the
// lists its Thru-Dial blocks name. Its Language Select blocks are checked
// against the server's languages.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace flow {
class Program;
}
class KXUserApp;
class KXResPermItem;

// An imported application: the fields of its application record that matter.
struct KXImportRec {
  std::string name;
  int id = 0;
};

// What one used restriction/permission list says: "RP" and the list id, its
// use count and whether it came through the clipboard.
struct KXResPermUse {
  int listId = 0;
  int count = 0;
  bool connected = false;
  std::string Name() const { return "RP" + std::to_string(listId); }
};

// What the server lists: its restriction/permission lists and languages.
// Fetched afresh for every check; loaded is false when the server could not
// be asked.
struct KXServerLists {
  bool loaded = false;
  std::vector<int> resPerms;   // list ids
  std::vector<int> languages;  // local language ids
  bool HasResPerm(int id) const;
  bool HasLanguage(int id) const;
};
KXServerLists FetchServerLists();

// The library name of an import: Name "." ID, always shorter than 32
// characters (Name cut to 30 less the suffix when it would reach 32).
std::string MakeLibraryName(const std::string& name, int id);
// Splits a library name at its last "." into name and decimal id; false when
// there is no "." or no number after it.
bool SplitLibraryName(const std::string& library, std::string& name, int& id);

// The blocks of a type whose list field names a value, in page and block
// list order: the block's name and the value. Thru-Dial blocks (405) name a
// restriction/permission list (0 none), Language Select blocks (403) a
// language (-1 none).
struct KXBlockValue {
  std::string block;
  int value = 0;
};
std::vector<KXBlockValue> ThruDialLists(const flow::Program& program);
std::vector<KXBlockValue> LanguageSelections(const flow::Program& program);

class KXAppLinks {
 public:
  explicit KXAppLinks(KXUserApp& app);
  ~KXAppLinks();
  KXAppLinks(const KXAppLinks&) = delete;
  KXAppLinks& operator=(const KXAppLinks&) = delete;

  int GetImportCount() const { return static_cast<int>(m_Imports.size()); }
  // The index of the import of that application id, -1 when none.
  int FindImport(int id) const;
  const std::vector<KXImportRec>& Imports() const { return m_Imports; }
  // 0 imported (library in the model, import list sent); 1 failed (all as
  // before); -1 refused: the application's own id (8119) or already imported.
  int AddImport(const KXImportRec& import);
  // 0 removed; 1 the send failed (the import kept); -1 its library is in use
  // (8042).
  int RemoveImport(int id);
  // During open: the imports from the program's libraries, named as the
  // server's application list names their ids.
  void LoadImports(const std::vector<KXImportRec>& serverApplications);
  // Mode 1 takes the list for the first time (KXGetDataFromCV), else sends
  // a change (KXFileImport); the client's status, reported when not 0.
  int SendImports(int mode);

  // The used lists in list order. Each is a restriction/permission item
  // record bound to the program's list symbol of its name, which keeps the
  // list id and the count of uses with the program.
  std::vector<KXResPermUse> UsedResPerms() const;
  // One use more of the list (a new list gets its record and symbol); 0, 1
  // without a program.
  int AddResPermRef(int id);
  // One use less; the last (or every use, removeOutright) takes the list and
  // its symbol away. 0, or 1 when the list is not used or there is no program.
  int ReleaseResPermRef(int id, bool removeOutright);
  // During open: the program's restriction/permission lists (kind 21).
  void LoadResPermRefs();
  // Lists the Thru-Dial blocks that name lists the server lacks (8102), drops
  // those lists from the used list and builds the links of the next send.
  void CheckResPermRefs();
  // Mode 1 KXGetResPermDataFromCV, else KXResPermUsed; the client's status,
  // reported when not 0.
  int SendResPermUsage(int mode);
  // Lists the Language Select blocks that name languages the server lacks
  // (8103). Nothing is changed.
  void VerifyLanguages();

  KXUserApp& App() const { return m_App; }

 private:
  int FindResPerm(int id) const;
  // Takes away the used lists the test picks, with their symbols.
  void DropResPerms(const std::function<bool(int listId)>& drop);
  // The program's model is the active one for the list symbols.
  bool ActivateProgram() const;

  KXUserApp& m_App;
  std::vector<KXImportRec> m_Imports;
  std::vector<std::unique_ptr<KXResPermItem>> m_ResPerms;
  // The links of one used-list send, built by the check (one entry more).
  struct Link {
    int customer, application, version, listId, count;
  };
  std::vector<Link> m_ResPermLinks;
};

// The session manager's services for the block records, on the current
// application's links (null: no application window is current, which is
// reported: 8010, or 8012 for a release). -1 then, else 0.
namespace kxsession {
int AddResPermRef(KXAppLinks* current, int listId);
int ReleaseResPermRef(KXAppLinks* current, int listId);
// Checks the used lists (8102) and sends them.
int UpdateResPermUsage(KXAppLinks* current);
// Checks the Language Select blocks' languages (8103).
int VerifyLanguages(KXAppLinks* current);
// The library file of an exported application: its program built in the
// library form beside its work file (extension "rll", the file the server
// keeps) and copied into the work folder's "Export\" under the
// application's id, where importing applications read its pages. False
// when the build or the copy failed.
bool BuildLibraryFile(flow::Program& program, const std::string& workFile, int id);
}  // namespace kxsession

// The designer clipboard's imports and used lists, copied with the blocks
// that use them and pasted with them.
class KXLinksClipboard {
 public:
  void Clear();
  // 0 copied; -1 when the clipboard holds that application already (or the
  // name is not "<Name>.<ID>").
  int CopyImport(const KXAppLinks& from, const std::string& libraryName);
  // 0 when the application uses no such list; 0 copied otherwise.
  int CopyResPermList(const KXAppLinks& from, int listId, bool clear);
  // -1 when the clipboard holds none, else 0.
  int PasteImports(KXAppLinks& into) const;
  int PasteResPermLists(KXAppLinks& into) const;
  bool HasImports() const { return m_bImports; }
  bool HasResPerms() const { return m_bResPerms; }
  int SourceId() const { return m_nSourceId; }

 private:
  bool m_bImports = false, m_bResPerms = false;
  int m_nSourceId = 0;
  std::vector<KXImportRec> m_Imports;
  std::vector<KXResPermUse> m_ResPerms;
};
