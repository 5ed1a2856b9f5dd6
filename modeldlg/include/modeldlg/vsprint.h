// The printout of the active program's prompt databases and voice
// sentences, laid out page by page on the print job of kxbuf.
#pragma once

#include <string>
#include <vector>

class TProgram;

void PrintVoiceSentences(TProgram* p);

// Tests: every text the printout draws, with its page (from 1) and line
// position, is appended to the trace while one is set.
struct PrintedText {
  int Page;
  int Y;
  std::string Text;
  bool Comment;
};
void SetVoicePrintTrace(std::vector<PrintedText>* trace);
