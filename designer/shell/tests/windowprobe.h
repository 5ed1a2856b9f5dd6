// What the window tests read of the flow objects, kept apart from the
// session manager's headers (the model's and the soft objects' headers name
// a block handle differently).
#pragma once
#include <string>

namespace flow {
class Program;
class Page;
class UIObject;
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
}  // namespace windowprobe
