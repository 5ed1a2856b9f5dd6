// Dial-up networking: no dialer on this machine.
#include <kxtoolkit/kxtoolkit.h>

namespace {
constexpr DWORD kNoDialer = ERROR_NOT_SUPPORTED;
}

DWORD CRAS::Dial(const char* entry) {
  if (!entry || !*entry) return ERROR_INVALID_PARAMETER;
  return kNoDialer;
}

DWORD CRAS::HangUp() {
  connected_ = false;
  return 0;
}

DWORD CRAS::CreateEntry(HWND, std::string&) { return kNoDialer; }
DWORD CRAS::EditEntry(HWND, const char*) { return kNoDialer; }

DWORD CRAS::EnumEntries(std::string*, int, int* count) {
  if (count) *count = 0;
  return 0;
}

std::string CRAS::GetErrorText(DWORD code) {
  switch (code) {
    case 0: return "The operation completed successfully.";
    case ERROR_INVALID_PARAMETER: return "No phonebook entry was named.";
    case kNoDialer: return "Dial-up networking is not available on this machine.";
    default: return "Dial-up networking error " + std::to_string(code) + ".";
  }
}
