// The main frame's File, Edit, View, Options, Define and Help commands. Each
// page command works on the active application window: its program, the
// page it shows and that page's view, gathered into a CommandTarget by the
// frame (or by a test on a page window it made).
#pragma once
#include <windows.h>

#include <string>
#include <vector>

class EditChild;
class UIMDIFrame;
class KXSession;
struct KXCommandContext;
namespace flow {
class Program;
class Page;
class DazozEroru;
}  // namespace flow
namespace clip {
class ClipboardProgram;
}

namespace kxshell {

struct CommandTarget {
  UIMDIFrame* frame = nullptr;  // status texts and repaints; may be null
  bool hasEditWindow = false;   // an application window is active
  EditChild* view = nullptr;    // its page view (null: message 19)
  flow::Program* program = nullptr;
  flow::Page* page = nullptr;
  clip::ClipboardProgram* clipboard = nullptr;
  KXSession* session = nullptr;
};

// The page-command guard: without an application window the status text
// (33, or 34 for the zoom commands) and a beep; without a page view message
// 19. True when the command may go on; endEdit ends an in-place note edit.
bool PageCommandGuard(CommandTarget& t, UINT statusId = 33, bool endEdit = false);

// Every application window recomputes its panes' metrics, or builds their
// display objects again.
void RecalcAllWindows();
void RebuildAllWindows();

// Edit commands ------------------------------------------------------------

enum class EditOp { Delete, Cut, Copy, Rename };
// The message (string id) that refuses the edit of a protected block type,
// or 0 when the type may be edited.
UINT ProtectedBlockMessage(int type, EditOp op);

void CmDelete(CommandTarget& t);
void CmCut(CommandTarget& t);
void CmCopy(CommandTarget& t);
void CmPaste(CommandTarget& t);
void CmCancelPaste(CommandTarget& t);
void CmRename(CommandTarget& t);
void CmBlockProperties(CommandTarget& t);
// 4096 to 4123 toggles one listed output, 4124 shows all, 4125 hides all.
void CmOutputs(CommandTarget& t, UINT id);
void CmRerouteLine(CommandTarget& t);
void CmStubLine(CommandTarget& t);
void CmCreateTextNote(CommandTarget& t);
void CmEditTextNote(CommandTarget& t);
void CmTextNoteFont(CommandTarget& t);

// The page view's mouse mode while a paste waits for its place.
inline constexpr int kMousePastePlacement = 4;
// The page view's mouse mode while a new note waits to be outlined.
inline constexpr int kMouseNotePlacement = 5;

// View commands ------------------------------------------------------------

// The zoom the application opens at next time.
void KeepZoom(flow::Program* program, int percent);

// The zoom a zoom command leaves: percentage and step.
struct Zoom {
  int percent;
  int step;
};
// From the zoom and the step NormalizeZoom gave (steps 1-11 are the eleven
// percentages, 0 a free one).
Zoom ZoomIn(int percent, int normalizedStep);
Zoom ZoomOut(int percent, int normalizedStep);

void CmZoom(CommandTarget& t, UINT id);
void CmScroll(CommandTarget& t, UINT id);
// Print Setup: the printer dialog, then the windows' metrics and the active
// page view's grid from the printer chosen.
void CmPrintSetup(CommandTarget& t);
// Page Grid: on only with a default printer (else message 8051), off always.
void CmPageGrid(CommandTarget& t);
// View > Palette opens or closes the block palette; View > Full Screen
// switches the frame.
void CmPalette(CommandTarget& t);
void CmFullScreen(CommandTarget& t);
// Set Default Text Note Font: the font new notes take.
void CmDefaultNoteFont(CommandTarget& t);

// The address of the online documentation on the session's server (the
// session title up to its first blank): empty when that name is neither a
// host name nor a host name with a port, so nothing is opened.
std::string OnlineDocumentationAddress(const std::string& sessionTitle);
// Starts a program with an argument vector, never through a shell, without
// waiting; false when it could not be started.
bool StartProgram(const std::vector<std::string>& argv);
// The tutorial program beside the help folder's value: "<drive and folder
// of HelpDir>crvtutor.EXE" as a local path.
std::string TutorialProgram(const std::string& helpDir);

// Help, tutorial and online documentation; 0 when started.
int CmHelpCommand(CommandTarget& t, UINT id);

// File commands ------------------------------------------------------------

// Saves the window's application to its program file: 1 written, 0 not
// (cancelled, read-only, or the write failed and was reported; the
// application then stays modified).
int SaveProgramFile(CommandTarget& t);

// The application object's session, and its File command (-1 without a
// session).
KXSession* CurrentSession();
int SessionFileCommand(KXSession* session, UINT id, const char* entry);
// The session's command on the current application's items and reports;
// false when the session has none (the frame's guard answers then).
bool SessionItemCommand(KXSession* session, UINT id);

// The active application window of the frame as the commands see it.
CommandTarget FrameTarget(UIMDIFrame& frame);
// Runs a command of these menus on the target; false when the id is none
// of theirs.
bool RunCommand(CommandTarget& t, UINT id);
// What the command states read of the frame's active page view: the kind
// and count of its selection, an in-place note edit, the clipboard.
void FillSelectionContext(KXCommandContext& c, UIMDIFrame* frame);

// The frame's command table asks here first.
bool RunFrameCommand(UIMDIFrame& frame, UINT id);

}  // namespace kxshell
