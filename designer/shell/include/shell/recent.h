// The list of recently opened applications at the end of the File menu and
// its storage in section "Corvala Past Programs Opened" of the settings.
#pragma once
#include <windows.h>

#include <array>
#include <string>

namespace kxshell {

class RecentList {
 public:
  static constexpr int kMax = 10;
  static constexpr size_t kEntryChars = 127;  // an entry text holds 128 bytes

  // Reads the capacity (clamped to 0..10) and the ten entries.
  void Read();
  // Writes the capacity and all ten entries, hidden ones included.
  void Write() const;

  // The File menu the items are kept in (null: the list alone).
  void SetMenu(HMENU fileMenu) { menu_ = fileMenu; }
  // null: builds the items at start-up; else puts the entry at the top.
  void Add(const char* entry);
  // 1 when the entry was shown and is removed, else 0.
  int Remove(const char* entry);

  int Capacity() const { return capacity_; }
  int Shown() const { return shown_; }
  const std::string& Entry(int n) const { return entries_[size_t(n - 1)]; }
  // "&n name" (entry 10: "1&0 name"), the name being the text before '|';
  // an '&' of the name is shown as itself, not as a mnemonic.
  static std::string Label(int n, const std::string& entry);

  // The entry text of an application: "name|id|volume". Empty (Add ignores
  // it) when the name would break the text form: empty, holding '|' or a
  // control character, or too long for an entry.
  static std::string MakeEntry(const std::string& name, int id, int volume);
  // Reads an entry made by MakeEntry; false for any other text.
  static bool ParseEntry(const std::string& entry, std::string& name, int& id, int& volume);

 private:
  void MoveToTop(int n);
  void Relabel(int n);
  void AppendItem(int n);
  int capacity_ = kMax;
  int shown_ = 0;
  std::array<std::string, kMax> entries_;
  HMENU menu_ = nullptr;
};

}  // namespace kxshell
