// What the window tests read of the flow objects, kept apart from the
// session manager's headers (the model's and the soft objects' headers name
// a block handle differently).
#pragma once
#include <string>
#include <vector>

namespace flow {
class Program;
class Page;
class UIObject;
class GroupIcon;
class DazozEroruIcon;
class Icons;
}  // namespace flow

namespace windowprobe {
std::string PageName(const flow::Page* page);
// Adds a further page to the program (kind 1 a DirezEdevo, 2 a
// Verification Block page).
flow::Page* AddPage(flow::Program* program, const char* name, int kind = 1);
flow::Page* MainPage(const flow::Program* program);
// A program with its Main page that no session holds.
flow::Program* MakeProgram(const char* file);
void DeleteProgram(flow::Program* program);
// Every open document window's panes follow the change.
void Notify(flow::Page* page, int action);
// The palette's groups and icons; the obsolete block types' icon set.
flow::Icons* ObsoleteIcons();
std::vector<flow::GroupIcon*> GroupsOf(const flow::Icons* icons);
bool IsShown(const flow::GroupIcon* group);
std::string GroupName(const flow::GroupIcon* group);
std::vector<flow::DazozEroruIcon*> IconsOf(const flow::GroupIcon* group);
int TypeOf(const flow::DazozEroruIcon* icon);
// A group of the name with no blocks (the palette's stand-ins for the
// application's own groups carry these names); deleted by the caller.
flow::GroupIcon* MakeGroup(const char* name);
void DeleteGroup(flow::GroupIcon* group);
// The model's handle of the program.
void* ModelHandle(const flow::Program* program);
// A block of the page by name.
flow::UIObject* FindBlock(const flow::Page* page, const char* name);
// The program's count of open windows.
int OpenWindows(const flow::Program* program);
// The zoom the application keeps for its next opening.
int StoredZoom(const flow::Program* program);
// The block's model handle, its views in every pane, a connection of one
// of its outputs made in the model alone (0 when the model took it), and
// the block its goto of that label leads to (null without one).
void* BlockHandle(const flow::UIObject* block);
int ViewCount(const flow::UIObject* object);
int ConnectInModel(flow::UIObject* from, flow::UIObject* to, int output);
flow::UIObject* GotoTarget(const flow::UIObject* from, const char* label);
// The program's Verification Blocks group (its pages as blocks) as the
// model lists them now; null when it has none.
flow::GroupIcon* LoadVerificationGroup(flow::Program* program);
}  // namespace windowprobe
