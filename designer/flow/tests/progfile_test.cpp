// The designer program file: round trips through the designer's objects,
// older forms and versions, bounded readers, atomic saves and backups.
#include "flowtest.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <corvala/atomicfile.h>
#include <corvala/bytes.h>
#include <kx/named.h>
#include <kxbuf/buffer.h>

#include <flow/progfile.h>

#include "../src/recordio.h"

namespace {

using flowtest::AddBlock;
using flowtest::FakeView;
using flowtest::FlowTest;

const char kCouldNotConnect[] = "Load and Save Error!!\n\nCould not connect two blocks properly. \n Continue Loading?";

std::string Slurp(const std::string& path) {
  std::string out;
  cvfs::ReadWholeFile(path, out);
  return out;
}

void Spit(const std::string& path, const std::string& bytes) { ASSERT_TRUE(cvfs::WriteFileAtomic(path, bytes)); }

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// The file's lines by section (a line in braces starts one), each section's
// lines as a sorted list.
std::vector<std::vector<std::string>> SectionSets(const std::string& text) {
  std::vector<std::vector<std::string>> out(1);
  for (const std::string& l : Lines(text)) {
    if (!l.empty() && l[0] == '{') {
      out.push_back({l});
      out.emplace_back();
      continue;
    }
    out.back().push_back(l);
  }
  for (auto& s : out) std::sort(s.begin(), s.end());
  return out;
}

// Replaces the first line that starts with prefix.
std::string ReplaceLine(const std::string& text, const std::string& prefix, const std::string& with) {
  std::string out;
  bool done = false;
  for (const std::string& l : Lines(text)) {
    if (!done && l.rfind(prefix, 0) == 0) {
      out += with + "\n";
      done = true;
      continue;
    }
    out += l + "\n";
  }
  EXPECT_TRUE(done) << prefix;
  return out;
}

std::string DropSection(const std::string& text, const std::string& begin, const std::string& end) {
  std::string out;
  bool in = false;
  for (const std::string& l : Lines(text)) {
    std::string bare = l;
    if (!bare.empty() && bare.back() == '\r') bare.pop_back();
    if (bare == begin) in = true;
    if (!in) out += l + "\n";
    if (bare == end) in = false;
  }
  return out;
}

// The designer's record of a block with one of its fields (0 is the id)
// replaced.
std::string WithBlockField(const std::string& text, const std::string& block, std::size_t field,
                           const std::string& value) {
  const std::size_t at = text.find("," + block + ",", text.find("{DazozErorus}", text.find("{Program}")));
  EXPECT_NE(at, std::string::npos) << block;
  if (at == std::string::npos) return text;
  const std::size_t begin = text.rfind('\n', at) + 1;
  const std::string line = text.substr(begin, text.find('\n', at) - begin);
  std::vector<std::string> fields;
  for (std::size_t p = 1, q; (q = line.find(',', p)) != std::string::npos; p = q + 1) fields.push_back(line.substr(p, q - p));
  EXPECT_LT(field, fields.size());
  if (field >= fields.size()) return text;
  fields[field] = value;
  std::string fixed = "[";
  for (auto& f : fields) fixed += f + ",";
  return ReplaceLine(text, line, fixed + "]\r");
}

// The model's part of a file: before the designer's sections.
std::string ModelPart(const std::string& text) { return text.substr(0, text.find("\r\n{Program}\r\n")); }

class ProgFileTest : public flowtest::FlowTestInFolder {
 protected:
  std::string Path(const char* name) const { return dir_ + "/" + name; }

  // Two pages with blocks of several types, gotos with segments, a hidden
  // output, a description and text notes.
  void BuildSample() {
    auto* sales = new flow::Page(program_.get(), "Sales", flow::Page::kDirezEdevo, false);
    program_->AddPage(sales);
    flow::DazozEroru* menu = AddBlock(main_, 402, "Menu1", 100, 100);
    flow::DazozEroru* hello = AddBlock(main_, 393, "Hello", 400, 300);
    flow::DazozEroru* xfer = AddBlock(main_, 394, "Xfer", 400, 100);
    hello->SetDescription("Greets the caller");
    xfer->FindGotoBlock("Busy")->shown = false;
    main_->Activate();
    std::vector<flow::Goto*> gotos = {menu->CreateGoto(hello, "1", false), menu->CreateGoto(xfer, "2", false),
                                      hello->CreateGoto(menu, "Done", false)};
    flow::DazozEroru* day = AddBlock(sales, 395, "Day", 50, 60);
    flow::DazozEroru* bye = AddBlock(sales, 393, "Bye", 300, 60);
    sales->Activate();
    gotos.push_back(day->CreateGoto(bye, "Monday", false));
    gotos.push_back(day->CreateGoto(bye, "Holiday", false));
    for (flow::Goto* g : gotos) {
      ASSERT_NE(g, nullptr);
      g->Route(view_);
    }
    gotos[1]->MoveSegment(gotos[1]->SegmentAt(2), 330, 0);
    gotos[1]->color = 3;
    // A line that runs left of the page's origin (the user pulled it there).
    gotos[2]->SegmentAt(1)->from_x = -40;
    gotos[2]->SegmentAt(1)->to_x = -40;
    auto* note = new flow::KXTextUI(main_, 10, 200, 20, 80,
                                    new FontObject("default_textnotes", "arial", -15, 700, 1, nullptr));
    main_->AddTextNote(note);
    note->SetText("Main menu, \"quoted\", with [brackets]");
    auto* note2 = new flow::KXTextUI(sales, 5, 50, 5, 50, new FontObject("default_textnotes", "arial", -15, 400, 0, nullptr));
    sales->AddTextNote(note2);
    note2->SetText("Sales");
    program_->zoom = 70;
    std::strcpy(program_->app.appname, "Sample");
    program_->app.appprofid = 42;
  }

  std::unique_ptr<flow::Program> Read(const std::string& path) { return std::unique_ptr<flow::Program>(flow::ReadProgramFile(path.c_str())); }

  FakeView view_;
};

TEST_F(ProgFileTest, RoundTripThroughTheDesignerObjects) {
  BuildSample();
  const std::string f1 = Path("one.ed"), f2 = Path("two.ed"), f3 = Path("three.ed");
  ASSERT_EQ(flow::WriteProgramFile(f1.c_str(), program_.get()), 1);
  EXPECT_FALSE(program_->IsModified());
  const std::string first = Slurp(f1);
  EXPECT_EQ(first.rfind("{FileHeader}\r\n[Tavrin Corvala Graphical Editor File,V9.01,]\r\n{EndofFileHeader}\r\n", 0), 0u);

  std::unique_ptr<flow::Program> p2 = Read(f1);
  ASSERT_NE(p2, nullptr);
  EXPECT_FALSE(p2->IsModified());
  EXPECT_EQ(p2->zoom, 70);
  EXPECT_STREQ(p2->app.appname, "Sample");
  EXPECT_EQ(p2->app.appprofid, 42);
  ASSERT_EQ(p2->PageCount(), 2u);
  flow::Page* main2 = p2->FindPage("Main");
  flow::Page* sales2 = p2->FindPage("Sales");
  ASSERT_NE(main2, nullptr);
  ASSERT_NE(sales2, nullptr);
  EXPECT_EQ(main2->GetKind(), flow::Page::kMain);
  EXPECT_EQ(sales2->GetKind(), flow::Page::kDirezEdevo);
  ASSERT_EQ(main2->BlockCount(), 3u);
  flow::DazozEroru* menu = main2->FindDazozEroru("Menu1");
  flow::DazozEroru* hello = main2->FindDazozEroru("Hello");
  flow::DazozEroru* xfer = main2->FindDazozEroru("Xfer");
  ASSERT_TRUE(menu && hello && xfer);
  EXPECT_EQ(menu->GetType(), 402);
  EXPECT_EQ(menu->GetX(), 100);
  EXPECT_STREQ(hello->GetDescription(), "Greets the caller");
  EXPECT_FALSE(xfer->FindGotoBlock("Busy")->shown);
  EXPECT_TRUE(xfer->FindGotoBlock("Failed")->shown);
  ASSERT_EQ(menu->GotoCount(), 2u);
  EXPECT_EQ(menu->FindGoto("1")->GetTarget(), hello);
  EXPECT_EQ(menu->FindGoto("2")->color, 3);
  EXPECT_TRUE(menu->FindGoto("2")->TestFlags(flow::kHandRouted));
  EXPECT_EQ(menu->FindGoto("1")->SegmentCount(), program_->FindPage("Main")->FindDazozEroru("Menu1")->FindGoto("1")->SegmentCount());
  // Segments come back as they were stored, a negative end too.
  EXPECT_EQ(flowtest::Shape(*hello->FindGoto("Done")),
            flowtest::Shape(*program_->FindPage("Main")->FindDazozEroru("Hello")->FindGoto("Done")));
  EXPECT_EQ(hello->FindGoto("Done")->SegmentAt(1)->from_x, -40);
  // The model's connections were made again in the new program.
  EXPECT_EQ(qrbGetGotoConnection(menu->GetModelHandle(), 0), hello->GetModelHandle());
  EXPECT_EQ(qrbGetGotoConnection(hello->GetModelHandle(), 0), menu->GetModelHandle());
  ASSERT_EQ(main2->TextNotes().size(), 1u);
  const flow::KXTextUI* note = main2->TextNotes()[0];
  EXPECT_STREQ(note->GetText(), "Main menu, \"quoted\", with [brackets]");
  ASSERT_NE(note->GetFont(), nullptr);
  EXPECT_EQ(note->GetFont()->m_bItalic, 1);
  EXPECT_EQ(note->GetFont()->m_nWeight, 700);

  ASSERT_EQ(flow::WriteProgramFile(f2.c_str(), p2.get()), 1);
  const std::string second = Slurp(f2);
  // Lists add at the head: the second file holds the same lines within each
  // section, and a second round trip gives the first file byte for byte.
  EXPECT_EQ(SectionSets(second), SectionSets(first));
  EXPECT_EQ(ModelPart(second), ModelPart(first));
  std::unique_ptr<flow::Program> p3 = Read(f2);
  ASSERT_NE(p3, nullptr);
  ASSERT_EQ(flow::WriteProgramFile(f3.c_str(), p3.get()), 1);
  EXPECT_EQ(Slurp(f3), first);
}

// Blocks read back as finished or unfinished as they were saved, those with
// gotos too: connecting a read goto is no edit of its block. (A property
// sheet marks a block finished without the model's own form state, which a
// fresh test of the connection would take as unfinished.)
TEST_F(ProgFileTest, BlocksKeepTheFinishedStateTheyWereSavedWith) {
  BuildSample();
  const std::map<std::string, int> saved = {{"Menu1", 1}, {"Hello", 1}, {"Xfer", 0}, {"Day", 0}, {"Bye", 1}};
  for (flow::Page* page : program_->Pages())
    for (flow::DazozEroru* b : page->Blocks()) qrbSDOSetIconFinished(b->GetModelHandle(), saved.at(b->GetName()));
  const std::string f = Path("finished.ed");
  ASSERT_EQ(flow::WriteProgramFile(f.c_str(), program_.get()), 1);
  std::unique_ptr<flow::Program> p = Read(f);
  ASSERT_NE(p, nullptr);
  std::map<std::string, int> read;
  for (flow::Page* page : p->Pages())
    for (flow::DazozEroru* b : page->Blocks()) read[b->GetName()] = b->IsFinished() ? 1 : 0;
  EXPECT_EQ(read, saved);
}

TEST_F(ProgFileTest, IdsSurviveAndNewObjectsGetFreshOnes) {
  BuildSample();
  const std::string f = Path("ids.ed");
  ASSERT_EQ(flow::WriteProgramFile(f.c_str(), program_.get()), 1);
  const int counter = program_->IdCounter();
  std::unique_ptr<flow::Program> p = Read(f);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->IdCounter(), counter);
  flow::Page* main2 = p->FindPage("Main");
  EXPECT_EQ(main2->FindDazozEroru("Menu1")->PeekId(), program_->FindPage("Main")->FindDazozEroru("Menu1")->PeekId());
  flow::DazozEroru* fresh = AddBlock(main2, 402, "Menu9");
  EXPECT_EQ(fresh->GetId(), counter + 1);

  // A counter below the file's ids is raised above them.
  const std::string text = Slurp(f);
  const std::string low = text.substr(0, text.rfind("{EndOfTextNotes}\r\n") + 18) + "1\r\n";
  Spit(Path("low.ed"), low);
  std::unique_ptr<flow::Program> q = Read(Path("low.ed"));
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->IdCounter(), counter);
}

TEST_F(ProgFileTest, AReferenceToAMissingIdIsAReadErrorAndLeavesNothing) {
  BuildSample();
  const std::string f = Path("bad.ed");
  ASSERT_EQ(flow::WriteProgramFile(f.c_str(), program_.get()), 1);
  const std::string good = Slurp(f);
  const std::size_t design = good.find("\r\n{Program}\r\n");
  const std::size_t menu = good.find(",Menu1,", design);
  const std::string menu_id = good.substr(good.rfind('[', menu) + 1, menu - good.rfind('[', menu) - 1);
  // The first goto (on the Sales page) leads to an id that names nothing,
  // then to a block of the other page.
  for (const std::string& target : {std::string("99999"), menu_id}) {
    SCOPED_TRACE(target);
    std::string text = good;
    const std::size_t gotos = text.find("{Gotos}\r\n") + 9;
    const std::size_t end = text.find(",]", gotos);
    const std::size_t comma = text.rfind(',', end - 1);
    text.replace(comma + 1, end - comma - 1, target);
    Spit(f, text);
    wintest::ExpectBox("LOAD AND SAVE ERROR", kCouldNotConnect, IDCANCEL);
    wintest::ExpectBox("", "Error reading file or unexpected end of file", IDOK);
    EXPECT_EQ(Read(f), nullptr);
    EXPECT_EQ(flow::FileState().ids.Count(), 0u);
    // Going on instead drops the goto only.
    wintest::ExpectBox("LOAD AND SAVE ERROR", kCouldNotConnect, IDOK);
    std::unique_ptr<flow::Program> p = Read(f);
    ASSERT_NE(p, nullptr);
    int gotos_read = 0;
    for (flow::Page* pg : p->Pages())
      for (flow::DazozEroru* b : pg->Blocks()) gotos_read += static_cast<int>(b->GotoCount());
    EXPECT_EQ(gotos_read, 4);
    EXPECT_EQ(wintest::Verify(), "");
  }
}

// A goto of an output its block does not have is read as "Obsolete" after a
// message; saving asks about it: Cancel keeps the file as it was, Continue
// writes the program without that goto, and what was written reads cleanly.
TEST_F(ProgFileTest, AnObsoleteGotoIsAskedAboutOnSaveAndDroppedOnContinue) {
  BuildSample();
  const std::string f = Path("obsolete.ed"), out = Path("saved.ed");
  ASSERT_EQ(flow::WriteProgramFile(f.c_str(), program_.get()), 1);
  std::string text = Slurp(f);
  const std::size_t gotos = text.find("{Gotos}\r\n") + 9;
  const std::size_t first = text.find(',', gotos) + 1;
  text.replace(first, text.find(',', first) - first, "99");
  Spit(f, text);
  wintest::ExpectBox("", "", IDOK);  // the unknown goto's message, naming its block
  std::unique_ptr<flow::Program> p = Read(f);
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(wintest::BoxesSeen().size(), 1u);
  EXPECT_EQ(wintest::BoxesSeen()[0].text.rfind("Unknown or obsolete goto encountered in DazozEroru ", 0), 0u);
  EXPECT_EQ(wintest::Verify(), "");
  int obsolete = 0;
  for (flow::Page* pg : p->Pages())
    for (flow::DazozEroru* b : pg->Blocks())
      for (flow::Goto* g : b->Gotos())
        if (std::string(g->GetLabel()) == "Obsolete") {
          ++obsolete;
          // It keeps its target: only the model connection is not made.
          ASSERT_NE(g->GetTarget(), nullptr);
          EXPECT_EQ(g->GetTarget()->GetPage(), pg);
          ASSERT_NE(g->AddSegment(10, 10, 60, 10), nullptr);  // its line as drawn
        }
  EXPECT_EQ(obsolete, 1);

  Spit(out, "earlier save");
  wintest::ExpectBox("LOAD AND SAVE ERROR", "", IDCANCEL);
  wintest::ExpectBox("", "Error writing to file.  Program save is not complete.", IDOK);
  EXPECT_EQ(flow::WriteProgramFile(out.c_str(), p.get()), 0);
  ASSERT_EQ(wintest::BoxesSeen().size(), 2u);
  EXPECT_NE(wintest::BoxesSeen()[0].text.find("Invalid connection found between two blocks."), std::string::npos);
  EXPECT_EQ(wintest::Verify(), "");
  EXPECT_EQ(Slurp(out), "earlier save");

  wintest::ExpectBox("LOAD AND SAVE ERROR", "", IDOK);
  ASSERT_EQ(flow::WriteProgramFile(out.c_str(), p.get()), 1);
  EXPECT_EQ(wintest::Verify(), "");
  std::unique_ptr<flow::Program> q = Read(out);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(wintest::Verify(), "");  // no message: the goto is gone, and its line with it
  int gotos_read = 0;
  for (flow::Page* pg : q->Pages())
    for (flow::DazozEroru* b : pg->Blocks()) gotos_read += static_cast<int>(b->GotoCount());
  EXPECT_EQ(gotos_read, 4);
}

TEST_F(ProgFileTest, VersionFiveFileWithoutTextNotes) {
  flow::DazozEroru* hold = AddBlock(main_, 220, "Hold", 10, 10);
  flow::DazozEroru* cmp = AddBlock(main_, 235, "Cmp", 200, 10);
  main_->Activate();
  ASSERT_NE(hold->CreateGoto(cmp, "Goto", false), nullptr);
  ASSERT_NE(cmp->CreateGoto(hold, "Not Found", false), nullptr);
  const std::string f = Path("v5.ed");
  ASSERT_EQ(flow::WriteProgramFile(f.c_str(), program_.get()), 1);
  std::string text = Slurp(f);
  text = ReplaceLine(text, "[Tavrin Corvala", "[Tavrin Corvala Graphical Editor File,V5.00,]\r");
  const std::size_t prog = text.find("{Program}\r\n") + 11;
  const std::string id = text.substr(prog + 1, text.find(',', prog) - prog - 1);
  text = ReplaceLine(text.substr(0, prog) + text.substr(prog), text.substr(prog, 20), "[" + id + ",]\r");
  text = DropSection(text, "{TextNotes}", "{EndOfTextNotes}");
  Spit(f, text);
  std::unique_ptr<flow::Program> p = Read(f);
  ASSERT_NE(p, nullptr);
  flow::Page* m = p->GetMainPage();
  ASSERT_NE(m, nullptr);
  ASSERT_NE(m->FindDazozEroru("Hold"), nullptr);
  EXPECT_EQ(m->FindDazozEroru("Hold")->GetType(), 220);
  EXPECT_EQ(m->FindDazozEroru("Cmp")->FindGoto("Not Found")->GetTarget(), m->FindDazozEroru("Hold"));
  EXPECT_EQ(p->zoom, 100);
  EXPECT_TRUE(m->TextNotes().empty());
}

TEST_F(ProgFileTest, UnknownTypesReadAsObsoleteAndUnofferedTypesKeepTheirData) {
  flow::DazozEroru* hello = AddBlock(main_, 393, "Hello", 10, 10);
  flow::DazozEroru* odd = AddBlock(main_, 402, "Odd", 300, 10);
  main_->Activate();
  // An assignment block: its type is in the catalogue but on no palette.
  DazozEroruInfo assign{};
  assign.Name = "Assign";
  assign.Type = 27;
  int refused = 0;
  auto* calc = new flow::DazozEroru(main_, "Calc", &assign, nullptr, 150, 150, refused);
  ASSERT_NE(calc->GetModelHandle(), nullptr);
  main_->AddDazozEroru(calc);
  calc->UpdateInfo(true);
  calc->CreateGotoBlocks();
  ASSERT_GT(calc->GetInfo()->OutputCount, 0);
  const char* out_label = calc->GetInfo()->Outputs[0].Label;
  ASSERT_NE(calc->CreateGoto(hello, out_label, false), nullptr);
  ASSERT_NE(odd->CreateGoto(hello, "1", false), nullptr);
  const std::string f = Path("types.ed");
  ASSERT_EQ(flow::WriteProgramFile(f.c_str(), program_.get()), 1);
  // The menu's type becomes one the catalogue does not have.
  Spit(f, WithBlockField(Slurp(f), "Odd", 11, "5000"));
  wintest::ExpectBox("", "Unknown or obsolete goto encountered in DazozEroru Odd.", IDOK);
  std::unique_ptr<flow::Program> p = Read(f);
  ASSERT_NE(p, nullptr);
  flow::Page* m = p->GetMainPage();
  flow::DazozEroru* odd2 = m->FindDazozEroru("Odd");
  ASSERT_NE(odd2, nullptr);
  EXPECT_EQ(odd2->GetType(), 289);
  EXPECT_EQ(odd2->GetIcon(), flow::ObsoletedIcon());
  EXPECT_EQ(odd2->GetInfo()->OutputCount, 0);
  flow::DazozEroru* calc2 = m->FindDazozEroru("Calc");
  ASSERT_NE(calc2, nullptr);
  EXPECT_EQ(calc2->GetType(), 27);
  EXPECT_EQ(calc2->GetIcon(), flow::ObsoletedIcon());
  ASSERT_NE(calc2->FindGoto(out_label), nullptr);
  EXPECT_EQ(calc2->FindGoto(out_label)->GetTarget(), m->FindDazozEroru("Hello"));
  EXPECT_EQ(qrbGetGotoConnection(calc2->GetModelHandle(), 0), m->FindDazozEroru("Hello")->GetModelHandle());
}

TEST_F(ProgFileTest, OutlandishTypeNumbersReadWithoutHarm) {
  AddBlock(main_, 393, "Hello", 10, 10);
  AddBlock(main_, 402, "Odd", 300, 10);
  main_->Activate();
  const std::string f = Path("outlandish.ed");
  ASSERT_EQ(flow::WriteProgramFile(f.c_str(), program_.get()), 1);
  const std::string saved = Slurp(f);
  struct Case {
    const char* version;
    const char* type;
    const char* type_name;
    int read_as;
  } cases[] = {
      {"V8.03", "2147483647", "", 289},  // an older file's renumbering would run past the largest number
      {"V9.01", "-102", "Mine", -102},   // a custom type below the page call's: a copy of its information
  };
  // The program record of a file before the zoom level was kept.
  const std::size_t prog = saved.find("{Program}\r\n") + 11;
  const std::string record = saved.substr(prog, saved.find('\r', prog) - prog);
  const std::string unzoomed = record.substr(0, record.rfind(',', record.size() - 3) + 1) + "]\r";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    std::string text = ReplaceLine(saved, "[Tavrin Corvala",
                                   std::string("[Tavrin Corvala Graphical Editor File,") + c.version + ",]\r");
    if (std::string(c.version) < "V9.01") text = ReplaceLine(text, record, unzoomed);
    Spit(f, WithBlockField(WithBlockField(text, "Odd", 11, c.type), "Odd", 12, c.type_name));
    std::unique_ptr<flow::Program> p = Read(f);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(wintest::Verify(), "");
    flow::DazozEroru* odd = p->GetMainPage()->FindDazozEroru("Odd");
    ASSERT_NE(odd, nullptr);
    EXPECT_EQ(odd->GetType(), c.read_as);
    ASSERT_EQ(flow::WriteProgramFile(f.c_str(), p.get()), 1);
    std::unique_ptr<flow::Program> again = Read(f);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetMainPage()->FindDazozEroru("Odd")->GetType(), c.read_as);
  }
}

TEST_F(ProgFileTest, TheVersionTextFollowsTheServerAndBothReadBack) {
  struct ServerHost : flow::FlowHost {
    explicit ServerHost(const char* v) : version(v) {}
    HWND MainWindow() override { return nullptr; }
    void ModifiedChanged(flow::Program&) override {}
    void NotifyAllWindows(flow::UIObject*, int, int) override {}
    bool IsOptionOn(unsigned) override { return false; }
    const char* ServerVersionText() override { return version; }
    flow::Icons* CurrentIcons() override { return fallback->CurrentIcons(); }
    flow::Icons* ObsoleteIcons() override { return fallback->ObsoleteIcons(); }
    BitmapObject* GetBitmap(const char*) override { return nullptr; }
    void UpdateFinishedState(flow::DazozEroru&) override {}
    void ReleaseReferences(flow::DazozEroru&) override {}
    bool EditProperties(flow::DazozEroru&) override { return false; }
    const char* version;
    flow::FlowHost* fallback = &flow::Host();
  };
  BuildSample();
  for (const char* server : {"v1.06.04", "v1.10", ""}) {
    ServerHost host(server);
    flow::FlowHost* old = flow::SetFlowHost(&host);
    char text[8];
    flow::GetFileVersionText(text);
    EXPECT_STREQ(text, std::string(server) == "v1.06.04" ? "V9.00" : "V9.01") << server;
    const std::string f = Path("version.ed");
    ASSERT_EQ(flow::WriteProgramFile(f.c_str(), program_.get()), 1);
    std::unique_ptr<flow::Program> p = Read(f);
    flow::SetFlowHost(old);
    ASSERT_NE(p, nullptr) << server;
    EXPECT_EQ(p->zoom, 70) << server;
  }
}

// A raw model part that the model accepts: the version tag, the next type,
// no symbols and no blocks.
std::string RawModelPart() {
  std::string raw("QRBV8.05", 8);
  raw += std::string("\x64\x00", 2);
  raw += std::string(70, '\0');
  raw += std::string(134, '\0');
  return raw;
}

TEST_F(ProgFileTest, ABareModelFileGetsAMainPage) {
  const std::string f = Path("bare.qrb");
  Spit(f, RawModelPart());
  std::unique_ptr<flow::Program> p = Read(f);
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->PageCount(), 1u);
  EXPECT_EQ(p->GetMainPage()->GetName(), std::string("Main"));
  EXPECT_NE(p->GetMainPage()->GetModelHandle(), nullptr);
  // Something the model refuses is the read error.
  Spit(f, "not a program at all");
  wintest::ExpectBox("", "", IDOK);
  wintest::ExpectBox("", "Error reading file or unexpected end of file", IDOK);
  EXPECT_EQ(Read(f), nullptr);
}

// A call of a page, placed from the program's page group as the palette
// offers it, reads back as the same call: its type, the page's icon, its
// exit's goto, finished.
TEST_F(ProgFileTest, APageCallReadsBackWithItsIconAndExit) {
  auto* sales = new flow::Page(program_.get(), "Sales", flow::Page::kDirezEdevo, false);
  program_->AddPage(sales);
  // The page's one exit: an End Block, which no palette offers.
  sales->Activate();
  DazozEroruInfo end{};
  end.Name = "End";
  end.Type = 181;
  int end_refused = -1;
  auto* finished = new flow::DazozEroru(sales, "Finished", &end, nullptr, 10, 10, end_refused);
  ASSERT_NE(finished->GetModelHandle(), nullptr);
  sales->AddDazozEroru(finished);
  flow::DazozEroru* quit = AddBlock(main_, 126, "Quit", 300, 10);
  program_->OnContentsChanged();
  ASSERT_NE(program_->DirezEdevoGroup(), nullptr);
  flow::DazozEroruIcon* icon = nullptr;
  for (flow::DazozEroruIcon* i : program_->DirezEdevoGroup()->IconsInGroup())
    if (std::string(i->GetInfo()->Name) == "Sales") icon = i;
  ASSERT_NE(icon, nullptr);
  ASSERT_EQ(icon->GetInfo()->OutputCount, 1);
  EXPECT_STREQ(icon->GetInfo()->Outputs[0].Label, "Finished");
  main_->Activate();
  int refused = -1;
  auto* call = new flow::DazozEroru(main_, "CallSales", icon->GetInfo(), icon, 10, 10, refused);
  ASSERT_NE(call->GetModelHandle(), nullptr);
  main_->AddDazozEroru(call);
  ASSERT_NE(call->CreateGoto(quit, "Finished", false), nullptr);
  EXPECT_TRUE(call->IsFinished());

  const std::string f = Path("call.ed");
  ASSERT_EQ(flow::WriteProgramFile(f.c_str(), program_.get()), 1);
  std::unique_ptr<flow::Program> p = Read(f);
  ASSERT_NE(p, nullptr);
  flow::DazozEroru* again = p->GetMainPage()->FindDazozEroru("CallSales");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->GetType(), -101);
  EXPECT_NE(again->GetIcon(), flow::ObsoletedIcon());
  EXPECT_STREQ(again->GetTypeName(), "Sales");
  ASSERT_NE(again->FindGoto("Finished"), nullptr);
  EXPECT_EQ(again->FindGoto("Finished")->GetTarget(), p->GetMainPage()->FindDazozEroru("Quit"));
  EXPECT_EQ(qrbGetGotoConnection(again->GetModelHandle(), 0), p->GetMainPage()->FindDazozEroru("Quit")->GetModelHandle());
  EXPECT_TRUE(again->IsFinished());
  // Saved again: the call's lines are as they were.
  const std::string g = Path("call2.ed");
  ASSERT_EQ(flow::WriteProgramFile(g.c_str(), p.get()), 1);
  auto call_lines = [](const std::string& text) {
    std::vector<std::string> out;
    for (const std::string& l : Lines(text))
      if (l.find("CallSales") != std::string::npos) out.push_back(l);
    return out;
  };
  EXPECT_FALSE(call_lines(Slurp(f)).empty());
  EXPECT_EQ(call_lines(Slurp(g)), call_lines(Slurp(f)));
}

}  // namespace

namespace {

// The binary form as the table has it: banner, version, the model's raw
// part, the program's record, the records and the end marker.
std::string BinaryFile(const char* version, const std::function<void(kxbuf::MemoryBuffer&)>& records) {
  std::string head(92, '\0');
  const std::string banner = "Querbalt graphical editor program file.\n\n\x1a";
  head.replace(0, banner.size(), banner);
  head.replace(80, std::strlen(version), version);
  kxbuf::MemoryBuffer b;
  b.write(head.data(), head.size());
  const std::string raw = RawModelPart();
  b.write(raw.data(), raw.size());
  b.write_word(356);
  b.write_long(7);
  records(b);
  return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

TEST_F(ProgFileTest, BinaryFormFromTheTable) {
  const std::string f = Path("old.ed");
  Spit(f, BinaryFile("V3.00", [](kxbuf::MemoryBuffer& b) {
         b.write_word(-1);
         b.write_long(12);
       }));
  std::unique_ptr<flow::Program> p = Read(f);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->IdCounter(), 12);
  EXPECT_EQ(p->PageCount(), 0u);

  // The end marker may be written unsigned.
  std::string unsigned_end = BinaryFile("V3.00", [](kxbuf::MemoryBuffer& b) {
    b.write_word(static_cast<std::int16_t>(65535));
    b.write_long(3);
  });
  Spit(f, unsigned_end);
  p = Read(f);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->IdCounter(), 3);

  struct Case {
    const char* what;
    std::function<void(kxbuf::MemoryBuffer&)> records;
    std::vector<std::string> boxes;
  };
  const Case cases[] = {
      {"a group icon record",
       [](kxbuf::MemoryBuffer& b) { b.write_word(361); },
       {"Unknown record type in file.  Can not load program."}},
      {"a page the model does not have",
       [](kxbuf::MemoryBuffer& b) {
         b.write_word(357);
         b.write_long(1);
         b.write_string("Main");
         b.write_word(0);
       },
       {"Input file is inconsistant and can not be read.", "Error reading file or unexpected end of file"}},
      {"a block on a page never read",
       [](kxbuf::MemoryBuffer& b) {
         b.write_word(358);
         b.write_long(2);
         b.write_string("Menu1");
         b.write_string("");
         b.write_word(10);
         b.write_word(10);
         b.write_word(0);
         b.write_byte(5);
         for (int i = 0; i < 5; ++i) b.write_byte(0);
         b.write_byte(5);
         for (int i = 0; i < 5; ++i) b.write_byte(0);
         b.write_long(1);
       },
       {"Input file is inconsistant and can not be read.", "Error reading file or unexpected end of file"}},
      {"more output bytes than 40 outputs have",
       [](kxbuf::MemoryBuffer& b) {
         b.write_word(358);
         b.write_long(2);
         b.write_string("Menu1");
         b.write_string("");
         b.write_word(10);
         b.write_word(10);
         b.write_word(0);
         b.write_byte(200);
       },
       {"Input file is inconsistant and can not be read.", "Error reading file or unexpected end of file"}},
      {"no end marker", [](kxbuf::MemoryBuffer&) {}, {"Error reading file or unexpected end of file"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Spit(f, BinaryFile("V3.00", c.records));
    for (const std::string& box : c.boxes) wintest::ExpectBox("", box, IDOK);
    EXPECT_EQ(Read(f), nullptr);
    EXPECT_EQ(wintest::Verify(), "");
  }
  // A banner without a version number.
  Spit(f, BinaryFile("3.00", [](kxbuf::MemoryBuffer& b) {
         b.write_word(-1);
         b.write_long(1);
       }));
  wintest::ExpectBox("", "Error reading file or unexpected end of file", IDOK);
  EXPECT_EQ(Read(f), nullptr);
}

TEST_F(ProgFileTest, SavesKeepOneBackupAndOnlyTheNamedFiles) {
  BuildSample();
  const std::string f = Path("app.ed");
  ASSERT_EQ(flow::WriteProgramFile(f.c_str(), program_.get()), 1);
  EXPECT_FALSE(std::ifstream(Path("app.BAK")).good());  // a new file has no backup
  const std::string first = Slurp(f);
  program_->FindPage("Main")->FindDazozEroru("Hello")->MoveTo(500, 500);
  ASSERT_EQ(flow::WriteProgramFile(f.c_str(), program_.get()), 1);
  EXPECT_EQ(Slurp(Path("app.BAK")), first);
  const std::string second = Slurp(f);
  EXPECT_NE(second, first);
  ASSERT_EQ(flow::WriteProgramFile(f.c_str(), program_.get()), 1);
  EXPECT_EQ(Slurp(Path("app.BAK")), second);
  // Nothing else is left beside the file: no temporary file, no second
  // backup; a neighbour that only looks like a backup stays.
  Spit(Path("app.BAK.keep"), "mine");
  ASSERT_EQ(flow::WriteProgramFile(f.c_str(), program_.get()), 1);
  std::set<std::string> names;
  for (const char* n : {"app.ed", "app.BAK", "app.BAK.keep", "app.ed.~save"})
    if (std::ifstream(Path(n)).good()) names.insert(n);
  EXPECT_EQ(names, (std::set<std::string>{"app.ed", "app.BAK", "app.BAK.keep"}));
  EXPECT_EQ(flow::BackupPath("C:\\APPS\\sales.ed"), "C:\\APPS\\sales.BAK");
  EXPECT_EQ(flow::BackupPath("/a.b/noext"), "/a.b/noext.BAK");

  // A write-protected backup stays and the save goes on without a new one.
  ASSERT_EQ(::chmod(Path("app.BAK").c_str(), 0444), 0);
  const std::string kept = Slurp(Path("app.BAK"));
  wintest::ExpectBox("", "A backup copy of the current program cannot be made because the existing backup is write protected.", IDOK);
  ASSERT_EQ(flow::WriteProgramFile(f.c_str(), program_.get()), 1);
  EXPECT_EQ(Slurp(Path("app.BAK")), kept);
}

TEST_F(ProgFileTest, AFailedSaveKeepsTheOldFileAndSaysSo) {
  BuildSample();
  const std::string f = Path("limit.ed");
  ASSERT_EQ(flow::WriteProgramFile(f.c_str(), program_.get()), 1);
  const std::string old = Slurp(f);
  for (int i = 0; i < 40; ++i) AddBlock(program_->FindPage("Main"), 393, ("More" + std::to_string(i)).c_str(), 10 * i, 700);
  // The file-size limit cuts the save off.
  struct rlimit saved;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  auto* old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = old.size() / 2;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // The model's part stops first with its own message.
  wintest::ExpectBox("", "Error writing file, check to see if disk is full or busy", IDOK);
  wintest::ExpectBox("", "Error writing to file.  Program save is not complete.", IDOK);
  const int rc = flow::WriteProgramFile(f.c_str(), program_.get());
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_EQ(rc, 0);
  EXPECT_TRUE(program_->IsModified());
  EXPECT_EQ(Slurp(f), old);
  EXPECT_FALSE(std::ifstream(f + ".~save").good());
  EXPECT_FALSE(std::ifstream(Path("limit.BAK")).good());

  // A folder that cannot take the temporary file.
  ASSERT_EQ(::chmod(dir_.c_str(), 0555), 0);
  if (::access((dir_ + "/x").c_str(), F_OK) != 0 && ::geteuid() != 0) {
    wintest::ExpectBox("", "Error opening selected file.", IDOK);
    EXPECT_EQ(flow::WriteProgramFile(f.c_str(), program_.get()), 0);
    EXPECT_EQ(Slurp(f), old);
  }
  ::chmod(dir_.c_str(), 0755);

  // A record that stops the save (the user aborts at its question) fails
  // the whole save as well.
  flow::DazozEroru* bad = program_->FindPage("Main")->FindDazozEroru("Hello");
  bad->SetDescription(std::string(600, 'd').c_str());
  wintest::ExpectBox("LOAD AND SAVE ERROR", "", IDCANCEL);
  wintest::ExpectBox("", "Error writing to file.  Program save is not complete.", IDOK);
  EXPECT_EQ(flow::WriteProgramFile(f.c_str(), program_.get()), 0);
  EXPECT_EQ(Slurp(f), old);
}

// A block is saved with the model block of its own name: one whose model
// block took another name (or is gone) is asked about, and the others keep
// theirs.
TEST_F(ProgFileTest, ABlockWithoutAModelBlockOfItsNameIsAskedAboutOnSave) {
  flow::DazozEroru* first = AddBlock(main_, 393, "First", 100, 100);
  flow::DazozEroru* second = AddBlock(main_, 394, "Second", 200, 100);
  flow::DazozEroru* third = AddBlock(main_, 393, "Third", 300, 100);
  const qrbHandleType first_model = first->GetModelHandle(), third_model = third->GetModelHandle();
  int out = 0;
  ASSERT_EQ(qrbRenameDazozEroru(second->GetModelHandle(), "Other", out), 0);  // the model's name alone
  wintest::ExpectBox("", "Load and Save Error!!\n\nSecond. This DazozEroru was found to be invalid.\n Continue Saving?",
                     IDOK);
  EXPECT_EQ(flow::WriteProgramFile(Path("renamed.ed").c_str(), program_.get()), 1);
  EXPECT_EQ(wintest::Verify(), "");
  EXPECT_EQ(first->GetModelHandle(), first_model);
  EXPECT_EQ(third->GetModelHandle(), third_model);
  EXPECT_EQ(second->GetModelHandle(), nullptr);
}

bool WriteSmallFile(const char* path, const std::string& text) {
  const int fd = ::open(path, O_WRONLY);
  if (fd < 0) return false;
  const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return ok;
}

// A mount namespace of the calling (single-threaded) process's own: as root
// directly, else inside a user namespace where this user is root.
bool OwnMountNamespace() {
  if (::unshare(CLONE_NEWNS) == 0) return true;
  const uid_t uid = ::geteuid();
  const gid_t gid = ::getegid();
  if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
  return WriteSmallFile("/proc/self/setgroups", "deny") &&
         WriteSmallFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
         WriteSmallFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
}

// Runs fn in a child process that has a mount namespace of its own, so that
// what it mounts is seen by no other process; its answer ("" when all went
// well, "skip: ..." when the machine cannot do what it needs) comes back
// through a pipe.
std::string InChildWithOwnMounts(const std::function<std::string()>& fn) {
  int fds[2];
  if (::pipe(fds) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child < 0) return "no child process";
  if (child == 0) {
    ::close(fds[0]);
    std::string out;
    if (!OwnMountNamespace() || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      out = std::string("skip: no mount namespace of its own can be made here (") + std::strerror(errno) + ")";
    else
      out = fn();
    (void)!::write(fds[1], out.data(), out.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string out;
  char buf[512];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) out += " (the child ended with status " + std::to_string(status) + ")";
  return out;
}

TEST_F(ProgFileTest, ASaveOntoAFullDiskKeepsTheOldFileAndSaysSo) {
  // A small file system of its own (tmpfs, in a private mount namespace):
  // the old file is saved on it, the rest filled, then a larger program is
  // saved with no room, with room for half the old file and with room for
  // all but one page of the new one.
  BuildSample();
  const std::string disk = Path("disk");
  ASSERT_TRUE(cvfs::MakeDirs(disk));
  const long page = ::sysconf(_SC_PAGESIZE);
  enum Room { kNone, kHalfOld, kAllButOnePage };
  for (const Room room : {kNone, kHalfOld, kAllButOnePage}) {
    SCOPED_TRACE(room);
    const std::string answer = InChildWithOwnMounts([&]() -> std::string {
      if (::mount("corvala-full", disk.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m,mode=0700") != 0)
        return std::string("skip: no tmpfs can be mounted here (") + std::strerror(errno) + ")";
      const std::string f = disk + "/full.ed";
      if (flow::WriteProgramFile(f.c_str(), program_.get()) != 1) return "the first save failed";
      const std::string old = Slurp(f);
      for (int i = 0; i < 60; ++i)
        AddBlock(program_->FindPage("Main"), 393, ("More" + std::to_string(i)).c_str(), 10 * i, 700);
      const std::string probe = Path("probe.ed");  // beside the small disk
      if (flow::WriteProgramFile(probe.c_str(), program_.get()) != 1) return "the probe save failed";
      const long new_pages = static_cast<long>((Slurp(probe).size() + page - 1) / page);
      const long old_pages = static_cast<long>((old.size() + page - 1) / page);
      // One block more: the program is changed again since the probe, and
      // the new file is no smaller than the probe.
      AddBlock(program_->FindPage("Main"), 393, "Last", 10, 800);
      // Filled page by page until the file system has no room.
      const int fd = ::open((disk + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (fd < 0) return "no filler file";
      const std::string block(static_cast<std::size_t>(page), 'f');
      long filled = 0;
      while (::write(fd, block.data(), block.size()) == static_cast<ssize_t>(block.size())) ++filled;
      const int full_errno = errno;
      if (full_errno != ENOSPC) return std::string("filling stopped with ") + std::strerror(full_errno);
      const long room_pages = room == kNone ? 0 : room == kHalfOld ? old_pages / 2 : new_pages - 1;
      if (room_pages > filled) return "the disk is too small for the case";
      if (::ftruncate(fd, (filled - room_pages) * page) != 0) return "the filler could not shrink";
      ::close(fd);
      // The model part's message when its lines stop, then the save's own.
      const std::set<std::string> messages = {"Error writing file, check to see if disk is full or busy",
                                              "Error writing to file.  Program save is not complete."};
      wintest::Reset();
      wintest::ExpectBox("", "", IDOK);
      wintest::ExpectBox("", "", IDOK);
      const int rc = flow::WriteProgramFile(f.c_str(), program_.get());
      std::string what;
      if (rc != 0) what += "the save reported success; ";
      const auto& boxes = wintest::BoxesSeen();
      if (boxes.empty() || boxes.back().text != "Error writing to file.  Program save is not complete.")
        what += "the save did not say it failed; ";
      for (const wintest::BoxSeen& box : boxes)
        if (!messages.count(box.text)) what += "a box \"" + box.text + "\"; ";
      if (Slurp(f) != old) what += "the old file changed; ";
      if (std::ifstream(f + ".~save").good()) what += "the temporary file stayed; ";
      if (std::ifstream(disk + "/full.BAK").good()) what += "a backup was made; ";
      if (!program_->IsModified()) what += "the program is no longer modified; ";
      return what;
    });
    if (answer.rfind("skip:", 0) == 0) GTEST_SKIP() << answer;
    EXPECT_EQ(answer, "");
  }
}

TEST_F(ProgFileTest, AKilledSaveLeavesTheOldOrTheNewFileWhole) {
  BuildSample();
  const std::string f = Path("killed.ed");
  ASSERT_EQ(flow::WriteProgramFile(f.c_str(), program_.get()), 1);
  const std::string old = Slurp(f);
  // A large program: the new file.
  flow::Page* main = program_->FindPage("Main");
  for (int i = 0; i < 300; ++i) AddBlock(main, 393, ("Big" + std::to_string(i)).c_str(), (i % 20) * 60, (i / 20) * 60);
  const std::string probe = Path("probe.ed");
  const auto t0 = std::chrono::steady_clock::now();
  ASSERT_EQ(flow::WriteProgramFile(probe.c_str(), program_.get()), 1);
  const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count();
  const std::string fresh = Slurp(probe);
  ASSERT_NE(fresh, old);
  std::mt19937 rng(12345);
  std::uniform_int_distribution<long> when(0, took + took / 5 + 1);
  int saw_old = 0, saw_new = 0;
  for (int round = 0; round < 100; ++round) {
    Spit(f, old);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const int ok = flow::WriteProgramFile(f.c_str(), program_.get());
      ::_exit(ok == 1 ? 0 : 1);
    }
    ::usleep(static_cast<useconds_t>(when(rng)));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    const std::string now = Slurp(f);
    ASSERT_TRUE(now == old || now == fresh) << "round " << round << ": " << now.size() << " bytes";
    (now == old ? saw_old : saw_new)++;
  }
  EXPECT_EQ(saw_old + saw_new, 100);
}

}  // namespace

namespace {

TEST_F(ProgFileTest, ASecondRecordOfOneBlockOrOutputIsRefused) {
  BuildSample();
  const std::string f = Path("twice.ed");
  ASSERT_EQ(flow::WriteProgramFile(f.c_str(), program_.get()), 1);
  std::string text = Slurp(f);
  // The block record of Menu1 and the first goto record, each twice (the
  // copies with fresh ids).
  const std::size_t design = text.find("\r\n{Program}\r\n");
  const std::size_t menu = text.find(",Menu1,", design);
  const std::size_t menu_line = text.rfind('\n', menu) + 1;
  std::string line = text.substr(menu_line, text.find('\n', menu) + 1 - menu_line);
  text.insert(menu_line + line.size(), "[900" + line.substr(line.find(',')));
  const std::size_t gotos = text.find("{Gotos}\r\n", design) + 9;
  line = text.substr(gotos, text.find('\n', gotos) + 1 - gotos);
  text.insert(gotos + line.size(), "[901" + line.substr(line.find(',')));
  Spit(f, text);
  wintest::ExpectBox("LOAD AND SAVE ERROR",
                     "Load and Save Error!!\n\nMenu1. Could not load this DazozEroru.  It may be dropped.\n Continue Loading?",
                     IDOK);
  // The second goto is refused, and with it the segments of its id.
  const std::string goto_id = "901";
  int segments = 0;
  for (const std::string& l : Lines(text.substr(text.find("{Segments}", design))))
    if (l.size() > goto_id.size() + 3 && l.compare(l.size() - goto_id.size() - 3, goto_id.size() + 3, "," + goto_id + ",]\r") == 0)
      ++segments;
  for (int i = 0; i <= segments; ++i) wintest::ExpectBox("LOAD AND SAVE ERROR", kCouldNotConnect, IDOK);
  std::unique_ptr<flow::Program> p = Read(f);
  ASSERT_NE(p, nullptr);
  flow::Page* m = p->GetMainPage();
  int menus = 0;
  for (flow::DazozEroru* b : m->Blocks()) menus += std::string(b->GetName()) == "Menu1";
  EXPECT_EQ(menus, 1);
  EXPECT_EQ(m->FindDazozEroru("Menu1")->GotoCount(), 2u);
}

}  // namespace

namespace {

// A file may give its objects any id up to the largest: new objects then
// get ids no object holds, never a wrapped or negative one, and the saved
// file reads back.
TEST_F(ProgFileTest, TheLargestIdInAFileLeavesNewObjectsFreeIds) {
  BuildSample();
  flow::DazozEroru* lone = AddBlock(main_, 393, "Lone", 700, 500);
  const std::string f = Path("maxid.ed");
  ASSERT_EQ(flow::WriteProgramFile(f.c_str(), program_.get()), 1);
  // The block's own record and its GotoBlocks' name it by the largest id.
  const std::string id = std::to_string(lone->PeekId());
  std::string text = Slurp(f);
  const std::size_t record = text.find("[" + id + ",Lone,");
  ASSERT_NE(record, std::string::npos);
  text.replace(record, id.size() + 1, "[2147483647");
  const std::size_t begin = text.find("{GotoBlocks}"), end = text.find("{EndofGotoBlocks}");
  ASSERT_NE(end, std::string::npos);
  std::string blocks = text.substr(begin, end - begin);
  int owners = 0;
  for (std::size_t p = blocks.find("," + id + ",]"); p != std::string::npos; p = blocks.find("," + id + ",]", p + 1), ++owners)
    blocks.replace(p, id.size() + 3, ",2147483647,]");
  EXPECT_GT(owners, 0);
  text.replace(begin, end - begin, blocks);
  Spit(f, text);
  std::unique_ptr<flow::Program> p = Read(f);
  ASSERT_NE(p, nullptr);
  flow::Page* main = p->FindPage("Main");
  EXPECT_EQ(main->FindDazozEroru("Lone")->PeekId(), 2147483647);
  EXPECT_EQ(p->IdCounter(), 2147483647);
  std::set<std::int32_t> ids;
  for (flow::Page* page : p->Pages()) {
    ids.insert(page->GetId());
    for (flow::DazozEroru* b : page->Blocks()) ids.insert(b->GetId());
  }
  for (int i = 0; i < 3; ++i) {
    flow::DazozEroru* fresh = AddBlock(main, 393, ("Fresh" + std::to_string(i)).c_str(), 600, 100 + 100 * i);
    const std::int32_t id = fresh->GetId();
    EXPECT_GT(id, 0);
    EXPECT_TRUE(ids.insert(id).second) << id << " given twice";
  }
  ASSERT_EQ(flow::WriteProgramFile(f.c_str(), p.get()), 1);
  std::unique_ptr<flow::Program> back = Read(f);
  ASSERT_NE(back, nullptr);
  EXPECT_NE(back->FindPage("Main")->FindDazozEroru("Fresh2"), nullptr);
}

// A save ended by the file-size limit's signal leaves its temporary file
// beside the program file; the next save removes it, and a whole saved file
// that had not taken its name yet is put in place by the next open.
TEST_F(ProgFileTest, WhatACutSaveLeavesIsSettledByTheNextSaveOrOpen) {
  BuildSample();
  const std::string f = Path("cut.ed");
  ASSERT_EQ(flow::WriteProgramFile(f.c_str(), program_.get()), 1);
  const std::string old = Slurp(f);
  auto leftovers = [&] {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) {
      const std::string n = e.path().filename().string();
      if (n.find(".~save") != std::string::npos) names.push_back(n);
    }
    return names;
  };
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_DFL);
    struct rlimit small{static_cast<rlim_t>(old.size() / 2), static_cast<rlim_t>(old.size() / 2)};
    ::setrlimit(RLIMIT_FSIZE, &small);
    flow::WriteProgramFile(f.c_str(), program_.get());
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
  EXPECT_EQ(Slurp(f), old);
  ASSERT_EQ(leftovers().size(), 1u) << "the cut save's temporary file";
  ASSERT_EQ(flow::WriteProgramFile(f.c_str(), program_.get()), 1);
  EXPECT_TRUE(leftovers().empty());

  // Cut after the backup was made: the new file waits under its save name.
  const std::string saved = Slurp(f);
  ASSERT_EQ(::rename(f.c_str(), (f + ".~save").c_str()), 0);
  std::unique_ptr<flow::Program> p = Read(f);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(Slurp(f), saved);
  EXPECT_TRUE(leftovers().empty());
  // Cut before it: the old file stays and the unfinished one goes.
  Spit(f + ".~save", "half a file");
  ASSERT_NE(Read(f), nullptr);
  EXPECT_EQ(Slurp(f), saved);
  EXPECT_TRUE(leftovers().empty());
}

// The save makes each flow record's line from the values themselves: it is
// the line a keyed record of the same fields gives, texts that need escapes
// or are longer than their field included.
TEST_F(ProgFileTest, RecordLinesAreTheKeyedRecordsLines) {
  struct Case {
    const char* text;
    int width;
    std::int32_t number;
    std::uint8_t byte;
  };
  const std::string long_text(600, 'd'), cut_before_comma = std::string(30, 'x') + ",,";
  const Case cases[] = {
      {"", 31, 0, 0},
      {"Hello", 31, 1, 1},
      {nullptr, 16, -1, 255},
      {"a,b", 31, INT32_MIN, 7},
      {"ends in a tilde~", 512, INT32_MAX, 0},
      {"tilde then commas~,,", 512, 12345, 9},
      {"two\r\nlines", 512, -40, 0},
      {"a bare\nline feed", 2048, 3, 0},
      {"~", 31, 0, 0},
      {",", 31, 0, 0},
      {"~,", 256, 0, 0},
      {"^Enter^ as typed", 256, 0, 0},
      {long_text.c_str(), 512, 5, 0},
      {cut_before_comma.c_str(), 31, 5, 0},
  };
  for (const int section : {0, 3, 22}) {
    for (const Case& c : cases) {
      const std::string mine = Path("line.txt"), keyed = Path("keyed.txt");
      ASSERT_NE(OpenRecordStream(2, mine.c_str()), nullptr);
      {
        flow::RecordLine line(section);
        line.Long("ID", c.number);
        line.Str("Name", c.width, c.text);
        line.UChar("Bits", c.byte);
        line.Str("Empty", 16, "");
        line.Long("Last", c.number / -2);
        ASSERT_EQ(line.Write(), 1);
      }
      ASSERT_EQ(CloseRecordStream(GetRecordStream()), 1);
      ASSERT_NE(OpenRecordStream(2, keyed.c_str()), nullptr);
      {
        AbstrRecord r;
        auto* id = new LONG_Field("ID");
        id->Set(c.number);
        r.Add(id);
        auto* name = new STRING_Field("Name", static_cast<WORD>(c.width));
        name->SetValue(c.text ? c.text : "");
        r.Add(name);
        r.Add(new UCHAR_Field("Bits", &c.byte));
        r.Add(new STRING_Field("Empty", 16, ""));
        auto* last = new LONG_Field("Last");
        last->Set(c.number / -2);
        r.Add(last);
        ASSERT_EQ(r.Write(section), 1);
      }
      ASSERT_EQ(CloseRecordStream(GetRecordStream()), 1);
      EXPECT_EQ(Slurp(mine), Slurp(keyed)) << "section " << section << ": " << (c.text ? c.text : "(none)");
    }
  }
}

}  // namespace
