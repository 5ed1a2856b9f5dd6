/*
 * Sets up and inspects the state that the import tests need, partly in an application's open
 * program and partly on the server. The program helpers look blocks up on the main page only, and
 * activate the page or program before they change it. The server helpers go through the client
 * calls or through a logged-in bean that they release before returning. Failures come back as
 * false, null, -1 or "?", so the calling test decides what to assert.
 */
#include "imports_testapps.h"

#include "clientfixture.h"

#include <flow/dazozeroru.h>
#include <flow/program.h>
#include <kxclient/kxclient.h>
#include <session/imports.h>
#include <session/userapp.h>

#include <corvala/atomicfile.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <kxmodel/qrb.h>
#include <kxmodel/records.h>
#include <deque>

namespace kxsessiontest {

// Works on a copy of the profile. The steps run in order and stop at the first failure:
// properties, the three files, the library, then an incomplete save, a complete one and the
// export. Success also needs the record to read importable == 1 after the export.
bool ExportApplication(KXUserApp& app, const std::string& prog) {
  KXAppRecord rec = app.Profile();
  std::snprintf(rec.runfilepath, sizeof rec.runfilepath, "d:\\tavrin\\apps\\%d.run", app.Id());
  std::snprintf(rec.rllfilepath, sizeof rec.rllfilepath, "d:\\tavrin\\apps\\%d.rll", app.Id());
  if (KXFileProperties(&rec) != 0) return false;
  kxtest::WriteFile(prog + app.Name() + ".ED", "{FileHeader}\r\n" + app.Name() + "\r\n");
  kxtest::WriteFile(prog + app.Name() + ".RUN", "R#run file");
  kxtest::WriteFile(prog + app.Name() + ".RLL", "L#library file");
  // The library file importing applications read its pages from.
  if (!app.GetProgram() || !kxsession::BuildLibraryFile(*app.GetProgram(), app.GetWorkFilePath(), app.Id()))
    return false;
  // Saved once incomplete first: a new application has no rule for a complete save.
  if (KXFileSave(1, app.Id(), 0, KX_SAVE, &rec) != 0) return false;
  return KXFileSave(1, app.Id(), 1, KX_SAVE, &rec) == 0 && KXFileSave(1, app.Id(), 1, KX_SAVE_EXPORT, &rec) == 0 &&
         rec.importable == 1;
}

void* BlockHandle(KXUserApp& app, const char* name) {
  flow::Page* main = app.GetProgram() ? app.GetProgram()->GetMainPage() : nullptr;
  flow::DazozEroru* b = main ? main->FindDazozEroru(name) : nullptr;
  return b ? b->GetModelHandle() : nullptr;
}

bool AddPageCall(KXUserApp& app, const char* page, const char* name) {
  // The information and its name live as long as the blocks may.
  static std::deque<DazozEroruInfo> infos;
  // A deque's emplace_back leaves existing elements where they are, so the Info and Name pointers
  // held by earlier blocks stay valid; a growing vector would move them.
  static std::deque<std::string> pages;
  flow::Program* program = app.GetProgram();
  flow::Page* main = program ? program->GetMainPage() : nullptr;
  if (!main) return false;
  DazozEroruInfo& info = infos.emplace_back();
  info.Type = flow::kPageCallType;
  info.Name = pages.emplace_back(page).c_str();
  main->Activate();
  int refused = 0;
  auto* b = new flow::DazozEroru(main, name, &info, nullptr, 400, 100, refused);
  // A block that got no model handle is deleted here, before the page has been given it.
  if (!b->GetModelHandle()) {
    delete b;
    return false;
  }
  main->AddDazozEroru(b);
  return true;
}

bool DeleteBlock(KXUserApp& app, const char* name) {
  flow::Page* main = app.GetProgram() ? app.GetProgram()->GetMainPage() : nullptr;
  flow::DazozEroru* b = main ? main->FindDazozEroru(name) : nullptr;
  if (!b) return false;
  main->Activate();
  main->DeleteDazozEroru(b);
  return true;
}

bool AddResPermSymbol(KXUserApp& app, const char* name, int id, int uses, bool noValue) {
  if (!app.GetProgram()) return false;
  app.GetProgram()->Activate();
  std::int32_t* value = nullptr;
  if (!noValue) {
    // The value is a pair, list id then uses: RP7 with 3 uses stores {7, 3} and a RefCnt of 3. It
    // is freed here only when the symbol is refused.
    value = static_cast<std::int32_t*>(std::malloc(2 * sizeof(std::int32_t)));
    value[0] = id;
    value[1] = uses;
  }
  qrbHandleType out = nullptr;
  if (!qrbAddSymbol(out, name, 21, 1, id, 1, 0, value)) {
    std::free(value);
    return false;
  }
  static_cast<Symbol*>(out)->RefCnt = static_cast<std::int16_t>(uses);
  return true;
}

// Gives -1 when the call itself fails, which keeps that apart from the server's own answer.
int IsImported(int id) {
  int imported = -1;
  return KXIsImported(1, id, &imported) == 0 ? imported : -1;
}

namespace {
std::string Suffix() {
  wendrel::RootInfo info;
  wendrel::ReadRootInfo(wendrel::FindServerRoot(), info, nullptr);
  return info.suffix;
}
}  // namespace

bool AddServerList(int id, const std::string& name) {
  ILDAPBean* admin = wdtest::LoginBean();
  if (!admin) return false;
  // List 7 named "Local calls" gets a dn of "rplid=7," plus the suffix.
  wdtest::Bstr ctx(""), dn("rplid=" + std::to_string(id) + "," + Suffix()),
      values("rplname~{value}~" + name + "~{attrib}~customerid~{value}~1"), result;
  const bool ok = SUCCEEDED(admin->Add(ctx, dn, values, result.out()));
  admin->Release();
  return ok;
}

// Entries are joined by commas in the order the search returns them, such as
// "7~{value}~2,8~{value}~1", so callers with several lists must accept either order. "?" means no
// login; a failed search gives an empty string, as does one that finds nothing.
std::string UsedListsOnServer(int appId) {
  ILDAPBean* b = wdtest::LoginBean();
  if (!b) return "?";
  wdtest::Bstr base(""), f("(&(objectClass=APPRPL)(apprplid=" + std::to_string(appId) + "))"), a("rplid,count"),
      none(""), ctx("");
  std::string out;
  if (SUCCEEDED(b->Search(base, 2, f, a, 0, none, 0, ctx)))
    for (const std::string& e : wdtest::Drain(b)) out += (out.empty() ? "" : ",") + e;
  b->Release();
  return out;
}

}  // namespace kxsessiontest
