// The definitions: text, words, resources and the objects built from them.
#include <corvala/bytes.h>

#include <set>
#include <win/templates.h>

#include "support.h"

namespace softtest {
namespace {

using Words = std::vector<uint16_t>;

// Reads a definition linked into the test program as 16-bit little-endian words. A resource that
// is not there gives an empty list, and an odd last byte is dropped by the division.
Words ResourceWords(WORD id) {
  HRSRC h = FindResourceA(nullptr, MAKEINTRESOURCEA(id), RT_RCDATA);
  if (h == nullptr) return {};
  auto* p = static_cast<const unsigned char*>(LockResource(LoadResource(nullptr, h)));
  Words w(SizeofResource(nullptr, h) / 2);
  for (size_t i = 0; i < w.size(); ++i) w[i] = le::Get16(p + 2 * i);
  return w;
}

// Used by the tests that load definitions from the linked resources. The tests that work on text
// or words written in the test itself need no fixture.
class Definitions : public SoftTest {};

TEST_F(Definitions, EveryDefinitionRoundTripsAndBuilds) {
  const auto& defs = AllDefinitions();
  // An empty list would let the loop below pass without checking anything.
  ASSERT_FALSE(defs.empty());
  for (const softdef::Definition& d : defs) {
    SCOPED_TRACE(std::string(softdef::KindName(d.kind)) + " " + std::to_string(d.id));
    std::string text, error;
    // The check runs in a circle: words to text, that text back to words, and the words against
    // the linked resource. The test stops if disassembly fails, since the later steps use its
    // text.
    ASSERT_TRUE(softdef::Disassemble(d.kind, d.id, d.words, text, error)) << error;
    EXPECT_EQ(text, d.text);
    softdef::Definition again = AssembleOne(text);
    EXPECT_EQ(again.words, d.words);
    EXPECT_EQ(ResourceWords(d.id), d.words) << "the linked resource differs from the text";
    // Building the object shows that the reader accepts the words as well. Record definitions are
    // shared through a cache and handed back with Put; dialog and sheet definitions are released.
    switch (d.kind) {
      case softdef::Kind::Record: {
        KXSoftRecDef* def = KXSoftRecDef::Get(d.id);
        EXPECT_EQ(def->GetID(), d.id);
        KXSoftRecDef::Put(def);
        break;
      }
      case softdef::Kind::Dialog: KXReleaseDef(KXSoftDlgDef::Create(d.id)); break;
      case softdef::Kind::Sheet: KXReleaseDef(KXSoftPropSheetDef::Create(d.id)); break;
    }
  }
  // Each Get was matched by a Put, so no record definition may remain in the cache. A Put left out
  // above would show here.
  EXPECT_EQ(KXSoftRecDef::CachedCount(), 0);
}

TEST_F(Definitions, TheCatalogueHasEveryIdItNames) {
  // Ids are paired with their kind, so a dialog and a record of the same number would stay apart.
  // Comparing the two sets finds a missing definition as well as one that is not listed here.
  std::set<std::pair<int, int>> want, have;
  // Both ends are included. Dialog 15114 is in no range: the list goes from 15113 straight to
  // 15115.
  auto range = [&](softdef::Kind k, int a, int b) {
    for (int i = a; i <= b; ++i) want.insert({static_cast<int>(k), i});
  };
  range(softdef::Kind::Record, 22001, 22004);
  range(softdef::Kind::Record, 22801, 22810);
  range(softdef::Kind::Record, 23001, 23027);
  range(softdef::Kind::Dialog, 14501, 14520);
  range(softdef::Kind::Dialog, 15001, 15003);
  range(softdef::Kind::Dialog, 15101, 15113);
  range(softdef::Kind::Dialog, 15115, 15115);
  range(softdef::Kind::Sheet, 18001, 18002);
  range(softdef::Kind::Sheet, 19001, 19002);
  range(softdef::Kind::Sheet, 19101, 19126);
  for (const auto& d : AllDefinitions()) have.insert({static_cast<int>(d.kind), d.id});
  EXPECT_EQ(have, want);
}

TEST_F(Definitions, CountsTheCatalogueStates) {
  KXSoftRecDef* app = KXSoftRecDef::Get(22004);
  EXPECT_EQ(app->GetDataSection()->GetNbStatements(LIST_CORE), 37);
  EXPECT_EQ(app->GetPropSheetID(), 18002);
  // This is only a reference. Dialog 14004 has no definition of its own, as the test on dialogs
  // that cannot be loaded shows.
  EXPECT_EQ(app->GetSoftDlgID(), 14004);
  EXPECT_EQ(app->GetSoftDlgHelpID(), 23);
  KXSoftRecDef::Put(app);

  KXSoftDlgDef* pw = KXSoftDlgDef::Create(15103);
  EXPECT_EQ(pw->GetSections(SEC_NOTIFICATION)->GetSize(), 10);
  EXPECT_EQ(pw->GetTemplateID(), 11012);
  KXReleaseDef(pw);

  KXSoftDlgDef* voice = KXSoftDlgDef::Create(14503);
  EXPECT_EQ(voice->GetSections(SEC_NOTIFICATION)->GetSize(), 2);
  // The probe is filled like the first line of the section that is wanted: parameter 0 is the
  // statement type, and the next two are the values to match.
  KXProbeStatement probe;
  probe.SetParam(0, ST_NOTIF);
  probe.SetParam(1, 0x07DA);
  probe.SetParam(2, 0x0404);
  KXMultiLineStatement* s = voice->FindSection(SEC_NOTIFICATION, probe);
  // The pointer has to be valid before the statements are read, so a failure here ends the test.
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->GetNbStatements(LIST_CORE), 1);
  EXPECT_EQ(s->GetStatement(LIST_CORE, 0)->GetType(), ST_EXTENSION);
  EXPECT_EQ(s->GetStatement(LIST_CORE, 0)->GetFixedParam(0), 32000);
  // Changing only the last value by one finds nothing, so every value set in the probe counts in
  // the search.
  probe.SetParam(2, 0x0405);
  EXPECT_EQ(voice->FindSection(SEC_NOTIFICATION, probe), nullptr);
  KXReleaseDef(voice);

  KXSoftDlgDef* items = KXSoftDlgDef::Create(14501);
  EXPECT_EQ(items->GetTemplateID(), 10004);
  // Control 104 lies inside group 1000, while 102 belongs to no group and gives 0. Further down,
  // 101 has no control statement at all and gives null.
  EXPECT_EQ(items->GetGroupOfSubControl(104), 1000);
  EXPECT_EQ(items->GetGroupOfSubControl(102), 0);
  ASSERT_NE(items->FindControlStatement(1000), nullptr);
  EXPECT_EQ(items->FindControlStatement(1000)->GetType(), ST_GROUPCTRL);
  EXPECT_EQ(items->FindControlStatement(101), nullptr);
  KXReleaseDef(items);

  // 15115 has its notifications before its data links.
  Words w = ResourceWords(15115);
  // Gives the position of the first word equal to the token, or the length of the list when there
  // is none.
  auto at = [&](uint16_t token) { return std::find(w.begin(), w.end(), token) - w.begin(); };
  EXPECT_LT(at(SEC_NOTIFICATION), at(SEC_DLGDATALINK));
  // The reader has to accept this order too; an exception here would fail the test.
  KXReleaseDef(KXSoftDlgDef::Create(15115));

  KXSoftPropSheetDef* sheet = KXSoftPropSheetDef::Create(19103);
  ASSERT_EQ(sheet->GetPageCount(), 2);
  // Pages count from 0, so index 1 in the next check is the second and last page.
  EXPECT_EQ(sheet->GetPageDialogID(0), 15103);
  EXPECT_EQ(sheet->GetPageHelpID(1), 10216);
  KXReleaseDef(sheet);
}

// A definition may name a dialog that is not among the resources. Loading such an id has to throw
// with description 1553, the same one a missing resource gives further down.
TEST_F(Definitions, ADialogNamedButNotCarriedCannotBeLoaded) {
  for (WORD id : {14004, 14005}) {
    try {
      KXSoftDlgDef::Create(id);
      // Reached only when Create returns without throwing.
      ADD_FAILURE() << id << " loaded";
    } catch (const KXException& e) {
      EXPECT_EQ(e.GetDescr(), 1553);
    }
  }
}

TEST(DefinitionAssembler, RefusesBadTextWithFileAndLine) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"record 1\nrefs:\nfields: 5 TXX\nend\n", "t.txt:3: error: unknown native type 'TXX'"},
      {"record 1\nrefs:\nfields: 5 I16 8011\nend\n", "t.txt:3: error: this field takes 1 optional word, not 0"},
      {"\n# c\ndialog 2\nrefs: template 1\ncontrols: 5:4004/8001\nend\n",
       "t.txt:5: error: this control takes 1 optional word, not 0"},
      {"record 1\nrefs:\nchecks: [if 5 8100: msg 1 8101 (5)]\nend\n",
       "t.txt:3: error: this condition takes 1 optional word, not 0"},
      {"record 1\nrefs:\nfields: 5 I16\nchecks: [if 5 8100 1: msg 1 8101]\nend\n",
       "t.txt:4: error: this message takes 1 optional word, not 0"},
      {"record 1\nrefs:\nfields: 5 I16\nchecks: [if 5 8100 1: msg 1 8101 (5)\nend\n",
       "t.txt:4: error: condition not closed with ']'"},
      {"record 1\nrefs:\nfields: 70000 I16\nend\n", "t.txt:3: error: '70000' is not a field id"},
      {"record 1\nrefs:\nend\n", "t.txt:1: error: the definition does not build: "},
      {"record 1\nrefs:\nfields:\n", "t.txt:1: error: definition not closed with 'end'"},
      {"sheet 3\nrefs: dialog 5/6\ncontrols:\nend\n", "t.txt:3: error: 'controls' is not a section of a sheet"},
      {"record 1\nrefs: ext 5\nend\n", "t.txt:2: error: unknown reference 'ext'"},
      {"record 1\nrefs:\nfields: 5 I16\nchecks: [if 5 8100 1: beep]\nend\n", "t.txt:4: error: unknown statement 'beep'"},
      {"record 1\nrefs:\nfields: 5 I16 @\nend\n", "t.txt:3: error: unexpected character '@'"},
      {"dialog 1\nrefs: template 4\ncontrols:\non 2/1025: react 3 1127\nend\n",
       "t.txt:4: error: this reaction takes 1 optional word, not 0"},
      {"thing 1\n", "t.txt:1: error: expected record, dialog or sheet, not 'thing'"},
  };
  for (const Case& c : cases) {
    std::vector<softdef::Definition> out;
    std::string error;
    EXPECT_FALSE(softdef::Assemble(c.text, "t.txt", out, error)) << c.text;
    // Only the start is compared, because the message for a definition that does not build goes on
    // with further text after the colon.
    EXPECT_EQ(error.substr(0, std::strlen(c.error)), c.error) << c.text;
  }
}

// A definition of 30,000 references (a hostile input that once took seconds
// and a gigabyte) assembles and builds, each reference kept.
TEST(DefinitionAssembler, ThirtyThousandReferencesAssemble) {
  std::string text = "dialog 30010\nrefs:";
  for (int i = 0; i < 30000; ++i) text += " help 1";
  text += "\ncontrols:\nend\n";
  std::vector<softdef::Definition> out;
  std::string error;
  // The message is cut to 200 characters so that a failure on this very long input stays readable.
  ASSERT_TRUE(softdef::Assemble(text, "t.txt", out, error)) << error.substr(0, 200);
  ASSERT_EQ(out.size(), 1u);
  std::string back, why;
  // Counting is done on the text made from the words, so a reference lost while assembling or
  // while disassembling would lower the number.
  ASSERT_TRUE(softdef::Disassemble(out[0].kind, out[0].id, out[0].words, back, why)) << why;
  size_t refs = 0;
  // The search goes on one character after each hit until there is none left.
  for (size_t p = back.find("help 1"); p != std::string::npos; p = back.find("help 1", p + 1)) ++refs;
  EXPECT_EQ(refs, 30000u);
}

// Covers a condition without brackets, one with only an else part, and one with both a then and an
// else part. Each has to give exactly its own words and turn back into the same text.
TEST(DefinitionAssembler, ConditionFormsKeepTheirWords) {
  softdef::Definition d = AssembleOne(
      "record 7\nrefs:\nfields: 5 I16; 6 TXT\n"
      "checks: if 5 8100 1: msg 9 8101 (5) [if 5 8100 2: else: msg 9 8101 (5)] [if 6 8040: then: msg 9 8400 else: msg 9 8400]\n"
      "end");
  // In these words 1 opens a block and 2 closes it, while 3 starts a then part and 4 an else part.
  // The condition without brackets is followed directly by its message 0x3103. The second one
  // reads 1, 4, message, 2, and the third 1, 3, message, 4, message, 2. The very last 2 closes the
  // section.
  Words want = {0x1001, 1, 2, 0x1002, 0x2001, 1, 1, 1, 0x3203, 5, 1, 0x8001, 0x3203, 6, 3, 0x8001, 2,
                0x1004, 0x2001, 1, 1, 0x2002, 0x2201, 1,
                0x3001, 5, 0x8100, 1, 0x3103, 0x8000, 9, 0x8101, 5,
                0x3001, 5, 0x8100, 2, 1, 4, 0x3103, 0x8000, 9, 0x8101, 5, 2,
                0x3001, 6, 0x8040, 1, 3, 0x3103, 0x8000, 9, 0x8400, 4, 0x3103, 0x8000, 9, 0x8400, 2, 2};
  EXPECT_EQ(d.words, want);
  std::string text, error;
  ASSERT_TRUE(softdef::Disassemble(d.kind, d.id, d.words, text, error)) << error;
  EXPECT_EQ(text, d.text);
}

// The messages are compared in full here. Word positions count from 0: in the fourth case the word
// at position 6 is 2 where a 1 is needed.
TEST(DefinitionDisassembler, RefusesWordsThatAreNoDefinition) {
  struct Case {
    Words words;
    const char* error;
  } cases[] = {
      {{0x1001, 1}, "the words end inside a definition"},
      {{0x1003, 1, 2}, "section token 0x1003"},
      {{0x1001, 1, 0x3203, 5, 1, 0x8001, 2}, "statement 0x3203 among the references"},
      {{0x1001, 1, 2, 0x1002, 0x2001, 1, 2, 1, 2}, "expected 0x0001 at word 6, found 0x0002"},
      {{0x1001, 1, 2, 0x1007, 1, 2}, "controls outside a soft dialog"},
  };
  for (const Case& c : cases) {
    std::string text, error;
    EXPECT_FALSE(softdef::Disassemble(softdef::Kind::Record, 1, c.words, text, error));
    EXPECT_EQ(error, c.error);
  }
}

// ---- the reader on broken words ----------------------------------------------------------

std::string ReadError(softdef::Kind kind, const Words& words) {
  // Turns the words into bytes and lets a new definition object of the given kind read them,
  // without any resource. The result is the error text, or an empty one when reading succeeds. The
  // object has id 9, which is the number the expected messages mention.
  std::vector<unsigned char> b = Bytes(words);
  return ErrorOf([&] {
    KXResNav nav(b.data(), static_cast<DWORD>(b.size()));
    // The owning pointer frees the half-read object when ReadFrom throws.
    std::unique_ptr<KXSoftObjDef> def;
    if (kind == softdef::Kind::Record) def = std::make_unique<KXSoftRecDef>(9, 0);
    else if (kind == softdef::Kind::Dialog) def = std::make_unique<KXSoftDlgDef>(9, 0);
    else def = std::make_unique<KXSoftPropSheetDef>(9, 0);
    def->ReadFrom(nav);
  });
}

// The first case is a correct record with one field and expects no error; several others are that
// record or its opening with one thing broken. The expected texts are parts of the messages, so
// wording around them may change.
TEST(DefinitionReader, BrokenWordsGiveAClearError) {
  using K = softdef::Kind;
  struct Case {
    K kind;
    Words words;
    const char* error;
  } cases[] = {
      {K::Record, {0x1001, 1, 2, 0x1002, 0x2001, 1, 1, 1, 0x3203, 5, 1, 0x8001, 2}, ""},
      {K::Record, {0x1009, 1, 2}, "record definition 9: section token 0x1009"},
      {K::Record, {0x1001, 1, 2, 0x1001, 1, 2}, "references section repeated or not first"},
      {K::Record, {0x1002, 0x2001, 1, 1, 1, 2}, "data section before the references"},
      {K::Record, {0x1001, 1, 2}, "lacks its references or data section"},
      {K::Record, {0x1001, 0x3201, 1, 2}, "the first lines of a references section does not accept statement 0x3201"},
      {K::Record, {0x1001, 1, 0x3203, 1, 2, 3, 2}, "a references section does not accept statement 0x3203"},
      {K::Record, {0x1001, 1, 0x3201, 5}, "definition ends inside statement 0x3201"},
      {K::Record, {0x1001, 1, 0x3201, 5, 6}, "block not closed before word 4"},
      {K::Record, {0x1001, 1, 2, 0x1002, 0x2001, 0, 1, 1, 2}, "statement 0x2001 has 0 as its first word"},
      {K::Record, {0x1001, 1, 2, 0x1002, 0x2001, 1, 1, 1, 0x3104, 2}, "a data section does not accept statement 0x3104"},
      {K::Record, {0x1001, 1, 2, 0x1002, 0x2001, 1, 1, 1, 2, 0x1004, 0x2001, 1, 1, 1, 0x3104, 2},
       "a verification section does not accept statement 0x3104"},
      {K::Record, {0x1001, 1, 2, 0x1002, 0x2001, 1, 1, 1, 2, 0x1004, 1, 0x3001, 5, 0x8100, 1, 0x3203},
       "a verification section does not accept statement 0x3203"},
      {K::Record, {0x1001, 1, 2, 0x1002, 0x2001, 1, 1, 1, 2, 0x1004, 1, 0x3001, 5, 0x8100, 1, 1, 0x3103},
       "definition ends inside statement 0x3103"},
      {K::Dialog, {0x1007, 1, 2}, "soft dialog 9: controls before the references"},
      {K::Dialog, {0x1001, 1, 2, 0x1006, 1, 2}, "soft dialog 9: section 0x1006 before the controls"},
      {K::Dialog, {0x1001, 1, 2, 0x1007, 1, 0x3207, 5, 0x4077, 0x8000, 0x3208, 6, 2, 2},
       "statement 0x3208 is not accepted as a first line"},
      {K::Dialog, {0x1001, 1, 2, 0x1007, 1, 0x3207, 5, 0x4077, 0x8000, 1, 0x3206, 6, 0x4003, 0x8000, 2, 2},
       "a group control holds only 0x3208, not 0x3206"},
      {K::Dialog, {0x1001, 1, 2, 0x1007, 1, 2, 0x1006, 0x2001, 1, 1, 1, 0x3204, 5, 6, 0x8002, 2},
       "data link of control 5 needs parameters"},
      {K::Sheet, {0x1001, 1, 2, 0x1001, 1, 2}, "property sheet 9: section token 0x1001"},
  };
  for (const Case& c : cases) {
    std::string e = ReadError(c.kind, c.words);
    // An empty text is found in every string, so the case without an error needs a comparison of
    // its own.
    if (*c.error == 0) {
      EXPECT_EQ(e, "");
    } else {
      EXPECT_NE(e.find(c.error), std::string::npos) << "got: " << e;
    }
  }
}

// The two tokens fail in different ways: the first is known but cannot be read, while the second
// is not known at all.
TEST(DefinitionReader, TheReservedStatementIsNeverMade) {
  EXPECT_NE(ErrorOf([] { KXMultiLineStatement::CreateStatement(ST_MSGBEEP); }).find("0x3104 cannot be read"),
            std::string::npos);
  EXPECT_NE(ErrorOf([] { KXMultiLineStatement::CreateStatement(0x3101); }).find("unknown statement token 0x3101"),
            std::string::npos);
}

TEST(DefinitionReader, ConditionsNestOnlySoDeep) {
  // A correct record with one field comes first, so that reading gets as far as the verification
  // section and its conditions.
  Words w = {0x1001, 1, 2, 0x1002, 0x2001, 1, 1, 1, 0x3203, 5, 1, 0x8001, 2, 0x1004, 1};
  // Each condition is written without a block of its own, so the next one becomes its body. That
  // makes a chain one level deeper than the limit, with a single message at its innermost point.
  for (int i = 0; i < kSoftMaxNesting + 1; ++i) w.insert(w.end(), {0x3001, 5, 0x8100, 1});
  w.insert(w.end(), {0x3103, 0x8000, 9, 0x8400, 2});
  EXPECT_NE(ReadError(softdef::Kind::Record, w).find("conditions nest deeper than"), std::string::npos);
}

// The navigator starts on the first word. Peeking does not move it, and asking for more at the end
// gives 0 while the current word stays the last one, 0x0002.
TEST(ResourceNavigator, StopsOnTheLastWord) {
  std::vector<unsigned char> b = Bytes({0x1001, 0x0001, 0x0002});
  b.push_back(0x7F);  // an odd last byte is ignored
  KXResNav nav(b.data(), static_cast<DWORD>(b.size()));
  EXPECT_EQ(nav.GetCurrentToken(), 0x1001);
  EXPECT_EQ(nav.PeekNextToken(), 0x0001);
  EXPECT_EQ(nav.GetNextToken(), 0x0001);
  EXPECT_EQ(nav.GetNextToken(), 0x0002);
  EXPECT_EQ(nav.GetNextToken(), 0);
  EXPECT_EQ(nav.PeekNextToken(), 0);
  EXPECT_EQ(nav.GetCurrentToken(), 0x0002);
  // With no data at all, both the current and the next word are 0, and the null pointer is not
  // read.
  KXResNav empty(nullptr, 0);
  EXPECT_EQ(empty.GetCurrentToken(), 0);
  EXPECT_EQ(empty.GetNextToken(), 0);
}

TEST_F(Definitions, AMissingResourceCannotBeLoaded) {
  try {
    // The constructor itself throws when the resource is not found, so the line after it is
    // reached only on failure.
    KXResNav nav(31999, KXSoftObj::GetResourceInstance());
    ADD_FAILURE() << "found";
  } catch (const KXException& e) {
    EXPECT_EQ(e.GetDescr(), 1553);
  }
  // The failed load must leave nothing behind in the record cache.
  EXPECT_EQ(KXSoftRecDef::CachedCount(), 0);
}

}  // namespace
}  // namespace softtest

namespace softtest {
namespace {

// Every control id a soft dialog names in its controls, sub-controls and
// data links is an item of its dialog template.
TEST_F(Definitions, EveryTemplateHoldsTheControlsItsDialogsName) {
  // Compares each dialog definition with the template it names. A control named in a definition
  // but missing from its template would otherwise show only when the dialog is opened.
  for (const softdef::Definition& d : AllDefinitions()) {
    if (d.kind != softdef::Kind::Dialog) continue;
    SCOPED_TRACE(d.id);
    KXSoftDlgDef* def = KXSoftDlgDef::Create(d.id);
    HRSRC h = FindResourceA(nullptr, MAKEINTRESOURCEA(def->GetTemplateID()), RT_DIALOG);
    ASSERT_NE(h, nullptr) << "template " << def->GetTemplateID();
    wintpl::DialogTemplate tpl;
    // The template is parsed from the linked resource, so no window is created. If parsing fails
    // the test stops, as there would be no items to compare with.
    ASSERT_TRUE(wintpl::ParseDialog(LockResource(LoadResource(nullptr, h)), SizeofResource(nullptr, h), tpl));
    std::set<DWORD> items;
    // Template items are kept as 32-bit ids, while the definitions name controls by 16-bit ones,
    // hence the two set types.
    for (const auto& item : tpl.items) items.insert(item.id);
    std::set<WORD> named;
    KXMultiLineStatement* controls = def->GetSoftControlSection();
    for (int i = 0; i < controls->GetNbStatements(LIST_CORE); ++i) {
      KXStatement* c = controls->GetStatement(LIST_CORE, i);
      named.insert(c->GetFixedParam(0));
      // A group puts its own id into the set as well as those of its sub-controls, so group 1000
      // of dialog 14501 has to be an item of the template too.
      if (c->GetType() == ST_GROUPCTRL) {
        auto* g = static_cast<KXMultiLineStatement*>(c);
        for (int k = 0; k < g->GetNbStatements(LIST_CORE); ++k) named.insert(g->GetStatement(LIST_CORE, k)->GetFixedParam(0));
      }
    }
    // A dialog may have no data link section; the pointer is then null and the loop is skipped.
    if (KXMultiLineStatement* links = def->GetDataLinkSection())
      for (int i = 0; i < links->GetNbStatements(LIST_CORE); ++i) named.insert(links->GetStatement(LIST_CORE, i)->GetFixedParam(0));
    // The ids come from a set, so a control named both in the controls and in a data link is
    // reported once.
    for (WORD id : named) EXPECT_TRUE(items.count(id)) << "control " << id << " of template " << def->GetTemplateID();
    KXReleaseDef(def);
  }
}

}  // namespace
}  // namespace softtest
