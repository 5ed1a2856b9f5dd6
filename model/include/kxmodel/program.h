// The program object: one open program's symbol trees, structure list, pages
// and settings, with the symbol, reference, size and name operations that
// the rest of the model stands on. Operations act on this program; the
// library-wide active program is ActiveProgram().
#pragma once

#include <cstddef>
#include <cstdint>

#include <win/types.h>

#include <kxmodel/records.h>
#include <kxmodel/symtree.h>
#include <kxmodel/types.h>

// A custom DazozEroru type record: its name, use count and block-script text.
struct CustomDazozEroruType {
  char Name[kSymbolNameSize];
  int UseCount;
  char* Code;  // owned, or null
  CustomDazozEroruType* Next;
};

// The 6-byte value of a page symbol.
struct PageRecord {
  const void* Interface;  // the page's interface table
  std::int16_t PageType;
};

// Frees a page value with the interface table it owns (every table but the
// shared empty one).
void FreePageValue(PageRecord* page);

inline constexpr int kVoiceTextSize = 50;

class TProgram {
 public:
  // parent: the designer window object (not owned); window: its handle.
  // The program becomes active unless quiet is set; unless quiet it gets its
  // system variables (a failure is shown and left in ConstructionStatus).
  TProgram(void* parent, HWND window, void* model_module, int quiet);
  ~TProgram();
  TProgram(const TProgram&) = delete;
  TProgram& operator=(const TProgram&) = delete;

  // Fields, in the record's order.
  HWND Window = nullptr;
  void* Parent = nullptr;
  void* ModelModule = nullptr;
  void* DialogModule = nullptr;
  CustomDazozEroruType* CustomTypes = nullptr;
  Symbol* Trees[kBuiltinTypeCount] = {};
  StructureList* Structures = nullptr;
  Symbol* Libraries = nullptr;
  Symbol* Headers = nullptr;
  void* CustomGroup = nullptr;
  std::int32_t CustomGroupCapacity = 0;
  void* PageGroups[3] = {};
  std::int32_t PageGroupCapacities[3] = {};
  Symbol* CurrentPage = nullptr;
  const char* CurrentPageName = nullptr;
  std::int32_t OnMain = 1;
  std::int32_t ScopedLookup = 1;
  std::int32_t PastePageMode = 0;
  std::int32_t VarPickMode = 1;
  std::int32_t Destroying = 0;
  double Version = 0;
  SymbolRef PromptPath{}, UserVoicePath{}, VoiceIndexPath{}, VoicePath{};
  char PromptPathText[kVoiceTextSize] = {}, UserVoicePathText[kVoiceTextSize] = {},
       VoiceIndexPathText[kVoiceTextSize] = {}, VoicePathText[kVoiceTextSize] = {};
  std::int32_t DazozEroruCount = 0;
  char* DllText = nullptr;
  std::int32_t CustomEditorOpen = 0;
  std::int32_t DllEditorOpen = 0;
  void* DllEditor = nullptr;
  std::uint32_t SequenceNumber = 0;
  // Result of creating the system variables at construction (0 or a code).
  int ConstructionStatus = 0;

  void SetCurrentPage(Symbol* page);

  // Trees.
  // The root slot of the tree of a type (0..63, 65, 66, or a user structure
  // type with a definition); null for any other.
  Symbol** TreeOf(int type);
  Symbol* InsertSymbol(const Symbol& prototype, int type, int count_use);
  Symbol* FindSymbol(const char* name, int type);
  bool IsVisibleOnCurrentPage(const Symbol* s) const;
  Symbol* FindSymbolOfKinds(const char* name, const SymbolKindMask& mask);
  int RenameSymbol(Symbol* s, const char* new_name);
  int DeleteSymbol(const char* name, int type);
  Symbol* CreateDazozEroruSymbol(const char* name);
  // Creates a symbol after the name check; pages get their page record.
  int CreateSymbol(Symbol*& out, const char* name, int kind, int size, int can_delete,
                   int invisible, int scope, int show_errors, int page_type);
  // Live symbols of a kind 0..63.
  int CountLiveSymbols(int kind);

  // Name checks (codes of the message table, 0 when good).
  int CheckIdentifier(const char* name, int max_length, char extra);
  int CheckNewName(const char* name, int max_length, char extra);
  int CheckStructName(const char* name);

  // Structure list.
  StructDef* FindStructDef(int type);
  StructDef* FindStructDefByName(const char* name);
  int RenameStructDef(const char* old_name, const char* new_name);
  StructDef* StructDefOfRef(const char* text);
  void AddStructSize(const StructDef* def, int* total);
  void StructTypesOfSize(std::uint32_t set[2], int size);
  // A new user structure at the head of the list; null when memory runs out
  // or the name does not fit.
  StructDef* CreateStructDef(const char* name, int cant_delete, int members_invisible, int from_header);
  // Appends a new member to a definition; null when memory runs out or the
  // name does not fit.
  StructMember* AppendStructMember(StructDef* def, const char* name, int type, int size);
  int TypeNumberByName(const char* name, const char* const* table);

  // References and sizes.
  void ParseSymbolRef(const char* text, SymbolRef* out, const SymbolKindMask* kinds, int* type_out);
  void FormatSymbolRef(char* out, std::size_t out_size, SymbolRef* ref);
  int SymbolRefType(const SymbolRef* ref, int* size_out);
  int CountSymbolRef(const SymbolRef* ref, int add);
  int TypeSize(int type);
  // Zero-fills a value of the type: its first byte for types 1, 6 and 20,
  // then TypeSize bytes, never more than the type's value size for a
  // built-in type.
  void ClearValue(void* value, int type);

  int CreateSystemVariables();

  // Frees every content (blocks, symbols, user structures, custom types).
  void Clear();

  // Blocks.
  Symbol* FindBlockSymbol(const char* name);

 private:
  friend class ProgramAccess;
  int CheckMemberRefTypes(int type, const SymbolKindMask* kinds);
  // Every name ever filed in this program's trees leaves its two bits here,
  // so a name without both is in no tree.
  void NoteName(const char* name);
  bool MayHoldName(const char* name) const;
  std::uint64_t name_filter_[1024] = {};
};

// Library-wide state.
TProgram* ActiveProgram();
void SetActiveProgram(TProgram* p);
CustomDazozEroruType** CurrentCustomTypes();
// The next sequence number (starting at 1) and its reset for tests.
std::uint32_t PeekProgramSequence();

// Symbol record helpers. Init refuses a name that does not fit (31
// characters) and then leaves the record zeroed apart from the header.
bool SymbolInit(Symbol* s, const char* name, int size, int type, int can_delete, int invisible,
                int scope, int array_size, int is_const);
void SymbolSetIsStructType(Symbol* s, int type);

int SymbolValueSize(const Symbol* s);
int MemberValueSize(const StructMember* m);

// Name checks that need no program.
int IsReservedWord(const char* name);
int IsReservedBlockName(const char* name);
int CheckMemberName(const char* name, const StructDef* def);

// Text helpers.
int SplitDottedName(const char* text, char* part1, char* part2, char* part3);
char* PagePrefix(const char* name, char* out);  // out holds kSymbolNameSize
bool IsStructTypeInSet(int type, const SymbolKindMask& mask);
Symbol* FindScopedSymbol(Symbol* node, int scope, int sentence_number);

// The block instance services.
struct PBInstance;
const struct PBV* DazozEroruVerifyTable(int type, const PBInstance* instance);
const std::int16_t* InstanceLayoutOf(int type);
const std::int16_t* PageExitMap(int type, const PBInstance* instance);
void FreeInstanceData(PBInstance* instance, TProgram* program);
void FreeBlockValues(PBInstance* instance, const struct PBV* table, TProgram* program);
void DisconnectGotosTo(Symbol* tree, const PBInstance* instance, TProgram* program);
void FreeAllBlocks(Symbol* tree, TProgram* program);
void RefreshBlockTree(Symbol* tree, TProgram* program);

// The DazozEroru definitions for a server release: the program-file version
// text and number to write for, and the mode (1 current, 2 an older
// version). The release text matches "2.0", "1.07", "1.06" or "1.0" (in that
// order) only when found from its second character on.
struct ReleaseDefinitions {
  const char* VersionText;
  float Version;
  int Mode;
};
inline constexpr float kCurrentFileVersion = 8.05f;
ReleaseDefinitions ChooseReleaseDefinitions(const char* release);
// Chooses the release's definitions and, for an older release, has every
// type with older definitions take the first at or above the target (the
// conversion table's definition versions).
ReleaseDefinitions UpdateDazozEroruDefinitions(const char* release);

// Appends (through add) the name of every member of def whose type is in
// the two-word set; a structure-typed member whose own structure has a
// wanted member first as "@name", then by its name (see the rules in the
// source).
using MemberNameSink = void (*)(void* context, const char* name);
void ListMembersOfKinds(TProgram& program, const StructDef* def, const std::uint32_t set[2],
                        MemberNameSink add, void* context);

// The dialog resource module object each program makes: the window half
// installs the maker (it loads the module once per process and shows the
// failure itself, returning null) and the matching free. None until then.
using DialogModuleMakerFn = void* (*)();
using DialogModuleFreeFn = void (*)(void* module);
void SetDialogModuleHooks(DialogModuleMakerFn make, DialogModuleFreeFn free);
// Whether the window half installed both.
bool DialogModuleHooksSet();
