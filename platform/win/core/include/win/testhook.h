// The scripted-answer hook of message boxes for tests. A test queues the
// boxes it expects; each MessageBoxA takes the next expectation when its
// caption and text match (an empty string matches anything) and answers it.
// An unexpected box is recorded, counted as a failure and answered IDCANCEL
// (IDOK for an MB_OK box).
#pragma once
#include <string>
#include <vector>
#include <win/types.h>

namespace wintest {
struct BoxSeen {
  std::string caption;
  std::string text;
  UINT type;
  int answer;
};
void ExpectBox(std::string caption, std::string text, int answer);  // "" matches anything
const std::vector<BoxSeen>& BoxesSeen();  // every box shown since Reset, in order
// "" if all went to script, else what was unexpected or left unanswered;
// resets.
std::string Verify();
void Reset();
}  // namespace wintest

namespace wintest {
// For test programs (in the test hook linked into each): the help files the
// build installs beside the programs are put into a help folder of the
// test's own (under CORVALA_TEST_WORK), which the registry's HelpDir then
// names, as the first start does for the installed system. False when it
// could not be done.
bool InstallHelpFiles();
}  // namespace wintest
