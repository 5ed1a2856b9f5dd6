// The report application's blocks, their rows set as their forms would.
#include "reportapp.h"

#include <kxmodel/entries.h>
#include <kxmodel/program.h>
#include <flow/program.h>
#include <session/userapp.h>

#include <functional>

#include "imports_testapps.h"
#include "sessionfixture.h"

namespace reportapp {

namespace {

// The block is looked up by its name, so it has to be added before its rows are set. With no block
// or no program the result is false and the callback isn't run.
bool SetRows(KXUserApp& app, const char* block, const std::function<bool(TDazozEroruEntries&)>& set) {
  auto* b = static_cast<PBInstance*>(kxsessiontest::BlockHandle(app, block));
  auto* p = static_cast<TProgram*>(app.GetProgram()->GetModelHandle());
  if (!b || !p) return false;
  TDazozEroruEntries e(b, 0, nullptr, 0, p);
  return set(e);
}

}  // namespace

bool AddBlocks(KXUserApp& app, bool withList, std::string& failure) {
  if (!kxsessiontest::AddBlock(app, 393, "Greet", 100, 100)) return failure = "the announcement", false;
  const bool prompt = SetRows(app, "Greet", [](TDazozEroruEntries& e) {
    // SetByName takes the address of each value, so the numbers need variables of their own.
    int systemPrompt = 2, fourth = 4;
    return e.SetByName("Prompt Type Selected", &systemPrompt) && e.SetByName("System prompt", &fourth);
  });
  if (!prompt) return failure = "the announcement's system prompt", false;
  // Without the server's list the announcement alone counts as success.
  if (!withList) return true;
  if (!kxsessiontest::AddBlock(app, 405, "Dial", 300, 100)) return failure = "the thru-dial block", false;
  const bool dial = SetRows(app, "Dial", [](TDazozEroruEntries& e) {
    // Both rows are looked up before either is set, so a label that isn't found leaves the block
    // unchanged. The list is given as the text "7", and the greeting as "1", the voice item's id
    // from Fill.
    const int list = e.FindRow("Restriction/permission list"), greeting = e.FindRow("Thru-Dial greeting");
    return list >= 0 && greeting >= 0 && e.SetFromText(list, std::to_string(kListId).c_str()) &&
           e.SetFromText(greeting, "1");
  });
  if (!dial) return failure = "the thru-dial block's list and greeting", false;
  return true;
}

}  // namespace reportapp
