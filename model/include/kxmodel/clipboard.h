// The process-wide clipboard of the model: a hidden program holding copied
// DazozErorus, pages and what they use, the items that record each copied
// thing, and the copy, compare and paste operations over them.
#pragma once


#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include <kx/object.h>

#include <kxmodel/program.h>
#include <kxmodel/progfile.h>

inline constexpr int kClipNameSize = 128;

// Item kinds.
enum ClipKind : int {
  kClipBlock = 1, kClipPage = 2, kClipSentence = 3, kClipVariable = 4, kClipStruct = 5, kClipFax = 6,
};
// Clip types.
enum ClipType : int { kClipEmpty = 0, kClipBlocks = 1, kClipWholePage = 2, kClipStructDef = 5 };

// A page parameter or End Block exit to add to a page's interface after a paste.
struct TParmInfo {
  char Name[kClipNameSize];
  std::int32_t Type;
  std::int32_t Size;
};
// A goto output that must lead to the block of that name after a paste.
struct TSymbolPFixup {
  SymbolRef* Slot;
  char Name[kClipNameSize];
};
// A page in the copy and the name it gets in the target.
struct TPageInfo {
  char Name[kClipNameSize];
  char NewName[kClipNameSize];
  std::int32_t Flag;
};

// Structure and symbol comparisons: 0 equal, 1 different.
int MembersDiffer(const StructMember* a, const StructMember* b, int with_names);
int StructDefsDiffer(const StructDef* a, const StructDef* b, int with_names);
int SymbolsDiffer(const Symbol* a, TProgram* pa, const Symbol* b, TProgram* pb, int with_names);
// Two voice-sentence values: the same elements, paths, items and words.
int VoiceSentencesDiffer(const SentenceElement* a, TProgram* pa, const SentenceElement* b, TProgram* pb,
                         int with_names);
int SymbolRefsDiffer(const SymbolRef* a, TProgram* pa, const SymbolRef* b, TProgram* pb, int with_names);

// A new definition of that name in program with the definition's words,
// members and member numbers; use count 0. 0, or 1 when it cannot be made.
int CopyStructDef(const StructDef* def, const char* name, TProgram* program);

class TQrbClipboard {
 public:
  explicit TQrbClipboard(void* module);
  ~TQrbClipboard();
  TQrbClipboard(const TQrbClipboard&) = delete;
  TQrbClipboard& operator=(const TQrbClipboard&) = delete;

  TProgram* Program() const { return program_; }
  std::uint32_t SourceSequence = 0;
  std::int16_t ClipType = kClipEmpty;
  char PageToCopy[kClipNameSize] = {};

  void SetPageToCopy(const char* name) { std::snprintf(PageToCopy, sizeof PageToCopy, "%s", name ? name : ""); }

  const std::vector<TClipInfo*>& Items() const { return items_; }
  const std::vector<TSymbolPFixup*>& Fixups() const { return fixups_; }
  const std::vector<TPageInfo*>& Pages() const { return pages_; }
  const std::vector<TParmInfo*>& Parms() const { return parms_; }

  int Empty();
  TClipInfo* LastItem() const { return items_.empty() ? nullptr : items_.back(); }
  int AddItem(const char* name, int kind, int dependent);
  // The item of a name by the key rule (name, and the scope for a sentence).
  TClipInfo* FindItem(const char* name, int scope = -1) const;
  void AddParmInfo(const char* name, int type, int size);
  void AddPageInfo(const char* page);
  TPageInfo* FindPageInfo(const char* page) const;
  void SetPageNewName(const TClipInfo* item);
  // After a page of the clipboard program is renamed: the copied items
  // local to it take the new page name.
  void RenamePageItems(const char* old_page, const char* new_page);
  int IsPageBeingPasted(const char* name) const;
  int NameUsedInClipboard(const char* name) const;
  int FindCalledVerificationPage(const PBInstance* instance, char* out, std::size_t size) const;

  // The name that name gets in program, written to out (kClipNameSize + 4
  // bytes at least); returns the item of that name, or null.
  TClipInfo* MakeTargetName(const char* name, char* out, std::size_t size, TProgram* program);

  int AddStructDef(const StructDef* def, TProgram* program, int dependent);
  int CopySymbol(const Symbol* symbol, const char* name, TProgram* source, TProgram* target, int dependent);
  int CopySymbolRef(SymbolRef* out, const SymbolRef* source, TProgram* source_program, int dependent);
  int PasteSymbolRef(SymbolRef* out, const SymbolRef* clipped, TProgram* target);
  int CopyInstance(PBInstance** out, const PBInstance* instance, TProgram* source);
  // A sentence value into the clipboard program (source another program) or
  // out of it into target, its references copied or pasted: 0, or 1 (what
  // was made is in *out, to be freed with the symbol).
  int CopySentence(SentenceElement** out, const SentenceElement* value, TProgram* source, TProgram* target);
  int PasteInstance(PBInstance** out, const PBInstance* clipped, const char* name, TProgram* target);
  int PasteStructDefs(TProgram* target);
  int Paste(TProgram* target, int application_number);
  int FixPageParms(int from_clipboard, int mode);
  void ResolvePBFixups(TProgram* program);

  int CollectNameConflicts(std::vector<TClipInfo*>& list, TProgram* target);
  // Appends a new item of that name (Kind 0) when the target has a symbol
  // or structure definition of it; the list owns it (see ConflictList).
  int AddIfNameTaken(std::vector<TClipInfo*>& list, TProgram* target, const char* name);
  // Items AddIfNameTaken made, freed with the clipboard's next Empty.
  std::vector<TClipInfo*>& Extra() { return extra_; }

 private:
  Symbol* FindClipSymbol(const char* name) const;
  void DropFixupsInto(const PBInstance* inst);
  int CopyValue(Symbol* made, const Symbol* symbol, const char* name, TProgram* source, TProgram* target);

  TProgram* program_ = nullptr;
  std::vector<TClipInfo*> items_;
  std::unordered_multimap<std::string, TClipInfo*> by_name_;
  std::vector<TSymbolPFixup*> fixups_;
  // Fix-ups not yet resolved (a copy resolves after each block).
  std::vector<TSymbolPFixup*> pending_;
  std::vector<TPageInfo*> pages_;
  std::vector<TParmInfo*> parms_;
  std::vector<TClipInfo*> extra_;
};

// The library's clipboard; made by the load step (CreateModelClipboard),
// null before.
TQrbClipboard* ModelClipboard();
TQrbClipboard* CreateModelClipboard(void* module);
void DestroyModelClipboard();

// Finds a symbol of any kind with page-scoped lookup off (restored).
Symbol* FindAnySymbol(TProgram* program, const char* name);
