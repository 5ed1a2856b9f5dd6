// The recent-application list.
#include <corvala/cnum.h>
#include <kxdesk_ids.h>
#include <shell/recent.h>
#include <shell/settings.h>

#include <cstdint>

namespace kxshell {

namespace {
// Keeps past programs as "name|id|volume" texts in the settings file and mirrors the first shown_
// of them in a menu. Read loads the entries but shows none; Add with a null entry then puts the
// loaded ones in the menu. Entry n sits at index n - 1 and has the command id CM_RECENT1 - 1 + n,
// so a change of order moves texts and relabels items while the ids stay put. Changes reach the
// file only through Write.
constexpr const char* kSection = "Corvala Past Programs Opened";
constexpr const char* kCountKey = "Number of Past Programs Opened";

std::string Key(int n) { return "Last Opened " + cnum::FormatInt(n); }
}  // namespace

void RecentList::Read() {
  int c = static_cast<int>(GetPrivateProfileIntA(kSection, kCountKey, kMax, kSettingsFile));
  // A missing count means kMax; a stored one is held to 0..kMax, and 0 turns Add off.
  capacity_ = c < 0 ? 0 : c > kMax ? kMax : c;
  for (int n = 1; n <= kMax; ++n) {
    char buf[kEntryChars + 1] = {};
    GetPrivateProfileStringA(kSection, Key(n).c_str(), "", buf, sizeof buf, kSettingsFile);
    entries_[size_t(n - 1)] = buf;
  }
  shown_ = 0;
}

void RecentList::Write() const {
  WritePrivateProfileStringA(kSection, kCountKey, cnum::FormatInt(capacity_).c_str(), kSettingsFile);
  // Empty entries are written too, so a removed one does not stay in the file.
  for (int n = 1; n <= kMax; ++n)
    WritePrivateProfileStringA(kSection, Key(n).c_str(), entries_[size_t(n - 1)].c_str(), kSettingsFile);
}

// "A&B|7|1" as entry 2 gives "&2 A&&B": a doubled ampersand is drawn as one and not taken as a
// shortcut mark. Entry 10 uses 0 as its key.
std::string RecentList::Label(int n, const std::string& entry) {
  std::string name;
  for (char c : entry.substr(0, entry.find('|'))) {
    if (c == '&') name += '&';
    name += (static_cast<unsigned char>(c) < 32 || c == 127) ? '?' : c;
  }
  return (n == 10 ? std::string("1&0 ") : "&" + cnum::FormatInt(n) + " ") + name;
}

std::string RecentList::MakeEntry(const std::string& name, int id, int volume) {
  if (name.empty()) return {};
  for (char c : name)
    if (c == '|' || static_cast<unsigned char>(c) < 32 || c == 127) return {};
  std::string text = name + "|" + cnum::FormatInt(id) + "|" + cnum::FormatInt(volume);
  return text.size() <= kEntryChars ? text : std::string();
}

bool RecentList::ParseEntry(const std::string& entry, std::string& name, int& id, int& volume) {
  // Split from the right: in "Pump|12|3" the bars are at 7 and 4, giving 12 and 3. The outputs are
  // set only on success.
  const size_t second = entry.rfind('|');
  if (second == std::string::npos || second == 0) return false;
  const size_t first = entry.rfind('|', second - 1);
  if (first == std::string::npos) return false;
  long long i = 0, v = 0;
  if (!cnum::ParseInt(entry.substr(first + 1, second - first - 1), i) || !cnum::ParseInt(entry.substr(second + 1), v))
    return false;
  if (i < INT32_MIN || i > INT32_MAX || v < INT32_MIN || v > INT32_MAX) return false;
  std::string n = entry.substr(0, first);
  if (MakeEntry(n, int(i), int(v)) != entry) return false;  // a name holding '|' or a control character
  name = n;
  id = int(i);
  volume = int(v);
  return true;
}

void RecentList::AppendItem(int n) {
  if (!menu_) return;
  if (n == 1) ::AppendMenuA(menu_, MF_SEPARATOR, 0, nullptr);
  ::AppendMenuA(menu_, MF_STRING, CM_RECENT1 - 1 + n, Label(n, Entry(n)).c_str());
}

void RecentList::Relabel(int n) {
  if (!menu_) return;
  ::ModifyMenuA(menu_, CM_RECENT1 - 1 + n, MF_BYCOMMAND | MF_STRING, CM_RECENT1 - 1 + n, Label(n, Entry(n)).c_str());
}

void RecentList::Add(const char* entry) {
  if (capacity_ == 0) return;
  if (!entry) {
    for (int n = 1; n <= kMax && shown_ < capacity_ && !Entry(n).empty(); ++n) {
      ++shown_;
      AppendItem(n);
    }
    return;
  }
  // Cut before the comparison, so an overlong text still matches its stored form.
  std::string text = std::string(entry).substr(0, kEntryChars);
  if (text.empty()) return;
  for (int n = 1; n <= shown_; ++n)
    if (Entry(n) == text) {
      if (n > 1) MoveToTop(n);
      return;
    }
  bool added = false;
  if (shown_ < capacity_) {
    ++shown_;
    added = true;
  }
  // Runs from the bottom up so that no text is overwritten before it is copied; the last one drops
  // out. Entries not yet shown move as well.
  for (int k = kMax; k >= 2; --k) entries_[size_t(k - 1)] = entries_[size_t(k - 2)];
  entries_[0] = text;
  if (added) AppendItem(shown_);
  for (int n = 1; n <= shown_; ++n) Relabel(n);
}

// MoveToTop(3) turns A, B, C into C, A, B; later entries keep their places.
void RecentList::MoveToTop(int n) {
  std::string kept = Entry(n);
  for (int k = n; k >= 2; --k) {
    entries_[size_t(k - 1)] = entries_[size_t(k - 2)];
    Relabel(k);
  }
  entries_[0] = kept;
  Relabel(1);
}

int RecentList::Remove(const char* entry) {
  if (!entry) return 0;
  int at = 0;
  for (int n = 1; n <= shown_ && !at; ++n)
    if (Entry(n) == entry) at = n;
  if (!at) return 0;
  for (int k = at; k < shown_; ++k) {
    entries_[size_t(k - 1)] = entries_[size_t(k)];
    Relabel(k);
  }
  entries_[size_t(shown_ - 1)].clear();
  // The texts below have moved up one item each, so it is the last item that goes.
  if (menu_) ::DeleteMenu(menu_, CM_RECENT1 - 1 + shown_, MF_BYCOMMAND);
  --shown_;
  return 1;
}

}  // namespace kxshell
