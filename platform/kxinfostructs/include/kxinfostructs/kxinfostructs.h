// Login records and the store of configured server systems.
#pragma once
#include <string>
#include <unordered_map>
#include <vector>

namespace systemsfile {
struct Line;
}

// Once when the login library starts (repeated calls do no harm).
void InitKXInfoStructs();

// What a user typed to log in. Held in memory only; never stored.
class CLoginData {
 public:
  CLoginData() = default;
  CLoginData(const char* userId, const char* password, const char* location);
  CLoginData(const CLoginData&) = default;
  CLoginData& operator=(const CLoginData&) = default;
  virtual ~CLoginData();
  std::string m_userId;
  std::string m_password;
  std::string m_location;
};

// One configured server system.
class CSystemInfo {
 public:
  enum TApps { kCorvala = 1 };
  enum ConnectionType { kLan = 1, kDialUp = 2 };
  enum SslLevel { kSslNever = 0, kSslAlways = 1, kSslLoginOnly = 2 };

  CSystemInfo() = default;
  CSystemInfo(const CSystemInfo&) = default;
  CSystemInfo& operator=(const CSystemInfo&) = default;
  virtual ~CSystemInfo();
  // Nonzero for a record that describes no system yet (no name and no
  // server address).
  int IsEmpty() const;
  int operator!=(const CSystemInfo& other) const;
  int operator==(const CSystemInfo& other) const { return !(*this != other); }

  std::string m_name;
  std::string m_serverAddress;
  int m_connectionType = kLan;
  std::string m_contact;
  std::string m_location;
  std::string m_comments;
  std::string m_phonebookEntry;
  int m_sslLevel = kSslNever;
  int m_sslPort = 636;
};

// The stored systems of one kind of application, in a file of the settings
// folder ("systems<kind>.txt"), read when the store is opened and replaced
// atomically by Write. Names are compared without regard to case.
//
// Nothing stored is lost through the store: a line that holds no usable
// system is reported (every one, by its line number) and written back as it
// was read; a file the store cannot read at all is never overwritten, but set
// aside under a new name ("systems1.txt.unreadable", then ".unreadable-2" and
// so on) by the first Write, which says so in GetLastErrorText.
class CSystemsRepository {
 public:
  typedef void (*ForEachFn)(void* data, const CSystemInfo& system, void* data2);

  explicit CSystemsRepository(int kind);
  virtual ~CSystemsRepository();
  CSystemsRepository(const CSystemsRepository&) = delete;
  CSystemsRepository& operator=(const CSystemsRepository&) = delete;

  // Calls fn once for every stored system, in name order.
  void ForEach(void* data, ForEachFn fn, void* data2) const;
  // Nonzero, and out filled, when a system has that name. The system found
  // is remembered as the one being edited (see IsNotExist).
  int GetByName(const char* name, CSystemInfo& out) const;
  // Adds the record, or replaces the system of the same name; nonzero on
  // success (a record without a name, or with a name that cannot name a
  // certificate folder, is refused).
  int Set(const CSystemInfo& record);
  // Nonzero when a system was removed.
  int DeleteByName(const char* name);
  // Makes the changes persistent; nonzero on success. After a success the
  // error text is empty, or says where an unreadable file was set aside.
  int Write();
  const std::string& GetLastErrorText() const { return m_error; }
  // The wizard's finish check: nonzero when no stored system has the
  // record's name, or when that system is the one last found by GetByName
  // (an edit that keeps its name). `store` is the CSystemsRepository.
  static int IsNotExist(void* store, const CSystemInfo* record);

  // Whether the stored file could be read when the store was opened.
  bool Loaded() const { return m_unreadable.empty(); }
  const std::string& Path() const { return m_path; }
  // The numbers of the file's lines that were skipped when it was read (they
  // stay in the file), in file order.
  const std::vector<int>& SkippedLines() const { return m_skipped; }

 private:
  int Find(const char* name) const;
  void Load();
  void Add(const CSystemInfo& system);
  std::vector<systemsfile::Line> m_lines;
  // Case-folded name to its line in m_lines.
  std::unordered_map<std::string, size_t> m_index;
  std::vector<int> m_skipped;
  std::string m_path;
  // Why the stored file could not be read; empty when it could, or when
  // there is none.
  std::string m_unreadable;
  mutable std::string m_error;
  mutable std::string m_editing;
};
