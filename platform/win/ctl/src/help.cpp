// WinHelp: a small viewer window on the help file, or a plain log line.
#include "ctlimpl.h"

#include <corvala/atomicfile.h>
#include <win/help.h>

#include <QFileInfo>
#include <QPointer>
#include <QTextBrowser>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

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

namespace {

// The file part of a help name: "kxdesk.hlp>proc4" names window "proc4" of
// kxdesk.hlp.
std::string FileOfHelpName(const std::string& name) {
  const size_t slash = name.find_last_of("\\/");
  const size_t gt = name.find('>', slash == std::string::npos ? 0 : slash + 1);
  return gt == std::string::npos ? name : name.substr(0, gt);
}

struct Topic {
  ULONG_PTR id = 0;
  std::string title, text;
};

// A help file: topics, each opened by a line "[id] title", its text the
// lines up to the next; lines starting with ';' are remarks.
std::vector<Topic> ReadTopics(const std::string& local) {
  std::vector<Topic> topics;
  std::string data;
  if (!cvfs::ReadWholeFile(local, data)) return topics;
  size_t at = 0;
  while (at < data.size()) {
    size_t end = data.find('\n', at);
    if (end == std::string::npos) end = data.size();
    std::string line = data.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == ';') continue;
    const size_t close = line.find(']');
    if (!line.empty() && line[0] == '[' && close != std::string::npos) {
      Topic t;
      char* stop = nullptr;
      const std::string number = line.substr(1, close - 1);
      t.id = ULONG_PTR(std::strtoul(number.c_str(), &stop, 10));
      if (stop && *stop == 0 && !number.empty()) {
        t.title = line.substr(std::min(line.size(), close + 2));
        topics.push_back(std::move(t));
        continue;
      }
    }
    if (!topics.empty()) topics.back().text += line + "\n";
  }
  return topics;
}

// The topic a request opens: the context's, a title holding the key, or
// the first (the contents).
const Topic* TopicFor(const std::vector<Topic>& topics, UINT command, ULONG_PTR data) {
  if (topics.empty()) return nullptr;
  if (command == HELP_CONTEXT || command == HELP_CONTEXTPOPUP) {
    for (const Topic& t : topics)
      if (t.id == data) return &t;
    return nullptr;
  }
  if ((command == HELP_KEY || command == HELP_PARTIALKEY) && data) {
    QString key = wintext::ToQt(reinterpret_cast<const char*>(data));
    for (const Topic& t : topics)
      if (wintext::ToQt(t.title).contains(key, Qt::CaseInsensitive)) return &t;
  }
  return &topics.front();
}

QString& Shown() {
  static QString s;
  return s;
}

}  // namespace

BOOL WinHelpA(HWND, LPCSTR file, UINT command, ULONG_PTR data) {
  std::string name = file ? file : "";
  if (command == HELP_QUIT) {
    if (Viewer()) Viewer()->close();
    Log().push_back(winhelp::Request{name, command, data, false});
    return TRUE;
  }
  const std::string path = FileOfHelpName(name);
  std::string local = path.empty() ? std::string() : winpath::ToLocal(path.c_str());
  bool found = !local.empty() && QFileInfo(QString::fromStdString(local)).isFile();
  Log().push_back(winhelp::Request{name, command, data, found});
  // Without its file there is no help to show: the caller says so.
  if (!found) return FALSE;
  const std::vector<Topic> topics = ReadTopics(local);
  const Topic* topic = TopicFor(topics, command, data);
  QString text;
  if (topic) {
    text = wintext::ToQt(topic->title) + QStringLiteral("\n\n") + wintext::ToQt(topic->text);
  } else {
    text = QStringLiteral("The topic %1 is not in this help file.").arg(qulonglong(data));
    if (!topics.empty()) text += QStringLiteral("\n\n") + wintext::ToQt(topics.front().title);
  }
  Shown() = text;
  if (winctl::Scripted()) return TRUE;
  winui::ProcessQtEvents();
  if (!Viewer()) {
    Viewer() = new QTextBrowser();
    Viewer()->setAttribute(Qt::WA_DeleteOnClose);
    Viewer()->resize(480, 360);
  }
  QFileInfo fi(QString::fromStdString(local));
  Viewer()->setWindowTitle(fi.fileName());
  Viewer()->setPlainText(text);
  Viewer()->show();
  Viewer()->raise();
  return TRUE;
}

namespace winhelp {
const std::vector<Request>& Requests() { return Log(); }
void ClearRequests() { Log().clear(); }
std::string ShownText() { return Shown().toStdString(); }
}  // namespace winhelp
