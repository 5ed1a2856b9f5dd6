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
}  // namespace flow

namespace windowprobe {
std::string PageName(const flow::Page* page);
// Adds a further page to the program.
flow::Page* AddPage(flow::Program* program, const char* name);
flow::Page* MainPage(const flow::Program* program);
// A program with its Main page that no session holds.
flow::Program* MakeProgram(const char* file);
void DeleteProgram(flow::Program* program);
// Every open document window's panes follow the change.
void Notify(flow::Page* page, int action);
// The palette's groups and icons.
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
}  // namespace windowprobe
