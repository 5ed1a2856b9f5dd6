// Table and combo-list lookups by id, and the exports built on them.
#include <kxedit/kxedit.h>
#include <kxedit/tables.h>

#include "tables_internal.h"

#include <algorithm>
#include <cstring>

namespace kxedit {

std::span<const TableEntry> TableEntries() {
  return {kTableEntries, kTableEntryCount};
}

VerifyTable FindVerifyTable(int id) {
  const auto all = TableEntries();
  // The binary search depends on the entries being in ascending id order; an entry out of place
  // could make existing ids unfindable.
  const auto it = std::lower_bound(all.begin(), all.end(), id,
                                   [](const TableEntry& e, int key) { return e.id < key; });
  return (it != all.end() && it->id == id) ? it->table : nullptr;
}

const char* const* ComboDisplayList(int id) {
  // Slot 0 passes the range check too, and a slot may itself hold null.
  return (id >= 0 && id < kComboSlots) ? kCombo_display[id] : nullptr;
}

const char* const* ComboConstantList(int id) {
  return (id >= 0 && id < kComboSlots) ? kCombo_const[id] : nullptr;
}

std::size_t ComboListLength(const char* const* list) {
  std::size_t n = 0;
  if (list == nullptr) return 0;
  while (list[n] != nullptr && list[n][0] != '\0') ++n;
  return n;
}

// The two lists are paired by position. With three texts and two constants, the third text is
// found but gives null. For a repeated text the first position decides.
const char* ComboConstantFor(int id, const char* display) {
  const char* const* shown = ComboDisplayList(id);
  const char* const* names = ComboConstantList(id);
  if (shown == nullptr || names == nullptr || display == nullptr) return nullptr;
  const std::size_t nshown = ComboListLength(shown);
  const std::size_t nnames = ComboListLength(names);
  for (std::size_t i = 0; i < nshown; ++i) {
    if (std::strcmp(shown[i], display) == 0) return i < nnames ? names[i] : nullptr;
  }
  return nullptr;
}

}  // namespace kxedit

// The id range picks the kind of list: 5 gives display list 5, 1005 gives constant list 5, and
// 5001 to 10298 look up a verify table. The size is written when a verify table is found and is
// left untouched otherwise, so callers should preset it.
extern "C" const void* AssignPtrsInDLL1(short id, short* size) {
  if (id >= 1 && id <= 69) return kxedit::ComboDisplayList(id);
  if (id >= 1001 && id <= 1069) return kxedit::ComboConstantList(id - 1000);
  if (id >= 5001 && id <= 10298) {
    VerifyTable table = kxedit::FindVerifyTable(id);
    if (table != nullptr && size != nullptr)
      *size = static_cast<short>(VerifyTableByteSize(table));
    return table;
  }
  return nullptr;
}

extern "C" int GetTabSize(const char* table) {
  if (table == nullptr) return 0;
  // The caller hands a verify table (an array of PBV rows) as bytes.
  const auto* rows = reinterpret_cast<const PBV*>(table);
  unsigned short count = 0;
  while (rows[count].Name[0] != '\0') ++count;
  // Counts the end row as well: three named rows give four times the image size. The unit is the
  // stored row size, not sizeof(PBV).
  return static_cast<int>(kPBVImageSize) * (count + 1);
}
