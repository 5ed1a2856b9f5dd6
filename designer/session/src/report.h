// The session's reports through the module's fault handler, and the wait
// cursor around a server call.
#pragma once
#include <kx/fault.h>

#include <string>

namespace kxsession {

// A message of the string table with an OK button; the answer code.
int Tell(UINT msgId, int severity);
int Tell(UINT msgId, int severity, const std::string& insert);
// A Yes/No question: true for Yes.
bool AskYes(UINT msgId, const std::string& insert, bool defaultYes = true);

// Whether the name may name an application's files: the platform's name
// check and none of \ / : * ? " < > |.
bool IsFileNameText(const std::string& name);

// Whether the program diagnostics are on (a level other than None).
bool DiagnosticsOn();

class WaitCursor {
 public:
  WaitCursor();
  ~WaitCursor();
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

 private:
  HCURSOR m_Old;
};

}  // namespace kxsession
