// Dial-up networking: no dialer on this machine.
#include <kxtoolkit/kxtoolkit.h>

namespace {
constexpr DWORD kNoDialer = ERROR_NOT_SUPPORTED;
constexpr DWORD kNoEntry = 623;  // the phonebook entry does not exist
}  // namespace

// Succeeds even without a dialer and clears the latest error, so a failure shows only on dialling
// or making an entry.
BOOL CRAS::Initialize() {
  last_ = 0;
  return TRUE;
}

BOOL CRAS::EnumEntries(std::vector<std::string>& names) {
  names.clear();
  last_ = 0;
  return TRUE;
}

// Fail records the code and returns it; as the code is nonzero, the comparison gives FALSE while
// GetLatestErrorText can still explain why.
BOOL CRAS::CreatePhonebookEntry(HWND) { return Fail(kNoDialer) == 0; }
BOOL CRAS::EditPhonebookEntry(HWND, const char*) { return Fail(kNoDialer) == 0; }
// Both codes are nonzero, so the result is FALSE for every name; only the recorded reason differs.
BOOL CRAS::GetEntryProperties(const char* entry) {
  return Fail(entry && *entry ? kNoEntry : ERROR_INVALID_PARAMETER) == 0;
}

DWORD CRAS::Dial(const char* entry) {
  if (!entry || !*entry) return Fail(ERROR_INVALID_PARAMETER);
  return Fail(kNoDialer);
}

// Leaves the latest error alone, so its text can still be read after hanging up.
DWORD CRAS::HangUp() {
  connected_ = false;
  return 0;
}

std::string CRAS::GetLatestErrorText() const { return GetErrorText(last_); }

std::string CRAS::GetErrorText(DWORD code) {
  switch (code) {
    case 0: return "The operation completed successfully.";
    case ERROR_INVALID_PARAMETER: return "No phonebook entry was named.";
    case kNoDialer: return "Dial-up networking is not available on this machine.";
    case kNoEntry: return "The phonebook entry does not exist.";
    default: return "Dial-up networking error " + std::to_string(code) + ".";
  }
}
