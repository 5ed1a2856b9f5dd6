// Every block of the palette through its property sheet in the designer
// kxdesk makes, logged in to a server root of the test's own: the block
// dropped from the palette, its sheet opened by a double click, its page
// filled as a user would (the voice and fax items made with the pickers'
// New... buttons), OK. Each block ends finished, every item picker lists
// the application's items, no page shows a placeholder label or a frame
// around nothing, and the application of all of them, joined from Begin to
// End, builds its run file on the server when it is saved.
#include <kxdesk_ids.h>
#include <softdlg/softbase.h>
#include <shell/settings.h>
#include <view/editchild.h>
#include <win/dlgtesthook.h>
#include <win/msgbox.h>
#include <win/prsht.h>
#include <win/uiqt.h>

#include <QImage>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <regex>

#include "appwindows.h"
#include "formprobe.h"
#include "pageprobe.h"

namespace {

std::string TextOf(HWND w) {
  char text[256] = {};
  GetWindowTextA(w, text, sizeof text);
  return text;
}

std::string ClassOf(HWND w) {
  char name[64] = {};
  GetClassNameA(w, name, sizeof name);
  return name;
}

std::vector<std::string> ComboItems(HWND combo) {
  std::vector<std::string> items;
  const int n = int(SendMessageA(combo, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    char text[256] = {};
    SendMessageA(combo, CB_GETLBTEXT, WPARAM(i), LPARAM(text));
    items.push_back(text);
  }
  return items;
}

int IndexOf(HWND page, int id, const std::string& text) {
  const std::vector<std::string> items = ComboItems(GetDlgItem(page, id));
  auto it = std::find(items.begin(), items.end(), text);
  return it == items.end() ? -1 : int(it - items.begin());
}

// Chooses the entry of that text in a combo box of the page, as a user does.
void Choose(HWND page, int id, const std::string& text) {
  const int index = IndexOf(page, id, text);
  std::string listed;
  for (const std::string& item : ComboItems(GetDlgItem(page, id))) listed += " \"" + item + "\"";
  ASSERT_GE(index, 0) << "combo " << id << " does not list \"" << text << "\" but" << listed;
  wintest::ChooseItem(page, id, index);
}

HWND CurrentPage(HWND sheet) { return reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0)); }

bool IsGroupFrame(HWND w) { return ClassOf(w) == "Button" && (GetWindowLongA(w, GWL_STYLE) & 0x0F) == BS_GROUPBOX; }

// What a user sees wrong on a page: a placeholder text, a label without
// text beside a control, or a group frame that encloses none of the page's
// other controls.
std::vector<std::string> LayoutFaults(HWND page) {
  static const std::regex placeholder("^&?Option [0-9]+$");
  std::vector<std::string> faults;
  std::vector<HWND> shown;
  // The controls the page shows (the page itself is hidden while a script
  // answers it).
  for (HWND c = GetWindow(page, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
    if (GetWindowLongA(c, GWL_STYLE) & WS_VISIBLE) shown.push_back(c);
  for (HWND c : shown) {
    const std::string text = TextOf(c), kind = ClassOf(c);
    if (std::regex_match(text, placeholder)) faults.push_back("placeholder \"" + text + "\"");
    RECT r;
    GetWindowRect(c, &r);
    if (kind == "Static" && text.empty() && r.right > r.left && r.bottom > r.top)
      faults.push_back("a label without text (control " + std::to_string(GetDlgCtrlID(c)) + ")");
    if (!IsGroupFrame(c)) continue;
    int inside = 0;
    for (HWND o : shown) {
      if (o == c || IsGroupFrame(o)) continue;
      RECT q;
      GetWindowRect(o, &q);
      if (q.left >= r.left && q.right <= r.right && q.top >= r.top && q.bottom <= r.bottom) ++inside;
    }
    if (inside == 0) faults.push_back("the frame \"" + text + "\" encloses nothing");
  }
  return faults;
}

// Every item picker of the page lists the application's items beside its
// new-item entry. Returns the number of pickers seen.
int CheckPickers(HWND page, const std::string& voiceItem, const std::string& faxItem, const std::string& where) {
  int pickers = 0;
  for (HWND c = GetWindow(page, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    if (ClassOf(c) != "ComboBox") continue;
    const std::vector<std::string> items = ComboItems(c);
    auto has = [&](const std::string& t) { return std::find(items.begin(), items.end(), t) != items.end(); };
    if (has("<new voice item>")) {
      ++pickers;
      if (!voiceItem.empty()) {
        EXPECT_TRUE(has(voiceItem)) << where << ": a voice item picker without " << voiceItem;
      }
    } else if (has("<new fax item>")) {
      ++pickers;
      if (!faxItem.empty()) {
        EXPECT_TRUE(has(faxItem)) << where << ": a fax item picker without " << faxItem;
      }
    }
  }
  return pickers;
}

// A picture of the window as a user sees it, in the test's work folder
// (a scripted dialog is made hidden: shown, it paints).
void SaveShot(HWND h, const std::string& name) {
  HWND top = h;
  while (GetParent(top) && (GetWindowLongA(top, GWL_STYLE) & WS_CHILD)) top = GetParent(top);
  ShowWindow(top, SW_SHOW);
  UpdateWindow(top);
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
  QWidget* w = winui::WidgetOf(top);
  const char* dir = std::getenv("CORVALA_TEST_WORK");
  if (w) w->grab().toImage().save(QString::fromStdString(std::string(dir ? dir : ".") + "/" + name + ".png"));
}

class BlockForms : public AppWindows {
 protected:
  // The designer logged in to the root (or, local, started without a
  // server) with an application window.
  void Open(bool local = false) {
    if (local) {
      Start();
      Window();
      return;
    }
    // The server's lists that the Thru-Dial, Language Select and Voice Form
    // blocks choose from.
    ASSERT_TRUE(root->AddEntry("rplid=7",
                               "objectClass~{value}~RESTRICTIONPERMISSION~{attrib}~rplid~{value}~7"
                               "~{attrib}~rplname~{value}~Local calls"));
    ASSERT_TRUE(root->AddEntry("locallangid=2",
                               "objectClass~{value}~LOCALLANGUAGE~{attrib}~locallangid~{value}~2"
                               "~{attrib}~customerid~{value}~1~{attrib}~vpromptlangid~{value}~1"
                               "~{attrib}~locallangname~{value}~French~{attrib}~modnum~{value}~1"));
    ASSERT_TRUE(root->AddEntry("vfid=101",
                               "objectClass~{value}~VFPROFILE~{attrib}~vfid~{value}~101"
                               "~{attrib}~vfcomplete~{value}~1~{attrib}~vfavailable~{value}~1"
                               "~{attrib}~vftitle~{value}~Survey"));
    // The customer's security profile: passwords of at least 4 characters.
    ASSERT_TRUE(root->AddEntry("secprofid=1", "secprofname~{value}~Default~{attrib}~minpsswdlen~{value}~4"));
    Start(kxsessiontest::LineFor("2001", "a pass"));
    Window();
  }
  void Window() {
    app->SetOption(kxshell::kOptAutoName, true);
    app->SetOption(kxshell::kOptSnapToGrid, false);
    ShowWindow(frame->HWindow, SW_SHOW);
    MoveWindow(frame->HWindow, 0, 0, 1400, 1000, TRUE);
    made = session->NewApplicationWindow("Forms", 2400);
    ASSERT_NE(made, nullptr);
    EditMDI* window = frame->ActiveEditMDI();
    ASSERT_NE(window, nullptr);
    ShowWindow(window->HWindow, SW_MAXIMIZE);
    pane = window->ActivePageChild();
    ASSERT_NE(pane, nullptr);
    Drain();
  }
  static void Drain() {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
  }
  void Send(UINT msg, UINT keys, POINT client) const {
    SendMessageA(pane->HWindow, msg, keys, MAKELPARAM(client.x, client.y));
  }
  // The block of that type dropped from the palette at the client point;
  // its name ("" when none was made).
  std::string Drop(int type, POINT client) {
    const std::vector<std::string> before = pageprobe::BlockNames(pane->GetPage());
    flow::DazozEroruIcon* icon = pageprobe::PaletteIcon(type);
    if (!icon) return "";
    POINT s = client;
    ClientToScreen(pane->HWindow, &s);
    SendMessageA(pane->HWindow, UM_PALETTE_DROP, WPARAM(icon), MAKELPARAM(s.x, s.y));
    Drain();
    for (const std::string& n : pageprobe::BlockNames(pane->GetPage()))
      if (std::find(before.begin(), before.end(), n) == before.end()) return n;
    return "";
  }
  // The user double-clicks the block; `fill` gets its sheet.
  void DoubleClick(const std::string& name, wintest::DialogFiller fill) {
    const POINT centre = pageprobe::IconCentre(pane, name.c_str());
    ASSERT_GE(centre.x, 0) << name << " is not shown";
    // A point of the icon where the block itself is hit (an output's stub
    // may lie over its middle).
    POINT at = centre;
    for (int d = 0; d < 12 && formprobe::WhatIsAt(pane, at) != "block " + name; ++d)
      at = POINT{centre.x - 6 + (d % 4) * 4, centre.y - 6 + (d / 4) * 6};
    ASSERT_EQ(formprobe::WhatIsAt(pane, at), "block " + name);
    wintest::ExpectDialog("PropertySheet", std::move(fill));
    Send(WM_LBUTTONDOWN, MK_LBUTTON, at);
    Send(WM_LBUTTONUP, 0, at);
    Send(WM_LBUTTONDBLCLK, MK_LBUTTON, at);
    Send(WM_LBUTTONUP, 0, at);
    Drain();
  }
  void Paint() {
    InvalidateRect(pane->HWindow, nullptr, TRUE);
    UpdateWindow(pane->HWindow);
  }

  KXUserApp* made = nullptr;
  EditChild* pane = nullptr;
};

// The item dialogs of a picker's New...: the item's name, OK, then OK on
// its recording dialog.
void ExpectNewItem(bool fax, const char* name) {
  wintest::ExpectDialog(fax ? "#10012" : "#10009", [name](HWND dlg) {
    wintest::TypeText(dlg, 2002, name);
    wintest::PressButton(dlg, IDOK);
  });
  wintest::ExpectDialog(fax ? "#10013" : "#10010", [](HWND dlg) { wintest::PressButton(dlg, IDOK); });
}

// A picker's New... on its new-item entry; the new item chosen after.
void NewItem(HWND page, int combo, int button, bool fax, const char* name) {
  Choose(page, combo, fax ? "<new fax item>" : "<new voice item>");
  if (::testing::Test::HasFatalFailure()) return;
  ExpectNewItem(fax, name);
  wintest::PressButton(page, button);
  const int sel = int(SendDlgItemMessageA(page, combo, CB_GETCURSEL, 0, 0));
  const std::vector<std::string> items = ComboItems(GetDlgItem(page, combo));
  ASSERT_GE(sel, 0) << "New... left the picker without a choice";
  EXPECT_EQ(items[size_t(sel)], name) << "New... did not choose the item it made";
}

TEST_F(BlockForms, EveryPaletteBlockIsFinishedThroughItsSheetAndTheApplicationBuilds) {
  Open();
  const std::vector<int> palette = formprobe::PaletteTypes();
  ASSERT_GT(palette.size(), 15u);
  // The items are made in the first sheets that pick them; every later
  // picker lists them.
  std::vector<int> order{393, 413};
  for (int t : palette)
    if (std::find(order.begin(), order.end(), t) == order.end()) order.push_back(t);

  const std::string voice = "Greeting", fax = "Brochure";
  bool madeVoice = false, madeFax = false;
  using Fill = std::function<void(HWND page)>;
  const std::map<int, Fill> fills = {
      {393,
       [&](HWND p) {
         NewItem(p, 305, 307, false, voice.c_str());
         madeVoice = true;
       }},
      {413,
       [&](HWND p) {
         NewItem(p, 301, 303, true, fax.c_str());
         madeFax = true;
       }},
      {394,
       [&](HWND p) {
         Choose(p, 301, voice);
         wintest::PressButton(p, 305);
         wintest::TypeText(p, 307, "200");
       }},
      {397,
       [&](HWND p) {
         wintest::PressButton(p, 302);
         wintest::TypeText(p, 303, "1234");
       }},
      {412,
       [&](HWND p) {
         wintest::PressButton(p, 302);
         wintest::TypeText(p, 303, "1235");
       }},
      {402, [&](HWND p) { Choose(p, 301, voice); }},
      {403, [&](HWND p) { Choose(p, 301, "French"); }},
      {405,
       [&](HWND p) {
         Choose(p, 301, voice);
         Choose(p, 313, "Local calls");
       }},
      {406,
       [&](HWND p) {
         wintest::TypeText(p, 3001, "9:00");
         wintest::TypeText(p, 3002, "17:00");
       }},
      {410,
       [&](HWND p) {
         wintest::TypeText(p, 3001, "1/1");
         wintest::TypeText(p, 3002, "12/31");
       }},
      {411,
       [&](HWND p) {
         wintest::PressButton(p, 301);
         wintest::TypeText(p, 302, "43214321");
         wintest::TypeText(p, 303, "43214321");
         Choose(p, 316, voice);
         wintest::TypeText(p, 319, "3");
       }},
      {414, [&](HWND p) { wintest::PressButton(p, 301); }},
      {416, [&](HWND p) { Choose(p, 301, "101"); }},
  };

  // The blocks in a row, each dropped and named by the designer.
  std::vector<std::pair<int, std::string>> blocks;
  RECT client;
  GetClientRect(pane->HWindow, &client);
  // Below the Start block, in rows across the pane.
  int x = 30, y = 130;
  for (int type : order) {
    const std::string name = Drop(type, POINT{x, y});
    ASSERT_FALSE(name.empty()) << formprobe::TypeName(type) << ": the drop at " << x << "," << y << " made no block";
    blocks.emplace_back(type, name);
    x += 130;
    if (x > client.right - 60) {
      x = 30;
      y += 110;
    }
  }
  for (const auto& block : blocks) {
    const int type = block.first;
    const auto& name = block.second;
    const std::string where = formprobe::TypeName(type) + " (" + name + ")";
    SCOPED_TRACE(where);
    bool shown = false;
    DoubleClick(name, [&](HWND sheet) {
      shown = true;
      // Every page as the user sees it, then back to the block's own.
      const int pages = TabCtrl_GetItemCount(reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETTABCONTROL, 0, 0)));
      for (int i = pages - 1; i >= 0; --i) {
        SendMessageA(sheet, PSM_SETCURSEL, WPARAM(i), 0);
        for (const std::string& f : LayoutFaults(CurrentPage(sheet)))
          ADD_FAILURE() << where << " page " << i << ": " << f;
      }
      HWND page = CurrentPage(sheet);
      CheckPickers(page, madeVoice ? voice : "", madeFax ? fax : "", where);
      auto fill = fills.find(type);
      if (fill != fills.end()) fill->second(page);
      SaveShot(sheet, "form-" + std::to_string(type));
      wintest::PressButton(sheet, IDOK);
    });
    EXPECT_TRUE(shown) << "the double click opened no sheet";
    EXPECT_EQ(wintest::VerifyDialogs(), "");
    EXPECT_EQ(wintest::Verify(), "") << "the sheet asked or told something";
  }
  EXPECT_TRUE(madeVoice && madeFax);
  // The Thru-Dial's list counted as used by the application, and the items
  // made in the pickers kept by it.
  const std::vector<KXResPermUse> used = made->Links().UsedResPerms();
  ASSERT_EQ(used.size(), 1u);
  EXPECT_EQ(used[0].listId, 7);
  EXPECT_EQ(used[0].count, 1);
  EXPECT_EQ(session->Items().ItemsOf(*made).VoiceItems().GetSize(), 1);
  EXPECT_EQ(session->Items().ItemsOf(*made).FaxItems().GetSize(), 1);

  // Joined from Begin through every block to End, each output to the next.
  ASSERT_TRUE(kxsessiontest::JoinBlocks(*made, "Begin", blocks.front().second.c_str()));
  for (size_t i = 0; i < blocks.size(); ++i) {
    const char* next = i + 1 < blocks.size() ? blocks[i + 1].second.c_str() : "End";
    ASSERT_GE(formprobe::JoinEveryOutput(*made, blocks[i].second.c_str(), next), 0) << blocks[i].second;
  }
  Paint();
  Drain();

  // Each block as its sheet's OK and its gotos leave it.
  for (const auto& [type, name] : blocks)
    EXPECT_TRUE(kxsessiontest::IsBlockFinished(*made, name.c_str())) << formprobe::TypeName(type) << " is not finished";

  SaveShot(frame->HWindow, "forms-application");
  // File > Save: complete, so built and put on the server.
  ASSERT_TRUE(made->IsComplete());
  SendMessageA(frame->HWindow, WM_COMMAND, CM_SAVEPROGRAM, 0);
  Drain();
  const kxsessiontest::ProfileView profile = kxsessiontest::ProfileOf(*made);
  EXPECT_TRUE(profile.complete);
  const std::string run = root->ServerFile(profile.runFile);
  ASSERT_FALSE(run.empty()) << profile.runFile;
  EXPECT_TRUE(kxsessiontest::Exists(run)) << run;
}

std::vector<std::string> Texts(KXFieldValue& set, WORD field) {
  std::vector<std::string> out;
  KXRecArray* list = set.GetRecArray();
  for (int i = 0; list && i < list->GetSize(); ++i)
    out.push_back(static_cast<const char*>(KXFieldValue(field, list->Peek(i)).GetText()));
  return out;
}

// The lists the soft dialogs ask the designer for by their list source ids,
// and the block records' services on the used restriction/permission lists,
// as the program wires them.
TEST_F(BlockForms, TheListSourcesAndServicesAreTheCurrentApplicationsAndTheServers) {
  Open();
  KXSoftHost* host = session->GetSoftHost();
  ASSERT_NE(host, nullptr);
  const struct {
    WORD source, field;
    std::vector<std::string> texts;
  } cases[] = {
      {2301, 25200, {"Main"}},        {2302, 25300, {}},        {2303, 25320, {}}, {2313, 25376, {"English", "French"}},
      {2312, 25372, {"Local calls"}}, {2317, 25502, {"Survey"}}};
  for (const auto& c : cases) {
    KXFieldValue set;
    host->GetRecordSet(c.source, set);
    ASSERT_NE(set.GetSoftRec(), nullptr) << c.source;
    EXPECT_EQ(Texts(set, c.field), c.texts) << c.source;
  }
  // An item the application gets meanwhile (as Define Voice Items makes
  // it) is in the list the next dialog reads.
  auto* item = new KXVoiceItem();
  KXFieldValue(kxitems::kVoiceName, item).SetText("Welcome");
  KXFieldValue(kxitems::kVoiceId, item).SetInt16(4);
  item->Commit();
  ASSERT_TRUE(session->Items().ItemsOf(*made).Insert(item));
  KXFieldValue voice;
  host->GetRecordSet(2302, voice);
  EXPECT_EQ(Texts(voice, 25300), std::vector<std::string>{"Welcome"});
  // Not a list source: an error of the definition, never an empty list.
  for (WORD wrong : {WORD(2304), WORD(2300), WORD(2318)}) {
    KXFieldValue set;
    EXPECT_THROW(host->GetRecordSet(wrong, set), KXSoftError) << wrong;
  }
  // The used lists: counted for the current application and listed (2315).
  EXPECT_EQ(host->AddResPermRef(7), 0);
  EXPECT_EQ(host->AddResPermRef(7), 0);
  EXPECT_EQ(host->UpdateResPermUsage(), 0);
  KXFieldValue used;
  host->GetRecordSet(2315, used);
  ASSERT_NE(used.GetRecArray(), nullptr);
  ASSERT_EQ(used.GetRecArray()->GetSize(), 1);
  EXPECT_EQ(KXFieldValue(25378, used.GetRecArray()->Peek(0)).GetInt32(), 7);
  EXPECT_EQ(KXFieldValue(25379, used.GetRecArray()->Peek(0)).GetInt32(), 2);
  EXPECT_EQ(host->ReleaseResPermRef(7), 0);
  EXPECT_EQ(host->ReleaseResPermRef(7), 0);
  EXPECT_TRUE(made->Links().UsedResPerms().empty());
  // Without an application window the services say so.
  wintest::ExpectBox("", "Save changes to Forms?", IDNO);
  ASSERT_TRUE(session->CloseApplicationWindows(*made));
  made = nullptr;
  wintest::ExpectBox("", "Select an application window before attempting to import.", IDOK);
  EXPECT_EQ(host->AddResPermRef(7), -1);
  wintest::ExpectBox("", "Select an application window before attempting to remove an import.", IDOK);
  EXPECT_EQ(host->ReleaseResPermRef(7), -1);
  EXPECT_EQ(host->GetCurrentUserApp(), nullptr);
}

// Without a server the pickers make the items in the application and list
// them; the blocks that pick them are finished.
TEST_F(BlockForms, WithoutAServerThePickersMakeAndListTheItems) {
  Open(true);
  const std::string announce = Drop(393, POINT{60, 160}), select = Drop(413, POINT{220, 160}),
                    menu = Drop(402, POINT{380, 160});
  ASSERT_FALSE(announce.empty() || select.empty() || menu.empty());
  DoubleClick(announce, [&](HWND sheet) {
    NewItem(CurrentPage(sheet), 305, 307, false, "Greeting");
    wintest::PressButton(sheet, IDOK);
  });
  DoubleClick(select, [&](HWND sheet) {
    NewItem(CurrentPage(sheet), 301, 303, true, "Brochure");
    wintest::PressButton(sheet, IDOK);
  });
  DoubleClick(menu, [&](HWND sheet) {
    HWND page = CurrentPage(sheet);
    EXPECT_EQ(CheckPickers(page, "Greeting", "Brochure", "Menu"), 3);
    Choose(page, 301, "Greeting");
    wintest::PressButton(sheet, IDOK);
  });
  EXPECT_EQ(wintest::VerifyDialogs(), "");
  EXPECT_EQ(wintest::Verify(), "");
  for (const std::string& from : {announce, select, menu})
    ASSERT_GE(formprobe::JoinEveryOutput(*made, from.c_str(), "End"), 0) << from;
  Paint();
  for (const std::string& name : {announce, select, menu})
    EXPECT_TRUE(kxsessiontest::IsBlockFinished(*made, name.c_str())) << name;
}

// OK on a sheet whose record refuses it says why and keeps the sheet open;
// Cancel then leaves the block as it was.
TEST_F(BlockForms, ARefusedOkSaysWhyAndKeepsTheSheet) {
  Open();
  const struct {
    int type;
    const char* message;
  } cases[] = {{405, "A value is required for 'Restriction/permission list'."},
               {416, "A value is required for 'Voice Form ID'."}};
  int x = 60;
  for (const auto& c : cases) {
    const std::string name = Drop(c.type, POINT{x, 160});
    ASSERT_FALSE(name.empty());
    x += 160;
    bool open = false;
    DoubleClick(name, [&](HWND sheet) {
      wintest::ExpectBox("", c.message, IDOK);
      wintest::PressButton(sheet, IDOK);
      open = IsWindow(sheet) != FALSE;
      wintest::PressButton(sheet, IDCANCEL);
    });
    EXPECT_TRUE(open) << name << ": the refused OK closed the sheet";
    EXPECT_EQ(wintest::VerifyDialogs(), "") << name;
    EXPECT_EQ(wintest::Verify(), "") << name;
    EXPECT_FALSE(kxsessiontest::IsBlockFinished(*made, name.c_str())) << name;
  }
}

}  // namespace
