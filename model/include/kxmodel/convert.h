// Value conversions of built-in structure types stored by older program
// files: each brings the bytes of one type, as written up to a version, into
// the type's current layout. The rows live in the conversion table data.
#pragma once

#include <cstddef>
#include <cstdint>

struct StructConversionEntry {
  int Kind;  // 1 copy, 2 copy and scale, 3 constant, 4 text; 0 ends
  int SourceOffset;
  int SourceLength;
  std::int64_t Value;  // kind 2: multiplier; kind 3: the constant's bytes
  const char* Text;    // kind 4
  int DestOffset;
  int DestLength;
  int Options;  // bit 0: a shorter source at the end of a wider destination
};

struct StructConversion;
using StructConversionCallback = void (*)(const unsigned char* old_value, unsigned char* new_value,
                                          const StructConversion* conversion);

struct StructConversion {
  int DataType;
  float Version;
  const StructConversionEntry* Entries;  // ended by kind 0
  StructConversionCallback Callback;
};

// Registers every conversion of the table once (idempotent).
void RegisterConversionTables();
// The first conversion of the type whose version is not below v, or null.
const StructConversion* FindStructConversion(int type, float v);
// Converts old (old_size bytes) into new_value (new_size bytes, zeroed
// first). Reads past the old value see zeros; writes past the new size are
// not carried out. Returns 1.
int ApplyStructConversion(const StructConversion* c, const unsigned char* old_value, std::size_t old_size,
                          unsigned char* new_value, std::size_t new_size);

// ---- Block conversion rules and older block definitions ----

struct PBInstance;
struct PBV;
class TProgram;
struct ConversionRule;
struct ConversionAction;

using RuleCallback = int (*)(PBInstance* old_block, PBInstance* new_block, const ConversionRule* rule);
using ActionCallback = void (*)(PBInstance* old_block, PBInstance* new_block, const ConversionRule* rule,
                                const ConversionAction* action);

// Action kinds.
enum ConversionActionKind : int {
  kActCopy = 1,          // the source value into the destination
  kActScale = 2,         // a numeric constant times Text into the destination
  kActCopyIf = 3,        // the source text when the condition text equals Compare
  kActCopyEmpty = 4,     // the source text when it is empty
  kActCopyIfSet = 5,     // the source text when the condition text is not empty
  kActConstant = 6,      // Text into the destination
  kActConstantIf = 7,    // Text when the condition text equals Compare
  kActConstantIfSet = 8, // Text when the condition text is not empty
  kActConstantIfEmpty = 9,
};

struct ConversionAction {
  int Kind;  // 0 ends the list
  int SourceRow;
  const char* Text;
  int DestRow;
  int ConditionRow;
  const char* Compare;
  ActionCallback Callback;
};

// Rule flags.
inline constexpr std::uint32_t kRuleCallbackFirst = 1;
inline constexpr std::uint32_t kRuleNotConvertible = 2;

struct ConversionRule {
  ConversionRule* Next;
  int OldType;
  int NewType;
  float Version;  // the newest version whose files hold the old form
  std::uint32_t Flags;
  const PBV* OldRows;  // null: the old type's current rows
  unsigned TableId;
  const ConversionAction* Actions;  // ended by kind 0, or null
  const std::int16_t* OldLayout;
  RuleCallback Callback;
};

struct DefinitionVersion {
  DefinitionVersion* Next;
  int BlockType;
  float Version;
  std::uint16_t TableId;
  const PBV* VerifyTable;
  const std::int16_t* ArgumentLayout;
  const char* DialogName;
};

// Fills the rule and files it into the old type's list (ascending versions;
// of two equal versions the later registered comes first). A table id not 0
// takes the editor library's table of that id as the old rows. Null for an
// old type outside the catalogue (nothing filed).
ConversionRule* RegisterConversionRule(ConversionRule* rule, int old_type, int new_type, float version,
                                       std::uint32_t flags, const PBV* old_rows, unsigned table_id,
                                       const ConversionAction* actions, const std::int16_t* old_layout,
                                       RuleCallback callback);
// The head of a type's rule list (the table registered), or null.
const ConversionRule* ConversionRulesOf(int type);
// The first rule whose version is not below v, or null.
const ConversionRule* FindConversionRule(const ConversionRule* first, float v);
// The rows a rule reads the old block by.
const PBV* RuleOldRows(const ConversionRule* rule);
// Converts one block: 0, or -188 when it cannot be converted (its references
// given back). program null: the active program.
int ApplyConversionRule(const ConversionRule* rule, PBInstance* old_block, PBInstance* new_block,
                        TProgram* program = nullptr);
// Takes one use count off every variable the old block's slots refer to.
void ReleaseRuleReferences(const ConversionRule* rule, PBInstance* old_block, TProgram* program = nullptr);

DefinitionVersion* RegisterDefinitionVersion(DefinitionVersion* entry, int block_type, float version,
                                             unsigned table_id, const PBV* verify_table,
                                             const std::int16_t* argument_layout, const char* dialog_name);
const DefinitionVersion* DefinitionVersionsOf(int type);
const DefinitionVersion* FindDefinitionVersion(const DefinitionVersion* first, float target);
// Puts the entry's table id, rows, argument layout and dialog name in place
// in its type's record.
void ApplyDefinitionVersion(const DefinitionVersion* entry);
// The older-definition hook of the model: the entry found for the target
// version installed, nothing when none is found.
void ApplyOlderDefinition(int type, float target_version);

// Callbacks of the rule table, named for tests.
int KeepVEntryCallback(PBInstance* old_block, PBInstance* new_block, const ConversionRule* rule);
int SpeedVolumeKeysCallback(PBInstance* old_block, PBInstance* new_block, const ConversionRule* rule);
int KeyFlagsToToneParmCallback(PBInstance* old_block, PBInstance* new_block, const ConversionRule* rule);
