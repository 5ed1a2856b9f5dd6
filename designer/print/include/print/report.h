// The three text reports of an application besides its flow: the DirezEdevo
// report (every page with its comment and return vectors), the voice and
// fax item printout and the block details report. They print through one
// text routine that wraps words and breaks pages and one routine for the
// page frame and footer, on the platform's printer.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

namespace flow {
class Program;
}

namespace print {

// The application a report is titled with (the session's current one).
struct ReportApp {
  std::string name;
  int id = 0;
};

// One item of the printout: name, id and descriptions.
struct ReportItem {
  std::string name;
  int id = 0;
  std::string description;
  std::string confirmation;  // fax items: the spoken confirmation's
};

// The value lists the block report shows values of by name: languages,
// prompts, restriction/permission lists, voice items and fax items.
struct ReportLists {
  struct Entry {
    int value;
    std::string text;
  };
  std::vector<Entry> languages, prompts, resperms, voice, fax;
};

// The reports. Each is one print job on the default printer ("Printing
// DirezEdevos", "Printing Voice and Fax Script", "Printing Blocks"); the
// owner is the main frame's window. False when nothing could be printed
// (no printer, a refused job or first page).
bool PrintDirezEdevoReport(const flow::Program& program, HWND owner);
bool PrintVoiceFaxItems(const ReportApp& app, const std::vector<ReportItem>& voice,
                        const std::vector<ReportItem>& fax, HWND owner);
bool PrintBlockDetails(const flow::Program& program, const ReportApp& app, const ReportLists& lists, HWND owner);

// The block report's value-list kind by the type's display name.
int ComboModeOf(const char* typeName);

// The body font's height for a page of the given height in device units:
// the fixed heights' table or, for the item and block reports on a page far
// from 75 lines of the fixed body height, scaled to the page.
struct ReportFontHeights {
  int title, heading, subheading, body, comment;
};
ReportFontHeights FixedFontHeights();
ReportFontHeights ScaledFontHeights(int pageHeight);

}  // namespace print
