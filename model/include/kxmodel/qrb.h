// The model library's interface: the flat qrb exports of kxmodel, its four
// exported integer variables, its status codes and the records the exports
// fill. The designer and every test of the interface use only this header.
#pragma once

#include <cstdint>
#include <cstdio>
#include <iosfwd>

#include <bids/listimp.h>
#include <win/types.h>

class KXRecordStream;
struct Symbol;
struct SymbolRef;
struct PBInstance;
struct TClipInfo;
namespace kxbuf {
class PrintState;
}
namespace report {
struct ComboStruct;
}
// The print job of the reports and an entry of a report code table.
using PrintState = kxbuf::PrintState;
using ComboStruct = report::ComboStruct;
class TWindow;

// The opaque handle of the interface: a program, a page or DazozEroru symbol,
// a DazozEroru instance, a reference or a fax document value, by export.
typedef void* qrbHandleType;

// Status codes of the interface.
enum qrbStatus : int {
  qrbOK = 0,
  qrbReported = -1,         // failure already shown to the user
  qrbNoMemory = -2,         // out of memory; or a voice sentence conversion failed on read
  qrbNoProgram = -3,        // no active program
  qrbInUse = -4,            // a variable is still referenced
  qrbNameClash = -5,        // clashes with a structure, custom DazozEroru or symbol
  qrbBadName = -6,          // not a valid identifier, or too long
  qrbReservedWord = -7,
  qrbNotDeletable = -8,
  qrbUnresolved = -9,       // a reference that does not resolve
  qrbFileError = -10,       // a program file could not be read or written
  qrbNoRoom = -11,          // out of memory, too many groups, or no such goto output
  qrbUserStopped = 9754,    // the user stopped a read or write in a question box
};

// Notification codes (first parameter of the registered message).
enum qrbNotification : int {
  qrbNotifyBlockChanged = 1,   // record: qrbBlockNotice
  qrbNotifyBuildStart = 3,
  qrbNotifyBuildEnd = 4,
  qrbNotifyCompileFailed = 5,
  qrbNotifyPagesChanged = 6,   // record: qrbPageKindNotice
  qrbNotifyBlockData = 8,      // record: qrbBlockNotice
  qrbNotifyShowPage = 10,      // record: qrbShowPageNotice
};
inline constexpr unsigned UM_MODELCHANGED = 2029;

struct qrbBlockNotice {
  qrbHandleType Program;
  qrbHandleType Instance;
};
struct qrbPageKindNotice {
  qrbHandleType Program;
  int PageKind;  // 1 DirezEdevo pages, 2 Verification Block pages
};
struct qrbShowPageNotice {
  qrbHandleType Program;
  char PageName[88];
};

// The iteration record of qrbGetDazozEroruInfo (program form).
struct qrbBlockIterInfo {
  qrbHandleType Instance;
  qrbHandleType InstanceAgain;
  std::int16_t FuncType;
  const char* Comment;
  std::int16_t X;
  std::int16_t Y;
};

// The variable information record of qrbGetVariableInfo.
struct qrbVariableInfo {
  std::int32_t Reserved;
  const char* Text;
  std::int16_t Type;
  std::int16_t Size;
  void* Address;
  std::int16_t RefCnt;
};

// Palette records.
inline constexpr int qrbMaxOutputs = 40;
inline constexpr int qrbGroupItems = 30;   // items of a group, the last one ends it
inline constexpr int qrbMaxGroups = 30;    // group pointers of a table, the last one null
struct DazozEroruOutput {
  const char* Label;
  std::uint8_t Flags;
  std::uint8_t Ordinal;
  std::uint8_t ExitGroup;
};
struct DazozEroruInfo {
  const char* Name;
  const char* Name2;
  const char* Bitmap;
  std::uint8_t OutputCount;
  std::int16_t Type;
  DazozEroruOutput Outputs[qrbMaxOutputs];
};
struct PaletteGroup {
  const char* Name;
  const char* Tag;
  const char* Caption;
  const char* Bitmap;
  std::uint8_t System;
  DazozEroruInfo Items[qrbGroupItems];
};
typedef PaletteGroup* IconInfoTable;  // the caller's array has room for qrbMaxGroups

// The four exported variables; their exported names begin with an underscore.
extern "C" std::int32_t qrbUnconditionalBuild __asm__("_UnconditionalBuild");
extern "C" std::int32_t qrbAppErrorExists __asm__("_appErrorExists");
extern "C" std::int32_t qrbClbFailure __asm__("_clbFailure");
extern "C" std::int32_t qrbIgnoreVoiceSentenceError __asm__("_IgnoreVoiceSentenceError");

extern "C" {

// Version and constants.
int qrbGetVersion(void);
int qrbMaxDazozEroruType(void);
int qrbCustomDazozEroruType(void);
const char* qrbGetProductName(void);
const char* qrbGetVoiceType(void);
const char* qrbGetDazozEroruName(int type);
int qrbIsNameUsed(const char* name, int kind);
void qrbTurnObsoletePBPink(qrbHandleType instance);
void qrbSetSQLPBFinished(qrbHandleType instance, int value);
int qrbToggleBackTypes(void);  // the new value of the flag
unsigned qrbSetNotificationMessage(unsigned message);

// Program object.
int qrbLoadUserDefINI(void);
int qrbFreeUserDefINI(void);
void qrbUpdateDazozeroruDefinitions(const char* release);

// Programs and pages.
qrbHandleType qrbAddProgram(HWND parent, int clipboard);
int qrbRemoveProgram(qrbHandleType program);
int qrbActivateProgram(qrbHandleType program);
// The named-field form goes through the record stream the designer's own
// sections share (neither opened nor closed here; a read leaves it right
// after the model part's last line; file may then be null); without one,
// the raw form of the C stream is read.
int qrbReadProgram(FILE* file, KXRecordStream* stream, short mode, std::ofstream* log);
int qrbWriteProgram(FILE* file, KXRecordStream* stream, short mode);
qrbHandleType qrbCreatePage(const char* name, int type, int clipboard);
void qrbRenamePage(qrbHandleType page, const char* new_name, int kind_code, int clipboard);
void qrbRemovePage(qrbHandleType page, int clipboard);
void qrbActivatePage(qrbHandleType page);
qrbHandleType qrbFindPage(const char* name);
int qrbPageInUse(qrbHandleType page);
int qrbGetPageType(qrbHandleType program, const char* name);
int qrbSetPageType(qrbHandleType program, const char* name, int type);
int qrbGetAllPageNames(char** out, unsigned short max);
int qrbCloseGFaxEditor(qrbHandleType program);
int qrbIdleAction(long count);
int qrbActivateMainPage(qrbHandleType fax_value);

// DazozErorus and gotos.
qrbHandleType qrbCreateDazozEroru(int type, const char* name, int& failed, const char* extra);
void qrbModifyDazozEroru(qrbHandleType instance);
qrbHandleType qrbDeleteDazozEroru(qrbHandleType instance, int clipboard);
int qrbRenameDazozEroru(qrbHandleType instance, const char* new_name, int& out);
qrbHandleType qrbFindDazozEroru(const char* name, int global, int clipboard);
int qrbIsDazozEroruFinished(qrbHandleType instance);
qrbBlockIterInfo* qrbGetDazozEroruInfo(qrbHandleType program);
int qrbSetDazozEroruEntry(qrbHandleType instance, const char* field, void* value);
int qrbVerifyDazozEroruEntry(qrbHandleType instance, const char* field, const char* text, HWND window);
// out holds an int for check boxes and radio groups, else a text of size bytes.
void* qrbGetDazozEroruEntry(qrbHandleType instance, const char* field, void* out, int size);
int qrbExecuteDazozEroruChangeTables(qrbHandleType instance);
int qrbUsesDefaultDazozEroruInfo(qrbHandleType instance);
int qrbVerifyPBEntries(qrbHandleType instance);
int qrbUpdatePBInfo(qrbHandleType instance);
int qrbGetNumPBs(void);
// Stores at most capacity symbols.
int qrbGetAllPBSymbols(qrbHandleType* out, int capacity);
const char* qrbGetSBName(qrbHandleType symbol);
int qrbGetPBType(qrbHandleType symbol);
int qrbIsPBComplete(qrbHandleType symbol);
int qrbIsPBUseVariable(qrbHandleType symbol, const char* variable);
int qrbIsPBUseVSentence(qrbHandleType symbol, const char* sentence);
int qrbIsPBInPage(qrbHandleType symbol, const char* page);
int qrbItsAReservedPB(const char* name);
int qrbCreateGoto(qrbHandleType instance, qrbHandleType target, int output);
void qrbDeleteGoto(qrbHandleType instance, const char* label);
qrbHandleType qrbGetGotoConnection(qrbHandleType instance, int output);
int qrbPrintAppPB(const char* block_name, HDC dc, PrintState* state, int& y, int& page);
int qrbSetupComboString(int mode, ComboStruct* a, ComboStruct* b, ComboStruct* c, ComboStruct* d,
                        ComboStruct* e);

// Symbols, variables, structures and their dialogs.
SymbolRef* qrbSelectVariable(const char* text, int flags, long mask, long mask2, HWND window);
int qrbAddVariable(const char* name, int kind, int size, int scope, int can_delete, int invisible);
int qrbDeleteVariable(SymbolRef* reference, int force);
int qrbDeleteVariableText(const char* reference, int force);  // text form
void qrbReferenceVariable(const char* reference, int add);
void qrbReferenceVariableRef(SymbolRef* reference, int add);  // handle form
qrbVariableInfo* qrbGetVariableInfo(SymbolRef* reference);
qrbVariableInfo* qrbGetVariableInfoText(const char* reference, int strip);  // text form
int qrbSetupVariable(const char* reference, const char* value);
int qrbAddSymbol(qrbHandleType& out, const char* name, int kind, int size, int scope, int can_delete,
                 int invisible, void* value);
int qrbDeleteSymbol(const char* name, int kind);
int qrbRenameVoiceFaxItem(qrbHandleType item, const char* new_name);
const char* qrbGetSymbolName(qrbHandleType symbol);
int qrbIsNameInUse(const char* name);
qrbHandleType qrbFindSymbol(const char* name);
// Stores at most capacity symbols.
int qrbGetATypeOfSymbols(qrbHandleType* out, short kind, int capacity);
int qrbGetTreeSize(short kind);
int qrbIsTextInVSentence(qrbHandleType sentence, const char* text);
void qrbDefineVariableCommand(void);
void qrbDefineStructureCommand(void);
int qrbDefineVoiceSentenceCommand(void);
qrbHandleType qrbPickVoiceSentence(TWindow* parent, const char* name);
void qrbPrintVoiceSentenceCommand(void);
void qrbPrintPBInfoCommand(void);

// Build.
int qrbBuildProgram(const char* path, int customer_id, int application_id, int type, std::ofstream* log,
                    int trace, int option, int stub);
int qrbBuildLibrary(const char* path, int type, std::ofstream* log, int trace, int option, int stub);

// Custom DazozErorus and DLL definitions.
void qrbCustomDazozEroruCommand(void);
void qrbDefineDLLProtoCommand(void);
int qrbOpenCustomPB(const char* name);

// DirezEdevo libraries and headers.
void qrbGetRLList(qrbHandleType program, TIListImp<char>& list);
char* qrbImportRLL(qrbHandleType program, char* name, std::ofstream* log);
int qrbImportAllRLLs(qrbHandleType program, std::ofstream* log);
int qrbRemoveRLL(qrbHandleType program, const char* name);
int qrbRLLInUse(qrbHandleType program, const char* name);
void qrbGetHeaderList(qrbHandleType program, TIListImp<char>& list);
int qrbImportAllHeaders(qrbHandleType program, qrbHandleType scratch, std::ofstream* log);
int qrbImportHeader(qrbHandleType program, qrbHandleType scratch, const char* file_name, std::ofstream* log);
int qrbRemoveHeader(qrbHandleType program, qrbHandleType scratch, const char* file_name);

// Soft-data access.
int qrbSDOGetSymbolOffset(int type, const char* field);
unsigned char qrbSDOGetSymbolType(int type, const char* field);
void* qrbSDOGetSymbolPtr(int type, const char* field, qrbHandleType instance, int offset);
void* qrbSDOAllocateMem(int type, const char* field, qrbHandleType instance, int offset);
const char* qrbSDOGetOutputDataName(int type, int output, qrbHandleType instance);
const char* qrbSDOGetOutputDataConnection(int type, int output, qrbHandleType instance);
char* qrbSDOGetOutputDataRequired(int type, int output, qrbHandleType instance);
void qrbSDOSetOutputDataRequired(int type, int output, qrbHandleType instance, char value);
int qrbSDOIsPBUnfinished(qrbHandleType instance, int complete);
unsigned short qrbSDOIsOutputOptionalApplicable(int type, qrbHandleType instance, const char* label);
void qrbSDOSetIconFinished(qrbHandleType instance, int value);

// Clipboard. Exports that write a name into a caller's buffer take its size.
int qrbCopyDazozerorus(const char* block_name);
int qrbCheckSuperVerBlockForConf(const char* page_name, char** new_name, int size);
int qrbSetupPasteSuperVerBlock(int mode);
int qrbPasteDazozerorus(int fix, int flag);
int qrbGetAllNameConflicts(TIListImp<TClipInfo>& list);
TIListImp<TClipInfo>* qrbGetClipboardList(void);
int qrbResolveNameConflicts(void);
int qrbCanIPaste(int what);
int qrbAddSymToClipboard(const char* name);
int qrbWhatIsNewName(const char* name, char* out, int size);
int qrbCheckForSuperVerInCopy(const char* block_name, char* out, int size);
int qrbPageToCopy(const char* page, short is_new);
int qrbIsSuperBeingPasted(const char* page_name);
int qrbDisplayClipboard(void);
int qrbEmptyClipboard(void);
int qrbSetClipType(int type);
int qrbUpdateParmsAfterPaste(int from_clipboard);

// Palette lists. table has room for qrbMaxGroups pointers.
int qrbGetDazozEroruList(IconInfoTable* table, int set, int a, int b, int c, int d, int e);
DazozEroruInfo* qrbGetDazozEroruInfoOfInstance(qrbHandleType instance, DazozEroruInfo* info);  // instance form
PaletteGroup* qrbGetCustomDazozErorus(qrbHandleType program);
PaletteGroup* qrbGetPageDazozErorus(qrbHandleType program, int which);
PaletteGroup* qrbGetRLLPageDazozErorus(qrbHandleType program, const char* library_name);

}  // extern "C"
