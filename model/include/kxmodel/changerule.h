// The row fields a change action's mask replaces.
#pragma once

#include <kxedit/pbv.h>

// Sets the row fields the action's ChangeMask names (CHG_KINDS ..
// CHG_VALUEKIND); the exit and kind-following bits are left to the caller.
// True when the row's exit flags changed.
bool ApplyChangeMask(PBV& row, const ChangeAction& a);

// Mask bits ApplyChangeMask carries out.
inline constexpr unsigned kChangeMaskRowFields =
    CHG_KINDS | CHG_RANGE | CHG_STRSIZE | CHG_TYPE | CHG_VALIDATOR | CHG_EXITFLAGS | CHG_VALUEKIND;
