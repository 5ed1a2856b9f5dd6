/*
 * Fills an application with items and blocks for the reports to print, and reads the printed PDFs
 * back through command-line tools run in a shell. Fill puts in the voice item and the fax item
 * before AddBlocks runs, since the thru-dial block's greeting row is set to "1", the id the voice
 * item gets here. The first part that fails ends the filling, and its name is left in failure.
 */
#include "reportapp.h"

#include <corvala/paths.h>
#include <session/items.h>
#include <shell/appsession.h>

#include <cstdio>
#include <filesystem>
#include <sstream>

#include "imports_testapps.h"
#include "sessionfixture.h"

namespace reportapp {

namespace {

std::string Capture(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

KXItemRec* Voice(const char* name, int id, const char* description) {
  auto* r = new KXVoiceItem();
  KXFieldValue(r->Fields().name, r).SetText(name);
  KXFieldValue(r->Fields().id, r).SetInt16(short(id));
  KXFieldValue(r->Fields().description, r).SetText(description);
  r->Commit();
  return r;
}

KXItemRec* Fax(const char* name, int id, const char* description, const char* confirmation) {
  auto* r = new KXFaxItem();
  KXFieldValue(r->Fields().name, r).SetText(name);
  KXFieldValue(r->Fields().id, r).SetInt16(short(id));
  KXFieldValue(r->Fields().description, r).SetText(description);
  KXFieldValue(kxitems::kFaxConfirmation, r).SetText(confirmation);
  r->Commit();
  return r;
}

}  // namespace

bool Fill(KXDeskSession& session, KXUserApp& app, bool withList, std::string& failure) {
  // The list goes to the server first because the thru-dial block refers to it by id. The comma
  // expression stores the failed part's name and then returns false.
  if (withList && !kxsessiontest::AddServerList(kListId, kListName)) return failure = "the server's list", false;
  KXUserAppItems& items = session.Items().ItemsOf(app);
  if (!items.Insert(Voice("Hello", 1, "Says hello"))) return failure = "the voice item", false;
  if (!items.Insert(Fax("Order", 2, "Order form", "Read the order back"))) return failure = "the fax item", false;
  return AddBlocks(app, withList, failure);
}

// Page 2 gives " -f 2 -l 2", while page 0 leaves the range empty and so takes the whole file.
// Splitting at white space turns line breaks into single blanks, so a phrase wrapped in the report
// is still found. A failed run gives an empty string, as its error text is dropped.
std::string PdfWords(const std::string& pdf, int page) {
  const std::string range = page ? " -f " + std::to_string(page) + " -l " + std::to_string(page) : "";
  std::istringstream in(Capture("/usr/bin/pdftotext" + range + " '" + pdf + "' - 2>/dev/null"));
  std::string w, out;
  while (in >> w) out += (out.empty() ? "" : " ") + w;
  return out;
}

bool Picture(const std::string& pdf, const std::string& name) {
  const std::filesystem::path shots = std::filesystem::path(cvfs::EnvOr("CORVALA_TEST_WORK", "/tmp")) / "shots";
  std::filesystem::create_directories(shots);
  // With -singlefile the tool adds no page number to the name, so the picture is exactly name.png,
  // the path tested next.
  Capture("/usr/bin/pdftoppm -png -r 60 -f 1 -l 1 -singlefile '" + pdf + "' '" + (shots / name).string() + "'");
  return std::filesystem::exists(shots / (name + ".png"));
}

}  // namespace reportapp
