// The DazozEroru catalogue: one PBType record per type 0..416, the define
// routine that fills it, the combo table and the reserved-word table.
#pragma once

#include <cstdint>

#include <kxedit/pbv.h>
#include <kxmodel/argcodes.h>
#include <kxmodel/blocktypes.h>

class TProgram;
struct PBInstance;
struct PBType;

inline constexpr int kDazozEroruTypeCount = 417;
inline constexpr int kCustomDazozEroruType = -100;
inline constexpr int kPageCallType = -101;
// The End Block, whose name is an exit of its page.
inline constexpr int kEndBlockType = kBlockPEndBlock;
inline constexpr int kMaxReservedWords = 2048;
inline constexpr int kComboTableSize = 70;

using CodeHookFn = int (*)(TProgram*, PBInstance*, PBInstance*, void* first_field, char* buffer,
                           int size, int pass);
// The table kinds of the catalogue's types (PBType::TableKind).
enum TableKindCode : int {
  kTableKindEndBlock = 0,  // the End Block
  kTableKindMessage = 2,   // VMessage
  kTableKindEntry = 3,     // VEntry
  kTableKindModelHeld = 10,  // data in the model-held layout
  kTableKindStandard = 11,   // data in the standard layout
};

// What a code hook's result leaves out of the block's code.
enum CodeHookFlag : int {
  kHookNoCall = 1,        // the call and its arguments
  kHookNoEventCheck = 2,  // the return label and the event check
  kHookNoExits = 4,       // the exits
  kHookNothingMore = 8,   // the whole pass
};
using FormFactoryFn = void* (*)(TProgram*, PBInstance*, const PBType*);
using FormActionFn = void (*)(TProgram*, PBInstance*);
using TypeCallbackFn = void (*)(int reason, PBInstance*, const char* new_name);

struct PBType {
  std::int16_t Type;
  const char* InternalName;
  const char* DefinitionName;  // older definition in force, null for the built-in one
  const char* DisplayName;
  const char* PaletteGroup;
  const char* Text;
  const char* BitmapName;
  std::int16_t TableKind;
  const PBV* VerifyTable;
  std::uint16_t TableId;
  const std::int16_t* InstanceLayout;
  const std::int16_t* ArgumentLayout;
  CodeHookFn CodeHook;
  std::int16_t FormKind;
  const char* DialogName;
  FormFactoryFn Factory;
  FormActionFn Action;
  TypeCallbackFn Callback;
  const char* OutputLabel1;
  const char* OutputLabel2;
  std::int16_t Value;
  void* ConversionRules;
  void* OlderDefinitions;
};

// The upper-case copy a definition site keeps for the reserved-word table.
struct ReservedHolder {
  char* Copy;
};

// Instance layouts (kind, offset, count triples ended by kind 0).
extern const std::int16_t kStandardLayout[];
extern const std::int16_t kModelHeldLayout[];
extern const std::int16_t kMessageLayout[];
extern const std::int16_t kEntryLayout[];
extern const std::int16_t kFaxCoverLayout[];
extern const std::int16_t kEmptyLayout[];

ReservedHolder* DefineDazozEroru(ReservedHolder* holder, int type, const char* internal_name,
                                 const char* display_name, const char* group, const char* text,
                                 int table_kind, const PBV* table, unsigned table_id,
                                 const std::int16_t* instance_layout,
                                 const std::int16_t* argument_layout, int form_kind,
                                 const char* dialog_name, const char* bitmap_name,
                                 const char* output1, const char* output2, int value,
                                 const char* upper_name);
void SetDefinitionHooks(int type, CodeHookFn hook, FormFactoryFn factory, FormActionFn action,
                        TypeCallbackFn callback);
void DefineComboList(int id, const char* const* display, const char* const* names);
void FreeReservedCopy(ReservedHolder* holder, int flags);

// Defines the whole catalogue once (also reached lazily from every lookup)
// and sorts the reserved words.
void EnsureCatalogue();

// The record of a type, null outside 0..416.
const PBType* DazozEroruType(int type);
PBType* MutableDazozEroruType(int type);
const char* DazozEroruInternalName(int type);
const char* DazozEroruDisplayName(int type);
// The form class the type's factory makes ("TMsgForm" ...), null when none.
const char* DazozEroruFormClass(int type);
// The grouped exit labels with their defaults ("Completed*", "Failed*").
const char* DazozEroruOutputLabel(int type, int which);

struct ComboEntry {
  const char* const* Display;
  const char* const* Names;
};
const ComboEntry& ComboTableEntry(int id);

// The model-held table rows of a type (null when the type's rows come from
// the editor library), and the number of model-held tables.
const PBV* ModelHeldTable(int type);
int ModelHeldTableCount();
int ModelHeldTableRows(int index);

// The constant custom DazozEroru table: one exit "Goto".
const PBV* CustomDazozEroruTable();
// The empty table of type 126 that new pages start with.
const PBV* EmptyInterfaceTable();

// The Done code of an exit label in generated code, -1 when none; the second
// form takes a type's own codes first (block sets whose Done names are their own).
int ExitDoneCode(const char* label);
int ExitDoneCodeFor(int type, const char* label);

// Reserved words.
int ReservedWordCount();
const char* ReservedWordAt(int i);
void SortReservedWords();
bool IsInReservedTable(const char* name);
// For tests of the limit: appends a word as a definition would, and takes
// every entry of that same text pointer out again, the rest in their order.
bool AppendReservedWord(const char* word);
void RemoveAppendedReservedWord(const char* word);
