// What the library tests do beside the session manager: the library
// application's page, the palette's library group, the call dropped from it,
// the clipboard's copy and the compiled files read with wkldump. Kept apart
// from the session manager's header, which brings the soft objects' types.
#include "libraries_testapps.h"

#include "imports_testapps.h"
#include "qrb_parameter.h"
#include "sessionfixture.h"

#include <clip/clipboard.h>
#include <flow/dazozeroru.h>
#include <flow/gotoline.h>
#include <flow/host.h>
#include <flow/icons.h>
#include <flow/program.h>
#include <kxmodel/qrb.h>
#include <session/userapp.h>
#include <win/dlgtesthook.h>
#include <win/testhook.h>
#include <wkldump.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <fstream>
#include <iterator>

namespace kxsessiontest {

namespace {

// The instruction number that LibraryCalls picks out of the decoded code.
constexpr std::uint16_t kCallLibrary = 168;

// A file that cannot be opened gives an empty vector, so the decoder's check has to report it.
std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The low 16 bits of an address are the segment index and the next 16 the offset: 0x00200003 is
// segment 3, offset 0x20. With an imageOffset of 0x400 the text is read from byte 0x420 up to a
// zero byte or the end of the file. An unknown segment, or one with a zero imageOffset, gives "?".
std::string TextAt(const std::vector<std::uint8_t>& file, const wkldump::RunFile& run, std::uint64_t address) {
  const auto seg = static_cast<std::uint16_t>(address & 0xFFFF);
  const auto off = static_cast<std::uint16_t>((address >> 16) & 0xFFFF);
  if (seg >= run.segments.size() || !run.segments[seg].imageOffset) return "?";
  std::string out;
  for (std::size_t i = run.segments[seg].imageOffset + off; i < file.size() && file[i]; ++i) out += char(file[i]);
  return out;
}

// A block of a page as the palette's drop makes it.
flow::DazozEroru* Drop(flow::Page* page, const DazozEroruInfo* info, flow::DazozEroruIcon* icon, const char* name,
                       int x, int y) {
  page->Activate();
  // The constructor reports through this variable. Starting at -1 makes a constructor that never
  // sets it count as a refusal; a refused block is deleted before the page learns of it.
  int refused = -1;
  auto* b = new flow::DazozEroru(page, name, info, icon, x, y, refused);
  if (refused != 0) {
    delete b;
    return nullptr;
  }
  page->AddDazozEroru(b);
  return b;
}

// A block of a type; one that no palette group offers (End Program, End
// Block) is made from its type alone.
flow::DazozEroru* DropType(flow::Page* page, int type, const char* name, int x, int y) {
  flow::DazozEroruIcon* icon = flow::Host().CurrentIcons()->FindIcon(type);
  // Blocks are built with a pointer to their info, so these entries live until the program ends. A
  // deque does not move its elements when it grows at the end, which keeps earlier pointers valid;
  // a vector would not.
  static std::deque<DazozEroruInfo> plain;
  const DazozEroruInfo* info = icon ? icon->GetInfo() : nullptr;
  if (!info) {
    info = &plain.emplace_back();
    plain.back().Type = static_cast<std::int16_t>(type);
    plain.back().Name = "";
  }
  flow::DazozEroru* b = Drop(page, info, icon, name, x, y);
  // Records a test failure naming the block and still returns null, so the caller can stop.
  if (!b) ADD_FAILURE() << "block " << name << " refused";
  return b;
}

// A goto line of the design from an output of a block to another.
bool Join(flow::DazozEroru* from, int output, flow::DazozEroru* to) {
  // Turns the output's index into the label CreateGoto wants. Either block may be null, so callers
  // can pass the result of FindDazozEroru unchecked.
  flow::GotoBlock* out = from ? from->GotoBlockAt(output) : nullptr;
  if (!out || !to) return false;
  from->GetPage()->Activate();
  return from->CreateGoto(to, out->GetLabel(), false) != nullptr;
}


// Compares whole names, since a library's icon and its pages' icons share a prefix: "BETA.3001"
// must not match "BETA.3001.Greet".
flow::DazozEroruIcon* LibraryIcon(const flow::Program& program, const char* name) {
  for (flow::GroupIcon* g : program.LibraryGroups())
    for (flow::DazozEroruIcon* icon : g->IconsInGroup())
      if (std::string(icon->GetName()) == name) return icon;
  return nullptr;
}

}  // namespace

bool AddGreetPage(KXUserApp& app) {
  flow::Program* program = app.GetProgram();
  if (!program) return false;
  program->Activate();
  auto* greet = new flow::Page(program, "Greet", flow::Page::kDirezEdevo, false);
  program->AddPage(greet);
  // The parameter helper below receives only a name, so the page that gets the parameter must be
  // the active one.
  greet->Activate();
  qrbtest::AddParameterThroughDialog("Who");
  // The page's exits: its End Blocks.
  return DropType(greet, 181, "Hello", 100, 100) && DropType(greet, 181, "Bye", 100, 200);
}

std::vector<std::string> LibraryIcons(const KXUserApp& app) {
  std::vector<std::string> names;
  if (const flow::Program* program = app.GetProgram())
    for (flow::GroupIcon* g : program->LibraryGroups())
      for (flow::DazozEroruIcon* icon : g->IconsInGroup()) names.push_back(icon->GetName());
  // Sorting makes the result independent of group and icon order; "BETA.3001" comes before
  // "BETA.3001.Greet" because it is its prefix.
  std::sort(names.begin(), names.end());
  return names;
}

// Gives the type followed by the output labels, as in "409 End Continue". An output without a
// label shows as "?", and a missing icon or info gives "none".
std::string LibraryIconKind(const KXUserApp& app, const char* name) {
  const flow::DazozEroruIcon* icon = app.GetProgram() ? LibraryIcon(*app.GetProgram(), name) : nullptr;
  if (!icon || !icon->GetInfo()) return "none";
  const DazozEroruInfo* info = icon->GetInfo();
  std::string out = std::to_string(info->Type);
  for (int i = 0; i < info->OutputCount && i < qrbMaxOutputs; ++i)
    out += std::string(" ") + (info->Outputs[i].Label ? info->Outputs[i].Label : "?");
  return out;
}

// Needs the library to be imported already, since the call is dropped from its palette icon. A
// false result leaves the blocks and variable added so far in place.
bool CallGreet(KXUserApp& app, const char* name) {
  flow::Program* program = app.GetProgram();
  flow::Page* main = program ? program->GetMainPage() : nullptr;
  if (!main) return false;
  program->Activate();
  main->Activate();
  // Total must exist before the call's Who entry names it; an existing one is kept.
  if (!qrbFindSymbol("Total") && qrbAddVariable("Total", 3, 1, 0, 1, 0) != 0) return false;
  flow::DazozEroruIcon* icon = LibraryIcon(*program, "BETA.3001.Greet");
  if (!icon) return false;
  flow::DazozEroru* call = Drop(main, icon->GetInfo(), icon, name, 300, 100);
  flow::DazozEroru* leave = DropType(main, 126, "Leave", 500, 100);
  flow::DazozEroru* stay = DropType(main, 126, "Stay", 500, 300);
  if (!call || !leave || !stay) return false;
  main->Activate();
  // The chain stops at the first failure, so FinishAll runs only once the entry is set and the
  // three lines are drawn.
  return qrbSetDazozEroruEntry(call->GetModelHandle(), "Who", const_cast<char*>("Total")) == 0 &&
         Join(main->FindDazozEroru("Begin"), 0, call) && Join(call, 0, leave) /* Bye */ &&
         Join(call, 1, stay) /* Hello */ && FinishAll(app);
}

// Returns -1 for a missing main page, -2 when Total cannot be added and -3 when the pasted block
// is absent, cannot be joined or the finishing fails. Other nonzero results come from the
// clipboard.
int CopyCall(KXUserApp& from, KXUserApp& to, const char* name) {
  flow::Page* page = from.GetProgram() ? from.GetProgram()->GetMainPage() : nullptr;
  flow::Page* into = to.GetProgram() ? to.GetProgram()->GetMainPage() : nullptr;
  if (!page || !into) return -1;
  clip::ClipboardProgram clipboard;
  // Leave and Stay go along as the targets of the call's two exits. Begin is not copied, so the
  // target's own Begin is joined to the pasted call further down.
  if (const int rc = clipboard.CopyBlocks(
          {page->FindDazozEroru(name), page->FindDazozEroru("Leave"), page->FindDazozEroru("Stay")}, page))
    return rc;
  to.GetProgram()->Activate();
  clipboard.paste_x = 300;
  clipboard.paste_y = 100;
  if (const int rc = clip::PasteFromClipboard(clipboard, into, nullptr)) return rc;
  // Activated again because the paste also works with the clipboard's program, and the symbol
  // lookup below must search the target's.
  to.GetProgram()->Activate();
  into->Activate();
  if (!qrbFindSymbol("Total") && qrbAddVariable("Total", 3, 1, 0, 1, 0) != 0) return -2;
  flow::DazozEroru* pasted = into->FindDazozEroru(name);
  if (!pasted || !Join(into->FindDazozEroru("Begin"), 0, pasted) || !FinishAll(to)) return -3;
  return 0;
}

bool HasPage(KXUserApp& app, const char* page) {
  if (!app.GetProgram()) return false;
  app.GetProgram()->Activate();
  return qrbFindPage(page) != nullptr;
}

// Each call becomes file, page and third operand, as in "3001.RLL Greet 5", where the generated
// source passes five arguments. A file that fails the check yields a single "invalid: " entry, so
// a comparison in a test shows the reason.
std::vector<std::string> LibraryCalls(const std::string& path) {
  const std::vector<std::uint8_t> bytes = ReadBytes(path);
  wkldump::Result checked;
  const wkldump::RunFile run = wkldump::DecodeRunFile(bytes, &checked);
  if (!checked.Valid()) return {"invalid: " + checked.Text()};
  std::vector<std::string> calls;
  for (const wkldump::Instruction& i : run.code)
    if (i.info && i.info->number == kCallLibrary && i.operands.size() >= 3)
      calls.push_back(TextAt(bytes, run, i.operands[0]) + " " + TextAt(bytes, run, i.operands[1]) + " " +
                      std::to_string(i.operands[2]));
  return calls;
}

std::string LibraryExports(const std::string& path) {
  const std::vector<std::uint8_t> bytes = ReadBytes(path);
  wkldump::Result checked;
  const wkldump::RunFile file = wkldump::DecodeRunFile(bytes, &checked);
  if (!checked.Valid()) return "invalid: " + checked.Text();
  // Takes exactly two characters, so the magic needs no terminating zero.
  std::string out(file.magic, 2);
  for (const wkldump::ExportEntry& e : file.exports) {
    out += " " + e.name + "(";
    // Skips the first four parameters, matching the four Cur values that a generated call passes
    // ahead of its own. With five parameters only index 4 is printed, giving "Greet(Greet$Who)"; a
    // comma appears from index 5 on.
    for (std::size_t p = 4; p < e.params.size(); ++p) out += (p > 4 ? "," : "") + e.params[p].name;
    out += ")";
    for (const wkldump::ExportValue& v : e.values) out += " " + v.name + "=" + std::to_string(v.value);
  }
  return out;
}

}  // namespace kxsessiontest
