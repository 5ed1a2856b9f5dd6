// Child program of the process tests:
//   args FILE ARG...      writes one argument a line to FILE, exits 7
//   exit N                exits with N
//   hold NAME FILE        takes the named event, writes the last error to
//                         FILE, then sleeps until killed
//   box TYPE ACTION       shows a real message box of style TYPE and presses
//                         its default button (ACTION "default") or Escape
//                         ("escape"); exits with the answer, or 99 when the
//                         box's caption or text came out wrong
//   regwrite PREFIX N     sets N registry values PREFIX0.. under
//                         HKEY_CURRENT_USER\Software\Race, one change each
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <windows.h>

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "args") == 0) {
    FILE* f = std::fopen(argv[2], "wb");
    if (!f) return 1;
    for (int i = 3; i < argc; ++i) std::fprintf(f, "%s\n", argv[i]);
    std::fclose(f);
    return 7;
  }
  if (argc == 3 && std::strcmp(argv[1], "exit") == 0) return std::atoi(argv[2]);
  if (argc == 4 && std::strcmp(argv[1], "hold") == 0) {
    HANDLE h = CreateEventA(nullptr, FALSE, TRUE, argv[2]);
    DWORD err = GetLastError();
    FILE* f = std::fopen(argv[3], "wb");
    if (!f || !h) return 1;
    std::fprintf(f, "%u\n", static_cast<unsigned>(err));
    std::fclose(f);
    for (;;) Sleep(1000);
  }
  if (argc == 4 && std::strcmp(argv[1], "box") == 0) {
    unsetenv("CORVALA_SCRIPTED_ANSWERS");
    QApplication app(argc, argv);
    bool escape = std::strcmp(argv[3], "escape") == 0;
    QTimer timer;
    bool textsRight = false;
    QObject::connect(&timer, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      timer.stop();
      // Windows-1252 texts: the euro sign, a ligature and an unassigned byte.
      textsRight = box->windowTitle() == QString::fromUtf8("Corvala \u20AC\u0152") &&
                   box->text() == QString::fromUtf8("Question? \u009D");
      if (escape) {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(box, &key);
      } else if (box->defaultButton()) {
        box->defaultButton()->click();
      }
    });
    timer.start(20);
    int answer = MessageBoxA(nullptr, "Question? \x9D", "Corvala \x80\x8C",
                             static_cast<UINT>(std::strtoul(argv[2], nullptr, 0)));
    return textsRight ? answer : 99;
  }
  if (argc == 4 && std::strcmp(argv[1], "regwrite") == 0) {
    int n = std::atoi(argv[3]);
    for (int i = 0; i < n; ++i) {
      HKEY k = nullptr;
      if (RegCreateKeyA(HKEY_CURRENT_USER, "Software\\Race", &k) != 0) return 1;
      std::string name = std::string(argv[2]) + std::to_string(i);
      DWORD v = static_cast<DWORD>(i);
      if (RegSetValueExA(k, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4) != 0) return 1;
      RegCloseKey(k);
    }
    return 0;
  }
  return 2;
}
