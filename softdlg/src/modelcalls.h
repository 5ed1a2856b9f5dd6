#pragma once
#include <bids/listimp.h>

struct TClipInfo;

// The clipboard items whose names clash in the active program, and their number.
int KXGetAllNameConflicts(TIListImp<TClipInfo>& list);
