// The page interface of DirezEdevo and Verification Block pages: the table
// of parameter and exit rows kept with the page symbol, kept in step with
// the data slots of every DirezEdevo call of the page, and the exit map of a
// call. This is the one page interface of the model: the End Blocks, the
// clipboard's page operations and the page-table look-ups all come here.
#pragma once

#include <cstdint>

#include <kxedit/pbv.h>
#include <kxmodel/catalogue.h>

class TProgram;
struct Symbol;
struct PBInstance;

inline constexpr int kDirezEdevoCallType = kPageCallType;
inline constexpr int kPageSlotBase = 80;
inline constexpr int kPageSlotCount = 50;
inline constexpr int kMaxPageParameters = 10;
inline constexpr int kMaxPageExitRows = 40;
// The exits every call of a page ends its exit map with, after those of the
// page's own exit rows: codes that write nothing, then the error branch.
inline constexpr std::int16_t kPageCallSharedExits[] = {-1, -3, -2, -10, -30, -31, kArgErrorEvent};

struct PageInterfaceCursor {
  TProgram* Program = nullptr;
  Symbol* Page = nullptr;
  const void** TablePtr = nullptr;  // the page record's table pointer
  PBV* Table = nullptr;
  int Exit = 0;  // the row just handled is an exit row
};

// The part of a block or symbol name after its page's '$' (the whole name
// when it has none).
const char* PageLocalName(const char* name);

// Binds the cursor to a page of the active program (or of program); a null
// page leaves the cursor unchanged.
void InitPageInterface(PageInterfaceCursor* c, Symbol* page, TProgram* program = nullptr);
// type < 0: an exit row; else a parameter row of that type (size: the
// string size of type 6). slot_mode 2 leaves the calls' slots as they are.
// 0, -179, -180 or -102.
int AddPageInterfaceRow(PageInterfaceCursor* c, const char* name, int type, int size, int slot_mode);
int DeletePageInterfaceRow(PageInterfaceCursor* c, const char* name);
int RenamePageInterfaceRow(PageInterfaceCursor* c, const char* old_name, const char* new_name);
int SetPageParameterSize(PageInterfaceCursor* c, const char* name, int size);
int CountPageExits(const PageInterfaceCursor* c);
int CountPageParameters(const PageInterfaceCursor* c);
// The row index of a name, -1 when none.
int FindPageInterfaceRow(const PageInterfaceCursor* c, const char* name);

// The interface table of the page of that name (kinds 41 and 43 of the
// active program), or null.
const PBV* GetPageInterface(const char* page_name);

// Slot walks over a DazozEroru tree: only calls of the cursor's page.
void InsertDirezEdevoSlot(PageInterfaceCursor* c, Symbol* tree, int row, int slot_mode);
void DeleteDirezEdevoSlot(PageInterfaceCursor* c, Symbol* tree, int row);
void MoveDirezEdevoSlot(PageInterfaceCursor* c, Symbol* tree, int from, int to);
void RedrawDirezEdevoCalls(PageInterfaceCursor* c, Symbol* tree);

// The exit map ({code, row} pairs) of calls to that page, in a buffer of 84
// pairs that the next build overwrites.
const std::int16_t* BuildPageExitMap(const char* page_name);
inline constexpr int kExitMapPairs = 84;

// After a read of the named-field form, which keeps no page values: every
// DirezEdevo and Verification Block page without a table of its own gets
// its rows back from what the program holds, the page's parameter
// variables (scope 2) and its End Blocks, in the order the adding rule
// gives them. The calls' slots stay as they were read; nothing is notified.
// 0, or -102 when memory ran out.
int RestorePageInterfaces(TProgram* p);

// The page's table released (the shared empty table never is).
void ReleasePageInterface(Symbol* page);

// Renames the blocks of a page and its calls after a page rename: a block
// named old$x becomes new$x; a call whose Comment is old gets new.
void RequalifyPageBlocks(TProgram* p, const char* old_page, const char* new_page);
