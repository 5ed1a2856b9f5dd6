// The look of the params group's templates at 96 dpi: no two controls
// overlap (a group box only holds others), no text is wider than its
// control, and every control lies inside the dialog; a picture of each is
// saved in the test's work folder.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QRect>
#include <QWidget>

#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include <win/dlgtesthook.h>
#include <win/testhook.h>
#include <win/uiqt.h>
#include <windows.h>

#include <kxmodel/program.h>
#include <modeldlg/basedlg.h>

namespace {

// A snapshot of one child window, taken so that controls can be compared in pairs without asking
// the window again. The rectangle is in the dialog's client coordinates, and the handle is good
// only while the dialog is open.
struct Control {
  HWND h;
  int id;
  std::string cls;
  std::string text;
  long style;
  QRect rect;
};

std::vector<Control> Controls(HWND dlg) {
  std::vector<Control> out;
  // This visits direct children only, in the order the window keeps them. Windows nested inside a
  // control are not listed.
  for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    Control k{c, GetDlgCtrlID(c), "", "", GetWindowLongA(c, GWL_STYLE), {}};
    char buf[256] = {};
    GetClassNameA(c, buf, sizeof buf);
    k.cls = buf;
    // Class names are compared in capitals later on. The cast to unsigned char is needed because
    // toupper is undefined for negative char values.
    for (char& ch : k.cls) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    GetWindowTextA(c, buf, sizeof buf);
    k.text = buf;
    RECT r;
    GetWindowRect(c, &r);
    POINT tl{r.left, r.top};
    // GetWindowRect answers in screen coordinates, so the corner is moved into the dialog while
    // the size is taken as it is. With the client area at (100,200), a control from (110,220) to
    // (160,240) becomes x 10, y 20, 50 wide and 20 high.
    ScreenToClient(dlg, &tl);
    k.rect = QRect(tl.x, tl.y, r.right - r.left, r.bottom - r.top);
    out.push_back(k);
  }
  return out;
}

// Button types are numbers in the low style bits, not separate flags, so they must be masked and
// compared. A plain bit test for BS_GROUPBOX would match other types too.
bool IsGroupBox(const Control& c) { return c.cls == "BUTTON" && (c.style & BS_TYPEMASK) == BS_GROUPBOX; }

// Gives the text as drawn, without mnemonic marks, so that they do not count towards the width:
// "&Done" becomes "Done" and "A && B" becomes "A & B".
std::string Shown(std::string t) {
  std::string out;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i] == '&' && i + 1 < t.size() && t[i + 1] != '&') continue;
    if (t[i] == '&') ++i;
    out += t[i];
  }
  return out;
}

std::string Problems(HWND dlg) {
  std::string problems;
  const std::vector<Control> all = Controls(dlg);
  RECT client;
  GetClientRect(dlg, &client);
  // A client rectangle starts at 0,0, so right and bottom are its width and height.
  const QRect inside(0, 0, client.right, client.bottom);
  for (std::size_t i = 0; i < all.size(); ++i) {
    const Control& a = all[i];
    if (!inside.contains(a.rect)) problems += "outside: " + std::to_string(a.id) + " '" + a.text + "'\n";
    // Starting at i + 1 compares each pair once, so an overlap is reported once and no control is
    // compared with itself.
    for (std::size_t j = i + 1; j < all.size(); ++j) {
      const Control& b = all[j];
      if (IsGroupBox(a) || IsGroupBox(b)) {
        // A group box either holds a control or stays clear of it.
        const Control& g = IsGroupBox(a) ? a : b;
        const Control& o = IsGroupBox(a) ? b : a;
        if (IsGroupBox(o)) {
          if (g.rect.intersects(o.rect)) problems += "boxes overlap: '" + g.text + "' '" + o.text + "'\n";
        } else if (g.rect.intersects(o.rect) && !g.rect.adjusted(0, 6, 0, 0).contains(o.rect)) {
          // The top 6 pixels of a box do not count as its inside. With a box top at y 10, a
          // control starting at 12 is reported and one starting at 16 is accepted if its other
          // edges fit.
          problems += "half in box '" + g.text + "': " + std::to_string(o.id) + " '" + o.text + "'\n";
        }
        // A control held by a box intersects it by design, so the plain overlap test below must
        // not see such a pair.
        continue;
      }
      // Controls that only touch are accepted: one at x 0 with width 10 and one at x 10 share no
      // pixel.
      if (a.rect.intersects(b.rect))
        problems += "overlap: " + std::to_string(a.id) + " '" + a.text + "' and " + std::to_string(b.id) + " '" +
                    b.text + "'\n";
    }
    // Edit fields and list boxes are not measured, since their content may be longer than the
    // control. Group boxes and controls without text are left out too.
    if (a.text.empty() || IsGroupBox(a) || a.cls == "EDIT" || a.cls == "LISTBOX") continue;
    // The width depends on the font, so it is read from the inner widget if there is one, else
    // from the outer one.
    QWidget* w = winui::InnerWidgetOf(a.h);
    if (!w) w = winui::WidgetOf(a.h);
    if (!w) continue;
    int need = QFontMetrics(w->font()).horizontalAdvance(QString::fromLatin1(Shown(a.text).c_str()));
    const long type = a.style & BS_TYPEMASK;
    if (a.cls == "BUTTON" && (type == BS_AUTOCHECKBOX || type == BS_AUTORADIOBUTTON || type == BS_CHECKBOX ||
                              type == BS_RADIOBUTTON))
      need += 16;  // the box or circle beside the text
    // A check box with 70 pixels of text needs 86: it passes at a width of 86 and is reported at
    // 85.
    if (need > a.rect.width())
      problems += "text wider than its control: " + std::to_string(a.id) + " '" + a.text + "' " +
                  std::to_string(need) + " > " + std::to_string(a.rect.width()) + "\n";
  }
  return problems;
}

class LookTest : public ::testing::TestWithParam<const char*> {};

TEST_P(LookTest, TidyAt96Dpi) {
  wintest::Reset();
  wintest::ResetDialogs();
  TProgram program(nullptr, nullptr, nullptr, 1);
  SetActiveProgram(&program);
  const char* name = GetParam();
  TBaseDialog dialog(nullptr, name);
  ASSERT_TRUE(dialog.TemplateFound());
  wintest::ExpectDialog(name, [&](HWND dlg) {
    // The checks run inside the script because the windows they measure exist only while Execute
    // is running.
    EXPECT_EQ(Problems(dlg), "") << name;
    QWidget* w = winui::WidgetOf(dlg);
    ASSERT_NE(w, nullptr);
    // Waiting events are handled first, so that the picture shows the dialog after any pending
    // layout or painting.
    winui::ProcessQtEvents();
    const QImage shot = w->grab().toImage();
    const char* dir = std::getenv("CORVALA_TEST_WORK");
    const std::string path = std::string(dir ? dir : ".") + "/" + name + ".png";
    EXPECT_TRUE(shot.save(QString::fromStdString(path))) << path;
    // The script has to close the dialog, or Execute below would not return.
    wintest::PressButton(dlg, IDCANCEL);
  });
  dialog.Execute();
  // The program is a local object, so the pointer to it is cleared before it goes out of scope.
  SetActiveProgram(nullptr);
  EXPECT_EQ(wintest::Verify(), "");
  EXPECT_EQ(wintest::VerifyDialogs(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Templates, LookTest,
    ::testing::Values("DIALOG_VAR", "DIALOG_INDEX", "DIALOG_MEM", "DIALOG_VRECPARMS", "DIALOG_MENUPARMS_NA2",
                      "RZ_VCE_PLYVCE_PARM", "RZ_VCE_PLYVCE_SPARM", "RZ_ADL_RESADR_PARM", "DIALOG_GETTONEPARMS_NA2",
                      "DIALOG_RECPARMS", "DIALOG_MULS", "DIALOG_MSGPARM", "RZ_VCE_KEYMAP_PARM",
                      "RZ_VCE_PLYVCE_KPARM", "RZ_VCE_RECVCE_PARM", "DIALOG_VCRPARM", "DIALOG_VCRPARM1",
                      "DIALOG_PRDBS"));

}  // namespace
