// First start: the registry key "SOFTWARE\Tavrin\Wendrel\Corvala" under the
// local machine with the folders and the version, the run-time tree and
// "QUERBALT.INI", created with working defaults when missing. Values that
// exist are never changed.
//   ProgDir    the work folder, "C:\Tavrin\Qemba\Uprog\" (drive c of
//              winpath::ToLocal), with its "Export\", "Voice\" and "Fax\".
//   IncludeDir the run-time tree's "include" folder (or $KXSCE_INCLUDE), as a
//              local path with a trailing slash.
//   HelpDir    the run-time tree's "help" folder, trailing slash.
//   BinDir     the folder of the running program, trailing slash.
//   DataDir    the run-time tree's "data" folder, trailing slash.
//   "Corvala Version"  the version text of this build.
#pragma once
#include <string>
#include <win/types.h>

#define CORVALA_REGISTRY_KEY "SOFTWARE\\Tavrin\\Wendrel\\Corvala"
#define CORVALA_PROFILE_NAME "QUERBALT.INI"

namespace winsetup {
// Creates what is missing; true when everything exists afterwards. On
// failure *error says what could not be made.
bool EnsureFirstStart(std::string* error = nullptr);
// The version text written as "Corvala Version".
const char* CorvalaVersion();
// The folder holding the system include files that first start copies into
// IncludeDir, when the build has them (set by the designer at start-up).
void SetIncludeSource(const std::string& localFolder);
}  // namespace winsetup
