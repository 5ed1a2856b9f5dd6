// Paste conflicts: every kind of clash with every answer, the proposals of
// new names and ids, and the dialogs answered through the scripted hook.
#include "cliptest.h"

#include <cstring>

#include <win/help.h>

#include <corvala/atomicfile.h>
#include <corvala/paths.h>
#include <kx/paths.h>
#include <kxedit/kxedit.h>

namespace {

using cliptest::ClipTest;
using flowtest::AddBlock;

TEST_F(ClipTest, ABlockNameClashIsPastedUnderTheProposedOrTypedName) {
  AddBlock(main_, 402, "Menu1", 100, 60);
  other_->Activate();
  AddBlock(other_main_, 402, "Menu1", 10, 10);
  AddBlock(other_main_, 402, "Menu2", 10, 60);
  program_->Activate();
  ASSERT_EQ(clip_->CopyBlocks(main_->Blocks(), main_), 0);

  // Default name: the proposal skips the taken Menu2.
  wintest::ExpectDialog("DIALOG_CONFLICT1", [](HWND dlg) {
    char text[200];
    GetWindowTextA(dlg, text, sizeof text);
    EXPECT_STREQ(text, "Block Name conflict (1 of 1)");
    GetDlgItemTextA(dlg, 100, text, sizeof text);
    EXPECT_STREQ(text, "The application already contains a block called 'Menu1'");
    GetDlgItemTextA(dlg, 103, text, sizeof text);
    EXPECT_STREQ(text, "Menu3");
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(dlg, 108)));
    wintest::PressButton(dlg, IDOK);
  });
  ASSERT_EQ(PasteInto(other_main_, 0, 0), 0);
  EXPECT_NE(other_main_->FindDazozEroru("Menu3"), nullptr);
  other_->Activate();
  EXPECT_NE(qrbFindDazozEroru("Menu3", 1, 0), nullptr);
  program_->Activate();

  // New name: a taken name is refused with 8124, then a free one is taken.
  wintest::ExpectDialog("DIALOG_CONFLICT1", [](HWND dlg) {
    wintest::PressButton(dlg, 102);
    wintest::TypeText(dlg, 104, "Menu2");
    wintest::ExpectBox("", "The specified Block Name is either invalid or currently in use.", IDOK);
    wintest::PressButton(dlg, IDOK);
    EXPECT_TRUE(IsWindow(dlg));
    wintest::TypeText(dlg, 104, "Chosen");
    wintest::PressButton(dlg, IDOK);
  });
  ASSERT_EQ(PasteInto(other_main_, 0, 0), 0);
  EXPECT_NE(other_main_->FindDazozEroru("Chosen"), nullptr);

  // Cancel pastes nothing.
  const std::size_t before = other_main_->BlockCount();
  wintest::ExpectDialog("DIALOG_CONFLICT1", [](HWND dlg) { wintest::PressButton(dlg, IDCANCEL); });
  EXPECT_EQ(PasteInto(other_main_, 0, 0), 2);
  EXPECT_EQ(other_main_->BlockCount(), before);
}

TEST_F(ClipTest, ChangeAllResolvesTheOtherClashesWithoutADialog) {
  for (const char* n : {"Ask1", "Ask2", "Ask3"}) AddBlock(main_, 402, n, 100, 60);
  other_->Activate();
  for (const char* n : {"Ask1", "Ask2", "Ask3"}) AddBlock(other_main_, 402, n, 10, 10);
  program_->Activate();
  ASSERT_EQ(clip_->CopyBlocks(main_->Blocks(), main_), 0);
  wintest::ExpectDialog("DIALOG_CONFLICT1", [](HWND dlg) {
    char text[200];
    GetWindowTextA(dlg, text, sizeof text);
    EXPECT_STREQ(text, "Block Name conflict (1 of 3)");
    wintest::PressButton(dlg, 105);
  });
  ASSERT_EQ(PasteInto(other_main_, 0, 0), 0);
  EXPECT_EQ(other_main_->BlockCount(), 6u);
  for (const char* n : {"Ask4", "Ask5", "Ask6"}) EXPECT_NE(other_main_->FindDazozEroru(n), nullptr) << n;
}

// The clash entries of voice and fax items, as the session manager adds them.
TClipInfo ItemEntry(const char* name, int media, int id) {
  TClipInfo e(name, 0, 0, nullptr, -1, -1, -1);
  clip::SetEntryId(e, id);
  clip::SetEntryMedia(e, media);
  return e;
}

// The item services of an application holding the voice item "Welcome" (id
// 5) and the fax item "Cover" (id 7), and ids 1 to 3 of both media.
struct ItemHost : clip::ClipHost {
  bool IsClipboardFromCurrentApp(const flow::Program&, int) override { return false; }
  // The item clipboard holds the voice item "Greet" and the fax item "Poster".
  bool FindClipboardItem(int media, int id, const char* name) override {
    if (id != 0 || !name) return false;
    return (media == clip::kVoiceMedia && std::strcmp(name, "Greet") == 0) ||
           (media == clip::kFaxMedia && std::strcmp(name, "Poster") == 0) ||
           (media == -1 && (std::strcmp(name, "Greet") == 0 || std::strcmp(name, "Poster") == 0));
  }
  bool IsItemIdUsed(int media, int id) override {
    return id <= 3 || (media == clip::kVoiceMedia && id == 5) || (media == clip::kFaxMedia && id == 7);
  }
  bool IsItemSymbol(const char* name, int media, int id) override {
    return (std::strcmp(name, "Welcome") == 0 && media == clip::kVoiceMedia && id == 5) ||
           (std::strcmp(name, "Cover") == 0 && media == clip::kFaxMedia && id == 7);
  }
  void CopyItemsToClipboard(flow::DazozEroru&) override {}
  void CopyImportToClipboard(const char*) override {}
  void AddItemRefs(flow::DazozEroru&) override {}
  int ApplicationId(const flow::Program&) override { return 0; }
  int PasteItems(TIListImp<TClipInfo>&) override { return 0; }
  void SetBlocksOnClipboard() override {}
};

class ItemClash : public ClipTest {
 protected:
  void SetUp() override {
    ClipTest::SetUp();
    previous_ = clip::SetClipHost(&host_);
  }
  void TearDown() override {
    clip::SetClipHost(previous_);
    ClipTest::TearDown();
  }
  int Resolve(std::vector<TClipInfo*> entries) {
    TIListImp<TClipInfo> list;
    for (TClipInfo* e : entries) list.Add(e);
    clip::TConflictResolveObj resolver(list, 0, *other_);
    return resolver.ResolveAll();
  }
  ItemHost host_;
  clip::ClipHost* previous_ = nullptr;
};

// A name or id clash of each media, answered with the default, a typed name
// and id, and Cancel.
TEST_F(ItemClash, ANameOrIdClashOfEachMediaTakesEachAnswer) {
  struct Case {
    int media;
    const char* caption;
    const char* text;
  } cases[] = {
      {clip::kVoiceMedia, "Voice item conflict (1 of 1)",
       "The application already contains a voice item called 'Hello' or with ID '5'"},
      {clip::kFaxMedia, "Fax item conflict (1 of 1)",
       "The application already contains a fax item called 'Hello' or with ID '7'"},
  };
  other_->Activate();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    // Default: the clashing id is replaced by the lowest free one.
    TClipInfo e = ItemEntry("Hello", c.media, c.media == clip::kVoiceMedia ? 5 : 7);
    wintest::ExpectDialog("DIALOG_CONFLICT1", [&](HWND dlg) {
      char text[200];
      GetWindowTextA(dlg, text, sizeof text);
      EXPECT_STREQ(text, c.caption);
      GetDlgItemTextA(dlg, 100, text, sizeof text);
      EXPECT_STREQ(text, c.text);
      GetDlgItemTextA(dlg, 115, text, sizeof text);
      EXPECT_STREQ(text, "Would you like to change the name and/or ID of the item being pasted?");
      EXPECT_EQ(GetDlgItemInt(dlg, 108, nullptr, FALSE), 4u);
      wintest::PressButton(dlg, IDOK);
    });
    EXPECT_EQ(Resolve({&e}), 1);
    EXPECT_EQ(clip::EntryNewId(e), 4);
    EXPECT_EQ(e.Skip, 0);

    // Typed: a free name and id are taken.
    TClipInfo t = ItemEntry("Hello", c.media, c.media == clip::kVoiceMedia ? 5 : 7);
    wintest::ExpectDialog("DIALOG_CONFLICT1", [&](HWND dlg) {
      wintest::PressButton(dlg, 102);
      wintest::TypeText(dlg, 104, "Greeting");
      wintest::TypeText(dlg, 109, "42");
      wintest::PressButton(dlg, IDOK);
    });
    EXPECT_EQ(Resolve({&t}), 1);
    EXPECT_STREQ(t.NewName, "Greeting");
    EXPECT_EQ(clip::EntryNewId(t), 42);

    TClipInfo x = ItemEntry("Hello", c.media, 5);
    wintest::ExpectDialog("DIALOG_CONFLICT1", [](HWND dlg) { wintest::PressButton(dlg, IDCANCEL); });
    EXPECT_EQ(Resolve({&x}), 2);
  }
}

// The very same item: skip, replace, or change name and id; "Skip All" and
// "Replace All" settle the next identical items without a dialog.
TEST_F(ItemClash, AnIdenticalItemIsSkippedReplacedOrChanged) {
  other_->Activate();
  struct Case {
    int button;
    int skip, replace;
    bool renamed;
  } cases[] = {{110, 1, 0, false}, {111, 0, 1, false}, {112, 0, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    TClipInfo e = ItemEntry("Welcome", clip::kVoiceMedia, 5);
    wintest::ExpectDialog("DIALOG_CONFLICT2", [&](HWND dlg) {
      EXPECT_EQ(IsDlgButtonChecked(dlg, 112), BST_CHECKED);
      wintest::PressButton(dlg, c.button);
      wintest::PressButton(dlg, IDOK);
    });
    EXPECT_EQ(Resolve({&e}), 1);
    EXPECT_EQ(e.Skip, c.skip);
    EXPECT_EQ(clip::EntryReplace(e), c.replace);
    if (c.renamed) {
      EXPECT_STREQ(e.NewName, "Welcome1");
    }
  }

  for (int button : {110, 111}) {
    SCOPED_TRACE(button);
    TClipInfo a = ItemEntry("Welcome", clip::kVoiceMedia, 5);
    TClipInfo b = ItemEntry("Cover", clip::kFaxMedia, 7);
    wintest::ExpectDialog("DIALOG_CONFLICT2", [&](HWND dlg) {
      wintest::PressButton(dlg, button);
      char text[40];
      GetDlgItemTextA(dlg, 105, text, sizeof text);
      EXPECT_STREQ(text, button == 110 ? "Skip All" : "Replace All");
      wintest::PressButton(dlg, 105);
    });
    EXPECT_EQ(Resolve({&a, &b}), 1);
    EXPECT_EQ(b.Skip, button == 110 ? 1 : 0);
    EXPECT_EQ(clip::EntryReplace(b), button == 111 ? 1 : 0);
  }
}

// Help opens the designer's help file at the topic of the clash and leaves
// the dialog open.
TEST_F(ItemClash, HelpOpensTheTopicOfTheClash) {
  other_->Activate();
  AddBlock(other_main_, 402, "Menu1", 10, 10);
  struct Case {
    const char* what;
    TClipInfo entry;
    const char* dialog;
    std::string key;
  } cases[] = {
      {"a block name", TClipInfo("Menu1", 1, 0, nullptr, -1, -1, -1), "DIALOG_CONFLICT1", "Block Conflict"},
      {"an item's name or id", ItemEntry("Hello", clip::kVoiceMedia, 5), "DIALOG_CONFLICT1", "Item Conflict"},
      {"the very same item", ItemEntry("Cover", clip::kFaxMedia, 7), "DIALOG_CONFLICT2", "Idential Item Conflict"},
  };
  // The help folder with the help file the first start puts there.
  const std::string folder = cvfs::EnvOr("CORVALA_TEST_WORK", "/tmp") + "/help/";
  ASSERT_TRUE(cvfs::MakeDirs(folder));
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, KX_REGISTRY_KEY, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExA(key, "HelpDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()), DWORD(folder.size() + 1));
  RegCloseKey(key);
  char dir[MAX_PATH] = {};
  GetHelpDir(dir);
  ASSERT_EQ(std::string(dir), folder);
  const std::string local = folder + "kxdesk.hlp";
  std::string topics;
  for (const Case& c : cases) topics += "[" + std::to_string(FindHelpID(const_cast<char*>(c.key.c_str()))) + "] " + c.key + "\n";
  ASSERT_TRUE(cvfs::WriteFileAtomic(local, topics));
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int id = FindHelpID(c.key.data());
    EXPECT_NE(id, 0);
    winhelp::ClearRequests();
    wintest::ExpectDialog(c.dialog, [](HWND dlg) {
      wintest::PressButton(dlg, 9);
      EXPECT_TRUE(IsWindow(dlg));
      wintest::PressButton(dlg, IDCANCEL);
    });
    EXPECT_EQ(Resolve({&c.entry}), 2);
    ASSERT_EQ(winhelp::Requests().size(), 1u);
    EXPECT_EQ(winhelp::Requests()[0].file, std::string(dir) + "kxdesk.hlp>proc4");
    EXPECT_EQ(winhelp::Requests()[0].command, UINT(HELP_CONTEXT));
    EXPECT_EQ(winhelp::Requests()[0].data, ULONG_PTR(id));
    EXPECT_EQ(winhelp::ShownText().substr(0, c.key.size()), c.key);
  }
  EXPECT_TRUE(wintest::BoxesSeen().empty());
}

// The model copies an item as a voice sentence (kind 3) without its media:
// the item clipboard says which item it is; a sentence it does not hold, a
// block and a variable are name clashes.
TEST_F(ItemClash, AVoiceSentenceOfTheModelIsAnItemWhenTheItemClipboardHoldsIt) {
  const struct {
    TClipInfo entry;
    int media;
  } cases[] = {
      {TClipInfo("Greet", 3, 1, nullptr, -1, 5, -1), clip::kVoiceMedia},
      {TClipInfo("Poster", 3, 1, nullptr, -1, 7, -1), clip::kFaxMedia},
      {TClipInfo("Total", 3, 1, nullptr, -1, 0, -1), -1},
      {TClipInfo("Greet", 1, 0, nullptr, -1, -1, -1), -1},
      {TClipInfo("Count", 4, 1, nullptr, -1, -1, -1), -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.entry.Name) + " of kind " + std::to_string(c.entry.Kind));
    EXPECT_EQ(clip::EntryMedia(c.entry), c.media);
    EXPECT_EQ(clip::IsItemEntry(c.entry), c.media != -1);
  }
  // As an item it is asked about with the item's id.
  other_->Activate();
  TClipInfo greet("Greet", 3, 1, nullptr, -1, 5, -1);
  wintest::ExpectDialog("DIALOG_CONFLICT1", [](HWND dlg) {
    char text[200];
    GetWindowTextA(dlg, text, sizeof text);
    EXPECT_STREQ(text, "Voice item conflict (1 of 1)");
    wintest::PressButton(dlg, IDOK);
  });
  EXPECT_EQ(Resolve({&greet}), 1);
  EXPECT_EQ(clip::EntryNewId(greet), 4) << "id 5 is taken: the lowest free one";
}

TEST_F(ItemClash, ProposalsOfNamesAndIds) {
  other_->Activate();
  AddBlock(other_main_, 402, "Take10", 10, 10);
  TIListImp<TClipInfo> empty;
  clip::TConflictResolveObj r(empty, 0, *other_);

  // A name ending in 9 whose twin ending in 10 is taken gets 11.
  TClipInfo a = ItemEntry("Take9", clip::kVoiceMedia, 9);
  r.MakeNewName(&a);
  EXPECT_STREQ(a.NewName, "Take11");

  // A 30-character name ending in 9 is shortened from its base.
  const std::string thirty = std::string(29, 'x') + "9";
  TClipInfo b = ItemEntry(thirty.c_str(), clip::kVoiceMedia, 9);
  r.MakeNewName(&b);
  EXPECT_EQ(std::string(b.NewName), std::string(28, 'x') + "10");

  // With every id in use, the proposed id stays as it was.
  struct Full : ItemHost {
    bool IsItemIdUsed(int, int) override { return true; }
  } full;
  clip::SetClipHost(&full);
  TClipInfo c = ItemEntry("Any", clip::kFaxMedia, 9);
  clip::SetEntryNewId(c, 77);
  r.MakeNewId(&c);
  EXPECT_EQ(clip::EntryNewId(c), 77);
  clip::SetClipHost(&host_);
}

}  // namespace
