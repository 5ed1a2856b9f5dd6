// Read access to the library's built-in verify tables and combo lists by id,
// for callers that want typed results instead of the untyped exports.
#pragma once

#include <kxedit/pbv.h>

#include <cstddef>
#include <span>

namespace kxedit {

// One verify-table id: the block type that owns it (-1 for none) and its rows.
struct TableEntry {
  short id;
  short owner;
  VerifyTable table;
};

// Every verify-table id, ascending.
std::span<const TableEntry> TableEntries();

// The table of an id, or null when the id has none.
VerifyTable FindVerifyTable(int id);

// Combo list 1..69: display texts and constant names, each ended by "" (or
// null). Null for an id without a list.
const char* const* ComboDisplayList(int id);
const char* const* ComboConstantList(int id);

// Texts in a list before its end.
std::size_t ComboListLength(const char* const* list);

// Constant name paired with a display text of a list; null when the text is
// not in the list or has no constant at its position.
const char* ComboConstantFor(int id, const char* display);

}  // namespace kxedit
