// An application that gives each report something to print: a voice item
// with its description, a fax item with its description and its
// confirmation's, an announcement playing a system prompt and a thru-dial
// block greeting with the voice item and dialing under a restriction list
// the server names.
#pragma once
#include <string>

class KXDeskSession;
class KXUserApp;

namespace reportapp {

// The server's list the thru-dial block uses, by its id and name.
constexpr int kListId = 7;
constexpr const char* kListName = "Local calls";
// The system prompt the announcement plays (its fourth standard prompt).
constexpr const char* kSystemPrompt = "Please try again";

// Fills the application; false (with the failure) when a part could not
// be made. withList: the list is added to the server and the thru-dial
// block (its greeting the voice item) dials under it; without, the
// thru-dial block is left out.
bool Fill(KXDeskSession& session, KXUserApp& app, bool withList, std::string& failure);

// The announcement and the thru-dial block (reportapp_blocks.cpp).
bool AddBlocks(KXUserApp& app, bool withList, std::string& failure);

// The words of pdftotext's text of the file (page 0: all), joined by
// single blanks.
std::string PdfWords(const std::string& pdf, int page = 0);
// The page as a picture among the test's outputs; false when none was made.
bool Picture(const std::string& pdf, const std::string& name);

}  // namespace reportapp
