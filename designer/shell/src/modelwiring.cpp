// The shell's calls of the model library and the services the model leaves
// to the designer: its editor windows over the editor library, the closing
// of a program's editors, and the password encoder of the client library.
#include <kxmodel/build.h>
#include <kxmodel/catalogue.h>
#include <kxmodel/entries.h>
#include <kxmodel/host.h>
#include <kxmodel/program.h>
#include <kxmodel/qrb.h>
#include <kxmodel/types.h>

#include <cstring>

#include "modelcalls.h"

namespace kxshell::model {

const char* ProductName() { return qrbGetProductName(); }
void UpdateDefinitions(const char* serverVersion) { qrbUpdateDazozeroruDefinitions(serverVersion); }
void ToggleBackTypes() { qrbToggleBackTypes(); }
void LoadUserDefined() { qrbLoadUserDefINI(); }
void FreeUserDefined() { qrbFreeUserDefINI(); }
void SetNotificationMessage(unsigned message) { qrbSetNotificationMessage(message); }

// The designer's editors are the editor library's windows and its encoder is
// the client library's: the model's standard host over both. It is set
// explicitly at start-up (not left to what the library did when it loaded)
// and checked: a seam left unset is refused there, once, with its name.
bool InstallEditorsAndEncoder(HWND owner) {
  qrbSetModelHost(&StandardModelHost());
  return qrbCheckModelHost(owner) == 0;
}

void RemoveEditorsAndEncoder() { qrbSetModelHost(&StandardModelHost()); }

int SdoSymbolOffset(int type, const char* name) { return qrbSDOGetSymbolOffset(type, name); }
char SdoSymbolType(int type, const char* name) { return char(qrbSDOGetSymbolType(type, name)); }
void* SdoSymbolPtr(int type, const char* name, void* block, int offset) {
  return qrbSDOGetSymbolPtr(type, name, block, offset);
}
void* SdoAllocateMem(int type, const char* name, void* block, int offset) {
  return qrbSDOAllocateMem(type, name, block, offset);
}

std::size_t SdoValueSize(int type, const char* name) {
  const PBType* t = DazozEroruType(type);
  for (const PBV* r = t ? t->VerifyTable : nullptr; name && r && r->Name[0]; ++r) {
    if (std::strcmp(r->Name, name) != 0) continue;
    if (r->UIElement == PBV_CHECKBOX || r->UIElement == PBV_RADIO) return sizeof(std::int16_t);
    // The buffer the model makes for the row (five bytes of text for the
    // item number of a voice row).
    return std::size_t(ConstantBufferSize(*r));
  }
  return 0;
}

const char* SdoOutputName(int type, int n, void* block) { return qrbSDOGetOutputDataName(type, n, block); }
const char* SdoOutputConnection(int type, int n, void* block) {
  return qrbSDOGetOutputDataConnection(type, n, block);
}
unsigned short SdoOutputApplicable(int type, void* block, const char* label) {
  return qrbSDOIsOutputOptionalApplicable(type, block, label);
}
void SdoSetIconFinished(void* block, int finished) { qrbSDOSetIconFinished(block, finished); }

}  // namespace kxshell::model
