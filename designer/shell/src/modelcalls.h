// The shell's calls of the model library, kept apart from the soft objects'
// headers (the two name a block handle differently).
#pragma once
#include <cstddef>
#include <cstdint>

namespace kxshell::model {

const char* ProductName();
void UpdateDefinitions(const char* serverVersion);
void ToggleBackTypes();
void LoadUserDefined();
void FreeUserDefined();
void SetNotificationMessage(unsigned message);

// The model's editor windows over the editor library, the closing of a
// program's editors, and the password encoder of the client library.
void InstallEditorsAndEncoder();
void RemoveEditorsAndEncoder();

// The qrbSDO exports, with the block handle as a plain pointer.
int SdoSymbolOffset(int type, const char* name);
char SdoSymbolType(int type, const char* name);
void* SdoSymbolPtr(int type, const char* name, void* block, int offset);
void* SdoAllocateMem(int type, const char* name, void* block, int offset);
// The bytes of a parameter's value (a check box's word, an edit's value).
std::size_t SdoValueSize(int type, const char* name);
const char* SdoOutputName(int type, int n, void* block);
const char* SdoOutputConnection(int type, int n, void* block);
unsigned short SdoOutputApplicable(int type, void* block, const char* label);
void SdoSetIconFinished(void* block, int finished);

}  // namespace kxshell::model
