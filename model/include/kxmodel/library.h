// Library-wide state of the model library behind the qrb exports.
#pragma once

#include <string>

#include <kxmodel/program.h>
#include <kxmodel/qrb.h>

class TModule;
class TWindow;

// The process's clipboard object (clipboard.h).
#include <kxmodel/clipboard.h>

namespace qrblib {

// The library's module "qrbDLL" (null when it could not be made) and the
// result of the load steps (0, or -1 when the module could not be made).
TModule* ModelModule();
int LoadStatus();
TQrbClipboard* Clipboard();
TProgram* ClipboardProgram();
// The program an export with a clipboard flag acts on.
TProgram* Target(int clipboard);
// The parent of the library's dialogs.
TWindow* DialogParent();
void SetDialogParent(TWindow* parent);
// Whether the structure and variable dialogs offer the 'b' built-in types.
int BackTypes();
int ToggleBackTypes();

// Writes "ERROR: " + text + "\n" to the log and sets the two error flags.
void LogError(std::ofstream* log, const char* text);

inline TProgram* Prog(qrbHandleType h) { return static_cast<TProgram*>(h); }
inline Symbol* Sym(qrbHandleType h) { return static_cast<Symbol*>(h); }
inline PBInstance* Inst(qrbHandleType h) { return static_cast<PBInstance*>(h); }

}  // namespace qrblib
