// The named-field model part: round trip, the reader's refusals and the
// mends for outside input, the prompts and the atomic save.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>
#include <sys/resource.h>
#include <unistd.h>

#include <corvala/atomicfile.h>
#include <corvala/bytes.h>
#include <kx/records.h>
#include <kxedit/pbv.h>
#include <kxmodel/build.h>
#include <kxmodel/catalogue.h>
#include <kxmodel/entries.h>
#include <kxmodel/program.h>
#include <kxmodel/progfile.h>
#include <kxmodel/symtree.h>
#include <kxmodel/types.h>

#include "test_util.h"

namespace {

constexpr int kConstLimit = 256;  // a text constant holds one character less

// The load/save log is written to the current folder: run in the test's own.
struct InWorkFolder : ::testing::Environment {
  void SetUp() override {
    if (const char* work = std::getenv("CORVALA_TEST_WORK")) {
      if (chdir(work) != 0) std::perror("chdir");
    }
  }
};
const auto* const g_work_folder = ::testing::AddGlobalTestEnvironment(new InWorkFolder);

void ReleaseProgramValues(TProgram& p) {
  FreeSentenceValues(&p);
  VisitPostOrder(p.Trees[TYPE_DAZOZERORU], [](Symbol* s) {
    if (auto* inst = static_cast<PBInstance*>(s->Variable))
      for (int i = 0; i < inst->SlotCount; ++i) ReleaseSymbolRefData(inst->Slots[i].Ref);
  });
}

struct Prog {
  TProgram* p = new TProgram(nullptr, nullptr, nullptr, 0);
  Prog() { p->Version = 0; }
  ~Prog() {
    ReleaseProgramValues(*p);
    delete p;
  }
};

template <typename T>
void* Value(T v) {
  void* b = std::calloc(1, sizeof(T) < 8 ? 8 : sizeof(T));
  std::memcpy(b, &v, sizeof v);
  return b;
}
void* TextValue(const char* s, std::size_t size) {
  char* b = static_cast<char*>(std::calloc(size, 1));
  std::strncpy(b, s, size - 1);
  return b;
}

// The first reference slot offset of a type's layout.
int SlotStart(int type) {
  const std::int16_t* l = InstanceLayoutOf(type);
  for (; l && l[0]; l += 3)
    if (l[0] == 2) return l[1];
  return -1;
}

// A program with every value kind, user structures, arrays, sentences,
// permissions, libraries, headers and blocks of several kinds.
void BuildRich(TProgram& p) {
  StructDef* d = p.CreateStructDef("Caller", 0, 0, 0);
  p.AppendStructMember(d, "Number", TYPE_INTEGER, 1);
  StructMember* m = p.AppendStructMember(d, "Label", TYPE_STRING, 40);
  m->Comment = strdup("who, with a comma");
  StructDef* d2 = p.CreateStructDef("Route", 1, 0, 0);
  p.AppendStructMember(d2, "Hops", TYPE_SMALLINTEGER, 1);

  AddVariable(p, "Count", TYPE_INTEGER);
  AddVariable(p, "Name", TYPE_STRING, 64);
  AddVariable(p, "Digits", TYPE_STRING, 16, 10);
  AddVariable(p, "Rate", TYPE_NUMBER);
  AddVariable(p, "Who", d->TypeNum);
  AddVariable(p, "Path", d2->TypeNum, 1, 4);
  Symbol* k = AddVariable(p, "Limit", TYPE_INTEGER);
  k->IsConst = 2;
  k->Scope = 3;
  Symbol* perm = AddVariable(p, "Perm", TYPE_MAILBOX);
  perm->Variable = std::calloc(8, 1);
  le::Put32(static_cast<unsigned char*>(perm->Variable), 4711);
  le::Put32(static_cast<unsigned char*>(perm->Variable) + 4, 3);

  Symbol* vs = AddVariable(p, "Greeting", TYPE_VOICESENTENCE);
  auto* e1 = static_cast<SentenceElement*>(std::calloc(1, sizeof(SentenceElement)));
  e1->Type = 7;
  e1->Media = 1;
  std::strcpy(e1->PathText, "C:\\VOICE\\HELLO.VOX");
  e1->Comment = strdup("first, then more");
  auto* pt = static_cast<SentencePart*>(std::calloc(1, sizeof(SentencePart)));
  pt->ItemVar = 1;
  pt->ItemRef.SymbolPtr = p.FindSymbol("Count", TYPE_INTEGER);
  pt->Off = 12;
  pt->OffVar = 1;
  std::strcpy(pt->LenName, "Count");
  e1->Parts = pt;
  auto* pt2 = static_cast<SentencePart*>(std::calloc(1, sizeof(SentencePart)));
  std::strcpy(pt2->ItemText, "ITEM 2");
  pt2->Off = 5;
  pt2->Len = 9;
  pt->Next = pt2;
  auto* e2 = static_cast<SentenceElement*>(std::calloc(1, sizeof(SentenceElement)));
  e2->Type = 2;
  e2->PathVar = 1;
  e2->PathRef.SymbolPtr = p.FindSymbol("Name", TYPE_STRING);
  e1->Next = e2;
  vs->Variable = e1;

  Symbol lib;
  SymbolInit(&lib, "tools.lib", 1, kLibraryKind, 1, 0, 0, 0, 0);
  p.InsertSymbol(lib, kLibraryKind, 0);
  Symbol hdr;
  SymbolInit(&hdr, "defs.h", 1, kHeaderKind, 1, 0, 0, 0, 0);
  p.InsertSymbol(hdr, kHeaderKind, 0);

  // A block of type 0 with a reference of every kind in its slots.
  PBInstance* b = AddBlock(p, "Welcome", 0);
  b->X = 10;
  b->Y = -20;
  b->Finished = 1;
  b->Selected = 1;
  b->NumGotos = 3;
  b->Comment = static_cast<char*>(TextValue("greets, the caller", kCommentSize));
  WriteInstanceWord(b, 0, 0x1234);
  WriteInstanceWord(b, 2, -2);
  const int base = SlotStart(0);
  int slot = 0;
  auto ref = [&](Symbol* s, int member, int ctype, void* value) {
    SymbolRef* r = InstanceSlot(b, base + 18 * slot++);
    r->SymbolPtr = s;
    r->StructMemNum = static_cast<std::int16_t>(member);
    r->ConstType = static_cast<std::int16_t>(ctype);
    r->ConstPtr = value;
  };
  ref(p.FindSymbol("Count", TYPE_INTEGER), 0, 0, nullptr);
  ref(p.FindSymbol("Who", d->TypeNum), 2, 0, nullptr);
  ref(nullptr, 0, 1, Value<char>('x'));
  ref(nullptr, 0, 2, Value<std::int16_t>(-7));
  ref(nullptr, 0, 3, Value<std::int32_t>(123456));
  ref(nullptr, 0, 4, Value<float>(2.5f));
  ref(nullptr, 0, 5, Value<double>(-0.125));
  ref(nullptr, 0, 20, TextValue("12/31/99", 15));
  ref(nullptr, 0, 6, TextValue("a text, with ~ and ^", 40));
  ref(nullptr, 0, 0, TextValue("short", 48));
  ref(nullptr, 0, 53, Value<std::int16_t>(1));

  PBInstance* c = AddBlock(p, "Custom1", kCustomDazozEroruType);
  WriteInstanceWord(c, 0, 77);
  WriteInstanceWord(c, 474, 5);
  InstanceSlot(c, 24)->SymbolPtr = p.FindSymbol("Rate", TYPE_NUMBER);
  PBInstance* pc = AddBlock(p, "CallSub", kPageCallType);
  pc->Comment = static_cast<char*>(TextValue("SubPage", kCommentSize));
  InstanceSlot(pc, 80 + 18 * 39)->SymbolPtr = p.FindSymbol("Name", TYPE_STRING);
}

std::string Write(TProgram& p, WORD warn = 1) {
  std::string out;
  StringLineSink sink(out);
  EXPECT_EQ(WriteProgramContents(&p, &sink, &sink, warn), 0);
  return out;
}

int Read(TProgram& p, const std::string& text, WORD warn = 1) {
  StringLineSource src(text);
  return ReadProgramContents(&p, &src, &src, warn);
}

TEST(ProgFileNamed, RoundTripGivesIdenticalBytesAndTheSameModel) {
  SetWriterTarget(0, 1);
  Prog a;
  BuildRich(*a.p);
  const std::string first = Write(*a.p);
  Prog b;
  ASSERT_EQ(Read(*b.p, "designer's own line\r\n" + first), 0);
  const std::string second = Write(*b.p);
  EXPECT_EQ(first, second);
  EXPECT_EQ(b.p->Version, 8.05);
  EXPECT_EQ(b.p->DazozEroruCount, 3);

  TProgram& p = *b.p;
  StructDef* d = p.FindStructDefByName("Caller");
  ASSERT_NE(d, nullptr);
  ASSERT_NE(d->FstMem, nullptr);
  EXPECT_STREQ(d->FstMem->Next->Name, "Label");
  EXPECT_STREQ(d->FstMem->Next->Comment, "who, with a comma");
  EXPECT_EQ(d->FstMem->Next->Size, 40);
  Symbol* who = p.FindSymbol("Who", d->TypeNum);
  ASSERT_NE(who, nullptr);
  EXPECT_EQ(p.FindSymbol("Digits", TYPE_STRING)->ArraySize, 10);
  EXPECT_EQ(p.FindSymbol("Limit", TYPE_INTEGER)->IsConst, 2);
  EXPECT_EQ(le::Get32(static_cast<unsigned char*>(p.FindSymbol("Perm", TYPE_MAILBOX)->Variable)), 4711u);

  auto* e = static_cast<SentenceElement*>(p.FindSymbol("Greeting", TYPE_VOICESENTENCE)->Variable);
  ASSERT_NE(e, nullptr);
  EXPECT_STREQ(e->PathText, "C:\\VOICE\\HELLO.VOX");
  EXPECT_STREQ(e->Comment, "first, then more");
  ASSERT_NE(e->Parts, nullptr);
  EXPECT_EQ(e->Parts->ItemRef.SymbolPtr, p.FindSymbol("Count", TYPE_INTEGER));
  EXPECT_STREQ(e->Parts->LenName, "Count");
  EXPECT_EQ(e->Parts->Next->Len, 9);
  ASSERT_NE(e->Next, nullptr);
  EXPECT_EQ(e->Next->PathRef.SymbolPtr, p.FindSymbol("Name", TYPE_STRING));

  auto* w = static_cast<PBInstance*>(p.FindSymbol("Welcome", TYPE_DAZOZERORU)->Variable);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->Selected, 0);
  EXPECT_EQ(w->Y, -20);
  EXPECT_STREQ(w->Comment, "greets, the caller");
  EXPECT_EQ(ReadInstanceWord(w, 0), 0x1234);
  const int base = SlotStart(0);
  EXPECT_EQ(FindInstanceSlot(w, base)->SymbolPtr, p.FindSymbol("Count", TYPE_INTEGER));
  EXPECT_EQ(FindInstanceSlot(w, base + 18)->SymbolPtr, who);
  EXPECT_EQ(FindInstanceSlot(w, base + 18)->StructMemNum, 2);
  EXPECT_EQ(*static_cast<double*>(FindInstanceSlot(w, base + 18 * 6)->ConstPtr), -0.125);
  EXPECT_STREQ(static_cast<char*>(FindInstanceSlot(w, base + 18 * 8)->ConstPtr), "a text, with ~ and ^");
  auto* pc = static_cast<PBInstance*>(p.FindSymbol("CallSub", TYPE_DAZOZERORU)->Variable);
  EXPECT_EQ(FindInstanceSlot(pc, 80 + 18 * 39)->SymbolPtr, p.FindSymbol("Name", TYPE_STRING));
  EXPECT_TRUE(TreeIsValid(p.Trees[TYPE_INTEGER]));
}

// Written for an older target, a program reads back as it was written: the
// reader of that version takes every line the writer of it wrote.
TEST(ProgFileNamed, OlderTargetsReadBackTheSame) {
  for (const float target : {6.07f, 8.03f}) {
    SCOPED_TRACE(target);
    SetWriterTarget(target, 1);
    Prog a;
    BuildRich(*a.p);
    const std::string first = Write(*a.p);
    Prog b;
    ASSERT_EQ(Read(*b.p, first), 0);
    EXPECT_EQ(Write(*b.p), first);
  }
  SetWriterTarget(0, 1);
}

// The release chosen for a server, put back afterwards: the catalogue's
// definitions, the writer's target and the generator's target are
// process-wide.
struct ReleaseGuard {
  std::vector<PBType> types;
  ReleaseGuard() {
    for (int t = 0; t < kDazozEroruTypeCount; ++t) types.push_back(*MutableDazozEroruType(t));
  }
  ~ReleaseGuard() {
    for (int t = 0; t < kDazozEroruTypeCount; ++t) *MutableDazozEroruType(t) = types[t];
    SetWriterTarget(0, 1);
    codegen::Generator().TargetVersion = 0;
  }
};

// Every row of a block given a value of its own: check boxes and radio
// groups alternate, edit rows take a number or, where a number is refused,
// a text.
void FillRows(TProgram& p, PBInstance* b) {
  TDazozEroruEntries e(b, 0, nullptr, 0, &p);
  ASSERT_GT(e.RowCount(), 0) << b->FuncType;
  for (int i = 0; i < e.RowCount(); ++i) {
    const PBV& row = e.Table()[i];
    if (row.UIElement == PBV_CHECKBOX || row.UIElement == PBV_RADIO) {
      const int v = row.UIElement == PBV_RADIO ? 1 + i % 2 : i % 2;
      e.Set(i, &v);
    } else if (e.SetFromText(i, ("'" + std::to_string(100 + i)).c_str()) <= 0) {
      e.SetFromText(i, ("'t" + std::to_string(i)).c_str());
    }
  }
}
std::vector<std::string> RowTexts(TProgram& p, PBInstance* b) {
  std::vector<std::string> out;
  TDazozEroruEntries e(b, 0, nullptr, 0, &p);
  for (int i = 0; i < e.RowCount(); ++i) {
    char text[512] = {};
    e.GetAsText(i, text, sizeof text);
    out.push_back(text);
  }
  return out;
}

// Written for a server release, a program reads back as it was written in
// the designer that wrote it: the writer writes the release's version text
// and the release's definitions of the blocks, and while older definitions
// are in place the reader converts nothing. The block types are those with
// older definitions or with conversion rules at or above the older targets.
TEST(ProgFileNamed, WhatIsWrittenForEachServerReleaseReadsBackTheSame) {
  const struct Case {
    const char* release;
    const char* tag;
    float target;
  } cases[] = {{"v2.0", "[QRBV8.05,]", 8.05f},
               {"v1.07", "[QRBV6.07,]", 6.07f},
               {"v1.06", "[QRBV5.06,]", 5.06f},
               {"v1.0", "[QRBV5.06,]", 5.06f}};
  const int types[] = {0, 180, 302, 319, 323, 324, 394, 402, 405, 411, 413, 49};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.release);
    ReleaseGuard guard;
    UpdateDazozEroruDefinitions(c.release);
    EXPECT_EQ(codegen::Generator().TargetVersion, c.target);
    Prog a;
    SetActiveProgram(a.p);
    std::vector<std::vector<std::string>> texts;
    for (int type : types) {
      PBInstance* b = AddBlock(*a.p, ("B" + std::to_string(type)).c_str(), type);
      FillRows(*a.p, b);
      texts.push_back(RowTexts(*a.p, b));
    }
    const std::string first = Write(*a.p);
    EXPECT_EQ(first.substr(0, first.find("{EndofVersion}")), std::string("{VERSION}\r\n") + c.tag + "\r\n");
    Prog b;
    b.p->Clear();
    SetActiveProgram(b.p);
    ASSERT_EQ(Read(*b.p, first), 0);
    for (std::size_t i = 0; i < std::size(types); ++i) {
      Symbol* s = b.p->FindSymbol(("B" + std::to_string(types[i])).c_str(), TYPE_DAZOZERORU);
      ASSERT_TRUE(s && s->Variable) << types[i];
      auto* inst = static_cast<PBInstance*>(s->Variable);
      EXPECT_EQ(inst->FuncType, types[i]);
      EXPECT_EQ(RowTexts(*b.p, inst), texts[i]) << types[i];
    }
    EXPECT_TRUE(Write(*b.p) == first);
    SetActiveProgram(nullptr);
  }
}

// A block of a type with an older definition, written for release 1.06,
// holds the rows of that definition: read where the current definitions are
// in place (a designer on a newer server), it is converted by the rule of
// its version into the current rows.
TEST(ProgFileNamed, BlocksWrittenWithOlderDefinitionsConvertUnderTheCurrentOnes) {
  const int types[] = {402, 405, 411, 413};
  std::string text;
  std::vector<std::vector<std::string>> written;
  {
    ReleaseGuard guard;
    UpdateDazozEroruDefinitions("v1.06");
    Prog a;
    SetActiveProgram(a.p);
    for (int type : types) {
      PBInstance* b = AddBlock(*a.p, ("B" + std::to_string(type)).c_str(), type);
      FillRows(*a.p, b);
      written.push_back(RowTexts(*a.p, b));
    }
    text = Write(*a.p);
    SetActiveProgram(nullptr);
  }
  Prog b;
  b.p->Clear();
  SetActiveProgram(b.p);
  ASSERT_EQ(Read(*b.p, text), 0);
  for (std::size_t i = 0; i < std::size(types); ++i) {
    SCOPED_TRACE(types[i]);
    Symbol* s = b.p->FindSymbol(("B" + std::to_string(types[i])).c_str(), TYPE_DAZOZERORU);
    ASSERT_TRUE(s && s->Variable);
    auto* inst = static_cast<PBInstance*>(s->Variable);
    const std::vector<std::string> now = RowTexts(*b.p, inst);
    EXPECT_EQ(now.size(), VerifyTableRowCount(DazozEroruVerifyTable(types[i], nullptr)));
    // The rules of these types copy rows 1 to 5 as they stand.
    for (std::size_t r = 1; r < 6 && r < now.size() && r < written[i].size(); ++r)
      EXPECT_EQ(now[r], written[i][r]) << "row " << r;
  }
  SetActiveProgram(nullptr);
}

TEST(ProgFileNamed, SecondSaveOfAReadProgramWritesTheSamePart) {
  // Read as the library reads, into a cleared program: the system variables
  // that carry values and the pages' records come back with a value, so the
  // next save writes what the first one wrote.
  SetWriterTarget(0, 1);
  Prog a;
  BuildRich(*a.p);
  Symbol* page = nullptr;
  ASSERT_EQ(a.p->CreateSymbol(page, "Main", TYPE_DIREZEDEVO, 1, 0, 1, 0, 1, 0), 0);
  ASSERT_EQ(a.p->CreateSymbol(page, "Check", TYPE_VERIFICATIONBLOCK, 1, 0, 0, 0, 1, 0), 0);
  const std::string first = Write(*a.p);
  Prog b;
  b.p->Clear();
  ASSERT_EQ(Read(*b.p, first), 0);
  EXPECT_EQ(Write(*b.p), first);

  const struct {
    const char* name;
    int type;
  } valued[] = {{"DefPlayParm", 0}, {"DefRecVoiceParm", 0}, {"CurMailbox", 0}, {"_PR_SYSTEM", TYPE_STRING},
                {"_PR_DATABASE9", TYPE_STRING}};
  for (const auto& v : valued) {
    auto find = [&](TProgram& p) -> Symbol* {
      for (Symbol* root : p.Trees)
        if (Symbol* s = FindTreeNode(root, v.name); s && !s->Deleted) return s;
      return nullptr;
    };
    Symbol* was = find(*a.p);
    Symbol* now = find(*b.p);
    ASSERT_TRUE(was && now) << v.name;
    ASSERT_NE(was->Variable, nullptr) << v.name;
    ASSERT_NE(now->Variable, nullptr) << v.name;
    const int size = now->Type == TYPE_STRING ? now->Size : ValueSize(now->Type);
    EXPECT_EQ(std::memcmp(was->Variable, now->Variable, size), 0) << v.name;
  }
  for (const char* name : {"Main", "Check"}) {
    Symbol* s = FindTreeNode(b.p->Trees[TYPE_DIREZEDEVO], name);
    if (!s) s = FindTreeNode(b.p->Trees[TYPE_VERIFICATIONBLOCK], name);
    ASSERT_NE(s, nullptr) << name;
    ASSERT_NE(s->Variable, nullptr) << name;
    EXPECT_EQ(static_cast<PageRecord*>(s->Variable)->Interface, EmptyInterfaceTable()) << name;
  }
}

// Whatever a read kept is written so that it reads back: the same blocks,
// and from then on the same bytes (a symbol dropped by the first read may
// still leave its mark in the balance bits of the first write).
void ExpectKeptPartReadsBack(TProgram& read, const std::string& what) {
  const std::string first = Write(read);
  Prog b;
  b.p->Clear();
  ASSERT_EQ(Read(*b.p, first), 0) << what;
  EXPECT_EQ(b.p->DazozEroruCount, read.DazozEroruCount) << what;
  const std::string second = Write(*b.p);
  Prog c;
  c.p->Clear();
  ASSERT_EQ(Read(*c.p, second), 0) << what;
  EXPECT_EQ(Write(*c.p), second) << what;
}

TEST(ProgFileNamed, OldBlockTypesAreCheckedAfterRenumbering) {
  // A 1.50 file's types above 361 move up by 13: 404 to 416 then name no
  // type of this version. Such a block is refused with the question, before
  // it could be kept and written as a block the next read drops.
  const std::string head = "{VERSION}\r\n[QRBV1.50,]\r\n{EndofVersion}\r\n{Symbols}\r\n"
                           "[61,F,1,34,0,0,1,0,0,0,0,0,1,]\r\n{EndofSymbols}\r\n{DazozErorus}\r\n";
  const std::string tail = "{EndofDazozErorus}\r\n";
  for (int type : {404, 414, 416}) {
    const std::string text = head + "[F," + std::to_string(type) + ",0,0,0,0,0,0,0,,0,0,0,0,]\r\n" + tail;
    Prog a;
    a.p->Clear();
    ASSERT_EQ(Read(*a.p, text), 0) << type;  // answered Continue
    EXPECT_EQ(a.p->DazozEroruCount, 0) << type;
    Symbol* s = FindTreeNode(a.p->Trees[TYPE_DAZOZERORU], "F");
    EXPECT_TRUE(!s || s->Deleted) << type;
    ExpectKeptPartReadsBack(*a.p, std::to_string(type));
    Prog stop;
    stop.p->Clear();
    EXPECT_EQ(Read(*stop.p, text, 3), kProgUserAbort) << type;  // answered Abort
  }
}

// The references a block holds, by slot offset, as text.
std::vector<std::string> HeldReferences(TProgram& p, const char* name) {
  std::vector<std::string> out;
  Symbol* s = p.FindSymbol(name, TYPE_DAZOZERORU);
  auto* b = s ? static_cast<PBInstance*>(s->Variable) : nullptr;
  for (int i = 0; b && i < b->SlotCount; ++i) {
    SymbolRef r = b->Slots[i].Ref;
    if (!r.SymbolPtr && !r.ConstPtr) continue;
    char text[256] = {};
    if (r.SymbolPtr) p.FormatSymbolRef(text, sizeof text, &r);
    else std::snprintf(text, sizeof text, "'%d", le::GetS32(static_cast<const unsigned char*>(r.ConstPtr)));
    out.push_back(std::to_string(b->Slots[i].Offset) + " " + text);
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST(ProgFileNamed, AnOlderBlockKeepsTheReferencesItsRowsHold) {
  // Files before 3.12 store as many references as the type's layout has
  // slots; this version writes one per parameter row. A block read as it
  // stands keeps the references of its rows only, so that what was read is
  // what the next save writes and the next read gives back. A custom block
  // keeps all of its 25.
  const int rows49 = static_cast<int>(VerifyTableRowCount(DazozEroruVerifyTable(49, nullptr)));
  ASSERT_LT(rows49 + 1, 25);
  const struct Case {
    int type;
    std::vector<std::pair<int, bool>> refs;  // reference index, kept
  } cases[] = {
      {49, {{0, true}, {rows49 - 1, true}, {rows49, false}, {24, false}}},
      {kCustomDazozEroruType, {{0, true}, {rows49, true}, {24, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    std::string text = "{VERSION}\r\n[QRBV1.50,]\r\n{EndofVersion}\r\n{Symbols}\r\n"
                       "[61,F,1,34,0,0,1,0,0,0,0,0,1,]\r\n[61,N,1,3,0,0,1,0,0,0,0,0,1,]\r\n{EndofSymbols}\r\n"
                       "{DazozErorus}\r\n[F," + std::to_string(c.type) + ",0,0,0,0,0,0,0,,0,0,0,0,]\r\n"
                       "(0,0,0,0,0,0,0,0,0,0,0,0,)\r\n";
    std::vector<std::string> expected;
    for (int i = 0; i < 25; ++i) {
      bool given = false, kept = false;
      for (const auto& [index, keep] : c.refs)
        if (index == i) given = true, kept = keep;
      if (!given) {
        text += "<2,0,0,0,0,0,,>\r\n";
      } else if (i % 2) {
        text += "<1,0,0,0,0,3,N,>\r\n";
        if (kept) expected.push_back(std::to_string(24 + 18 * i) + " N");
      } else {
        text += "<0,0,1,3,0,0,,>\r\n<" + std::to_string(500 + i) + ",>\r\n";
        if (kept) expected.push_back(std::to_string(24 + 18 * i) + " '" + std::to_string(500 + i));
      }
    }
    text += "(0,0,0,0,0,0,)\r\n{EndofDazozErorus}\r\n";
    std::sort(expected.begin(), expected.end());
    Prog a;
    a.p->Clear();
    ASSERT_EQ(Read(*a.p, text, 3), 0);
    EXPECT_EQ(HeldReferences(*a.p, "F"), expected);
    const std::string written = Write(*a.p);
    Prog b;
    b.p->Clear();
    ASSERT_EQ(Read(*b.p, written, 3), 0);
    EXPECT_EQ(HeldReferences(*b.p, "F"), expected);
    EXPECT_EQ(Write(*b.p), written);
  }
}

TEST(ProgFileNamed, GotosToADroppedBlockAreCleared) {
  // A block the reader drops takes its symbol with it; a goto of another
  // block to it is cleared rather than written under a name the next read
  // cannot find.
  for (const char* spoil : {"[Target,9999,", "duplicate"}) {
    Prog a;
    PBInstance* target = AddBlock(*a.p, "Target", 6);
    PBInstance* jump = AddBlock(*a.p, "Jump", 5);
    ASSERT_TRUE(target && jump);
    int slot = 0;
    for (const std::int16_t* l = InstanceLayoutOf(5); l && l[0]; l += 3)
      if (l[0] == 2 && !slot) slot = l[1];
    InstanceSlot(jump, slot)->SymbolPtr = a.p->FindSymbol("Target", TYPE_DAZOZERORU);
    std::string text = Write(*a.p);
    const std::size_t at = text.find("[Target,6,");
    ASSERT_NE(at, std::string::npos);
    if (std::string(spoil) == "duplicate") {
      // The symbol listed twice and the block's own line spoilt: the first
      // listing stays and no block fills it.
      text.replace(at, 10, "[Target,9999,");
      const std::size_t sym = text.find(",Target,");
      const std::size_t line = text.rfind('\n', sym) + 1;
      const std::size_t end = text.find('\n', sym) + 1;
      text.insert(line, text.substr(line, end - line));
    } else {
      text.replace(at, 10, spoil);
    }
    Prog b;
    b.p->Clear();
    ASSERT_EQ(Read(*b.p, text), 0) << spoil;
    Symbol* s = FindTreeNode(b.p->Trees[TYPE_DAZOZERORU], "Jump");
    ASSERT_TRUE(s && s->Variable) << spoil;
    const SymbolRef* ref = InstanceSlot(static_cast<PBInstance*>(s->Variable), slot);
    EXPECT_EQ(ref ? ref->SymbolPtr : nullptr, nullptr) << spoil;
    ExpectKeptPartReadsBack(*b.p, spoil);
  }
}

TEST(ProgFileNamed, TooLongNamesAndTextsAskTheQuestion) {
  // A symbol name or a text constant longer than it can be held is not cut
  // silently: the question of its section comes first (here answered by the
  // warn mode: 1 go on, which cuts it; 3 stop).
  Prog a;
  AddVariable(*a.p, "Short", TYPE_STRING, 40);
  PBInstance* b = AddBlock(*a.p, "Say", 0);
  int slot = 0;
  for (const std::int16_t* l = InstanceLayoutOf(0); l && l[0]; l += 3)
    if (l[0] == 2 && !slot) slot = l[1];
  SymbolRef* r = InstanceSlot(b, slot);
  r->ConstType = 6;
  r->ConstPtr = std::calloc(kConstLimit + 8, 1);
  std::memset(r->ConstPtr, 'x', kConstLimit - 1);  // the longest text a constant holds
  const std::string text = Write(*a.p);
  {
    Prog back;
    back.p->Clear();
    ASSERT_EQ(Read(*back.p, text, 3), 0);  // no question
    EXPECT_EQ(Write(*back.p), text);
  }
  const std::string long_name(40, 'N');
  const std::string long_text(300, 'y');
  const struct {
    std::string from, to;
  } spoils[] = {{",Short,", "," + long_name + ","}, {std::string(kConstLimit - 1, 'x'), long_text}};
  for (const auto& sp : spoils) {
    std::string spoilt = text;
    const std::size_t at = spoilt.find(sp.from);
    ASSERT_NE(at, std::string::npos);
    spoilt.replace(at, sp.from.size(), sp.to);
    Prog stop;
    stop.p->Clear();
    EXPECT_EQ(Read(*stop.p, spoilt, 3), kProgUserAbort) << sp.to.substr(0, 8);
    Prog go;
    go.p->Clear();
    ASSERT_EQ(Read(*go.p, spoilt, 1), 0) << sp.to.substr(0, 8);
    ExpectKeptPartReadsBack(*go.p, sp.to.substr(0, 8));
  }
  // On saving, a text that does not fit asks too; going on cuts it as the
  // reader does, so its value line still follows its reference line and the
  // part reads back as it was written (also an unresolved name of type 0,
  // which lives in a 48-byte value once read).
  std::memset(r->ConstPtr, 'x', kConstLimit);
  std::string out;
  StringLineSink sink(out);
  EXPECT_EQ(WriteProgramContents(a.p, &sink, &sink, 3), kProgUserAbort);
  for (const int type : {6, 0}) {
    r->ConstType = static_cast<std::int16_t>(type);
    const std::string cut = Write(*a.p);
    EXPECT_NE(cut.find("<" + std::string(type == 0 ? 47 : kConstLimit - 1, 'x') + ",>"), std::string::npos) << type;
    Prog back;
    back.p->Clear();
    ASSERT_EQ(Read(*back.p, cut, 3), 0) << type;  // no question: it fits now
    EXPECT_EQ(Write(*back.p), cut) << type;
  }
}

TEST(ProgFileNamed, FuzzCasesReadAndWhatIsKeptReadsBack) {
  for (const char* name : {"crash-0edbe6508a04632ea37c060f96fbb04e29fb8759",
                           "crash-2c0b93478cedf2c174e6c6add526ca8dccfd3649", "crash-minimized-314b.txt",
                           "min-v150-type414-dropped-on-reread.txt", "v150-type49-reference-past-its-rows.txt"}) {
    std::string text;
    ASSERT_TRUE(cvfs::ReadWholeFile(std::string(KXMODEL_PROGFILE_CASES) + "/" + name, text)) << name;
    Prog a;
    a.p->Clear();
    if (Read(*a.p, text) != 0) continue;  // refused as a whole is fine
    ExpectKeptPartReadsBack(*a.p, name);
    // Every block holds, read back, the references it held when it was
    // written.
    Prog b;
    b.p->Clear();
    ASSERT_EQ(Read(*b.p, Write(*a.p)), 0) << name;
    VisitInOrder(a.p->Trees[TYPE_DAZOZERORU], [&](Symbol* s) {
      if (!s->Deleted && s->Variable) {
        EXPECT_EQ(HeldReferences(*b.p, s->Name), HeldReferences(*a.p, s->Name)) << name;
      }
    });
  }
}

TEST(ProgFileNamed, ReadingKeepsTheShapeOfEveryTree) {
  // Trees are written children first; read back in that order by plain
  // insertion a two-node tree would come back mirrored and be written in
  // the other order. The reader rebuilds each tree's shape instead.
  for (int n : {2, 5, 24}) {
    Prog a;
    for (int i = 0; i < n; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "V%02d", (i * 7) % n);
      AddVariable(*a.p, name, TYPE_SMALLNUMBER);
    }
    const std::string first = Write(*a.p);
    Prog b;
    ASSERT_EQ(Read(*b.p, first), 0);
    EXPECT_EQ(Write(*b.p), first) << n;
    EXPECT_TRUE(TreeIsValid(b.p->Trees[TYPE_SMALLNUMBER])) << n;
    AddVariable(*b.p, "Later", TYPE_SMALLNUMBER);  // insertion still balances
    EXPECT_TRUE(TreeIsValid(b.p->Trees[TYPE_SMALLNUMBER])) << n;
  }
}

TEST(ProgFileNamed, HugeTreesListedInNameOrderRead) {
  // A hand-made part may list 100,000 symbols of one kind in name order,
  // either way: no post-order of a balanced tree, so the tree is left as
  // inserted; reading must not go one call deep per symbol. The writer's own
  // listing of such a tree still comes back in its shape.
  constexpr int kCount = 100000;
  for (const bool ascending : {true, false}) {
    std::string text = "{VERSION}\r\n[QRBV8.05,]\r\n{EndofVersion}\r\n{Symbols}\r\n";
    char line[64];
    for (int i = 0; i < kCount; ++i) {
      std::snprintf(line, sizeof line, "[61,V%07d,64,6,0,0,1,0,0,0,0,0,1,0,]\r\n", ascending ? i : kCount - 1 - i);
      text += line;
    }
    text += "{EndofSymbols}\r\n{DazozErorus}\r\n{EndofDazozErorus}\r\n";
    // Read as the library reads, into a cleared program.
    Prog a;
    a.p->Clear();
    ASSERT_EQ(Read(*a.p, text), 0) << ascending;
    EXPECT_EQ(TreeNodeCount(a.p->Trees[TYPE_STRING]), kCount) << ascending;
    EXPECT_TRUE(TreeIsValid(a.p->Trees[TYPE_STRING])) << ascending;
    const std::string first = Write(*a.p);
    Prog b;
    b.p->Clear();
    ASSERT_EQ(Read(*b.p, first), 0);
    EXPECT_TRUE(Write(*b.p) == first) << ascending;  // (no diff of megabytes)
  }
}

TEST(ProgFileNamed, WhatEveryTargetWritesItsVersionReads) {
  // Whatever version text the writer puts at the head, the reader of that
  // version takes every line it wrote, and writes them again the same.
  for (const float target : {0.0f, 8.03f, 6.07f}) {
    SetWriterTarget(target, 1);
    Prog a;
    BuildRich(*a.p);
    const std::string text = Write(*a.p);
    Prog b;
    b.p->Clear();
    ASSERT_EQ(Read(*b.p, text, 1), 0) << target;
    EXPECT_EQ(b.p->DazozEroruCount, a.p->DazozEroruCount) << target;
    EXPECT_TRUE(Write(*b.p) == text) << target;
  }
  SetWriterTarget(0, 1);
}

TEST(ProgFileNamed, WriterLinesAndTargets) {
  Prog a;
  Symbol* s = AddVariable(*a.p, "Plain", TYPE_INTEGER);
  s->Header = 0x403C;
  s->IsConst = 1;
  struct Case {
    float target;
    const char* tag;
  } cases[] = {{0, "[QRBV8.05,]"}, {8.05f, "[QRBV8.05,]"}, {6.07f, "[QRBV6.07,]"},
               {5.0f, "[QRBV5.06,]"}, {8.03f, "[QRBV8.03,]"}, {7.0f, "[QRBV8.03,]"}};
  for (const Case& c : cases) {
    SetWriterTarget(c.target, 1);
    const std::string out = Write(*a.p);
    EXPECT_EQ(out.substr(0, out.find("{Symbols}")), std::string("{VERSION}\r\n") + c.tag + "\r\n{EndofVersion}\r\n")
        << c.target;
  }
  SetWriterTarget(0, 1);
  const std::string out = Write(*a.p);
  // Header 0x403C is written as 61; IsConst 1 is written 2 and stays 2.
  EXPECT_NE(out.find("[61,Plain,1,3,0,0,1,0,0,0,0,0,0,2,]"), std::string::npos) << out;
  EXPECT_EQ(s->IsConst, 2);
  EXPECT_EQ(WriteProgramContents(a.p, nullptr, nullptr, 1), kProgWriteFailure);
}

TEST(ProgFileNamed, VersionTagsAndLayouts) {
  struct Case {
    const char* tag;
    int rc;
    int symbol, ref, table, sentence, blockref;
  } cases[] = {
      {"QRBV2.0A", 0, 2, 1, 1, 2, 1}, {"QRBV1.40", 0, 1, 1, 1, 1, 1}, {"QRBV3.08", 0, 4, 3, 3, 4, 1},
      {"QRBV3.07", 0, 3, 3, 3, 4, 1}, {"QRBV4.05", 0, 4, 3, 3, 4, 2}, {"QRBV8.05", 0, 4, 3, 3, 4, 3},
      {"QRBV8.06", kProgNewerFile, 0, 0, 0, 0, 0}, {"XRBV1.00", kProgNewerFile, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    Prog a;
    a.p->Version = 1.234;
    SetLayouts(VersionLayouts{});
    const std::string text = std::string("{VERSION}\r\n[") + c.tag + ",]\r\n{EndofVersion}\r\n{Symbols}\r\n"
                             "{EndofSymbols}\r\n{DazozErorus}\r\n{EndofDazozErorus}\r\n";
    EXPECT_EQ(Read(*a.p, text), c.rc) << c.tag;
    if (c.rc) {
      // A refused tag changes nothing.
      EXPECT_EQ(a.p->Version, 1.234) << c.tag;
      EXPECT_EQ(CurrentLayouts().SymbolLayout, 4) << c.tag;
      continue;
    }
    const VersionLayouts& l = CurrentLayouts();
    EXPECT_EQ(l.SymbolLayout, c.symbol) << c.tag;
    EXPECT_EQ(l.RefLayout, c.ref) << c.tag;
    EXPECT_EQ(l.TableLayout, c.table) << c.tag;
    EXPECT_EQ(l.SentenceLayout, c.sentence) << c.tag;
    EXPECT_EQ(l.BlockRefLayout, c.blockref) << c.tag;
  }
  EXPECT_DOUBLE_EQ(VersionTagNumber("QRBV2.0A"), 2.001);
}

std::string Part(const std::string& symbols, const std::string& blocks, const char* tag = "QRBV8.05") {
  return std::string("{VERSION}\r\n[") + tag + ",]\r\n{EndofVersion}\r\n{Symbols}\r\n" + symbols +
         "{EndofSymbols}\r\n{DazozErorus}\r\n" + blocks + "{EndofDazozErorus}\r\n";
}

std::string SymbolLine(const char* name, int type, int variable = 0) {
  return "[61," + std::string(name) + ",1," + std::to_string(type) + ",0,0,1,0,0,0," + std::to_string(variable) +
         ",0,1,0,]\r\n";
}

std::string RefLine(int symbol, int member, int constptr, int ctype, int t2, const char* value) {
  return "<" + std::to_string(symbol) + "," + std::to_string(member) + "," + std::to_string(constptr) + "," +
         std::to_string(ctype) + ",0," + std::to_string(t2) + "," + value + ",>\r\n";
}

std::string CustomBlock(const char* name, const std::string& refs) {
  std::string words12 = "(";
  for (int i = 0; i < 12; ++i) words12 += "0,";
  std::string words6 = "(";
  for (int i = 0; i < 6; ++i) words6 += "0,";
  return "[" + std::string(name) + ",-100,0,0,0,0,0,0,0,,0,0,0,0,]\r\n" + words12 + ")\r\n" + refs + words6 +
         ")\r\n";
}

std::string EmptyRefs(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += RefLine(2, 0, 0, 0, 0, "");
  return s;
}

TEST(ProgFileNamed, TextConstantsAreBoundedByTheirValue) {
  Prog a;
  const std::string long_text(200, 'q');
  // A type-0 text constant longer than its 48-byte value is cut to it.
  std::string refs = RefLine(2, 0, 1, 0, 0, "") + "<" + long_text + ",>\r\n" + EmptyRefs(24);
  const std::string text = Part(SymbolLine("B1", 34), CustomBlock("B1", refs));
  ASSERT_EQ(Read(*a.p, text), 0);
  auto* inst = static_cast<PBInstance*>(a.p->FindSymbol("B1", TYPE_DAZOZERORU)->Variable);
  ASSERT_NE(inst, nullptr);
  const char* v = static_cast<const char*>(FindInstanceSlot(inst, 24)->ConstPtr);
  EXPECT_EQ(std::strlen(v), 47u);
  // Under Abort the over-long text stops the read.
  Prog b;
  EXPECT_EQ(Read(*b.p, text, 3), kProgUserAbort);
}

std::string Words(int n) {
  std::string s = "(";
  for (int i = 0; i < n; ++i) s += "0,";
  return s + ")\r\n";
}

// A block the rules cannot convert asks whether to go on: going on drops it
// alone, stopping stops the read.
TEST(ProgFileNamed, AnUnconvertibleBlockIsDroppedOnContinue) {
  const std::string fax = "[F,149,0,0,0,0,0,0,0,,0,0,0,0,]\r\n" + Words(40) + EmptyRefs(40) + Words(10);
  // Symbols of files before 2.0 have no IsConst field.
  auto old_symbol = [](const char* name) {
    std::string line = SymbolLine(name, 34);
    return line.replace(line.size() - 5, 2, "");
  };
  const std::string text =
      Part(old_symbol("F") + old_symbol("Good"), fax + CustomBlock("Good", EmptyRefs(25)), "QRBV1.50");
  Prog a;
  ASSERT_EQ(Read(*a.p, text), 0);
  EXPECT_EQ(a.p->FindSymbol("F", TYPE_DAZOZERORU), nullptr);
  EXPECT_NE(a.p->FindSymbol("Good", TYPE_DAZOZERORU), nullptr);
  EXPECT_EQ(a.p->DazozEroruCount, 1);
  Prog b;
  EXPECT_EQ(Read(*b.p, text, 3), kProgUserAbort);
}

TEST(ProgFileNamed, BadBlocksAreSkippedAloneAndLeaveNoBarSymbol) {
  Prog a;
  const std::string symbols = SymbolLine("Good1", 34) + SymbolLine("Bad", 34) + SymbolLine("Good2", 34) +
                              SymbolLine("Orphan", 34);
  const std::string bad = "[Bad,-100,zz,]\r\n(0,0,)\r\n" + EmptyRefs(3);
  const std::string blocks = CustomBlock("Good1", EmptyRefs(25)) + bad + CustomBlock("Good2", EmptyRefs(25)) +
                             "[Unknown,9999,0,0,0,0,0,0,0,,0,0,0,0,]\r\n";
  ASSERT_EQ(Read(*a.p, Part(symbols, blocks)), 0);
  EXPECT_NE(a.p->FindSymbol("Good1", TYPE_DAZOZERORU), nullptr);
  EXPECT_NE(a.p->FindSymbol("Good2", TYPE_DAZOZERORU), nullptr);
  // Dropped blocks take their symbols along: none is left without its block.
  EXPECT_EQ(a.p->FindSymbol("Bad", TYPE_DAZOZERORU), nullptr);
  EXPECT_EQ(a.p->FindSymbol("Orphan", TYPE_DAZOZERORU), nullptr);
  EXPECT_EQ(a.p->DazozEroruCount, 2);
  // A second block of one name is dropped, not put over the first.
  Prog b;
  ASSERT_EQ(Read(*b.p, Part(SymbolLine("Twice", 34), CustomBlock("Twice", EmptyRefs(25)) +
                                                        CustomBlock("Twice", EmptyRefs(25)))),
            0);
  EXPECT_EQ(b.p->DazozEroruCount, 1);
}

TEST(ProgFileNamed, ReferenceSlotsStayInsideTheParameterArea) {
  // A page call names 40 slots from offset 80: the last ends at 800. A
  // custom block's 25 from 24. Neither may reach past 1,020 bytes whatever
  // the layout says; the block type decides the layout, so a block that
  // holds more references than fit is read without writing past the area.
  Prog a;
  std::string refs;
  for (int i = 0; i < 25; ++i) refs += RefLine(1, 0, 0, 0, TYPE_INTEGER, "N");
  const std::string text = Part(SymbolLine("N", TYPE_INTEGER) + SymbolLine("B", 34), CustomBlock("B", refs));
  ASSERT_EQ(Read(*a.p, text), 0);
  auto* inst = static_cast<PBInstance*>(a.p->FindSymbol("B", TYPE_DAZOZERORU)->Variable);
  EXPECT_EQ(inst->SlotCount, 25);
  EXPECT_EQ(FindInstanceSlot(inst, 24 + 18 * 24)->SymbolPtr, a.p->FindSymbol("N", TYPE_INTEGER));
}

TEST(ProgFileNamed, OldFileReferenceRules) {
  struct Case {
    const char* tag;
    int type;
    const char* text;
    bool resolved;
  } cases[] = {
      {"QRBV4.07", 62, "Call.CallID", false},
      {"QRBV4.08", 62, "Call.CallID", true},
      {"QRBV4.02", 55, "Addr.PrimaryDN", false},
      {"QRBV4.03", 55, "Addr.PrimaryDN", true},
  };
  for (const Case& c : cases) {
    Prog a;
    const char* var = c.type == 62 ? "Call" : "Addr";
    const std::string refs = RefLine(1, 1, 0, 0, c.type, c.text) + EmptyRefs(24);
    std::string symbols = "[61," + std::string(var) + ",1," + std::to_string(c.type) + ",1,0,1,0,0,0,0,0,1,0,]\r\n" +
                          SymbolLine("B", 34);
    ASSERT_EQ(Read(*a.p, Part(symbols, CustomBlock("B", refs), c.tag)), 0) << c.tag;
    auto* inst = static_cast<PBInstance*>(a.p->FindSymbol("B", TYPE_DAZOZERORU)->Variable);
    ASSERT_NE(inst, nullptr) << c.tag;
    const SymbolRef* r = FindInstanceSlot(inst, 24);
    EXPECT_EQ(r && r->SymbolPtr != nullptr, c.resolved) << c.tag << " " << c.text;
  }
  // "CallState" of a file before 4.08 is an integer.
  Prog b;
  ASSERT_EQ(Read(*b.p, Part(SymbolLine("CallState", 2), "", "QRBV4.07")), 0);
  EXPECT_NE(b.p->FindSymbol("CallState", TYPE_INTEGER), nullptr);
}

TEST(ProgFileNamed, SaveRenamesRefileTheSymbol) {
  Prog a;
  TProgram& p = *a.p;
  for (const char* n : {"Alpha", "DefAddrParm", "Zulu", "Mike", "Oscar", "Bravo"}) AddVariable(p, n, 55);
  Symbol* s = p.FindSymbol("DefAddrParm", 55);
  s->RefCnt = 4;
  s->NotInCode = 9;
  s->CanDelete = 0;
  Write(p);
  EXPECT_EQ(p.FindSymbol("DefAddrParm", 55), nullptr);
  Symbol* n = p.FindSymbol("NewAddress", 55);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->RefCnt, 0);
  EXPECT_EQ(n->CanDelete, 1);
  EXPECT_EQ(n->NotInCode, 0);
  EXPECT_TRUE(TreeIsValid(p.Trees[55]));
}

TEST(ProgFileNamed, UserStructureVariablesNeedTheirDefinitions) {
  // Without the structures section a user structure variable has no tree:
  // the read ends with -102 as before. With it the variable reads back.
  Prog a;
  const std::string var = "[61,Who,1,100,1,0,1,0,0,0,0,0,1,0,]\r\n";
  EXPECT_EQ(Read(*a.p, Part(var, "")), kProgOutOfMemory);
  Prog b;
  const std::string with = "{VERSION}\r\n[QRBV8.05,]\r\n{EndofVersion}\r\n{Structures}\r\n"
                           "[Caller,100,0,0,2,0,1,1,0,8,0,0,0,0,0,0,0,]\r\n{Members}\r\n"
                           "<Number,1,3,1,0,,0,>\r\n{LastMember}\r\n{EndofStructures}\r\n{Symbols}\r\n" +
                           var + "{EndofSymbols}\r\n{DazozErorus}\r\n{EndofDazozErorus}\r\n";
  ASSERT_EQ(Read(*b.p, with), 0);
  EXPECT_NE(b.p->FindSymbol("Who", 100), nullptr);
  EXPECT_EQ(b.p->Structures->NextType, 101);
  // A definition that reuses a number or has a built-in one is refused.
  Prog c;
  const std::string dup = "{VERSION}\r\n[QRBV8.05,]\r\n{EndofVersion}\r\n{Structures}\r\n"
                          "[A,100,0,0,1,0,0,0,0,0,0,0,0,0,0,0,0,]\r\n{Members}\r\n{LastMember}\r\n"
                          "[B,100,0,0,1,0,0,0,0,0,0,0,0,0,0,0,0,]\r\n{Members}\r\n{LastMember}\r\n"
                          "[C,12,0,0,1,0,0,0,0,0,0,0,0,0,0,0,0,]\r\n{Members}\r\n{LastMember}\r\n"
                          "{EndofStructures}\r\n{Symbols}\r\n{EndofSymbols}\r\n{DazozErorus}\r\n"
                          "{EndofDazozErorus}\r\n";
  ASSERT_EQ(Read(*c.p, dup), 0);
  EXPECT_NE(c.p->FindStructDefByName("A"), nullptr);
  EXPECT_EQ(c.p->FindStructDefByName("B"), nullptr);
  EXPECT_EQ(c.p->FindStructDefByName("C"), nullptr);
  // A second member of a name the structure has is asked about and left out:
  // a reference to the name would not say which one it means.
  Prog d;
  const std::string twice = "{VERSION}\r\n[QRBV8.05,]\r\n{EndofVersion}\r\n{Structures}\r\n"
                            "[Caller,100,0,0,4,0,1,1,0,8,0,0,0,0,0,0,0,]\r\n{Members}\r\n"
                            "<Number,1,3,1,0,,0,>\r\n<Label,2,6,40,0,,0,>\r\n<Number,3,6,40,0,,0,>\r\n"
                            "{LastMember}\r\n{EndofStructures}\r\n{Symbols}\r\n" +
                            var + "{EndofSymbols}\r\n{DazozErorus}\r\n{EndofDazozErorus}\r\n";
  ASSERT_EQ(Read(*d.p, twice, 1), 0);
  const StructDef* caller = d.p->FindStructDefByName("Caller");
  ASSERT_NE(caller, nullptr);
  std::vector<std::pair<std::string, int>> members;
  for (const StructMember* m = caller->FstMem; m; m = m->Next) members.emplace_back(m->Name, m->ElemNum);
  EXPECT_EQ(members, (std::vector<std::pair<std::string, int>>{{"Number", 1}, {"Label", 2}}));
  EXPECT_NE(d.p->FindSymbol("Who", 100), nullptr);
  Prog e;
  EXPECT_EQ(Read(*e.p, twice, 3), kProgUserAbort);
}

TEST(ProgFileNamed, PromptsContinueOrAbort) {
  const std::string text = Part("[garbage\r\n" + SymbolLine("After", TYPE_INTEGER), "");
  Prog a;
  EXPECT_EQ(Read(*a.p, text, 1), 0);
  EXPECT_NE(a.p->FindSymbol("After", TYPE_INTEGER), nullptr);
  Prog b;
  EXPECT_EQ(Read(*b.p, text, 3), kProgUserAbort);
  // A stream that ends early is a read failure.
  Prog c;
  EXPECT_EQ(Read(*c.p, "{VERSION}\r\n[QRBV8.05,]\r\n{EndofVersion}\r\n{Symbols}\r\n"), kProgReadFailure);
  Prog d;
  StringLineSource src("");
  EXPECT_EQ(ReadProgramContents(d.p, nullptr, &src, 1), kProgReadFailure);
}

std::string TempDir() {
  char tmpl[] = "/tmp/progfileXXXXXX";
  return mkdtemp(tmpl);
}

TEST(ProgFileNamed, FailedSaveKeepsTheOldFile) {
  Prog a;
  BuildRich(*a.p);
  const std::string dir = TempDir();
  const std::string path = dir + "/app.ed";
  ASSERT_TRUE(cvfs::WriteFileAtomic(path, "old contents\r\n"));
  // A file-size limit below what the save needs makes its writes fail.
  struct rlimit old_limit;
  getrlimit(RLIMIT_FSIZE, &old_limit);
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old_limit;
  small.rlim_cur = 512;
  setrlimit(RLIMIT_FSIZE, &small);
  const int rc = SaveModelPart(a.p, path, "{FileHeader}\r\n", 1);
  setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_EQ(rc, kProgWriteFailure);
  std::string now;
  ASSERT_TRUE(cvfs::ReadWholeFile(path, now));
  EXPECT_EQ(now, "old contents\r\n");
  // A save that works replaces it, and the file reads back.
  ASSERT_EQ(SaveModelPart(a.p, path, "{FileHeader}\r\n", 1), 0);
  ASSERT_TRUE(cvfs::ReadWholeFile(path, now));
  Prog b;
  EXPECT_EQ(Read(*b.p, now), 0);
  EXPECT_EQ(b.p->DazozEroruCount, 3);
  std::remove(path.c_str());
  rmdir(dir.c_str());
}

TEST(ProgFileNamed, HooksOverTheDesignersOpenFile) {
  // The named form goes over the designer's record stream between its own
  // lines: the model part neither opens nor closes the stream, and a read
  // leaves it right after the part's last line. No stream means the raw
  // form from the file handle.
  Prog a;
  BuildRich(*a.p);
  std::string part;
  StringLineSink sink(part);
  ASSERT_EQ(WriteProgramContents(a.p, &sink, &sink, 1), 0);
  const std::string dir = TempDir();
  const std::string path = dir + "/hook.ed";
  FILE* handle = std::fopen(path.c_str(), "w+b");
  ASSERT_NE(handle, nullptr);
  {
    KXRecordStream out;
    ASSERT_TRUE(out.Open(2, path.c_str()));
    ASSERT_TRUE(out.WriteLine("{FileHeader}"));
    // The named-field form needs the stream alone.
    ASSERT_EQ(ProgramFileWriteHook(a.p, nullptr, &out, 1), 0);
    EXPECT_EQ(ProgramFileWriteHook(a.p, handle, nullptr, 1), kProgWriteFailure);
    ASSERT_TRUE(out.IsOpen());
    ASSERT_TRUE(out.WriteLine("{After}"));
    ASSERT_TRUE(out.Close());
  }
  std::string whole;
  ASSERT_TRUE(cvfs::ReadWholeFile(path, whole));
  EXPECT_EQ(whole, "{FileHeader}\r\n" + part + "{After}\r\n");  // the same bytes as the string form
  {
    KXRecordStream in;
    ASSERT_TRUE(in.Open(1, path.c_str()));
    std::string line;
    ASSERT_TRUE(in.ReadLine(line));
    Prog b;
    ASSERT_EQ(ProgramFileReadHook(b.p, nullptr, &in, 1), 0);
    EXPECT_EQ(b.p->DazozEroruCount, 3);
    ASSERT_TRUE(in.IsOpen());
    ASSERT_TRUE(in.ReadLine(line));
    EXPECT_EQ(line, "{After}");
  }
  std::fclose(handle);
  // The save replaced the file the handle was opened on.
  handle = std::fopen(path.c_str(), "rb");
  ASSERT_NE(handle, nullptr);
  Prog c;
  EXPECT_EQ(ProgramFileReadHook(c.p, handle, nullptr, 1), kProgNewerFile);  // text is no raw tag
  std::fclose(handle);
  std::remove(path.c_str());
  rmdir(dir.c_str());
}

}  // namespace

namespace {

// Clearing a program frees its sentence values with their parts, texts and
// references (the leak checker of the sanitizer build sees anything left).
// The designer's save finds the blocks the hook wrote by their exact names
// while the save lasts, and nothing once it is over or for another program.
TEST(ProgFileNamed, TheDesignersSaveFindsTheBlocksTheHookWrote) {
  Prog a, other;
  BuildRich(*a.p);
  Symbol* gone = AddBlock(*a.p, "Gone", 0) ? a.p->FindSymbol("Gone", TYPE_DAZOZERORU) : nullptr;
  ASSERT_NE(gone, nullptr);
  gone->Deleted = 1;  // not written
  void* welcome = a.p->FindSymbol("Welcome", TYPE_DAZOZERORU)->Variable;
  void* custom = a.p->FindSymbol("Custom1", TYPE_DAZOZERORU)->Variable;
  const std::string path = TempDir() + "/written.ed";
  TProgram* previous = ActiveProgram();
  SetActiveProgram(a.p);
  auto write = [&] {
    KXRecordStream out;
    ASSERT_TRUE(out.Open(2, path.c_str()));
    ASSERT_EQ(ProgramFileWriteHook(a.p, nullptr, &out, 1), 0);
    ASSERT_TRUE(out.Close());
  };
  write();  // no save of the designer under way: nothing noted
  EXPECT_EQ(FindWrittenDazozEroru(welcome, "Welcome"), nullptr);
  BeginWrittenDazozErorus();
  write();
  const struct {
    void* instance;
    const char* name;
    void* found;
  } kCases[] = {
      {welcome, "Welcome", welcome},
      {custom, "Custom1", custom},
      {welcome, "welcome", nullptr},  // only the exact name
      {welcome, "Custom1", nullptr},  // another block's name
      {gone->Variable, "Gone", nullptr},
      {nullptr, "Welcome", nullptr},
  };
  for (const auto& c : kCases) EXPECT_EQ(FindWrittenDazozEroru(c.instance, c.name), c.found) << c.name;
  SetActiveProgram(other.p);
  EXPECT_EQ(FindWrittenDazozEroru(welcome, "Welcome"), nullptr) << "another program";
  SetActiveProgram(a.p);
  EndWrittenDazozErorus();
  EXPECT_EQ(FindWrittenDazozEroru(welcome, "Welcome"), nullptr) << "after the save";
  SetActiveProgram(previous);
}

TEST(ProgFileNamed, ClearingAProgramFreesItsSentenceValues) {
  for (bool by_clear : {true, false}) {
    auto* p = new TProgram(nullptr, nullptr, nullptr, 0);
    AddVariable(*p, "Count", TYPE_INTEGER);
    Symbol* vs = AddVariable(*p, "Greeting", TYPE_VOICESENTENCE);
    ASSERT_NE(vs, nullptr);
    auto* e = static_cast<SentenceElement*>(std::calloc(1, sizeof(SentenceElement)));
    e->Comment = strdup("a comment");
    e->PathRef.ConstPtr = strdup("unresolved");
    auto* pt = static_cast<SentencePart*>(std::calloc(1, sizeof(SentencePart)));
    pt->ItemRef.ConstPtr = strdup("item");
    e->Parts = pt;
    e->Next = static_cast<SentenceElement*>(std::calloc(1, sizeof(SentenceElement)));
    vs->Variable = e;
    if (by_clear) {
      p->Clear();
      EXPECT_EQ(p->FindSymbol("Greeting", TYPE_VOICESENTENCE), nullptr);
    }
    delete p;
  }
}

}  // namespace

namespace {

// Every block type of the catalogue with its initial values, a variable in
// its first edit row that takes one and its first check box set: write,
// read and write again give the same bytes, and every row of every block
// reads back as it was.
TEST(ProgFileNamed, RoundTripOverEveryBlockType) {
  SetWriterTarget(0, 1);
  Prog a;
  AddVariable(*a.p, "Count", TYPE_INTEGER);
  std::vector<int> types;
  for (int t = 0; t < kDazozEroruTypeCount; ++t) {
    const PBV* rows = DazozEroruVerifyTable(t, nullptr);
    if (!DazozEroruType(t) || !rows || !rows[0].Name[0]) continue;
    const std::string name = "B" + std::to_string(t);
    PBInstance* b = AddBlock(*a.p, name.c_str(), t);
    ASSERT_NE(b, nullptr) << t;
    b->X = static_cast<std::int16_t>(t);
    ASSERT_EQ(ApplyInitValues(b, rows, a.p), 1) << t;
    TDazozEroruEntries e(b, 0, nullptr, 0, a.p);
    bool edit_done = false, check_done = false;
    for (int r = 0; r < e.RowCount(); ++r) {
      const PBV& row = e.Table()[r];
      if (!edit_done && row.UIElement == PBV_EDIT && row.FieldRepresentation != PBV_CONSTANT &&
          (row.Allowed1 & (1u << TYPE_INTEGER)) && !row.GotoStrs) {
        edit_done = e.SetFromText(r, "Count") == 1;
      } else if (!check_done && row.UIElement == PBV_CHECKBOX) {
        const int on = 1;
        check_done = e.Set(r, &on) == 1;
      }
    }
    types.push_back(t);
  }
  ASSERT_FALSE(types.empty());
  const std::string first = Write(*a.p);
  Prog b;
  ASSERT_EQ(Read(*b.p, first), 0);
  EXPECT_EQ(Write(*b.p), first);
  EXPECT_EQ(b.p->DazozEroruCount, a.p->DazozEroruCount);
  for (int t : types) {
    const std::string name = "B" + std::to_string(t);
    Symbol* sa = a.p->FindSymbol(name.c_str(), TYPE_DAZOZERORU);
    Symbol* sb = b.p->FindSymbol(name.c_str(), TYPE_DAZOZERORU);
    ASSERT_NE(sb, nullptr) << t;
    auto* ia = static_cast<PBInstance*>(sa->Variable);
    auto* ib = static_cast<PBInstance*>(sb->Variable);
    ASSERT_NE(ib, nullptr) << t;
    EXPECT_EQ(ib->FuncType, t);
    EXPECT_EQ(ib->X, t);
    TDazozEroruEntries ea(ia, 0, nullptr, 0, a.p), eb(ib, 0, nullptr, 0, b.p);
    ASSERT_EQ(ea.RowCount(), eb.RowCount()) << t;
    for (int r = 0; r < ea.RowCount(); ++r) {
      char ta[512] = {}, tb[512] = {};
      ea.GetAsText(r, ta, sizeof ta);
      eb.GetAsText(r, tb, sizeof tb);
      EXPECT_STREQ(ta, tb) << "type " << t << " row " << r;
    }
    EXPECT_EQ(IsDazozEroruUnfinished(ia, a.p), IsDazozEroruUnfinished(ib, b.p)) << t;
  }
}

}  // namespace

namespace {

// The model part's lines are the lines its records make of the same values,
// in the same fields: numbers of every size and sign, texts cut to their
// field and escaped, a words line longer than any other block's.
TEST(ProgFileNamed, LinesAreTheRecordsLines) {
  SetWriterTarget(0, 1);
  Prog a;
  BuildRich(*a.p);
  TProgram& p = *a.p;
  // The block type with the longest run of data words.
  int wide_type = -1, wide_off = 0, wide_words = 0;
  for (int t = 0; t < kDazozEroruTypeCount; ++t)
    for (const std::int16_t* l = DazozEroruType(t) ? InstanceLayoutOf(t) : nullptr; l && l[0]; l += 3)
      if (l[0] == 1 && l[2] / 2 > wide_words) wide_type = t, wide_off = l[1], wide_words = l[2] / 2;
  ASSERT_GT(wide_words, 32) << "a words line longer than one piece of the writer";
  PBInstance* wide = AddBlock(p, "Wide", wide_type);
  ASSERT_NE(wide, nullptr);
  const std::int16_t kWords[] = {0, 9, 10, -1, -32768, 32767, 12345, -10};
  for (int i = 0; i < wide_words; ++i)
    if (wide_off + 2 * i + 2 <= kParamDataSize) WriteInstanceWord(wide, wide_off + 2 * i, kWords[i % 8] + (i % 8 == 6 ? i : 0));
  wide->X = -32768;
  wide->Y = 32767;
  wide->Comment = static_cast<char*>(TextValue("two\nlines, a comma and a tilde ~", kCommentSize));
  PBInstance* cut = AddBlock(p, "Cut", 0);
  cut->Comment = static_cast<char*>(TextValue(std::string(kCommentSize - 1, 'c').c_str(), kCommentSize));
  Symbol* limit = p.FindSymbol("Limit", TYPE_INTEGER);
  limit->NotInCode = -70000;
  limit->RefCnt = 123;
  const std::string text = Write(p);

  struct Fields {
    AbstrRecord r;
    Fields& S(int v) {
      const std::int16_t w = static_cast<std::int16_t>(v);
      r.Add(new SHORT_Field("S", &w));
      return *this;
    }
    Fields& L(std::int32_t v) {
      r.Add(new LONG_Field("L", &v));
      return *this;
    }
    Fields& T(WORD width, const char* v) {
      r.Add(new STRING_Field("T", width, v));
      return *this;
    }
    std::string Line(int section) {
      delimiter d(section);
      return r.MakeLine(d.Opening, d.Separator, d.Closing);
    }
  };
  auto block_line = [](PBInstance* b) {
    Fields f;
    f.T(32, b->Name).S(b->FuncType).S(b->Page).S(b->X).S(b->Y).S(b->Finished).S(0).S(b->JustGotosLeft).S(b->Res3);
    f.T(86, b->Comment ? b->Comment : "").S(0).S(b->SelectedGoto).S(b->NumGotos).S(b->LineMask);
    return f.Line(8);
  };
  auto symbol_line = [](Symbol* s) {
    Fields f;
    f.S((s->Header & 0x3FFC) | (s->Header >> 14)).T(kSymbolNameSize + 1, s->Name).S(s->Size).S(s->Type);
    f.S(s->IsStructType).S(s->Invisible).S(s->CanDelete).S(s->RefCnt).L(s->NotInCode).S(s->Deleted);
    f.S(s->Variable ? 1 : 0).S(s->Scope).S(s->ArraySize).S(s->IsConst);
    return f.Line(6);
  };
  Fields words;
  for (int i = 0; i < wide_words; ++i) words.S(ReadInstanceWord(wide, wide_off + 2 * i));
  auto* welcome = static_cast<PBInstance*>(p.FindSymbol("Welcome", TYPE_DAZOZERORU)->Variable);
  SymbolRef* who = InstanceSlot(welcome, SlotStart(0) + 18);
  char who_text[128] = {};
  p.FormatSymbolRef(who_text, sizeof who_text, who);
  Fields who_ref;
  who_ref.S(1).S(who->StructMemNum).S(0).S(who->ConstType).S(0).S(who->SymbolPtr->Type).T(128, who_text);

  const struct {
    const char* what;
    std::string line;
  } kCases[] = {
      {"a block with a negative place", block_line(welcome)},
      {"a block with the ends of the range and a text to escape", block_line(wide)},
      {"a block with a comment cut to its field", block_line(cut)},
      {"a symbol with a long of its own", symbol_line(limit)},
      {"a block's symbol", symbol_line(p.FindSymbol("Wide", TYPE_DAZOZERORU))},
      {"the words line", words.Line(12)},
      {"a reference to a structure's member", who_ref.Line(7)},
  };
  for (const auto& c : kCases) EXPECT_NE(text.find("\r\n" + c.line + "\r\n"), std::string::npos) << c.what << ": " << c.line;
  // The escapes went in.
  EXPECT_NE(text.find("^Enter^"), std::string::npos);
}

// A block of an older file is read by its rule's old rows and converted;
// the same block in a current file is read as it stands.
TEST(ProgFileNamed, OlderBlocksAreConvertedOnReading) {
  SetWriterTarget(0, 1);
  Prog a;
  PBInstance* b = AddBlock(*a.p, "Copy", 310);
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(ApplyInitValues(b, DazozEroruVerifyTable(310, nullptr), a.p), 1);
  TDazozEroruEntries e(b, 0, nullptr, 0, a.p);
  ASSERT_EQ(e.SetFromText(2, "Carbon Copy List"), 1);
  const std::string current = Write(*a.p);
  std::string older = current;
  const std::size_t tag = older.find("QRBV8.05");
  ASSERT_NE(tag, std::string::npos);
  older.replace(tag, 8, "QRBV4.04");
  struct Case {
    const char* what;
    const std::string* text;
    const char* copy_from;
  } cases[] = {{"current", &current, "Carbon Copy List"}, {"4.04", &older, "CC List"}};
  for (const Case& c : cases) {
    Prog r;
    ASSERT_EQ(Read(*r.p, *c.text), 0) << c.what;
    auto* got = static_cast<PBInstance*>(r.p->FindSymbol("Copy", TYPE_DAZOZERORU)->Variable);
    ASSERT_NE(got, nullptr) << c.what;
    EXPECT_EQ(got->FuncType, 310) << c.what;
    TDazozEroruEntries g(got, 0, nullptr, 0, r.p);
    char text[64] = {};
    g.GetAsText(2, text, sizeof text);
    EXPECT_STREQ(text, c.copy_from) << c.what;
    g.GetAsText(3, text, sizeof text);
    EXPECT_STREQ(text, "Current To List") << c.what;
  }
}

}  // namespace
