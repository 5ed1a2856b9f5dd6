// Exports whose families are not in this library yet: each returns the
// failure its callers already handle.
#include <kxmodel/qrb.h>

#include <cstring>

extern "C" {

// The library and header lists wait for the list container.
void qrbGetRLList(qrbHandleType, TIListImp<char>&) {}
void qrbGetHeaderList(qrbHandleType, TIListImp<char>&) {}

// The clipboard's item lists wait for the list container.
int qrbGetAllNameConflicts(TIListImp<TClipInfo>&) { return 0; }
TIListImp<TClipInfo>* qrbGetClipboardList(void) { return nullptr; }

}  // extern "C"
