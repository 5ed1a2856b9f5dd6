// How a block's property sheet and its item picker look: pictures saved as
// PNG in the test's work folder, and the layout read from the windows: every
// text fits its control, and no two controls overlap unless a group box
// frames the other.
#include "dlgsupport.h"

#include <win/controls.h>
#include <win/gdi.h>

#include <set>

namespace softtest {
namespace {

struct Item {
  HWND h;
  RECT r;
  std::string cls, text;
  LONG style;
};

std::vector<Item> Items(HWND parent) {
  std::vector<Item> out;
  for (HWND c = GetWindow(parent, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
    if (!(GetWindowLongA(c, GWL_STYLE) & WS_VISIBLE)) continue;
    Item it{c, {}, "", Text(c), static_cast<LONG>(GetWindowLongA(c, GWL_STYLE))};
    GetWindowRect(c, &it.r);
    char cls[64] = {};
    GetClassNameA(c, cls, sizeof cls);
    it.cls = cls;
    if (it.r.right > it.r.left && it.r.bottom > it.r.top) out.push_back(it);
  }
  return out;
}

bool IsGroupBox(const Item& i) { return CompareClassName(i.h, "button") == 0 && (i.style & BS_TYPEMASK) == BS_GROUPBOX; }

// The width the text takes in the control's font, without its mnemonic mark.
int TextWidth(const Item& i) {
  std::string t;
  for (size_t k = 0; k < i.text.size(); ++k)
    if (i.text[k] != '&') t += i.text[k];
  HDC dc = GetDC(i.h);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(i.h, WM_GETFONT, 0, 0)));
  SIZE s{};
  GetTextExtentPoint32A(dc, t.c_str(), static_cast<int>(t.size()), &s);
  SelectObject(dc, old);
  ReleaseDC(i.h, dc);
  return s.cx;
}

void ExpectTidy(HWND parent, const std::string& what) {
  std::vector<Item> items = Items(parent);
  for (const Item& i : items) {
    bool labelled = CompareClassName(i.h, "static") == 0 || (CompareClassName(i.h, "button") == 0 && !IsGroupBox(i));
    if (!labelled || i.text.empty()) continue;
    int room = i.r.right - i.r.left;
    // Check boxes and radio buttons give part of their width to the box.
    if (CompareClassName(i.h, "button") == 0 && (i.style & BS_TYPEMASK) != BS_PUSHBUTTON &&
        (i.style & BS_TYPEMASK) != BS_DEFPUSHBUTTON)
      room -= 16;
    EXPECT_LE(TextWidth(i), room) << what << ": the text \"" << i.text << "\" of item " << GetDlgCtrlID(i.h) << " is cut";
  }
  for (size_t a = 0; a < items.size(); ++a)
    for (size_t b = a + 1; b < items.size(); ++b) {
      const Item &x = items[a], &y = items[b];
      if (IsGroupBox(x) || IsGroupBox(y)) continue;
      if (x.cls == "SysTabControl32" || y.cls == "SysTabControl32") continue;  // a sheet's pages lie on its tabs
      RECT both{};
      if (IntersectRect(&both, &x.r, &y.r))
        ADD_FAILURE() << what << ": items " << GetDlgCtrlID(x.h) << " (" << x.text << ") and " << GetDlgCtrlID(y.h) << " ("
                      << y.text << ") overlap";
    }
}

HWND CurrentPage(HWND sheet) { return reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0)); }

class Shots : public DlgTest {};

TEST_F(Shots, APropertySheetAndItsItemPickerAreLaidOutTidily) {
  AddVoiceItem("Welcome greeting", 4);
  AddVoiceItem("After hours", 7);
  auto b = MakeBlockRecord(23007);
  KXFieldValue(28051, b->rec.get()).SetInt16(4);
  KXFieldValue(28053, b->rec.get()).SetText("2100");
  ASSERT_TRUE(b->rec->Commit());
  std::string sheetShot, pageShot;
  wintest::ExpectDialog("PropertySheet", [&](HWND sheet) {
    HWND page = CurrentPage(sheet);
    ExpectTidy(sheet, "the sheet");
    ExpectTidy(page, "the picker's page");
    sheetShot = SaveShot(sheet, "property_sheet");
    pageShot = SaveShot(page, "item_picker");
    wintest::PressButton(sheet, IDCANCEL);
  });
  b->rec->EditProperties();
  EXPECT_FALSE(sheetShot.empty());
  EXPECT_FALSE(pageShot.empty());
}

TEST_F(Shots, TheMenuPageWithThreePickersIsLaidOutTidily) {
  AddVoiceItem("Main menu", 1);
  auto b = MakeBlockRecord(23001);
  wintest::ExpectDialog("PropertySheet", [&](HWND sheet) {
    HWND page = CurrentPage(sheet);
    ExpectTidy(page, "the menu page");
    SaveShot(sheet, "menu_sheet");
    wintest::PressButton(sheet, IDCANCEL);
  });
  b->rec->EditProperties();
}

TEST_F(Shots, TheItemListAndTheApplicationChooserAreLaidOutTidily) {
  AddVoiceItem("Welcome greeting", 4);
  AddApplication("Sales", 12, 1);
  wintest::ExpectDialog("#10004", [&](HWND dlg) {
    ExpectTidy(dlg, "the item list");
    SaveShot(dlg, "item_list");
    wintest::PressButton(dlg, IDCANCEL);
  });
  KXRunSoftDialog(14501, app.get(), 1);
  ListRecord choice(22803);
  wintest::ExpectDialog("#10001", [&](HWND dlg) {
    ExpectTidy(dlg, "the chooser");
    SaveShot(dlg, "application_chooser");
    wintest::PressButton(dlg, IDCANCEL);
  });
  KXRunSoftDialog(14511, &choice, 1);
}

INT_PTR CALLBACK Quiet(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// Every template the soft dialogs use, made as a plain dialog: no text cut,
// no controls on one another.
TEST_F(Shots, EveryTemplateIsLaidOutTidily) {
  std::set<WORD> templates;
  for (const softdef::Definition& d : AllDefinitions()) {
    if (d.kind != softdef::Kind::Dialog || d.id >= 14900) continue;
    KXSoftDlgDef* def = KXSoftDlgDef::Create(d.id);
    templates.insert(def->GetTemplateID());
    KXReleaseDef(def);
  }
  // The first page of each block's sheet, as a picture.
  for (WORD record = 23001; record <= 23027; ++record) {
    if (record == 23024) continue;  // a block output, which has no sheet
    std::string error = ErrorOf([&] {
      auto b = MakeBlockRecord(record);
      wintest::ExpectDialog("PropertySheet", [&](HWND sheet) {
        SaveShot(sheet, "sheet_" + std::to_string(record));
        wintest::PressButton(sheet, IDCANCEL);
      });
      b->rec->EditProperties();
    });
    EXPECT_EQ(error, "") << record;
  }
  HWND owner = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(10009), nullptr, Quiet, 0);
  ASSERT_NE(owner, nullptr);
  for (WORD t : templates) {
    HWND dlg = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(t), owner, Quiet, 0);
    ASSERT_NE(dlg, nullptr) << "template " << t;
    ExpectTidy(dlg, "template " + std::to_string(t));
    SaveShot(dlg, "template_" + std::to_string(t));
    DestroyWindow(dlg);
  }
  DestroyWindow(owner);
}

}  // namespace
}  // namespace softtest
