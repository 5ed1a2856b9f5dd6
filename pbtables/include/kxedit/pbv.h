// Parameter row record (PBV), verify tables and change tables.
//
// In memory a row is a natural struct with the members below; its stored
// form is a fixed 102-byte little-endian image (see ReadPBVImage and
// WritePBVImage), never a memory copy of the struct.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

struct ChangeAction;

// Control kinds (PBV::UIElement).
enum PBVControlKind : std::uint8_t {
  PBV_CHECKBOX = 1,  // 16-bit word: RadioCheckBase when on, 0 when off
  PBV_RADIO = 2,     // 16-bit word: the chosen button
  PBV_EDIT = 3,      // 18-byte reference slot
  PBV_COMBO = 5,     // 18-byte slot; constant pointer holds a 48-byte text buffer
};

// Value kinds (PBV::FieldRepresentation).
enum PBVValueKind : std::uint8_t {
  PBV_CONSTANT = 1,
  PBV_VARIABLE = 2,
  PBV_EITHER = 3,
};

// Exit and parameter flag bits (PBV::GotoNotOnIcon).
enum PBVExitFlag : std::uint8_t {
  PBV_EXIT_HIDDEN = 1,         // listed hidden; parameter rows carry it too
  PBV_EXIT_LIST_FLAG4 = 2,     // passed on to the exit list as its flag 4
  PBV_EXIT_FAILURE = 4,        // with PBV_EXIT_GROUPED: the failure group
  PBV_EXIT_GROUPED = 8,        // one icon exit for the group
  PBV_EXIT_LIST_FLAG8_16 = 16, // passed on as flag 16 with PBV_EXIT_FAILURE, else 8
};

// One change-table condition: the array ends with Test == -1.
struct ChangeCondition {
  std::int16_t Test;            // 0: value differs; 2 on a combo: otherwise; other: equals
  const char* ValueText;        // compared text
  const ChangeAction* Actions;  // ended by an action whose Row is -1
};

// Change mask bits (ChangeAction::ChangeMask).
enum ChangeMaskBit : std::uint16_t {
  CHG_KINDS = 1,         // Allowed1 .. MinNumber
  CHG_RANGE = 2,         // MinValRange, MaxValRange (NeedItBeInRange becomes 1)
  CHG_STRSIZE = 4,       // StrSize
  CHG_TYPE = 8,          // ScalarType (NumRadioInArray 1 for type 35, else 0)
  CHG_VALIDATOR = 16,    // SpecialRange
  CHG_EXITFLAGS = 32,    // GotoNotOnIcon
  CHG_VALUEKIND = 64,    // FieldRepresentation
  CHG_MAKE_EXIT = 128,   // target becomes an exit labelled with the source's value
  CHG_DERIVE_KINDS = 256 // target's kinds and type follow the source's reference
};

// One change action (63 bytes in the original layout): the array ends with Row == -1.
struct ChangeAction {
  std::int16_t Row;            // target row in the same table
  std::int16_t ValueKind;      // 1, 2: decimal number; 3, 5: the text; other: keep value
  std::int16_t ControlState;   // run-time forms: 0 enable, 1 disable, 2 hide, 3 show
  std::int16_t Button;         // radio button the state applies to, -1 all
  std::int16_t Reserved;
  const char* ValueText;       // "^": no value
  const char* Caption;         // "^": keep the label
  std::int16_t BlankRule;      // 0 required, 1 may be blank, -1 unchanged
  std::uint16_t ChangeMask;    // ChangeMaskBit
  std::uint32_t Allowed1;
  std::uint32_t Allowed2;
  std::int16_t AddStructs;
  std::int16_t StructNum;
  std::int16_t WholeArray;
  std::int16_t MinNumber;
  double MinValRange;
  double MaxValRange;
  std::int16_t StrSize;
  std::int16_t ScalarType;
  std::uint8_t SpecialRange;
  std::uint8_t Reserved2;
  std::uint8_t FieldRepresentation;
  std::uint8_t Reserved3;
  std::uint8_t GotoNotOnIcon;
};

// One parameter row. Allowed1 .. MinNumber are contiguous (16 bytes), so a
// change rule may replace them as one block.
struct PBV {
  char Name[32];                     // label, zero-terminated; Name[0] == 0 ends a table
  std::uint8_t UIElement;            // PBVControlKind
  std::uint8_t FieldRepresentation;  // PBVValueKind
  std::int16_t ScalarType;           // data type number of the value
  void* ControlPtr;                  // bound control while a form shows the row
  std::int8_t NumRadioInArray;       // by control kind: button count, combo id, picker flag
  std::uint8_t RadioCheckBase;
  std::int16_t FieldOffset;          // offset of the value in the block's parameter data
  std::uint32_t Allowed1;            // bit n: variables of type n accepted
  std::uint32_t Allowed2;            // bit n: variables of type 32 + n accepted
  std::int16_t AddStructs;           // -1: any user structure as well
  std::int16_t StructNum;            // one accepted user structure type, 0 none
  std::int16_t WholeArray;           // > 0: an array may be given without an index
  std::int16_t MinNumber;
  std::int16_t StrSize;              // string value size including terminator (type 6)
  double MinValRange;
  double MaxValRange;
  std::uint8_t NeedItBeInRange;
  std::uint8_t SpecialRange;         // validator number
  std::uint8_t CanFieldBeBlank;
  std::uint8_t CanFieldBeWrong;
  std::uint8_t SkipMe;
  const char* GotoStrs;              // exit label; non-null makes the row an exit
  std::uint8_t GotoNotOnIcon;        // PBVExitFlag
  const ChangeCondition* GrayTab;    // change table, null: none
  std::int16_t ControlIndex;
  const char* InitValue;             // initial value text, null: none
  const char* RadioNames;            // "|"-separated button texts of a radio group
};

// A verify table: rows ended by a row whose Name begins with a zero byte.
using VerifyTable = const PBV*;

// Sizes and offsets of the stored row image.
inline constexpr std::size_t kPBVImageSize = 102;
inline constexpr std::size_t kMaxPBVRows = 41;  // largest built-in table

namespace pbvimage {
inline constexpr std::size_t Name = 0, UIElement = 32, FieldRepresentation = 33,
    ScalarType = 34, ControlPtr = 36, NumRadioInArray = 40, RadioCheckBase = 41,
    FieldOffset = 42, Allowed1 = 44, Allowed2 = 48, AddStructs = 52, StructNum = 54,
    WholeArray = 56, MinNumber = 58, StrSize = 60, MinValRange = 62, MaxValRange = 70,
    NeedItBeInRange = 78, SpecialRange = 79, CanFieldBeBlank = 80, CanFieldBeWrong = 81,
    SkipMe = 82, GotoStrs = 83, GotoNotOnIcon = 87, GrayTab = 88, ControlIndex = 92,
    InitValue = 94, RadioNames = 98;
}  // namespace pbvimage

// The 32-bit pointer slots of a stored row. Written as 0 for null and 1 for
// a set pointer; on reading they are reported here and never dereferenced.
struct PBVPointerSlots {
  std::uint32_t ControlPtr = 0;
  std::uint32_t GotoStrs = 0;
  std::uint32_t GrayTab = 0;
  std::uint32_t InitValue = 0;
  std::uint32_t RadioNames = 0;
};

// Writes the 102-byte image of a row into out (kPBVImageSize bytes).
void WritePBVImage(const PBV& row, unsigned char* out);

// Reads the 102-byte image at the start of `image`; the row's pointers come
// back null and the stored slot values go to slots when given. Name is always
// zero-terminated. An image shorter than kPBVImageSize is refused: false, with
// the row (and slots) left empty.
bool ReadPBVImage(std::span<const unsigned char> image, PBV& row, PBVPointerSlots* slots);

// Rows of a table before its end row; 0 for a null table.
std::size_t VerifyTableRowCount(VerifyTable table);

// Byte size of a table's image, end row included: 102 x (rows + 1); 0 for null.
std::size_t VerifyTableByteSize(VerifyTable table);

// First row whose Name equals name exactly; -1 when none.
int VerifyTableFindRow(VerifyTable table, const char* name);
