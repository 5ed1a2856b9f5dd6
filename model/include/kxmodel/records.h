// The model's fixed records: symbols (tree nodes), variable references,
// structure definitions and block instances, with their stored byte images.
// In memory they are natural structs; images are written and read field by
// field, little-endian, and a pointer slot of an image holds a 0/1 mark.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

struct PBV;

inline constexpr int kSymbolNameSize = 32;   // 31 characters and the terminator
inline constexpr int kSymbolImageSize = 70;
inline constexpr int kSymbolDataSize = 60;   // Name .. IsConst
inline constexpr std::uint16_t kNewSymbolHeader = 0x403C;

struct Symbol {
  Symbol* left;
  Symbol* right;
  std::uint16_t Header;  // bits 0-13 record bytes after the header, 14-15 balance
  char Name[kSymbolNameSize];
  std::int16_t Size;
  std::int16_t Type;
  std::int16_t IsStructType;
  std::int16_t Invisible;
  std::int16_t CanDelete;
  std::int16_t RefCnt;
  std::int32_t NotInCode;
  std::int16_t Deleted;
  void* Variable;
  std::int16_t Scope;
  std::int16_t ArraySize;
  std::int16_t IsConst;
};

// Balance of a node, kept in Header bits 14-15.
enum SymbolBalance : int { kLeftTaller = 0, kBalanced = 1, kRightTaller = 2 };
inline int SymbolBalanceOf(const Symbol& s) { return (s.Header >> 14) & 3; }
inline void SetSymbolBalance(Symbol& s, int b) {
  s.Header = static_cast<std::uint16_t>((s.Header & 0x3FFF) | ((b & 3) << 14));
}

// Copies the 60 data bytes (Name .. IsConst) of src into dst.
void CopySymbolData(Symbol& dst, const Symbol& src);

// 70-byte image: links written as 0, Variable as a 0/1 mark.
void WriteSymbolImage(const Symbol& s, unsigned char* out);
// Reads the image at the start of `image`: links and Variable come back null;
// *has_value (when given) receives the stored value mark. Name is always
// terminated. An image shorter than kSymbolImageSize is refused: false, with
// s cleared.
bool ReadSymbolImage(std::span<const unsigned char> image, Symbol& s, bool* has_value);

// The filter of a lookup over several symbol kinds.
struct SymbolKindMask {
  std::uint32_t Kinds1;   // bit n: type n (0..31)
  std::uint32_t Kinds2;   // bit n: type 32 + n
  std::int16_t StructMode;  // -1 all user structures, 1 one type, 2 by set or size
  std::int16_t StructArg;
};
inline constexpr SymbolKindMask kAllKinds{0xFFFFFFFFu, 0xFFFFFFFFu, -1, -1};
// The kinds qrbSelectVariable offers for its flags (-1: the two masks as
// given; 16: every value kind; else bits 1 texts, 2 numbers, 4 fax documents,
// 8 dates and times).
SymbolKindMask SelectVariableKinds(int flags, long mask, long mask2);

inline constexpr int kSymbolRefImageSize = 18;

struct SymbolRef {
  Symbol* SymbolPtr;
  std::int16_t StructMemNum;
  void* ConstPtr;          // owned: constant value, or an unresolved name text
  std::int16_t ConstType;
  SymbolRef* ArrayIndex;   // owned nested index reference
  std::int16_t Struct2MemNum;
};

// 18-byte image; pointers as 0/1 marks. Reading leaves pointers null and
// reports the marks; a shorter image is refused (false, r cleared).
struct SymbolRefMarks {
  bool SymbolPtr = false, ConstPtr = false, ArrayIndex = false;
};
void WriteSymbolRefImage(const SymbolRef& r, unsigned char* out);
bool ReadSymbolRefImage(std::span<const unsigned char> image, SymbolRef& r, SymbolRefMarks* marks);

// Frees what the reference owns (constant buffer, nested index, recursively)
// and zeroes it. Counts are not touched.
void ReleaseSymbolRefData(SymbolRef& r);

inline constexpr int kStructNameSize = 30;  // 29 characters and the terminator

struct StructMember {
  char Name[kStructNameSize];
  std::int16_t ElemNum;
  std::int16_t Type;
  std::int16_t Size;  // *STRING size, else 1
  std::int16_t RefCnt;
  char* Comment;
  StructMember* Next;
};

struct StructDef {
  char Name[kStructNameSize];
  std::int16_t TypeNum;
  std::int16_t CantDelete;
  std::int16_t MembersAreInvisible;
  std::int16_t NextStructMemNum;
  StructDef* NextDef;
  StructMember* FstMem;
  std::int16_t RefCnt;
  std::int16_t PutInCurListBox;
  std::uint32_t Allowed1;
  std::uint32_t Allowed2;
  std::int16_t AddStructs;
  std::int16_t StructNum;
  std::int16_t WholeArray;
  std::int16_t MinNumber;
  std::int16_t CheckDefForMem;
  Symbol* VarTree;
  std::int16_t FromHeader;
};

// The program's structure list: {first definition, next user type number}.
struct StructureList {
  StructDef* First;
  std::int16_t NextType;
};

// The shared chain of the 40 built-in structure definitions, head "bMail".
// Linking runs at every program construction and is idempotent.
StructDef* LinkBuiltInStructMembers();
int BuiltinStructCount();           // 40
StructDef* BuiltinStructAt(int i);  // in chain order
// Byte total of a built-in definition as the data gives it.
int BuiltinStructDataTotal(int i);
// True when def is one of the built-in definitions.
bool IsBuiltinStructDef(const StructDef* def);
// The member of a definition with that number, or null.
StructMember* FindStructMember(const StructDef* def, int number);

// Block instances.
inline constexpr int kInstanceSize = 1160;
inline constexpr int kInstanceHeaderSize = 134;
inline constexpr int kParamDataOffset = 136;
inline constexpr int kParamDataSize = 1020;
inline constexpr int kCommentSize = 87;  // 86 characters and the terminator
inline constexpr int kMaxInstanceSlots = kParamDataSize / kSymbolRefImageSize;  // 56

// A block's private verify table: its rows (end row included) and the label
// texts that change rules made for it.
struct PrivateTable;

struct PBInstance {
  char Name[kSymbolNameSize];
  std::int16_t FuncType;
  std::int16_t Page;
  std::int16_t X;
  std::int16_t Y;
  std::int16_t Finished;
  std::int16_t Selected;
  std::int16_t JustGotosLeft;
  std::int16_t Res3;
  char* Comment;  // owned, kCommentSize bytes, or null
  void* Next;
  std::int16_t SelectedGoto;
  std::int16_t NumGotos;
  std::int16_t LineMask;
  unsigned char Reserved[74];
  // Parameter data. Plain bytes (check box and radio words, constant-only
  // fields) live in Data; the 18-byte reference slots that the layout places
  // in the same area are kept beside it as natural records, found by their
  // offset, so that no pointer is ever stored in the byte area.
  unsigned char Data[kParamDataSize];
  struct Slot {
    std::int16_t Offset;
    SymbolRef Ref;
  } Slots[kMaxInstanceSlots];
  std::int16_t SlotCount;
  // Every slot's offset is below SlotTop while SlotTopCount equals
  // SlotCount (kept by InstanceSlot; code that rewrites slot records itself
  // copies the pair with them or sets SlotTopCount to -1).
  std::int16_t SlotTop;
  std::int16_t SlotTopCount;
  std::int16_t SlotLast;  // the index InstanceSlot gave last, tried first
  PrivateTable* Tab;
};

// Slot access in the parameter data, by offset from the start of the data.
// InstanceSlot makes an empty slot on first use; it gives null when the slot
// would not fit in the 1,020 bytes or the offset is negative.
// FindInstanceSlot never makes one.
SymbolRef* InstanceSlot(PBInstance* inst, int offset);
const SymbolRef* FindInstanceSlot(const PBInstance* inst, int offset);
// Whether any live instance may hold the name as unresolved text in one of
// its slots (text constants only); false means none does.
bool AnyInstanceHoldsUnresolvedText(const char* name);
// Address of the bytes at offset in the plain parameter data (null when a
// 16-bit word would not fit).
unsigned char* InstanceWord(PBInstance* inst, int offset);
std::int16_t ReadInstanceWord(const PBInstance* inst, int offset);
void WriteInstanceWord(PBInstance* inst, int offset, std::int16_t v);

// A row of a block's verify table in the block's parameter data: the slot of
// an edit or combo row, the word of a check box or radio group (both at the
// row's FieldOffset), and what a slot holds. Code generation, the reports and
// the forms read a row's value through these, so a row means one thing.
const SymbolRef* RowSlot(const PBInstance* inst, const PBV& row);
std::int16_t RowWord(const PBInstance* inst, const PBV& row);
// A constant typed into the slot (and no reference).
bool SlotHoldsConstant(const SymbolRef* slot);
// A reference to a symbol.
bool SlotHoldsReference(const SymbolRef* slot);

// New zeroed instance, or null when memory runs out.
PBInstance* NewInstance();
void DeleteInstance(PBInstance* inst);  // frees the Comment and private table too

// The 134-byte header image: Comment and Next as 0/1 marks. Reading a shorter
// image is refused: false, inst unchanged.
void WriteInstanceHeaderImage(const PBInstance& inst, unsigned char* out);
bool ReadInstanceHeaderImage(std::span<const unsigned char> image, PBInstance& inst, bool* has_comment);

// The 1,020-byte image of the parameter data by an instance layout (kind,
// offset, count triples ended by kind 0): plain bytes as they are, each
// reference slot as its 18-byte image; bytes no triple names are zero.
// Triples that would leave the area are skipped; false when one was.
bool WriteParameterImage(const PBInstance& inst, const std::int16_t* layout, unsigned char* out);
// Reads an image back: plain bytes into Data, each slot's numbers into its
// slot (pointers null); marks, when given, receives the three pointer marks
// of each slot in layout order (at most kMaxInstanceSlots). An image shorter
// than kParamDataSize is refused: false, inst unchanged.
bool ReadParameterImage(std::span<const unsigned char> image, const std::int16_t* layout,
                        PBInstance& inst, SymbolRefMarks* marks);

struct PrivateTable {
  PBV* Rows;           // rows and end row
  int Count;           // rows before the end row
  char** Texts;        // texts owned by the table (exit labels made by change rules)
  int TextCount;
};
// Copies a table (rows and end row) into a new private table; null when
// memory runs out or the table is null.
PrivateTable* NewPrivateTable(const PBV* table);
void DeletePrivateTable(PrivateTable* t);
// Makes a text owned by the table and returns it (null when memory runs out).
char* PrivateTableText(PrivateTable* t, std::size_t size);
