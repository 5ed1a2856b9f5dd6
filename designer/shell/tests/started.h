// Checks of the flow document's host, kept apart from the shell's headers
// (the model's and the soft objects' headers name a block handle differently).
#pragma once
#include <win/types.h>

void ExpectFlowHostWired(HWND mainWindow);
void ExpectFlowHostRemoved();
