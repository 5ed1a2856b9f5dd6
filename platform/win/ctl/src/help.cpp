// WinHelp: a small viewer window on the help file, or a plain log line.
#include "ctlimpl.h"

#include <win/help.h>

#include <QFileInfo>
#include <QPointer>
#include <QTextBrowser>

#include <cstdio>

namespace {

std::vector<winhelp::Request>& Log() {
  static std::vector<winhelp::Request> v;
  return v;
}

QPointer<QTextBrowser>& Viewer() {
  static QPointer<QTextBrowser> v;
  return v;
}

}  // namespace

BOOL WinHelpA(HWND, LPCSTR file, UINT command, ULONG_PTR data) {
  std::string name = file ? file : "";
  if (command == HELP_QUIT) {
    if (Viewer()) Viewer()->close();
    Log().push_back(winhelp::Request{name, command, data, false});
    return TRUE;
  }
  std::string local = name.empty() ? std::string() : winpath::ToLocal(name.c_str());
  bool found = !local.empty() && QFileInfo(QString::fromStdString(local)).isFile();
  Log().push_back(winhelp::Request{name, command, data, found});
  std::string what = command == HELP_CONTEXT ? "context " + std::to_string(data)
                     : command == HELP_KEY || command == HELP_PARTIALKEY
                         ? std::string("key \"") + (data ? reinterpret_cast<const char*>(data) : "") + "\""
                         : "contents";
  if (!found) {
    std::fprintf(stderr, "help: no help file \"%s\"; %s requested\n", name.c_str(), what.c_str());
    return TRUE;
  }
  if (winctl::Scripted()) return TRUE;
  winui::ProcessQtEvents();
  if (!Viewer()) {
    Viewer() = new QTextBrowser();
    Viewer()->setAttribute(Qt::WA_DeleteOnClose);
    Viewer()->resize(480, 360);
  }
  QFileInfo fi(QString::fromStdString(local));
  Viewer()->setWindowTitle(fi.fileName());
  Viewer()->setPlainText(QStringLiteral("%1\n\n%2").arg(fi.absoluteFilePath(), wintext::ToQt(what)));
  Viewer()->show();
  Viewer()->raise();
  return TRUE;
}

namespace winhelp {
const std::vector<Request>& Requests() { return Log(); }
void ClearRequests() { Log().clear(); }
}  // namespace winhelp
