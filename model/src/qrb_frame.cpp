// Constant exports, the notification message and the program-independent
// settings.
#include <cstring>

#include <kxmodel/catalogue.h>
#include <modeldlg/sentence.h>
#include <kxmodel/messages.h>

#include <win/msgbox.h>

#include <kxmodel/library.h>

extern "C" {

int qrbGetVersion(void) { return 512; }
int qrbMaxDazozEroruType(void) { return kDazozEroruTypeCount; }
int qrbCustomDazozEroruType(void) { return kCustomDazozEroruType; }

// The name is copied once into a static buffer, so callers get the same pointer on every call and
// must not free it.
const char* qrbGetProductName(void) {
  static char name[16];
  if (!name[0]) std::strcpy(name, "Corvala");
  return name;
}

const char* qrbGetVoiceType(void) { return "Rhetorex"; }
const char* qrbGetDazozEroruName(int type) { return DazozEroruDisplayName(type); }
// Answers 0 whatever the name and kind, without consulting the program's symbols.
int qrbIsNameUsed(const char*, int) { return 0; }
void qrbTurnObsoletePBPink(qrbHandleType) {}
void qrbSetSQLPBFinished(qrbHandleType, int) {}
int qrbToggleBackTypes(void) { return qrblib::ToggleBackTypes(); }

// Hands the number to the model and returns that same number, not the previous setting.
unsigned qrbSetNotificationMessage(unsigned message) {
  SetModelNotificationMessage(message);
  return message;
}

// Passes on the result of the sentence type loader; qrbFreeUserDefINI is its counterpart.
int qrbLoadUserDefINI(void) {
  return LoadUserDefinedSentenceTypes();
}

int qrbFreeUserDefINI(void) {
  return FreeUserDefinedSentenceTypes();
}

void qrbUpdateDazozeroruDefinitions(const char* release) { UpdateDazozEroruDefinitions(release); }

}  // extern "C"
