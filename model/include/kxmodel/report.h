// The texts of the two printed DazozEroru reports: the fields of one block
// in the application report, and the block information report.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <kxedit/pbv.h>
#include <kxmodel/records.h>

class TProgram;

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

}  // namespace report
