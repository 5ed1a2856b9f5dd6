// What the item records and the item clipboard need of the model and the
// flow document, in plain types: the model's interface and the soft
// objects' headers name a block handle differently, so the two never meet
// in one file.
#pragma once
#include <functional>
#include <string>
#include <vector>

struct Symbol;
struct SymbolRef;
struct TClipInfo;
template <class T>
class TIListImp;
class KXUserApp;
namespace clip {
class ClipboardProgram;
}
namespace flow {
class Page;
}

namespace kxitems {

class ItemBlock;

// The application's program becomes the model's active one.
void ActivateProgram(KXUserApp& app);
// A voice-sentence symbol of the active program: false when the model
// refused it.
bool AddItemSymbol(Symbol*& out, const char* name, int id, void* value);
void DeleteItemSymbol(const char* name);
void RenameItemSymbol(Symbol* symbol, const char* name);
bool IsNameInUse(const char* name);
// Every voice-sentence symbol of the active program.
std::vector<Symbol*> SentenceSymbols();
void AddSymbolToClipboard(const char* name);
// A restriction/permission list symbol of the active program (at most 31
// characters of the name are kept): false when the model refused it.
bool AddListSymbol(Symbol*& out, const char* name, int scope, void* value);
void DeleteListSymbol(const char* name);
// Every restriction/permission list symbol of the active program.
std::vector<Symbol*> ListSymbols();
// The text of a variable reference as the active program formats it; ""
// when it names nothing.
std::string ReferenceText(SymbolRef* reference);
std::string PageName(const flow::Page* page);

// Every block of the application's program.
void ForEachBlock(KXUserApp& app, const std::function<void(ItemBlock&)>& f);
// The clipboard program's item symbols (voice media 0, fax 3) of the old id
// take the new one.
void RenumberClipSymbols(clip::ClipboardProgram* program, int media, int oldId, int newId);
void ClearClipProgram(clip::ClipboardProgram* program);
// Every block of the clipboard program, its program active meanwhile.
void ForEachClipBlock(clip::ClipboardProgram* program, const std::function<void(ItemBlock&)>& f);

// A paste-conflict entry of a voice (media 0) or fax (3) item.
struct PasteEntry {
  int media = -1;
  std::string name;
  int id = 0;
  bool skip = false, replace = false;
  std::string newName;
  int newId = 0;
};
std::vector<PasteEntry> ItemEntries(TIListImp<TClipInfo>& conflicts);

// Whether the item's program is the program.
bool IsProgramOf(const KXUserApp& app, const void* program);

}  // namespace kxitems
