// The raw model part of older program files: hand-built images of each
// version's layouts, and the reader's bounds on outside input.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <corvala/atomicfile.h>
#include <corvala/bytes.h>
#include <kxedit/pbv.h>
#include <win/msgbox.h>
#include <win/testhook.h>
#include <kxmodel/catalogue.h>
#include <kxmodel/entries.h>
#include <kxmodel/program.h>
#include <kxmodel/progfile.h>
#include <kxmodel/symtree.h>
#include <kxmodel/types.h>

namespace {

using Bytes = std::vector<unsigned char>;

struct RawProg {
  TProgram* p = new TProgram(nullptr, nullptr, nullptr, 0);
  ~RawProg() {
    FreeSentenceValues(p);
    VisitPostOrder(p->Trees[TYPE_DAZOZERORU], [](Symbol* s) {
      if (auto* inst = static_cast<PBInstance*>(s->Variable))
        for (int i = 0; i < inst->SlotCount; ++i) ReleaseSymbolRefData(inst->Slots[i].Ref);
    });
    delete p;
  }
};

// Builds a raw image for one version's layouts.
struct Image {
  Bytes b;
  le::Writer w{b};
  VersionLayouts lay;
  double version;

  Image(const char* tag, double v) : version(v) {
    SetLayouts(VersionLayouts{});
    UpdateVersionLayouts(v);
    lay = CurrentLayouts();
    w.Bytes(tag, 8);
    w.U16(100);
  }
  void Symbol_(const char* name, int type, int scope = 0) {
    Symbol s{};
    std::strncpy(s.Name, name, sizeof s.Name - 1);
    s.Type = static_cast<std::int16_t>(type);
    s.Size = 1;
    s.CanDelete = 1;
    s.Scope = static_cast<std::int16_t>(scope);
    s.ArraySize = 1;
    unsigned char img[kSymbolImageSize];
    WriteSymbolImage(s, img);
    static const int sizes[] = {64, 66, 68, 70};
    w.Bytes(img, sizes[lay.SymbolLayout - 1]);
  }
  void Value(const Bytes& v) {
    w.U16(static_cast<std::uint16_t>(v.size()));
    w.Bytes(v.data(), v.size());
  }
  void EndSymbols() {
    static const int sizes[] = {64, 66, 68, 70};
    w.Zeros(sizes[lay.SymbolLayout - 1]);
  }
  void Counted(const char* text) {
    const std::size_t n = std::strlen(text) + 1;
    w.U16(static_cast<std::uint16_t>(n));
    w.Bytes(text, n);
  }
  void Fixed(const char* text, std::size_t width) { w.Text(text, width); }
  void RefSymbol(const char* text) {
    w.U16(1);
    w.Zeros(lay.RefLayout == 3 ? 18 : 12);
    if (lay.RefLayout == 1) Fixed(text, 32);
    else Counted(text);
  }
  void RefConst(int type, const Bytes& v) {
    w.U16(2);
    SymbolRef r{};
    r.ConstType = static_cast<std::int16_t>(type);
    unsigned char img[kSymbolRefImageSize];
    WriteSymbolRefImage(r, img);
    w.Bytes(img, lay.RefLayout == 3 ? 18 : 12);
    Value(v);
  }
  void BlockHeader(const char* name, int type) {
    PBInstance* inst = NewInstance();
    std::strncpy(inst->Name, name, sizeof inst->Name - 1);
    inst->FuncType = static_cast<std::int16_t>(type);
    inst->X = 7;
    unsigned char img[kInstanceHeaderSize];
    WriteInstanceHeaderImage(*inst, img);
    DeleteInstance(inst);
    w.Bytes(img, sizeof img);
  }
  void Skip() {
    if (lay.HasSkipCount) {
      w.U16(3);
      w.Zeros(3);
    }
  }
  void EndBlocks() { w.Zeros(kInstanceHeaderSize); }
};

int ReadRaw(TProgram* p, const Bytes& b) {
  SpanByteSource src(b);
  return ReadRawProgramContents(p, &src);
}

Bytes Le32(std::int32_t v) {
  Bytes b(4);
  le::Put32(b.data(), static_cast<std::uint32_t>(v));
  return b;
}

// A custom block: 24 raw bytes, 25 references, 12 raw bytes; the first
// reference names Count, the second is an integer constant.
void CustomBlock(Image& im, const char* name) {
  im.BlockHeader(name, kCustomDazozEroruType);
  im.Fixed("a note", im.version < 3.0 ? 30 : 86);
  Bytes raw(24, 0);
  raw[0] = 0x34;
  raw[1] = 0x12;
  im.w.Bytes(raw.data(), raw.size());
  im.RefSymbol("Count");
  im.RefConst(3, Le32(99));
  for (int i = 2; i < 25; ++i) im.RefConst(0, {});
  im.w.Zeros(12);
  im.Skip();
}

void Sentence(Image& im) {
  im.w.U16(5);  // element kind
  im.w.U16(0);  // path flag: text
  if (im.lay.SentenceLayout == 4) im.w.U16(2);
  im.Fixed("HELLO.VOX", im.lay.SentenceLayout < 3 ? 48 : 128);
  if (im.lay.SentenceLayout >= 2) im.Counted("hi");
  im.w.U16(1);  // part: item is a variable
  if (im.lay.SentenceLayout < 3) im.Fixed("Count", 48);
  else im.RefSymbol("Count");
  im.w.U16(0);
  im.w.U32(10);
  im.w.U16(1);
  im.Fixed("Count", 32);
  im.w.U16(static_cast<std::uint16_t>(-555));  // end of parts
  im.w.U16(static_cast<std::uint16_t>(-555));  // end of elements: kind and path flag
  im.w.U16(0);
}

// One image per older layout the reader knows.
struct VersionCase {
  const char* tag;
  double version;
};
const VersionCase kVersions[] = {
    {"QRBV1.40", 1.4}, {"QRBV2.0A", 2.001}, {"QRBV2.01", 2.01}, {"QRBV2.50", 2.5},
    {"QRBV3.08", 3.08}, {"QRBV4.05", 4.05}, {"QRBV5.06", 5.06},
};

TEST(ProgFileRaw, EachOlderLayoutReadsIntoTheCurrentRecords) {
  for (const VersionCase& vc : kVersions) {
    SCOPED_TRACE(vc.tag);
    Image im(vc.tag, vc.version);
    im.Symbol_("Count", TYPE_INTEGER);
    im.Value(Le32(42));
    im.Symbol_("Short", TYPE_INTEGER);
    im.Value({1, 0});  // shorter than the type: widened with zeros
    im.Symbol_("Fax", TYPE_FAXDOCUMENT, 0);
    im.Symbol_("Greeting", TYPE_VOICESENTENCE);
    Sentence(im);
    im.Symbol_("Sub", TYPE_DIREZEDEVO);
    im.Value({0, 0, 0, 0, 2, 0});
    // Page table: 3 rows of the version's width, the third empty.
    const std::size_t width = im.lay.TableLayout == 1 ? 94 : im.lay.TableLayout == 2 ? 98 : 102;
    Bytes table(width * 3, 0);
    std::strcpy(reinterpret_cast<char*>(table.data()), "Input");
    std::strcpy(reinterpret_cast<char*>(table.data() + width), "Done");
    const std::size_t marker = width == 102 ? 83 : 79;  // output marker moves by 4 in older rows
    table[width + marker] = 1;
    im.Value(table);
    im.Symbol_("B1", TYPE_DAZOZERORU);
    im.Value({});
    im.EndSymbols();
    CustomBlock(im, "B1");  // custom blocks keep their count in every version
    im.EndBlocks();

    RawProg rp;
    TProgram& p = *rp.p;
    ASSERT_EQ(ReadRaw(&p, im.b), 0);
    EXPECT_DOUBLE_EQ(p.Version, vc.version);
    Symbol* count = p.FindSymbol("Count", TYPE_INTEGER);
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(le::GetS32(static_cast<unsigned char*>(count->Variable)), 42);
    Symbol* sh = p.FindSymbol("Short", TYPE_INTEGER);
    EXPECT_EQ(le::GetS32(static_cast<unsigned char*>(sh->Variable)), 1);
    EXPECT_EQ(p.FindSymbol("Count", TYPE_INTEGER)->ArraySize, 1);
    Symbol* fax = p.FindSymbol("Fax", TYPE_FAXDOCUMENT);
    ASSERT_NE(fax, nullptr);
    EXPECT_NE(fax->Variable, nullptr);
    auto* e = static_cast<SentenceElement*>(p.FindSymbol("Greeting", TYPE_VOICESENTENCE)->Variable);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->PathText, "HELLO.VOX");
    EXPECT_EQ(e->Media, im.lay.SentenceLayout == 4 ? 2 : 0);
    if (im.lay.SentenceLayout >= 2) {
      EXPECT_STREQ(e->Comment, "hi");
    }
    ASSERT_NE(e->Parts, nullptr);
    EXPECT_EQ(e->Parts->ItemRef.SymbolPtr, count);
    EXPECT_EQ(e->Parts->Off, 10);
    EXPECT_STREQ(e->Parts->LenName, "Count");
    auto* page = static_cast<PageRecord*>(p.FindSymbol("Sub", TYPE_DIREZEDEVO)->Variable);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->PageType, 2);
    const PBV* rows = static_cast<const PBV*>(page->Interface);
    ASSERT_NE(rows, nullptr);
    EXPECT_STREQ(rows[0].Name, "Input");
    EXPECT_EQ(rows[0].FieldOffset, 80);
    EXPECT_EQ(rows[1].FieldOffset, 98);
    EXPECT_EQ(rows[0].GotoStrs, nullptr);
    EXPECT_NE(rows[1].GotoStrs, nullptr);
    EXPECT_EQ(rows[2].Name[0], 0);
    auto* b = static_cast<PBInstance*>(p.FindSymbol("B1", TYPE_DAZOZERORU)->Variable);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->X, 7);
    EXPECT_STREQ(b->Comment, "a note");
    EXPECT_EQ(ReadInstanceWord(b, 0), 0x1234);
    EXPECT_EQ(FindInstanceSlot(b, 24)->SymbolPtr, count);
    EXPECT_EQ(le::GetS32(static_cast<unsigned char*>(FindInstanceSlot(b, 42)->ConstPtr)), 99);
  }
}

std::string RowText(PBInstance* b, int row) {
  char out[256] = {};
  TDazozEroruEntries e(b, 0, nullptr, 0);
  e.GetAsText(row, out, sizeof out);
  return out;
}

TEST(ProgFileRaw, OlderBlocksAreConvertedAndTheUnconvertibleKeptWithAWarning) {
  Image im("QRBV1.40", 1.4);
  im.Symbol_("W", TYPE_DAZOZERORU);
  im.Value({});
  im.Symbol_("F", TYPE_DAZOZERORU);
  im.Value({});
  im.EndSymbols();
  // Wait for Call as 1.4 stored it: "Answer Call" in the first word, the
  // timeout constant in the first of 25 references.
  im.BlockHeader("W", 7);
  Bytes words(24, 0);
  words[0] = 1;
  im.w.Bytes(words.data(), words.size());
  im.RefConst(3, Le32(20));
  for (int i = 1; i < 25; ++i) im.RefConst(0, {});
  im.w.Zeros(12);
  // A fax block of 1.4: 80 bytes, 40 references, 20 bytes.
  im.BlockHeader("F", 149);
  im.w.Zeros(80);
  for (int i = 0; i < 40; ++i) im.RefConst(0, {});
  im.w.Zeros(20);
  im.EndBlocks();

  wintest::Reset();
  wintest::ExpectBox("Warning!", "DazozEroru F can not be automatically converted to this version of the product.",
                     IDOK);
  RawProg rp;
  ASSERT_EQ(ReadRaw(rp.p, im.b), 0);
  EXPECT_EQ(wintest::Verify(), "");
  auto* w = static_cast<PBInstance*>(rp.p->FindSymbol("W", TYPE_DAZOZERORU)->Variable);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->FuncType, 7);
  EXPECT_EQ(w->X, 7);
  EXPECT_EQ(RowText(w, 0), "'20000");
  EXPECT_EQ(RowText(w, 7), "0");  // "Wait Forever"
  EXPECT_EQ(RowText(w, 8), "1");  // "Answer Call When Received"
  auto* f = static_cast<PBInstance*>(rp.p->FindSymbol("F", TYPE_DAZOZERORU)->Variable);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->FuncType, 149);
  EXPECT_EQ(RowText(f, 4), "IBM PCPS");  // the type's initial value
  EXPECT_EQ(rp.p->DazozEroruCount, 2);
}

TEST(ProgFileRaw, AnOlderBlockKeepsTheReferencesItsRowsHold) {
  // A 1.40 block stores a reference for every slot of its layout; read as it
  // stands it keeps those of its parameter rows, as many as the writer of
  // this version writes.
  const int rows = static_cast<int>(VerifyTableRowCount(DazozEroruVerifyTable(49, nullptr)));
  ASSERT_LT(rows, 25);
  Image im("QRBV1.40", 1.4);
  im.Symbol_("G", TYPE_DAZOZERORU);
  im.Value({});
  im.EndSymbols();
  im.BlockHeader("G", 49);
  im.w.Zeros(24);
  for (int i = 0; i < 25; ++i)
    if (i == 0 || i == rows - 1 || i == rows) im.RefConst(3, Le32(700 + i));
    else im.RefConst(0, {});
  im.w.Zeros(12);
  im.Skip();
  im.EndBlocks();
  RawProg rp;
  ASSERT_EQ(ReadRaw(rp.p, im.b), 0);
  auto* g = static_cast<PBInstance*>(rp.p->FindSymbol("G", TYPE_DAZOZERORU)->Variable);
  ASSERT_NE(g, nullptr);
  for (const auto& [index, kept] : {std::pair{0, true}, {rows - 1, true}, {rows, false}}) {
    const SymbolRef* r = FindInstanceSlot(g, 24 + 18 * index);
    if (kept) {
      ASSERT_TRUE(r && r->ConstPtr) << index;
      EXPECT_EQ(le::GetS32(static_cast<unsigned char*>(r->ConstPtr)), 700 + index);
    } else {
      EXPECT_TRUE(!r || !r->ConstPtr) << index;
    }
  }
}

TEST(ProgFileRaw, RefusalsAndBounds) {
  // Newer files, short reads, a block without its symbol.
  struct Case {
    const char* name;
    Bytes image;
    int rc;
  };
  Image newer("QRBV8.06", 8.05);
  Image short_read("QRBV3.08", 3.08);
  short_read.Symbol_("Count", TYPE_INTEGER);
  short_read.w.U16(40);  // says 40 value bytes, holds 2
  short_read.w.U16(0);
  Image orphan("QRBV3.08", 3.08);
  orphan.EndSymbols();
  CustomBlock(orphan, "Nobody");
  orphan.EndBlocks();
  Image bad_type("QRBV3.08", 3.08);
  bad_type.Symbol_("B", TYPE_DAZOZERORU);
  bad_type.Value({});
  bad_type.EndSymbols();
  bad_type.BlockHeader("B", 9999);
  // A block symbol with a stored value of its own: the value is not kept
  // as the block, so the missing block record fails the read cleanly.
  Image valued("QRBV3.08", 3.08);
  valued.Symbol_("B", TYPE_DAZOZERORU);
  valued.Value(Bytes(8, 0x41));
  valued.EndSymbols();
  valued.EndBlocks();
  {
    RawProg rp;
    ASSERT_EQ(ReadRaw(rp.p, valued.b), 0);
    EXPECT_EQ(FindTreeNode(rp.p->Trees[TYPE_DAZOZERORU], "B")->Variable, nullptr);
    EXPECT_EQ(rp.p->FindSymbol("B", TYPE_DAZOZERORU), nullptr);  // no block: taken out
  }
  Case cases[] = {
      {"newer", newer.b, kProgNewerFile},
      {"short value", short_read.b, kProgReadFailure},
      {"block without symbol", orphan.b, kProgReadFailure},
      {"unknown block type", bad_type.b, kProgReadFailure},
      {"empty", {}, kProgReadFailure},
  };
  for (const Case& c : cases) {
    RawProg rp;
    EXPECT_EQ(ReadRaw(rp.p, c.image), c.rc) << c.name;
  }
  // A long text constant of type 0 is held in its 48-byte value, one of
  // another text type in the 255 characters the text form carries; a short
  // integer constant still gets the integer's width.
  Image im("QRBV3.08", 3.08);
  im.Symbol_("B", TYPE_DAZOZERORU);
  im.Value({});
  im.EndSymbols();
  im.BlockHeader("B", kCustomDazozEroruType);
  im.Fixed("", 86);
  im.w.Zeros(24);
  im.RefConst(0, Bytes(300, 'x'));
  im.RefConst(3, {5});
  im.RefConst(7, Bytes(400, 'y'));
  for (int i = 3; i < 25; ++i) im.RefConst(0, {});
  im.w.Zeros(12);
  im.Skip();
  im.EndBlocks();
  RawProg rp;
  ASSERT_EQ(ReadRaw(rp.p, im.b), 0);
  auto* b = static_cast<PBInstance*>(rp.p->FindSymbol("B", TYPE_DAZOZERORU)->Variable);
  EXPECT_EQ(std::strlen(static_cast<char*>(FindInstanceSlot(b, 24)->ConstPtr)), 47u);
  EXPECT_EQ(le::GetS32(static_cast<unsigned char*>(FindInstanceSlot(b, 42)->ConstPtr)), 5);
  EXPECT_EQ(std::strlen(static_cast<char*>(FindInstanceSlot(b, 60)->ConstPtr)), 255u);
  // Page tables larger than 50 rows are cut to 50 rows and always end.
  Image big("QRBV3.08", 3.08);
  big.Symbol_("Sub", TYPE_DIREZEDEVO);
  big.Value({0, 0, 0, 0, 1, 0});
  Bytes table(102 * 60, 'r');
  big.Value(table);
  big.EndSymbols();
  big.EndBlocks();
  RawProg rp2;
  ASSERT_EQ(ReadRaw(rp2.p, big.b), 0);
  auto* page = static_cast<PageRecord*>(rp2.p->FindSymbol("Sub", TYPE_DIREZEDEVO)->Variable);
  const PBV* rows = static_cast<const PBV*>(page->Interface);
  EXPECT_EQ(VerifyTableRowCount(rows), 50u);
}

TEST(ProgFileRaw, OlderStructureValuesAreConverted) {
  // A bMenuParms value of a 1.4 file has the 1.5 layout's 2-byte timeout in
  // seconds; it reads as the current 4-byte value in milliseconds. A 3.08
  // file's value of the same type is taken as stored.
  struct Case {
    const char* tag;
    double version;
    std::uint32_t timeout;
  } cases[] = {{"QRBV1.40", 1.4, 20000}, {"QRBV3.08", 3.08, 20}};
  for (const Case& c : cases) {
    Image im(c.tag, c.version);
    im.Symbol_("Menu1", 12);
    Bytes old(20, 0);
    le::Put16(old.data() + 6, 20);
    im.Value(old);
    im.EndSymbols();
    im.EndBlocks();
    RawProg rp;
    ASSERT_EQ(ReadRaw(rp.p, im.b), 0) << c.tag;
    Symbol* s = rp.p->FindSymbol("Menu1", 12);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(le::Get32(static_cast<unsigned char*>(s->Variable) + 6) & (c.version < 1.5 ? 0xFFFFFFFFu : 0xFFFFu),
              c.timeout)
        << c.tag;
  }
}

}  // namespace

// Every raw part the reader accepts goes the way Open takes it: written in
// the named-field form at once, that text reads back with 0, and from then
// on reading and writing give the same text. The cases are the fuzz
// target's regression inputs (among them older files whose converted
// blocks hold text constants longer than a constant may be).
TEST(ProgFileRaw, EveryAcceptedCaseReadsBackAfterItsFirstSave) {
  int accepted = 0;
  for (const auto& entry : std::filesystem::directory_iterator(KXMODEL_RAW_CASES)) {
    const std::string name = entry.path().filename().string();
    std::string bytes;
    ASSERT_TRUE(cvfs::ReadWholeFile(entry.path().string(), bytes)) << name;
    SetLayouts(VersionLayouts{});
    std::string first;
    {
      RawProg rp;
      const int rc = ReadRaw(rp.p, Bytes(bytes.begin(), bytes.end()));
      if (rc != 0) continue;  // refused as a whole
      ++accepted;
      StringLineSink sink(first);
      ASSERT_EQ(WriteProgramContents(rp.p, &sink, &sink, 1), 0) << name;
    }
    std::string texts[3] = {first};
    for (int i = 1; i < 3; ++i) {
      RawProg rp;
      StringLineSource src(texts[i - 1]);
      ASSERT_EQ(ReadProgramContents(rp.p, &src, &src, 1), 0) << name << " read " << i;
      StringLineSink sink(texts[i]);
      ASSERT_EQ(WriteProgramContents(rp.p, &sink, &sink, 1), 0) << name;
    }
    EXPECT_EQ(texts[2], texts[1]) << name;
    // The only boxes: the warnings of blocks kept as converted so far.
    for (const wintest::BoxSeen& box : wintest::BoxesSeen()) EXPECT_EQ(box.caption, "Warning!") << name << box.text;
    wintest::Reset();
  }
  EXPECT_GT(accepted, 3);
}
