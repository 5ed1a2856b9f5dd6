// How the login dialog and a wizard page look: each is rendered and saved
// as PNG in the test's work folder, and its picture is not blank.
#include <kxlogin/kxlogin.h>
#include <kxwizard/kxwizard.h>
#include <win/dlgtesthook.h>
#include <win/uiqt.h>
#include <windows.h>

#include <QCoreApplication>
#include <QHelpEvent>
#include <QImage>
#include <QToolTip>
#include <QWidget>
#include <set>

#include "loginfixture.h"
#include "resource.h"

namespace logintest {
namespace {

void Pump() {
  winui::ProcessQtEvents();
  MSG m;
  for (int i = 0; i < 200 && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE); ++i) {
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
}

// Saves the window's picture and returns how many colours it has.
size_t Shoot(HWND h, const std::string& name) {
  // A scripted dialog is made hidden; shown, it is painted as a user sees it.
  ShowWindow(h, SW_SHOW);
  Pump();
  QWidget* w = winui::WidgetOf(h);
  if (!w) return 0;
  QImage img = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
  std::string path = cvfs::EnvOr("CORVALA_TEST_WORK", ".") + "/" + name + ".png";
  EXPECT_TRUE(img.save(QString::fromStdString(path))) << path;
  std::set<QRgb> colours;
  for (int y = 0; y < img.height(); y += 3)
    for (int x = 0; x < img.width(); x += 3) colours.insert(img.pixel(x, y));
  return colours.size();
}

TEST_F(LoginServer, LoginDialogAndWizardPageArePainted) {
  AddSystem("Lab", 2, 636);
  wintest::ExpectDialog("#102", [&](HWND dlg) {
    wintest::TypeText(dlg, IDC_USERID, "2001");
    wintest::TypeText(dlg, IDC_PASSWORD, "secret");
    wintest::ChooseItem(dlg, IDC_SYSTEM,
                        int(SendDlgItemMessageA(dlg, IDC_SYSTEM, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM("Lab"))));
    EXPECT_EQ(DlgText(dlg, IDC_SSL_STATUS), "Security: SSL enabled for login and password change only.");
    EXPECT_EQ(DlgText(dlg, IDC_BUILD_VERSION).rfind("Build Version: ", 0), 0u);
    EXPECT_GT(Shoot(dlg, "login-dialog"), 4u);
    wintest::PressButton(dlg, IDC_LOGIN_CANCEL);
  });
  EXPECT_EQ(KXCorvalaLogin(), KX_STATUS_FAILED);

  CSystemInfo record;
  wintest::ExpectDialog("PropertySheet", [&](HWND sheet) {
    EXPECT_GT(Shoot(sheet, "wizard-page1"), 4u);
    wintest::PressButton(sheet, IDCANCEL);
  });
  EXPECT_EQ(CSystemWizard().Edit(record, nullptr, nullptr), 0);
}

// Resting the mouse on a control of the login dialog shows the control's
// tooltip, the library's string of the control's id.
TEST_F(LoginServer, LoginDialogControlsShowTheirTooltips) {
  AddSystem("Lab", 2, 636);
  wintest::ExpectDialog("#102", [&](HWND dlg) {
    ShowWindow(dlg, SW_SHOW);
    Pump();
    struct Case {
      int id;
      const char* tip;
    } cases[] = {
        {IDC_SYSTEM, "The Wendrel server to which the administrator wishes to connect"},
        {IDC_USERID, "The mailbox number of the administrator"},
        {IDC_PASSWORD, "The administrator's mailbox password"},
        {IDC_LOCATION, "The Brastow Center (BRW) location name for the Wendrel server"},
        {IDC_LOGIN_OK, ""},  // no string of its id: no tooltip
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.id);
      QWidget* w = winui::InnerWidgetOf(GetDlgItem(dlg, c.id));
      if (!w) w = winui::WidgetOf(GetDlgItem(dlg, c.id));
      ASSERT_NE(w, nullptr);
      QToolTip::hideText();
      QPoint local(w->width() / 2, w->height() / 2);
      QHelpEvent help(QEvent::ToolTip, local, w->mapToGlobal(local));
      QCoreApplication::sendEvent(w, &help);
      if (*c.tip) {
        EXPECT_EQ(QToolTip::text().toStdString(), c.tip);
      } else {
        // The tip of the control before fades out; none comes instead.
        for (int i = 0; i < 100 && QToolTip::isVisible(); ++i) {
          Pump();
          Sleep(10);
        }
        EXPECT_FALSE(QToolTip::isVisible()) << QToolTip::text().toStdString();
      }
    }
    QToolTip::hideText();
    wintest::PressButton(dlg, IDC_LOGIN_CANCEL);
  });
  EXPECT_EQ(KXCorvalaLogin(), KX_STATUS_FAILED);
}

}  // namespace
}  // namespace logintest
