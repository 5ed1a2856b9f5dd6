// Shared between the generated tables and the lookup code.
#pragma once

#include <kxedit/tables.h>

#include <cstddef>

namespace kxedit {

inline constexpr int kComboSlots = 70;

extern const TableEntry kTableEntries[];
extern const std::size_t kTableEntryCount;
extern const char* const* const kCombo_display[kComboSlots];
extern const char* const* const kCombo_const[kComboSlots];

}  // namespace kxedit
