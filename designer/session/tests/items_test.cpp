// Voice and fax items of applications on a server root of the test's own:
// items added, recorded and imported from real WAV and TIFF files, the
// spoken name, the lists read back from the program's symbols, and items
// copied from one application and pasted into another with the user's
// choices, the blocks on the clipboard naming the new ids.
#include "items_model.h"
#include "items_testutil.h"
#include "sessiontest.h"

#include <clip/cliphost.h>
#include <kxmodel/progfile.h>
#include <kxmodel/records.h>
#include <session/items.h>
#include <session/items_host.h>
#include <session/items_pump.h>
#include <session/items_records.h>
#include <softdlg/pbvrec.h>
#include <softdlg/softobj.h>
#include <win/commctrl.h>
#include <win/commdlg.h>
#include <win/dlgtesthook.h>

#include <bids/listimp.h>
#include <kx/object.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace {

using kxsessiontest::Exists;
using itemstest::MmfsFile;
using itemstest::ReadFile;

const char kWavRefused[] = "The format of the selected .wav file is not supported.";
const char kTiffRefused[] = "The tiff format of the selected fax is not supported.";

class ItemsTest : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    wintest::ResetDialogs();
  }
  void TearDown() override {
    clip::SetClipHost(nullptr);
    KXSoftObj::Initialize(nullptr);
    if (clipboard_) itemstest::DestroyClipboard(clipboard_);
    host_.reset();
    items_.reset();
    ::unsetenv("CORVALA_AUDIO_INPUT");
    EXPECT_EQ(wintest::VerifyDialogs(), "");
    SessionTest::TearDown();
  }

  // The session manager of user 2001 with its item session wired as the
  // program wires it: the soft objects' host and the clipboard's host.
  KXItemSession& Start() {
    KXWinApp& a = StartAs("2001", "a pass");
    items_ = std::make_unique<KXItemSession>(a);
    host_ = std::make_unique<KXItemHost>(a, *items_);
    KXSoftObj::Initialize(host_.get());
    clip::SetClipHost(&items_->ClipHost());
    return *items_;
  }
  KXUserApp& New(const char* name) {
    KXUserApp* app = app_->NewApplication(name, 0);
    EXPECT_NE(app, nullptr);
    return *app;
  }

  // A plain item record with those fields, committed.
  static KXItemRec* Item(KXItemRec* r, const char* name, int id, const std::string& description) {
    KXFieldValue(r->Fields().name, r).SetText(name);
    KXFieldValue(r->Fields().id, r).SetInt16(short(id));
    KXFieldValue(r->Fields().description, r).SetText(description.c_str());
    EXPECT_TRUE(r->Commit());
    return r;
  }
  static KXItemRec* Voice(const char* name, int id, const std::string& d) { return Item(new KXVoiceItem(), name, id, d); }
  static KXItemRec* Fax(const char* name, int id, const std::string& d) { return Item(new KXFaxItem(), name, id, d); }
  // The file dialog of the next import answered with the path.
  static void Choose(const std::string& path) {
    wintest::ExpectDialog("FileOpen", [path](HWND dlg) {
      wintest::TypeText(dlg, edt1, path.c_str());
      wintest::PressButton(dlg, IDOK);
    });
  }
  std::string Wav() {
    const std::string wav = prog() + "tone.wav";
    if (!Exists(wav)) {
      EXPECT_TRUE(itemstest::WriteWav(wav));
    }
    return wav;
  }
  static std::string Header(const std::string& path) { return ReadFile(path).substr(0, 4); }
  // A list as "name:id:description " for each item in order.
  static std::string Listed(KXObArray& list) {
    std::string out;
    for (int i = 0; i < list.GetSize(); ++i) {
      auto* r = static_cast<KXItemRec*>(list.GetAt(i));
      out += std::string(r->Name()) + ":" + std::to_string(r->Id()) + ":" + std::string(r->Description()) + " ";
    }
    return out;
  }
  // Alpha with those voice items recorded from a WAV file and a Greet block
  // that names Hello.
  KXUserApp& AlphaWithGreet(KXItemSession& items, std::initializer_list<std::pair<const char*, int>> voice) {
    KXUserApp& alpha = New("Alpha");
    for (auto [name, id] : voice) {
      KXItemRec* item = Voice(name, id, std::string("from Alpha ") + name);
      EXPECT_TRUE(items.ItemsOf(alpha).Insert(item));
      Choose(Wav());
      EXPECT_EQ(items.ImportVoiceItem(item), 0);
    }
    EXPECT_TRUE(kxsessiontest::AddBlock(alpha, 393, "Greet", 100, 100));
    EXPECT_TRUE(itemstest::SetEntry(alpha, "Custom voice file", "Hello"));
    return alpha;
  }
  // Alpha with the voice item Hello (5) recorded from a WAV file and an
  // Announcement block that plays it, set as its property sheet sets it.
  KXUserApp& AlphaAnnouncingHello(KXItemSession& items);
  // The Copy command on Alpha's Announcement block.
  void CopyAnnouncement(KXItemSession& items, KXUserApp& from) {
    app_->SetCurrentUserApp(&from);
    clipboard_ = itemstest::MakeClipboard();
    ASSERT_NE(clipboard_, nullptr);
    items.SetClipboardProgram(clipboard_);
    items.SetBlocksOnClipboard();
    ASSERT_EQ(itemstest::CopyBlock(*clipboard_, from, "Greet"), 0);
  }
  // The Greet block copied from the application with the items of those ids.
  void CopyGreet(KXItemSession& items, KXUserApp& from, std::initializer_list<int> ids) {
    app_->SetCurrentUserApp(&from);
    clipboard_ = itemstest::MakeClipboard();
    ASSERT_NE(clipboard_, nullptr);
    items.SetClipboardProgram(clipboard_);
    items.SetBlocksOnClipboard();
    ASSERT_EQ(itemstest::CopyBlock(*clipboard_, from, "Greet"), 0);
    for (int id : ids) items.CopyVoiceItemIdToClipboard(id, false, true);
  }

  std::unique_ptr<KXItemSession> items_;
  std::unique_ptr<KXItemHost> host_;
  clip::ClipboardProgram* clipboard_ = nullptr;
};

TEST_F(ItemsTest, AVoiceItemIsAddedAndImportedFromARealWavFileOnly) {
  KXItemSession& items = Start();
  KXUserApp& alpha = New("Alpha");
  KXUserAppItems& list = items.ItemsOf(alpha);
  EXPECT_EQ(list.GetNextVoiceItemId(), 1);
  KXItemRec* hello = Voice("Hello", 5, std::string(150, 'd'));
  ASSERT_TRUE(list.Insert(hello));
  EXPECT_TRUE(list.HasVoiceItem(5));
  EXPECT_NE(hello->GetSymbol(), nullptr) << "bound to its symbol";
  EXPECT_TRUE(alpha.IsModified());

  Choose(Wav());
  ASSERT_EQ(items.ImportVoiceItem(hello), 0);
  EXPECT_EQ(Header(MmfsFile(alpha, "R5.voice")), "KXVB") << "the voice record's header";

  // Not a WAV file: refused with its message, the item's recording kept.
  const std::string junk = prog() + "junk.wav";
  kxsessiontest::WriteFile(junk, "this is not audio");
  const std::string before = ReadFile(MmfsFile(alpha, "R5.voice"));
  Choose(junk);
  wintest::ExpectBox("", kWavRefused, IDOK);
  EXPECT_EQ(items.ImportVoiceItem(hello), 1);
  EXPECT_EQ(ReadFile(MmfsFile(alpha, "R5.voice")), before);

  // A path far past 128 characters is imported whole.
  const std::string deep = prog() + std::string(120, 'a') + "/" + std::string(120, 'b');
  std::filesystem::create_directories(deep);
  std::filesystem::copy_file(Wav(), deep + "/long.wav");
  KXItemRec* menu = Voice("Menu", 6, "");
  ASSERT_TRUE(list.Insert(menu));
  Choose(deep + "/long.wav");
  ASSERT_EQ(items.ImportVoiceItem(menu), 0);
  EXPECT_EQ(Header(MmfsFile(alpha, "R6.voice")), "KXVB");

  // A path longer than the room the dialog is given is refused, never cut.
  Choose(deep + "/long.wav");
  wintest::ExpectBox("", "Specified path is too long.", IDOK);
  EXPECT_EQ(kxitems::AskImportFile(false, 64), "");

  // Cancelled in the dialog: nothing done, and the result says so.
  wintest::ExpectDialog("FileOpen", [](HWND dlg) { wintest::PressButton(dlg, IDCANCEL); });
  EXPECT_EQ(items.ImportVoiceItem(menu), -1);
}

TEST_F(ItemsTest, AGroupFourTiffIsImportedAsAFaxItemAndAColourOneRefused) {
  KXItemSession& items = Start();
  KXUserApp& alpha = New("Alpha");
  KXUserAppItems& list = items.ItemsOf(alpha);
  // A description longer than the server's record is sent cut to it.
  KXItemRec* fax = Fax("Brochure", 7, std::string(3000, 'f'));
  ASSERT_TRUE(list.Insert(fax));
  EXPECT_TRUE(list.HasFaxItem(7));

  const std::string g4 = prog() + "page.tif", rgb = prog() + "photo.tif";
  ASSERT_TRUE(itemstest::WriteG4Tiff(g4));
  ASSERT_TRUE(itemstest::WriteRgbTiff(rgb));
  Choose(g4);
  ASSERT_EQ(items.ImportFaxItem(fax), 0);
  EXPECT_EQ(Header(MmfsFile(alpha, "R10007.fax")), "KXFB");

  Choose(rgb);
  wintest::ExpectBox("", kTiffRefused, IDOK);
  EXPECT_EQ(items.ImportFaxItem(fax), 1);

  // Its spoken confirmation, from a WAV file.
  Choose(Wav());
  ASSERT_EQ(items.ImportFaxConfirmation(fax), 0);
  EXPECT_EQ(Header(MmfsFile(alpha, "R20007.voice")), "KXVB");
  // Its confirmation deleted, without a question while the option to
  // confirm deletes is off.
  EXPECT_EQ(items.DeleteFaxConfirmation(fax), 0);
  EXPECT_TRUE(list.HasFaxItem(7)) << "the item itself stays";
}

TEST_F(ItemsTest, RecordingsComeFromTheAudioInputAndTheSpokenNameItemIsMadeFirst) {
  KXItemSession& items = Start();
  KXUserApp& alpha = New("Alpha");
  KXUserAppItems& list = items.ItemsOf(alpha);
  ::setenv("CORVALA_AUDIO_INPUT", Wav().c_str(), 1);
  KXItemRec* hello = Voice("Hello", 3, "");
  ASSERT_TRUE(list.Insert(hello));
  ASSERT_EQ(items.RecordVoiceItem(hello), 0);
  EXPECT_EQ(Header(MmfsFile(alpha, "R3.voice")), "KXVB");

  EXPECT_FALSE(list.IsSpokenNameRecorded());
  ASSERT_EQ(items.RecordSpokenName(), 0);
  EXPECT_TRUE(list.IsSpokenNameRecorded());
  EXPECT_EQ(list.SpokenName(), itemstest::MultimediaPath(alpha) + "_R9999");
  EXPECT_EQ(Header(MmfsFile(alpha, "R9999.voice")), "KXVB");
  // Recorded again: the item exists, nothing is made twice.
  ASSERT_EQ(items.RecordSpokenName(), 0);
}

TEST_F(ItemsTest, ItemRecordsCheckTheirIdsAndKeepTheirSymbolsInStep) {
  KXItemSession& items = Start();
  KXUserApp& alpha = New("Alpha");
  KXUserAppItems& list = items.ItemsOf(alpha);
  const struct {
    int id;
    bool passes;
  } ids[] = {{0, false}, {1, true}, {3000, true}, {3001, false}};
  for (const auto& c : ids) {
    KXVoiceItem r;
    KXFieldValue(kxitems::kVoiceName, &r).SetText("Any");
    KXFieldValue(kxitems::kVoiceId, &r).SetInt16(short(c.id));
    if (!c.passes) wintest::ExpectBox("", "The field 'ID' must be between 1 and 3000.", IDOK);
    EXPECT_EQ(r.Commit(), c.passes ? TRUE : FALSE) << c.id;
    EXPECT_EQ(wintest::Verify(), "") << c.id;
  }

  KXItemRec* hello = Voice("Hello", 1, "old");
  ASSERT_TRUE(list.Insert(hello));
  Symbol* s = hello->GetSymbol();
  ASSERT_NE(s, nullptr);
  auto inUse = [&] { return std::string(KXFieldValue(kxitems::kVoiceInUse, hello).GetText()); };
  EXPECT_EQ(inUse(), "No");
  items.AddVoiceItemRef(1);
  EXPECT_EQ(s->RefCnt, 1);
  EXPECT_EQ(inUse(), "Yes");
  items.ReleaseVoiceItemRef(1);
  items.ReleaseVoiceItemRef(1);
  EXPECT_EQ(s->RefCnt, 0) << "never below none";
  EXPECT_EQ(inUse(), "No");

  // Name, id and description reach the symbol and its value.
  KXFieldValue(kxitems::kVoiceName, hello).SetText("Greeting");
  KXFieldValue(kxitems::kVoiceId, hello).SetInt16(7);
  KXFieldValue(kxitems::kVoiceDescription, hello).SetText("new");
  ASSERT_TRUE(hello->Commit());
  EXPECT_STREQ(s->Name, "Greeting");
  EXPECT_EQ(s->Scope, 7);
  EXPECT_STREQ(static_cast<SentenceElement*>(s->Variable)->Comment, "new");

  // A copy that stands for an existing symbol makes none.
  KXItemRec* linked = Voice("Linked", 9, "");
  KXFieldValue(kxitems::kVoiceConnected, linked).SetInt32(1);
  ASSERT_TRUE(linked->Commit());
  ASSERT_TRUE(list.Insert(linked));
  EXPECT_EQ(linked->GetSymbol(), nullptr);
  // A name the program uses already is refused, and nothing is left.
  wintest::ExpectBox("", "The system could not add the voice item on the server.\nPlease check the connection to the "
                         "server and try again.", IDOK);
  EXPECT_FALSE(list.Insert(Voice("Greeting", 8, "")));
  EXPECT_FALSE(list.HasVoiceItem(8));
}

TEST_F(ItemsTest, AUsedListRecordMakesReadsWritesAndRemovesItsListSymbol) {
  Start();
  KXUserApp& alpha = New("Alpha");
  kxitems::ActivateProgram(alpha);
  using kxitems::ListValue;
  auto value = [](Symbol* s) { return static_cast<ListValue*>(s->Variable); };

  // The factory makes the bound class, unbound and empty.
  std::unique_ptr<KXSoftRec> made(KXSoftRec::Create(kxitems::kResPermRecord, 1));
  auto* rp = dynamic_cast<KXResPermItem*>(made.get());
  ASSERT_NE(rp, nullptr);
  EXPECT_EQ(rp->GetSymbol(), nullptr);
  EXPECT_EQ(std::string(KXFieldValue(kxitems::kResPermName, rp).GetText()), "");
  EXPECT_EQ(KXFieldValue(kxitems::kResPermListId, rp).GetInt32(), 0);
  EXPECT_EQ(KXFieldValue(kxitems::kResPermCount, rp).GetInt32(), 0);

  // Linked: a list symbol with the id's low 16 bits as its scope and one use.
  KXFieldValue(kxitems::kResPermName, rp).SetText("RP70000");
  KXFieldValue(kxitems::kResPermListId, rp).SetInt32(70000);
  ASSERT_TRUE(rp->Commit());
  ASSERT_EQ(rp->CreateLinkedObject(), 1);
  Symbol* s = rp->GetSymbol();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(itemstest::FindSymbol(alpha, "RP70000"), s);
  EXPECT_EQ(s->Type, kxitems::kListKind);
  EXPECT_EQ(s->Scope, std::int16_t(70000 & 0xFFFF));
  EXPECT_EQ(s->RefCnt, 1);
  ASSERT_NE(value(s), nullptr);
  EXPECT_EQ(value(s)->listId, 70000);
  EXPECT_EQ(value(s)->count, 1);
  EXPECT_EQ(rp->CreateLinkedObject(), 0) << "bound already";

  // Read from the symbol.
  s->RefCnt = 4;
  value(s)->count = 4;
  KXResPermItem read(s);
  const struct {
    WORD field;
    long number;
    const char* text;
  } loaded[] = {{kxitems::kResPermName, 0, "RP70000"},
                {kxitems::kResPermListId, 70000, nullptr},
                {kxitems::kResPermCount, 4, nullptr},
                {kxitems::kResPermConnected, 0, nullptr}};
  for (const auto& c : loaded) {
    if (c.text)
      EXPECT_EQ(std::string(KXFieldValue(c.field, &read).GetText()), c.text) << c.field;
    else
      EXPECT_EQ(KXFieldValue(c.field, &read).GetInt32(), c.number) << c.field;
  }

  // Written back, each field where the model keeps it.
  const std::string longName(40, 'n');
  const struct {
    WORD field;
    long number;
    const char* text;
    std::function<void()> check;
  } stored[] = {
      {kxitems::kResPermListId, 70005, nullptr,
       [&] {
         EXPECT_EQ(value(s)->listId, 70005);
         EXPECT_EQ(s->Scope, std::int16_t(70005 & 0xFFFF));
       }},
      {kxitems::kResPermCount, 2, nullptr,
       [&] {
         EXPECT_EQ(s->RefCnt, 2);
         EXPECT_EQ(value(s)->count, 2);
       }},
      {kxitems::kResPermName, 0, "RP70005", [&] { EXPECT_STREQ(s->Name, "RP70005"); }},
      {kxitems::kResPermName, 0, longName.c_str(),
       [&] { EXPECT_EQ(std::string(s->Name), std::string(31, 'n')) << "kept within the symbol's room"; }},
      {kxitems::kResPermName, 0, "RP70005", [&] { EXPECT_STREQ(s->Name, "RP70005"); }},
  };
  for (const auto& c : stored) {
    if (c.text)
      KXFieldValue(c.field, &read).SetText(c.text);
    else
      KXFieldValue(c.field, &read).SetInt32(c.number);
    ASSERT_TRUE(read.Commit());
    c.check();
  }

  // A second record of a list the program has already: refused, unbound,
  // its value freed.
  KXResPermItem twin;
  KXFieldValue(kxitems::kResPermName, &twin).SetText("RP70005");
  KXFieldValue(kxitems::kResPermListId, &twin).SetInt32(70005);
  EXPECT_EQ(twin.CreateLinkedObject(), 0);
  EXPECT_EQ(twin.GetSymbol(), nullptr);
  EXPECT_EQ(twin.DeleteLinkedObject(), 0) << "nothing to remove";

  // A copy that stands for an existing list makes and removes nothing.
  KXResPermItem copy;
  KXFieldValue(kxitems::kResPermName, &copy).SetText("RP9");
  KXFieldValue(kxitems::kResPermConnected, &copy).SetInt32(1);
  EXPECT_EQ(copy.CreateLinkedObject(), 1);
  EXPECT_EQ(itemstest::FindSymbol(alpha, "RP9"), nullptr);

  // Removed: the symbol goes with its value.
  ASSERT_EQ(read.DeleteLinkedObject(), 1);
  EXPECT_EQ(itemstest::FindSymbol(alpha, "RP70005"), nullptr);
}

TEST_F(ItemsTest, FunctionsShowTheirVoiceSentencesAndTheSentencesTheirComponents) {
  Start();
  KXUserApp& alpha = New("Alpha");
  ASSERT_NE(itemstest::AddSentence(alpha, "Welcome", 0), nullptr);
  ASSERT_NE(itemstest::AddSentence(alpha, "Orders$Total", 1), nullptr);
  ASSERT_NE(itemstest::AddSentence(alpha, "Orders$Item", 2), nullptr);
  flow::Page* orders = itemstest::AddFunctionPage(alpha, "Orders");
  ASSERT_NE(orders, nullptr);

  const struct {
    const char* sentence;
    const char* function;
  } owners[] = {{"Welcome", "Main"}, {"Orders$Total", "Orders"}, {"A$B$C", "A"}, {"$x", ""}, {"", "Main"}};
  for (const auto& c : owners) EXPECT_EQ(std::string(kxitems::FunctionOf(c.sentence)), c.function) << c.sentence;

  // The sentences of a function by name and scope, in any order.
  auto sentences = [](KXSoftRec& func) {
    KXRecArray* list = KXFieldValue(kxitems::kFunctionSentences, &func).GetRecArray();
    std::vector<std::string> out;
    for (int i = 0; list && i < list->GetSize(); ++i) {
      KXSoftRec* r = list->Peek(i);
      out.push_back(std::string(KXFieldValue(kxitems::kSentenceName, r).GetText()) + ":" +
                    std::string(KXFieldValue(kxitems::kSentenceScope, r).GetText()));
    }
    std::sort(out.begin(), out.end());
    std::string joined;
    for (const auto& s : out) joined += s + " ";
    return joined;
  };
  KXUserFunc func(orders);
  EXPECT_EQ(std::string(KXFieldValue(kxitems::kFunctionName, &func).GetText()), "Orders");
  EXPECT_EQ(func.GetPage(), orders);
  EXPECT_EQ(sentences(func), "Item:Parameter Total:Local ");
  KXUserFunc main(itemstest::MainPage(alpha));
  EXPECT_EQ(sentences(main), "Welcome:Global ");

  // The components of one sentence, in their order.
  KXRecArray* list = KXFieldValue(kxitems::kFunctionSentences, &func).GetRecArray();
  ASSERT_NE(list, nullptr);
  KXSoftRec* total = nullptr;
  for (int i = 0; i < list->GetSize(); ++i)
    if (std::string(KXFieldValue(kxitems::kSentenceName, list->Peek(i)).GetText()) == "Total") total = list->Peek(i);
  ASSERT_NE(total, nullptr);
  KXRecArray* segments = KXFieldValue(kxitems::kSentenceSegments, total).GetRecArray();
  ASSERT_NE(segments, nullptr);
  const struct {
    const char *type, *file, *description;
  } rows[] = {{"Recording", "welcome.vox", "the greeting"}, {"Integer", "Count", "how many"}, {"Text to Speech", "", ""}};
  ASSERT_EQ(segments->GetSize(), int(std::size(rows)));
  const auto* component = static_cast<const SentenceElement*>(itemstest::FindSymbol(alpha, "Orders$Total")->Variable);
  for (int i = 0; i < segments->GetSize(); ++i, component = component ? component->Next : nullptr) {
    KXSoftRec* r = segments->Peek(i);
    auto* segment = dynamic_cast<KXSegment*>(r);
    ASSERT_NE(segment, nullptr);
    EXPECT_EQ(segment->GetComponent(), component) << i;
    EXPECT_EQ(std::string(KXFieldValue(kxitems::kSegmentType, r).GetText()), rows[i].type) << i;
    EXPECT_EQ(std::string(KXFieldValue(kxitems::kSegmentFile, r).GetText()), rows[i].file) << i;
    EXPECT_EQ(std::string(KXFieldValue(kxitems::kSegmentDescription, r).GetText()), rows[i].description) << i;
  }

  // Read-only: linking and unlinking change nothing.
  auto* sentence = dynamic_cast<KXSentence*>(total);
  ASSERT_NE(sentence, nullptr);
  EXPECT_EQ(sentence->DeleteLinkedObject(), 1);
  EXPECT_EQ(func.DeleteLinkedObject(), 1);
  EXPECT_NE(itemstest::FindSymbol(alpha, "Orders$Total"), nullptr);
}

TEST_F(ItemsTest, TheListsAreReadFromTheProgramsSentencesPastOneWithoutAValue) {
  KXItemSession& items = Start();
  KXUserApp& alpha = New("Alpha");
  KXUserAppItems& list = items.ItemsOf(alpha);
  ASSERT_TRUE(list.Insert(Voice("Mmm", 1, "first")));
  ASSERT_TRUE(list.Insert(Voice("Nnn", 2, "")));
  ASSERT_TRUE(list.Insert(Voice("Zzz", 4, "last")));
  ASSERT_TRUE(list.Insert(Fax("Fff", 2, "page")));
  EXPECT_EQ(list.GetNextVoiceItemId(), 3);
  EXPECT_EQ(list.GetNextFaxItemId(), 1);
  // A sentence symbol without a value, sorted before the items, and one
  // that is not in the code.
  Symbol* blank = nullptr;
  ASSERT_TRUE(kxitems::AddItemSymbol(blank, "Aaa", 9, nullptr));
  list.FindItem(false, 2)->GetSymbol()->NotInCode = 1;

  KXUserAppItems again(alpha);
  again.LoadItems(0);
  again.LoadItems(1);
  std::string voice;
  for (int i = 0; i < again.VoiceItems().GetSize(); ++i) {
    auto* r = static_cast<KXItemRec*>(again.VoiceItems().GetAt(i));
    voice += std::string(r->Name()) + ":" + std::to_string(r->Id()) + ":" + std::string(r->Description()) + " ";
  }
  EXPECT_EQ(voice, "Mmm:1:first Zzz:4:last ");
  ASSERT_EQ(again.FaxItems().GetSize(), 1);
  EXPECT_EQ(static_cast<KXFaxItem*>(again.FaxItems().GetAt(0))->Confirmation(), CString(""));
}

TEST_F(ItemsTest, ItemsCopiedFromOneApplicationArePastedIntoAnotherAsChosen) {
  KXItemSession& items = Start();
  KXUserApp& alpha = AlphaWithGreet(items, {{"Hello", 5}, {"Menu", 6}, {"Bye", 7}});

  KXUserApp& beta = New("Beta");
  KXUserAppItems& b = items.ItemsOf(beta);
  for (auto [name, id] : {std::pair{"Other", 5}, {"Menu", 6}, {"Bye", 7}})
    ASSERT_TRUE(b.Insert(Voice(name, id, std::string("from Beta ") + name)));

  // The copy: the block and, with it, the item it names; then two more.
  CopyGreet(items, alpha, {5, 6, 7});
  EXPECT_TRUE(items.FindClipboardItem(kxitems::kVoiceMedia, 5, ""));
  EXPECT_EQ(items.ClipItemCount(false), 3);

  // Into Beta: Hello's clashing id answered with 12, Menu replaces Beta's,
  // Bye is skipped.
  app_->SetCurrentUserApp(&beta);
  TIListImp<TClipInfo> conflicts;
  auto entry = [&](const char* name, int id, int newId, bool skip, bool replace) {
    auto* e = new TClipInfo(name, 0, 0, "", kxitems::kVoiceMedia, id, newId);
    e->Skip = skip;
    e->Flag = replace;
    conflicts.Add(e);
  };
  entry("Hello", 5, 12, false, false);
  entry("Menu", 6, -1, false, true);
  entry("Bye", 7, -1, true, false);
  ASSERT_EQ(items.PasteVoiceItems(conflicts), 0);
  for (TIListIteratorImp<TClipInfo> it(conflicts); it; it++) delete it.Current();

  EXPECT_EQ(Listed(b.VoiceItems()), "Other:5:from Beta Other Menu:6:from Alpha Menu Bye:7:from Beta Bye Hello:12:from Alpha Hello ");
  EXPECT_EQ(ReadFile(MmfsFile(beta, "R12.voice")), ReadFile(MmfsFile(alpha, "R5.voice")));
  EXPECT_EQ(ReadFile(MmfsFile(beta, "R6.voice")), ReadFile(MmfsFile(alpha, "R6.voice")));
  EXPECT_FALSE(Exists(MmfsFile(beta, "R7.voice"))) << "skipped";
  EXPECT_FALSE(Exists(MmfsFile(beta, "R5.voice"))) << "Beta's own item 5 untouched";

  // The clipboard's block names the item whose id is now the new one; the
  // pasted block names the pasted item, which carries it too; the source
  // keeps its own.
  EXPECT_EQ(itemstest::ClipSymbolId(*clipboard_, "Hello"), 12);
  ASSERT_EQ(itemstest::PasteBlocks(*clipboard_, beta), 0);
  EXPECT_EQ(itemstest::Entry(beta, "Custom voice file"), "Hello");
  EXPECT_EQ(itemstest::SymbolId(beta, "Hello"), 12);
  EXPECT_EQ(itemstest::Entry(alpha, "Custom voice file"), "Hello");
  EXPECT_EQ(itemstest::SymbolId(alpha, "Hello"), 5);
}

// The voice item an Announcement block names (field 28011 of its values
// record), read and stored as the block's property sheet does; -1 when the
// program has no such block.
constexpr WORD kAnnouncedItem = 28011;
int AnnouncedItem(const std::function<void(const std::function<void(kxitems::ItemBlock&)>&)>& blocks) {
  int id = -1;
  blocks([&](kxitems::ItemBlock& b) {
    if (b.Type() != 393) return;
    kxitems::WithBlockValues(b, [&](KXSoftRecPBV& rec) { id = KXFieldValue(kAnnouncedItem, &rec).GetInt16(); });
  });
  return id;
}
int AnnouncedItem(KXUserApp& app) {
  return AnnouncedItem([&](const auto& f) { kxitems::ForEachBlock(app, f); });
}
void Announce(KXUserApp& app, int id) {
  kxitems::ForEachBlock(app, [&](kxitems::ItemBlock& b) {
    if (b.Type() != 393) return;
    kxitems::WithBlockValues(b, [&](KXSoftRecPBV& rec) {
      KXFieldValue(kAnnouncedItem, &rec).SetInt16(short(id));
      rec.StoreField(kAnnouncedItem);
      rec.AddItemRefs();
    });
  });
}

KXUserApp& ItemsTest::AlphaAnnouncingHello(KXItemSession& items) {
  KXUserApp& alpha = New("Alpha");
  KXItemRec* hello = Voice("Hello", 5, "from Alpha Hello");
  EXPECT_TRUE(items.ItemsOf(alpha).Insert(hello));
  Choose(Wav());
  EXPECT_EQ(items.ImportVoiceItem(hello), 0);
  EXPECT_TRUE(kxsessiontest::AddBlock(alpha, 393, "Greet", 100, 100));
  app_->SetCurrentUserApp(&alpha);
  Announce(alpha, 5);
  EXPECT_EQ(AnnouncedItem(alpha), 5);
  return alpha;
}

// The page editor's copy and paste end to end: the block's item goes onto
// the item clipboard with the block; pasted where the name and the id are
// taken, the clash is asked about, the item goes to the server under the
// new name and id, and the pasted block names the new id.
int Uses(KXUserApp& app, const char* name) {
  const Symbol* s = itemstest::FindSymbol(app, name);
  return s ? s->RefCnt : -1;
}

TEST_F(ItemsTest, ACopiedBlockTakesItsItemAndIsPastedNamingTheItemsNewId) {
  KXItemSession& items = Start();
  KXUserApp& alpha = AlphaAnnouncingHello(items);
  if (HasFatalFailure()) return;
  EXPECT_EQ(Uses(alpha, "Hello"), 1);

  KXUserApp& beta = New("Beta");
  KXUserAppItems& b = items.ItemsOf(beta);
  ASSERT_TRUE(b.Insert(Voice("Other", 5, "from Beta Other")));
  ASSERT_TRUE(b.Insert(Voice("Hello", 9, "from Beta Hello")));

  // The Copy command: the block, and with it the item it names.
  CopyAnnouncement(items, alpha);
  if (HasFatalFailure()) return;
  EXPECT_EQ(items.ClipItemCount(false), 1);
  EXPECT_TRUE(items.FindClipboardItem(kxitems::kVoiceMedia, 5, ""));

  // The Paste command into Beta: the clash of name and id answered with
  // "Greeting" and 12.
  app_->SetCurrentUserApp(&beta);
  wintest::ExpectDialog("DIALOG_CONFLICT1", [](HWND dlg) {
    char text[200];
    GetWindowTextA(dlg, text, sizeof text);
    EXPECT_EQ(std::string(text).rfind("Voice item conflict (", 0), 0u) << text;
    GetDlgItemTextA(dlg, 100, text, sizeof text);
    EXPECT_STREQ(text, "The application already contains a voice item called 'Hello' or with ID '5'");
    wintest::PressButton(dlg, 102);
    wintest::TypeText(dlg, 104, "Greeting");
    wintest::TypeText(dlg, 109, "12");
    wintest::PressButton(dlg, IDOK);
  });
  ASSERT_EQ(itemstest::PasteAsTheEditorDoes(*clipboard_, beta), 0);

  EXPECT_EQ(Listed(b.VoiceItems()), "Other:5:from Beta Other Hello:9:from Beta Hello Greeting:12:from Alpha Hello ");
  EXPECT_EQ(ReadFile(MmfsFile(beta, "R12.voice")), ReadFile(MmfsFile(alpha, "R5.voice")));
  EXPECT_FALSE(Exists(MmfsFile(beta, "R5.voice"))) << "Beta's own item 5 untouched";
  EXPECT_EQ(itemstest::SymbolId(beta, "Greeting"), 12);
  EXPECT_EQ(itemstest::SymbolId(beta, "Hello"), 9);
  // The clipboard's block and the pasted one name item 12, which the pasted
  // block uses; Alpha's block still names its own item 5.
  EXPECT_EQ(AnnouncedItem([&](const auto& f) { kxitems::ForEachClipBlock(clipboard_, f); }), 12);
  EXPECT_EQ(AnnouncedItem(beta), 12);
  EXPECT_EQ(Uses(beta, "Greeting"), 1);
  EXPECT_EQ(Uses(beta, "Other"), 0);
  EXPECT_EQ(AnnouncedItem(alpha), 5);
  EXPECT_EQ(itemstest::SymbolId(alpha, "Hello"), 5);
}

// An id the target holds under another name is no name clash: no question
// is asked, and the item goes under the lowest id free in the target and on
// the clipboard instead of over the target's own item and its recording.
TEST_F(ItemsTest, AnItemWhoseIdTheTargetHoldsUnderAnotherNameTakesTheLowestFreeId) {
  KXItemSession& items = Start();
  KXUserApp& alpha = AlphaAnnouncingHello(items);
  if (HasFatalFailure()) return;
  KXItemRec* bye = Voice("Bye", 2, "from Alpha Bye");
  ASSERT_TRUE(items.ItemsOf(alpha).Insert(bye));
  Choose(Wav());
  ASSERT_EQ(items.ImportVoiceItem(bye), 0);
  KXUserApp& beta = New("Beta");
  KXUserAppItems& b = items.ItemsOf(beta);
  ASSERT_TRUE(b.Insert(Voice("First", 1, "from Beta First")));
  ASSERT_TRUE(b.Insert(Voice("Other", 5, "from Beta Other")));
  // The block with Hello (5), and Bye (2) beside it.
  CopyAnnouncement(items, alpha);
  if (HasFatalFailure()) return;
  items.CopyVoiceItemIdToClipboard(2, false, true);

  app_->SetCurrentUserApp(&beta);
  ASSERT_EQ(itemstest::PasteAsTheEditorDoes(*clipboard_, beta), 0);
  EXPECT_EQ(Listed(b.VoiceItems()),
            "First:1:from Beta First Other:5:from Beta Other Hello:3:from Alpha Hello Bye:2:from Alpha Bye ");
  EXPECT_EQ(ReadFile(MmfsFile(beta, "R3.voice")), ReadFile(MmfsFile(alpha, "R5.voice")));
  EXPECT_EQ(ReadFile(MmfsFile(beta, "R2.voice")), ReadFile(MmfsFile(alpha, "R2.voice")));
  EXPECT_FALSE(Exists(MmfsFile(beta, "R5.voice"))) << "Beta's own item 5 untouched";
  EXPECT_EQ(AnnouncedItem(beta), 3);
  EXPECT_EQ(Uses(beta, "Hello"), 1);
  EXPECT_EQ(Uses(beta, "Bye"), 0);
  EXPECT_EQ(AnnouncedItem(alpha), 5);
}

TEST_F(ItemsTest, AnItemPastedUnderANewNameAndANewIdKeepsBothSidesApart) {
  KXItemSession& items = Start();
  KXUserApp& alpha = AlphaWithGreet(items, {{"Hello", 5}});
  // Beta has an item of the same name and id of its own.
  KXUserApp& beta = New("Beta");
  KXUserAppItems& b = items.ItemsOf(beta);
  ASSERT_TRUE(b.Insert(Voice("Hello", 5, "from Beta")));
  CopyGreet(items, alpha, {5});

  // Into Beta: the clash answered with a new name and a new id.
  app_->SetCurrentUserApp(&beta);
  TIListImp<TClipInfo> conflicts;
  auto* e = new TClipInfo("Hello", 0, 0, "", kxitems::kVoiceMedia, 5, 12);
  std::snprintf(e->NewName, sizeof e->NewName, "%s", "Greeting");
  conflicts.Add(e);
  ASSERT_EQ(items.PasteVoiceItems(conflicts), 0);
  delete e;

  EXPECT_EQ(Listed(b.VoiceItems()), "Hello:5:from Beta Greeting:12:from Alpha Hello ");
  EXPECT_EQ(ReadFile(MmfsFile(beta, "R12.voice")), ReadFile(MmfsFile(alpha, "R5.voice")));
  EXPECT_FALSE(Exists(MmfsFile(beta, "R5.voice"))) << "Beta's own item untouched";
  EXPECT_EQ(itemstest::SymbolId(beta, "Greeting"), 12);
  EXPECT_EQ(itemstest::SymbolId(beta, "Hello"), 5);
  // The clipboard's blocks name the item by its new id; Alpha keeps its own.
  EXPECT_EQ(itemstest::ClipSymbolId(*clipboard_, "Hello"), 12);
  EXPECT_EQ(itemstest::SymbolId(alpha, "Hello"), 5);
  EXPECT_EQ(itemstest::Entry(alpha, "Custom voice file"), "Hello");
}

TEST_F(ItemsTest, TheItemClipboardFollowsItsSourceApplication) {
  KXItemSession& items = Start();
  KXUserApp& alpha = New("Alpha");
  ASSERT_TRUE(items.ItemsOf(alpha).Insert(Voice("Hello", 5, "")));
  KXUserApp& beta = New("Beta");
  ASSERT_TRUE(items.ItemsOf(beta).Insert(Voice("Other", 5, "")));

  app_->SetCurrentUserApp(&alpha);
  items.CopyVoiceItemIdToClipboard(5, true, true);
  EXPECT_EQ(items.ClipId(), alpha.Id());
  // Copied from Beta without clearing: Alpha's item is not carried under
  // Beta's id.
  app_->SetCurrentUserApp(&beta);
  items.CopyVoiceItemIdToClipboard(5, false, true);
  EXPECT_EQ(items.ClipId(), beta.Id());
  EXPECT_EQ(items.ClipName(), "Beta");
  EXPECT_EQ(items.ClipItemCount(false), 1);
  EXPECT_TRUE(items.FindClipboardItem(-1, 0, "Other"));
  EXPECT_FALSE(items.FindClipboardItem(-1, 0, "Hello"));

  // Pasted into the application it came from: nothing is copied.
  TIListImp<TClipInfo> none;
  EXPECT_TRUE(items.IsClipboardFromCurrentApp());
  EXPECT_EQ(items.PasteVoiceItems(none), 0);
  EXPECT_EQ(items.ItemsOf(beta).VoiceItems().GetSize(), 1);
  EXPECT_EQ(items.PasteFaxItems(none), -1) << "no fax items on the clipboard";

  items.ClearClipboard();
  EXPECT_TRUE(items.IsVoiceClipboardEmpty());
  EXPECT_FALSE(items.FindClipboardItem(-1, 0, "Other"));
}

TEST_F(ItemsTest, DefineVoiceItemsListsTheApplicationsItemsAndDeletesOnTheServer) {
  KXItemSession& items = Start();
  wintest::ExpectBox("", "Select an application window before attempting to define voice items.", IDOK);
  EXPECT_EQ(items.DefineVoiceItems(), -1);
  KXUserApp& alpha = New("Alpha");
  KXUserAppItems& list = items.ItemsOf(alpha);
  ASSERT_TRUE(list.Insert(Voice("Hello", 1, "")));
  ASSERT_TRUE(list.Insert(Voice("Menu", 2, "")));

  // The dialog lists both; the first is deleted and the dialog closed.
  wintest::ExpectDialog("#10004", [](HWND dlg) {
    HWND view = GetDlgItem(dlg, 101);
    EXPECT_EQ(SendMessageA(view, LVM_GETITEMCOUNT, 0, 0), 2);
    LVITEMA state{};
    state.stateMask = state.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageA(view, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&state));
    wintest::PressButton(dlg, 105);
    EXPECT_EQ(SendMessageA(view, LVM_GETITEMCOUNT, 0, 0), 1);
    wintest::PressButton(dlg, IDOK);
  });
  EXPECT_EQ(items.DefineVoiceItems(), 0);
  ASSERT_EQ(list.VoiceItems().GetSize(), 1);
  EXPECT_EQ(CString(static_cast<KXItemRec*>(list.VoiceItems().GetAt(0))->Name()), CString("Menu"));
  EXPECT_FALSE(list.HasVoiceItem(1));
  EXPECT_EQ(items.CheckVoiceItemNameAndId("Hello", 1, nullptr, nullptr), TRUE) << "its name and id free again";
}

TEST_F(ItemsTest, TheApplicationListReadInBatchesListsEachApplicationOnce) {
  Start();
  for (const char* name : {"Alpha", "Beta", "Gamma"}) New(name);
  std::vector<kxsession::AppListRow> rows;
  auto names = [&] {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.name);
    std::sort(out.begin(), out.end());
    std::string joined;
    for (const auto& n : out) joined += n + " ";
    return joined;
  };
  ASSERT_EQ(kxsession::LoadFilesToPump(rows, 0, 2), 0);
  EXPECT_EQ(rows.size(), 2u) << "the first batch";
  ASSERT_EQ(kxsession::LoadFilesToPump(rows, 2, 2), 0);
  EXPECT_EQ(names(), "Alpha Beta Gamma ") << "the next batch adds only what was not shown";
  ASSERT_EQ(kxsession::LoadFilesToPump(rows, 0, 0), 0);
  EXPECT_EQ(names(), "Alpha Beta Gamma ") << "a whole list again: no row twice";
}

TEST_F(ItemsTest, EveryItemCommandWithoutAnApplicationSaysWhatItNeeds) {
  KXItemSession& items = Start();
  KXVoiceItem voice;
  KXFaxItem fax;
  const struct {
    const char* text;
    std::function<int()> command;
  } cases[] = {
      {"Select an application window before attempting to add voice items.",
       [&] { return items.AddVoiceItemOnServer("x", 1, ""); }},
      {"Select an application window before attempting to delete voice items.",
       [&] { return items.DeleteVoiceItemOnServer("x", 1, ""); }},
      {"Select an application window before attempting to add fax items.",
       [&] { return items.AddFaxItemOnServer("x", 1, ""); }},
      {"Select an application window before attempting to delete fax items.",
       [&] { return items.DeleteFaxConfirmation(&fax); }},
      {"Select an application window before attempting to record a voice item.",
       [&] { return items.RecordVoiceItem(&voice); }},
      {"Select an application window before attempting to record a voice item.",
       [&] { return items.RecordSpokenName(); }},
      {"Select an application window before attempting to import a voice item.",
       [&] { return items.ImportVoiceItem(&voice); }},
      {"Select an application window before attempting to import a voice item.",
       [&] { return items.ImportFaxConfirmation(&fax); }},
      {"Select an application window before attempting to import a fax item.",
       [&] { return items.ImportFaxItem(&fax); }},
  };
  for (const auto& c : cases) {
    wintest::ExpectBox("", c.text, IDOK);
    EXPECT_EQ(c.command(), -1) << c.text;
    EXPECT_EQ(wintest::Verify(), "") << c.text;
  }
  EXPECT_EQ(items.NewVoiceItem(), nullptr);
  EXPECT_FALSE(items.IsVoiceItemIdUsed(1));
}

}  // namespace
