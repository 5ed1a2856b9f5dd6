// The texts of the two printed DazozEroru reports: the fields of one block
// in the application report, and the block information report.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <kxedit/pbv.h>
#include <kxmodel/records.h>

#include <win/types.h>

class TProgram;
namespace kxbuf {
class PrintState;
}

namespace report {

// One entry of a code table handed over by the designer; a table ends with
// the code 32767.
struct ComboStruct {
  std::int16_t Code;
  const char* Text;
};
inline constexpr std::int16_t kComboEnd = 32767;

// The block kind and tables of qrbSetupComboString.
struct ReportTables {
  int Kind = 0;  // 0 ordinary, 1 Language Select ... 7 Fax Select
  const ComboStruct* Languages = nullptr;
  const ComboStruct* SystemPrompts = nullptr;
  const ComboStruct* Restrictions = nullptr;
  const ComboStruct* VoiceItems = nullptr;
  const ComboStruct* FaxItems = nullptr;
};

// The value text of one row in the application report.
std::string AppReportValue(TProgram* p, PBInstance* block, int row, const ReportTables& tables);
// The label and value lines of one block ("Unknown" for a name no block has,
// "None" for a block without rows); secrets are masked.
std::vector<std::pair<std::string, std::string>> AppReportFields(TProgram* p, const char* block_name,
                                                                 const ReportTables& tables);

// The lines of the block information report, in order: the title, then per
// block its heading "%s [%s]", its row lines "%s : \t%s \t%s" and its
// references lines ("REFERENCES: " and the names, cut after 60 characters).
std::vector<std::string> BlockInfoReportLines(TProgram* p);

// One block of the information report.
struct BlockInfoRow {
  std::string Label, Value, Kind;
  bool Statement = false;  // the Define Statement's text, printed wrapped
};
struct BlockInfo {
  std::string Heading;
  std::vector<BlockInfoRow> Rows;
  std::vector<std::string> References;  // the collected names, line by line
};
std::vector<BlockInfo> BlockInfoEntries(TProgram* p);

// The tables of qrbSetupComboString (mode: the block kind; the five tables
// in the export's order), kept for the next printed block.
ReportTables& NextBlockTables();
int SetupComboTables(int mode, void* const tables[5]);

// The application report's fields of one block drawn at *y on the
// designer's printer device context; pages break through the print job.
// *y becomes the next free line and *page the next page number. 0.
int PrintAppBlock(TProgram* p, const char* block_name, HDC dc, kxbuf::PrintState* state, int* y, int* page);

// The layout of the application report's page (report font, margins,
// columns), from the device.
struct PageLayout {
  int CharWidth = 0, LineHeight = 0, PageHeight = 0, PageWidth = 0;
  int LeftMargin = 0, TopMargin = 0, LabelColumn = 0, ValueColumn = 0, FirstLine = 0;
  HFONT Font = nullptr;
};
// The report page's frame and its footer "Page <n>"; raises *page.
void PrintPageFrame(HDC dc, const PageLayout& layout, int* page);

// The information report of every block of the program, printed through
// a print job of its own.
void PrintBlockInfoReport(TProgram* p);

}  // namespace report
