// What the library tests do beside the session manager (see
// libraries_testapps.cpp). Kept apart from the session manager's header,
// which brings the soft objects' types.
#pragma once
#include <string>
#include <vector>

class KXUserApp;

namespace kxsessiontest {

// The page Greet of the current application: the parameter Who (through the
// variable dialog) and the exits Hello and Bye (End Blocks).
bool AddGreetPage(KXUserApp& app);
// The names of the icons of the palette's library group, sorted.
std::vector<std::string> LibraryIcons(const KXUserApp& app);
// An icon's block type and output labels ("-101 Bye Hello"), "none".
std::string LibraryIconKind(const KXUserApp& app, const char* name);
// A call of BETA.3001.Greet dropped from the library group on the main page
// after Begin, its parameter Who given the variable Total, its exits Bye and
// Hello joined to the new blocks Leave and Stay; every block finished.
bool CallGreet(KXUserApp& app, const char* name);
// The call with Leave and Stay copied through the designer's clipboard and
// pasted on the other application's main page, joined after its Begin: 0,
// else the failing step.
int CopyCall(KXUserApp& from, KXUserApp& to, const char* name);
bool HasPage(KXUserApp& app, const char* page);
// The library calls of a run file read with wkldump: "library function
// parameters" each.
std::vector<std::string> LibraryCalls(const std::string& path);
// A library file read with wkldump: its magic, then each export with its own
// parameters and its named values ("L# Greet(Greet$Who) Bye=100 Hello=101").
std::string LibraryExports(const std::string& path);

}  // namespace kxsessiontest
