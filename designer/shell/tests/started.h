// Checks of the flow document's host, kept apart from the shell's headers
// (the model's and the soft objects' headers name a block handle differently).
#pragma once
#include <win/types.h>

#include <functional>

void ExpectFlowHostWired(HWND mainWindow);
// The text the frame's status line shows.
void ExpectStatusLineText(const char* text);
void ExpectFlowHostRemoved();
// Runs the body with the designer started as the program starts it.
void WithStartedDesigner(const std::function<void()>& body);
