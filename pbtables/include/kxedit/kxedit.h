// Exports of the editor library's data side: verify tables by id, combo
// lists, table sizes, block-type visibility and help ids.
#pragma once

#include <kxedit/pbv.h>

extern "C" {

// Ids 1..69: combo display list (null for 2, 3, 4); 1001..1069: constant-name
// list of id - 1000; 5001..10298: verify table, whose byte size then goes to
// *size (when size is not null). Any other id: null, *size untouched.
// A combo list is an array of text pointers ended by "" or a null pointer.
const void* AssignPtrsInDLL1(short id, short* size) __asm__("_AssignPtrsInDLL1");

// Byte size of a verify table: 102 x (rows + 1), for the table's stored form.
// `table` must be an in-memory PBV array (rows and end row) as the tables of
// this library and a block's private copy are, never a stored 102-byte image:
// the rows are counted with the in-memory stride. The program file calls it
// with the block's private table before writing that table's images. A null
// table gives 0.
int GetTabSize(const char* table) __asm__("_GetTabSize");

// Visibility flag of a block type number; -1 for a number with no flag.
int IsPBVisible(int code) __asm__("_IsPBVisible");

// Help id of a topic: first letter exact, the rest without case; 0 for none.
int FindHelpID(char* name);

}  // extern "C"

// C++ callers hand the rows themselves; a byte image (unsigned char) does
// not compile.
inline int GetTabSize(const PBV* table) { return GetTabSize(reinterpret_cast<const char*>(table)); }
int GetTabSize(const unsigned char* image) = delete;
