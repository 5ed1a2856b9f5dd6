// The maker's toolkit: a text log, registry values and dial-up networking.
#pragma once
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

// Once per process before the other classes are used (repeated calls do no
// harm).
void InitKXToolkit();

// One entry of a log: the text and the time it was made.
class CLogEntry {
 public:
  explicit CLogEntry(const char* text);
  const std::string& Text() const { return text_; }
  const std::string& Stamp() const { return stamp_; }

 private:
  std::string text_;
  std::string stamp_;
};

// A log file in the settings folder: "<name>.log", or "kxlogin.log" for an
// empty name. Each entry is one line "YYYY-MM-DD hh:mm:ss [pid] text", with
// control characters of the text written as blanks, appended and flushed at
// once. The file is created private to the user (0600).
class CLog {
 public:
  explicit CLog(const char* name);
  virtual ~CLog();
  CLog(const CLog&) = delete;
  CLog& operator=(const CLog&) = delete;
  CLog& operator<<(const CLogEntry& entry);
  const std::string& Path() const { return path_; }
  // False when the file could not be opened or the last write failed.
  bool Good() const { return good_; }

 private:
  std::string path_;
  std::FILE* file_ = nullptr;
  bool good_ = false;
};

// An open registry key. Value names are compared without regard to case.
class CRegistryKey {
 public:
  CRegistryKey(HKEY root, const char* subKey, REGSAM access = KEY_READ);
  virtual ~CRegistryKey();
  CRegistryKey(const CRegistryKey&) = delete;
  CRegistryKey& operator=(const CRegistryKey&) = delete;
  bool IsOpen() const { return key_ != nullptr; }
  // A text value (REG_SZ or REG_EXPAND_SZ); false when missing or not text.
  bool GetValue(const char* name, std::string& out) const;
  bool SetValue(const char* name, const char* value);
  bool DeleteValue(const char* name);

 private:
  HKEY key_ = nullptr;
};

// Dial-up networking. This machine has no dialer: the phonebook is empty,
// and dialling or making an entry fails with ERROR_NOT_SUPPORTED (50),
// which GetLatestErrorText describes.
class CRAS {
 public:
  CRAS() = default;
  virtual ~CRAS() = default;
  // Nonzero when the dialer can be used.
  BOOL Initialize();
  // The names of the phonebook's entries; nonzero on success.
  BOOL EnumEntries(std::vector<std::string>& names);
  // The dialer's dialogs that make or edit an entry; nonzero on success.
  BOOL CreatePhonebookEntry(HWND owner);
  BOOL EditPhonebookEntry(HWND owner, const char* entry);
  // Nonzero when the phonebook knows the entry.
  BOOL GetEntryProperties(const char* entry);
  // Dials a phonebook entry; 0 on success, else an error code.
  DWORD Dial(const char* entry);
  DWORD HangUp();
  // The text of the latest error.
  std::string GetLatestErrorText() const;
  static std::string GetErrorText(DWORD code);
  bool IsConnected() const { return connected_; }

 private:
  DWORD Fail(DWORD code) {
    last_ = code;
    return code;
  }
  bool connected_ = false;
  DWORD last_ = 0;
};
