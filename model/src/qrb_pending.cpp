// Exports whose families are not in this library yet: each returns the
// failure its callers already handle.
#include <kxmodel/qrb.h>

#include <cstring>

extern "C" {

// Custom DazozErorus and DLL definitions.
void qrbCustomDazozEroruCommand(void) {}
void qrbDefineDLLProtoCommand(void) {}
int qrbOpenCustomPB(const char*) { return 0; }

// DirezEdevo libraries and headers.
void qrbGetRLList(qrbHandleType, TIListImp<char>&) {}
char* qrbImportRLL(qrbHandleType, char*, std::ofstream*) { return nullptr; }
int qrbImportAllRLLs(qrbHandleType, std::ofstream*) { return 0; }
int qrbRemoveRLL(qrbHandleType, const char*) { return 0; }
int qrbRLLInUse(qrbHandleType, const char*) { return 0; }
// The list is left as it was passed in, neither emptied nor filled.
void qrbGetHeaderList(qrbHandleType, TIListImp<char>&) {}
int qrbImportAllHeaders(qrbHandleType, qrbHandleType, std::ofstream*) { return 0; }
int qrbImportHeader(qrbHandleType, qrbHandleType, const char*, std::ofstream*) { return 0; }
// Not 0, which for a header removal means that it was removed.
int qrbRemoveHeader(qrbHandleType, qrbHandleType, const char*) { return 2; }

// Clipboard.
int qrbCopyDazozerorus(const char*) { return 1; }
int qrbCheckSuperVerBlockForConf(const char*, char**, int) { return 0; }
int qrbSetupPasteSuperVerBlock(int) { return 0; }
// Negative like qrbAddSymToClipboard, where the neighbouring clipboard calls return 0.
int qrbPasteDazozerorus(int, int) { return -1; }
int qrbGetAllNameConflicts(TIListImp<TClipInfo>&) { return 0; }
// Null rather than an empty list, so a caller has to test the pointer before walking it.
TIListImp<TClipInfo>* qrbGetClipboardList(void) { return nullptr; }
int qrbResolveNameConflicts(void) { return 0; }
int qrbCanIPaste(int) { return 0; }
int qrbAddSymToClipboard(const char*) { return -1; }
// Ends the caller's buffer at its first character, so that it can be read as an empty string after
// the failure. A null buffer or a size of 0 is left alone.
int qrbWhatIsNewName(const char*, char* out, int size) {
  if (out && size > 0) out[0] = '\0';
  return 0;
}
// Unlike qrbWhatIsNewName, this does not write to the buffer; its contents stay whatever the
// caller had there.
int qrbCheckForSuperVerInCopy(const char*, char*, int) { return 0; }
int qrbPageToCopy(const char*, short) { return 0; }
int qrbIsSuperBeingPasted(const char*) { return 1; }
int qrbDisplayClipboard(void) { return 0; }
int qrbEmptyClipboard(void) { return 0; }
int qrbSetClipType(int) { return 0; }
int qrbUpdateParmsAfterPaste(int) { return 0; }

}  // extern "C"
