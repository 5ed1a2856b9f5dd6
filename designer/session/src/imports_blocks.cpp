// The Thru-Dial and Language Select blocks of a program with the lists they
// name.
#include <session/imports.h>

#include <flow/dazozeroru.h>
#include <flow/program.h>

#include "imports_fields.h"

namespace {

// Gathers a name and number for each matching block of a flow program: Walk activates the program,
// goes through its pages in order and has the kxsession helper read one field per block. The two
// public functions differ only in block type, record, field, integer width and fallback value.
constexpr int kThruDialType = 405;
constexpr int kLanguageSelectType = 403;
constexpr std::uint16_t kThruDialRecord = 23003, kThruDialList = 28026;
constexpr std::uint16_t kLanguageRecord = 23005, kLanguageField = 28121;

std::vector<KXBlockValue> Walk(const flow::Program& program, int type, std::uint16_t record, std::uint16_t field,
                               bool int16, long none) {
  std::vector<KXBlockValue> out;
  const_cast<flow::Program&>(program).Activate();
  for (const flow::Page* page : program.Pages())
    for (const flow::DazozEroru* b : page->Blocks()) {
      if (b->GetType() != type) continue;
      const long value = kxsession::ReadBlockListField(b->GetModelHandle(), type, record, field, int16,
                                                       b->GetDescription(), none);
      out.push_back(KXBlockValue{b->GetName(), static_cast<int>(value)});
    }
  return out;
}

}  // namespace

std::vector<KXBlockValue> ThruDialLists(const flow::Program& program) {
  return Walk(program, kThruDialType, kThruDialRecord, kThruDialList, false, 0);
}

// A block whose field cannot be read is still listed, with -1 here and 0 in ThruDialLists.
std::vector<KXBlockValue> LanguageSelections(const flow::Program& program) {
  return Walk(program, kLanguageSelectType, kLanguageRecord, kLanguageField, true, -1);
}
