// A second designer: opens an application as a user through the session
// manager, reports what it sees, holds it until its input ends, then closes
// it and ends its session. In "edit" mode it shares the program folder of
// the test, edits the application and lets the auto-save tick write it.
#include "sessionfixture.h"

#include <session/winapp.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 6) return 2;
  const bool edit = std::strcmp(argv[5], "edit") == 0;
  if (!edit && kxsessiontest::MakeProgramDir("peer").empty()) return 2;
  KXWinApp app(::GetModuleHandleA(nullptr), [] { return HWND(nullptr); });
  SetFaultHandler(&app);
  int rc = app.InitSession(kxshell::ParseCommandLine(kxsessiontest::LineFor(argv[1], argv[2])), 3, 0);
  KXUserApp* opened = rc == 0 ? app.OpenApplication(argv[3], std::atoi(argv[4])) : nullptr;
  std::printf("rc=%d blocks=%s\n", opened ? 0 : 1, opened ? kxsessiontest::BlockNames(*opened).c_str() : "");
  std::fflush(stdout);
  if (opened && edit) {
    kxsessiontest::AddBlock(*opened, 393, "Edited", 500, 100);
    std::printf("%s\n", app.OnAutoSaveTimer() == 0 ? "saved" : "not saved");
    std::fflush(stdout);
  }
  char c;
  while (read(0, &c, 1) > 0) {
  }
  int closed = opened ? app.CloseApplication(*opened) : -1;
  app.TermSession();
  SetFaultHandler(nullptr);
  std::printf("closed=%d\n", closed);
  std::fflush(stdout);
  return 0;
}
