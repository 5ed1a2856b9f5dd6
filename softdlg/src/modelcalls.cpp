// Calls into the model library, kept apart from the soft objects' headers.
#include <kxmodel/qrb.h>

#include "modelcalls.h"

int KXGetAllNameConflicts(TIListImp<TClipInfo>& list) { return qrbGetAllNameConflicts(list); }
