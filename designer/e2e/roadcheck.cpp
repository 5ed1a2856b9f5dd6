/*
 * Opens a saved application through a session in the test's own process, without a window, and
 * reads back what it holds; until Open succeeds the readers return empty values.
 */
#include "roadcheck.h"

#include <kx/fault.h>
#include <session/winapp.h>
#include <shell/cmdline.h>

namespace e2echeck {

Checker::Checker(const std::string& user, const std::string& password) {
  kxsessiontest::SetProgDir(kxsessiontest::MakeProgramDir("e2e-check-" + user));
  app_ = std::make_unique<KXWinApp>(::GetModuleHandleA(nullptr), [] { return HWND(nullptr); });
  SetFaultHandler(app_.get());
  // A result other than 0 is only remembered here; it surfaces later as Open returning false.
  started_ = app_->InitSession(kxshell::ParseCommandLine(kxsessiontest::LineFor(user, password)), 3, 0) == 0;
}

Checker::~Checker() {
  // The application is closed before its session ends, and the fault handler is cleared before
  // app_, which it points to, is destroyed.
  if (opened_) app_->CloseApplication(*opened_);
  app_->TermSession();
  SetFaultHandler(nullptr);
}

bool Checker::Open(const std::string& name, int id) {
  opened_ = started_ ? app_->OpenApplication(name, id) : nullptr;
  return opened_ != nullptr;
}

std::string Checker::BlockNames() const { return opened_ ? kxsessiontest::BlockNames(*opened_) : ""; }
std::string Checker::GotoTargets(const char* name) const { return opened_ ? GotoTargetsOf(*opened_, name) : ""; }
std::string Checker::Notes(const char* name) const { return opened_ ? NotesOf(*opened_, name) : ""; }
kxsessiontest::ProfileView Checker::Profile() const {
  return opened_ ? kxsessiontest::ProfileOf(*opened_) : kxsessiontest::ProfileView{};
}

}  // namespace e2echeck
