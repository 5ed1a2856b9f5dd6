// What the item tests need beside the session manager's header: the server's
// multimedia files of an application, real WAV and TIFF files, and the
// designer clipboard's copy and paste of blocks.
#pragma once
#include <string>

class KXUserApp;
namespace clip {
class ClipboardProgram;
}

namespace itemstest {

// The file of a record ("R5.voice") in the application's multimedia folder
// on the server.
std::string MmfsFile(const KXUserApp& app, const std::string& record);
std::string MultimediaPath(const KXUserApp& app);
std::string ReadFile(const std::string& path);
bool WriteWav(const std::string& path);
bool WriteG4Tiff(const std::string& path);   // one bilevel page, group 4 coded
bool WriteRgbTiff(const std::string& path);  // one colour page

clip::ClipboardProgram* MakeClipboard();
void DestroyClipboard(clip::ClipboardProgram* clipboard);
// Copies the named block of the application's main page; 0 or the model's error.
int CopyBlock(clip::ClipboardProgram& clipboard, KXUserApp& app, const char* name);
// Pastes the clipboard's blocks onto the application's main page.
int PasteBlocks(clip::ClipboardProgram& clipboard, KXUserApp& app);
// The page editor's paste onto the main page: the clashes asked about in
// their dialogs, the items pasted, then the blocks; 0, 2 cancelled or failed.
int PasteAsTheEditorDoes(clip::ClipboardProgram& clipboard, KXUserApp& app);

}  // namespace itemstest

namespace itemstest {
// A parameter of the first block of the application's main page, set and
// read as the model keeps it (text).
bool SetEntry(KXUserApp& app, const char* field, const char* text);
std::string Entry(KXUserApp& app, const char* field);
// The id (scope) of the application's symbol of that name; -1 when none.
int SymbolId(KXUserApp& app, const std::string& name);
int ClipSymbolId(clip::ClipboardProgram& clipboard, const std::string& name);
}  // namespace itemstest

struct Symbol;
namespace flow {
class Page;
}
namespace itemstest {
// A voice sentence of the application's program with three components: a
// recording of a file, a number whose file a variable (Count) names, and a
// spoken text with neither file nor description.
Symbol* AddSentence(KXUserApp& app, const char* name, int scope);
// A function page of the application's program.
flow::Page* AddFunctionPage(KXUserApp& app, const char* name);
// The symbol of that name in the application's program, null when none.
Symbol* FindSymbol(KXUserApp& app, const char* name);
}  // namespace itemstest
namespace itemstest {
flow::Page* MainPage(KXUserApp& app);
}  // namespace itemstest
