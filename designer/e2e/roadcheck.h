// An application as the server keeps it, read by the designer's session
// manager in the test's own process (logged in as a user of the test's
// server). Kept apart from the session manager's and the flow document's
// headers, which name a block handle differently.
#pragma once
#include "sessionfixture.h"

#include <memory>
#include <string>

class KXWinApp;

namespace e2echeck {

class Checker {
 public:
  Checker(const std::string& user, const std::string& password);
  ~Checker();
  Checker(const Checker&) = delete;
  Checker& operator=(const Checker&) = delete;
  // Opens the application (and holds it until the checker goes).
  bool Open(const std::string& name, int id);
  // The main page's block names, sorted, joined by ",".
  std::string BlockNames() const;
  // The blocks the named block's gotos lead to, joined by ",".
  std::string GotoTargets(const char* name) const;
  // The named block's notes.
  std::string Notes(const char* name) const;
  kxsessiontest::ProfileView Profile() const;

 private:
  std::unique_ptr<KXWinApp> app_;
  KXUserApp* opened_ = nullptr;
  bool started_ = false;
};

// What the flow document of an open application says (roadflow.cpp).
std::string GotoTargetsOf(const KXUserApp& app, const char* name);
std::string NotesOf(const KXUserApp& app, const char* name);

}  // namespace e2echeck
