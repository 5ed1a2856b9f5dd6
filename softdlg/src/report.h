// Warnings of the soft objects through the fault handler.
#pragma once
#include <initializer_list>

#include <kx/cstring.h>

// Reports message nID with up to three inserts as a warning with an OK
// button; the answer (0 when nothing is shown).
int KXSoftReport(UINT nID, std::initializer_list<CString> inserts);
