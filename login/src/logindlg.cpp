// The login dialogs (built next; for now they refuse).
#include "logindlg.h"

bool RunLoginDialog() { return false; }

bool RunPasswordPrompt(const std::string&, const std::string&, const std::string&,
                       const std::string&, const std::string&, int, int, std::string&,
                       std::string&) {
  return false;
}
