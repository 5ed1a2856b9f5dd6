// Helpers for driving the dialogs of this group through the scripted
// answers, and the picture of a dialog saved in the test output.
#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include <cstdlib>
#include <string>
#include <vector>

#include <windows.h>
#include <win/controls.h>
#include <win/dlgtesthook.h>
#include <win/uiqt.h>

namespace symtest {

inline std::string ItemText(HWND dlg, int id) {
  char text[4096] = {};
  GetDlgItemTextA(dlg, id, text, sizeof text);
  return text;
}

inline std::vector<std::string> ListBoxLines(HWND dlg, int id) {
  std::vector<std::string> out;
  HWND list = GetDlgItem(dlg, id);
  const int n = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    char line[1024] = {};
    SendMessageA(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(line));
    out.push_back(line);
  }
  return out;
}

inline int ListIndexOf(HWND dlg, int id, const std::string& prefix) {
  const std::vector<std::string> lines = ListBoxLines(dlg, id);
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
  return -1;
}

// Chooses the combo item of exactly that text as a user would.
inline void ChooseText(HWND dlg, int id, const char* text) {
  const LRESULT i = SendDlgItemMessageA(dlg, id, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                        reinterpret_cast<LPARAM>(text));
  ASSERT_GE(i, 0) << text;
  wintest::ChooseItem(dlg, id, static_cast<int>(i));
}

inline bool Enabled(HWND dlg, int id) { return IsWindowEnabled(GetDlgItem(dlg, id)) != FALSE; }

// The dialog as drawn, saved as <name>.png in the test's work folder.
inline void SaveShot(HWND dlg, const std::string& name) {
  QWidget* w = winui::WidgetOf(dlg);
  ASSERT_NE(w, nullptr);
  winui::ProcessQtEvents();
  const QImage img = w->grab().toImage();
  const char* dir = std::getenv("CORVALA_TEST_WORK");
  const std::string path = std::string(dir ? dir : ".") + "/" + name + ".png";
  EXPECT_TRUE(img.save(QString::fromStdString(path))) << path;
}

}  // namespace symtest
