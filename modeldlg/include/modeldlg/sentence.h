// Voice-sentence components: the component list that is the value of every
// voice-sentence symbol (kind 35), the component kinds and their names, the
// eleven prompt databases, the user-defined sentence types of QUERBALT.INI,
// the table of highest prompt numbers, and the list operations the
// voice-sentence dialogs, the conversion of old programs and the printout
// share.
#pragma once

#include <cstddef>
#include <cstdint>

#include <kxmodel/progfile.h>
#include <modeldlg/promptdlg.h>

class TProgram;
struct Symbol;

// The in-memory value the program file reads and writes: a component per
// element, its prompt records as the element's parts. The location is
// PathVar/PathRef/PathText, the prompt ItemVar/ItemRef/ItemText.
using SentenceComponent = SentenceElement;
using ComponentPrompt = SentencePart;

inline constexpr int kSentenceTextSize = 128;  // location and prompt texts
inline constexpr int kSentenceKindCount = 36;  // kinds 0..35 of the name table
inline constexpr int kFirstUserKindLookup = 57;
inline constexpr int kUserKindBase = 100;

// Kind groups.
inline bool IsPromptKind(int k) { return k == 0 || k == 34; }
inline bool IsNumberKind(int k) { return k >= 2 && k <= 16; }
inline bool IsDateKind(int k) { return k >= 12 && k <= 16; }
inline bool IsDirectKind(int k) { return k == 32 || k == 33 || k == 35; }

// The kind-name table, indexed by kind 0..35 and ended by an empty entry;
// unused kinds hold ".".
extern const char* const kComponentKindNames[kSentenceKindCount + 1];
// Whether a kind is one of the table's named kinds (not a placeholder).
bool IsOfferedKind(int kind);
// The text cut at its first tab: the kind of the first equal table entry,
// else 100 + the language table of the first user-defined type of that
// name, else -1.
int ComponentKindByName(const char* text);
// The name of a kind into out: a table entry for kinds 0..35, the user type's
// name for a kind of 57 or more whose language table matches, else the
// decimal number of kind - 100 (kinds of 57 and above) or of the kind.
void ComponentKindName(int kind, char* out, std::size_t size);

// Prompt databases, always in this order (kPromptDatabaseCount of them).
const char* PromptDatabaseName(int index);      // "SYSTEM", "USER", "DATABASE1".. ; null outside
const char* PromptDatabaseVariable(int index);  // "_PR_SYSTEM" ..; null outside
int PromptDatabaseIndex(const char* variable_name);   // -1 when not one of the eleven
int PromptDatabaseIndexByName(const char* display_name);
const char* DatabaseDisplayName(const char* variable_name);  // null when not in the list
const char* DatabaseVariableName(const char* display_name);  // null when not in the list

// User-defined sentence types.
struct UserSentenceType {
  std::int32_t MediaFlag;  // 0 "Voice", else 1
  char Name[128];
  std::int32_t LanguageTable;
};
// Reads the section "User Defined Multimedia Sentence Types" of QUERBALT.INI
// (replacing an earlier table); the number of types.
int LoadUserDefinedSentenceTypes();
int FreeUserDefinedSentenceTypes();
const UserSentenceType* UserSentenceTypes(int* count);

// Highest prompt number in use per database; 999 at start.
std::uint32_t* HighestPromptNumbers();
void ResetPromptNumbers();
void ScanPromptNumbers(TProgram* p);
// Raises the database's entry to n when it is below n.
void RaisePromptNumber(int database, std::uint32_t n);
// The leading decimal number of a text (0 when none), saturating.
std::uint32_t LeadingNumber(const char* text);

// Zeroed records; null when memory runs out.
SentenceComponent* NewSentenceComponent();
ComponentPrompt* NewComponentPrompt();
// The n-th component from 0, or null.
SentenceComponent* ComponentAt(int n, SentenceComponent* list);
int ComponentCount(const SentenceComponent* list);
// n = 0 or an empty list: first; otherwise after the n-th component counted
// from 1. False (nothing linked; the caller keeps c) when n is negative or
// past the end.
bool InsertComponent(int n, SentenceComponent** list, SentenceComponent* c);
void AddComponentPrompt(SentenceComponent* c, ComponentPrompt* prompt);
// Removes the component at n (0 the first), releasing its counted
// references, prompt records, comment and itself; nothing past the end.
void RemoveComponent(int n, SentenceComponent** list, TProgram* p);
// Releases one unlinked component (its Next is not followed).
void ReleaseComponent(SentenceComponent* c, TProgram* p);
void RemoveAllComponents(SentenceComponent** list, TProgram* p);
// A copy of the list in the same program, every flagged reference counted
// once more, one prompt record per component from the source's first; 0 or
// -102 (then *out is empty and nothing stays counted).
int CopyComponentList(const SentenceComponent* source, SentenceComponent** out, TProgram* p);

// A counted reference of p to the text's symbol (kinds of the mask); false
// when it does not resolve.
bool MakeCountedRef(TProgram* p, const char* text, SymbolRef* out, const SymbolKindMask& kinds);
// Releases a counted reference.
void ReleaseCountedRef(TProgram* p, SymbolRef* ref);

// Marks the voice sentence deleted and removes its components: 0, -147 none
// of that name, -109 in use, -110 not deletable.
int ClearVoiceSentence(TProgram* p, const char* name);

// The value of a sentence copied from one program into another (or the
// same): every part copied, every reference resolved again by its text in
// target and counted there. 0; -102 out of memory; -127 a reference that does
// not resolve in target. On failure *out is empty and nothing stays counted.
int CopySentenceValue(const SentenceComponent* source, TProgram* from, TProgram* target,
                      SentenceComponent** out);
// 0 when two values hold the same components (references compared by the
// text they name), else 1.
int SentenceValuesDiffer(const SentenceComponent* a, TProgram* pa, const SentenceComponent* b,
                         TProgram* pb);
// Whether a component refers to a symbol of that exact name.
int SentenceUsesSymbol(TProgram* p, Symbol* sentence, const char* name);
// Whether a component's comment contains the text, without regard to case.
int SentenceCommentContains(Symbol* sentence, const char* text);

// The editor's and the printout's column texts of a component: database
// display name (empty for direct kinds), the shown prompt or location, and
// "size   mm/dd/yy hh:mm am" of its file when the shown item is a literal
// whose file exists (else empty).
void ComponentDatabaseText(TProgram* p, const SentenceComponent* c, char* out, std::size_t size);
void ComponentShownText(TProgram* p, const SentenceComponent* c, char* out, std::size_t size);
void ComponentFileText(TProgram* p, const SentenceComponent* c, char* out, std::size_t size);
// kind name, tab, database, tab, shown text, tab, file text.
void ComponentLine(TProgram* p, const SentenceComponent* c, char* out, std::size_t size);
// The directory (value) of a database variable reference; "" when none.
const char* DatabaseDirectory(const SentenceComponent* c);
