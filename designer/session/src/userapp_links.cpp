// The links of an open application: the applications it imports and the
// restriction/permission lists it uses, read from its program once it is
// open and given to the server.
#include <session/items_pump.h>
#include <session/userapp.h>

#include <vector>

void KXUserApp::OpenLinks() {
  if (!m_pProgram) return;
  // The server's application list names the imports; without the server
  // they keep the names their libraries give.
  std::vector<KXImportRec> server;
  if (!m_Session.localMode) {
    std::vector<kxsession::AppListRow> rows;
    if (kxsession::LoadFilesToPump(rows, 0, 0) == 0)
      for (const kxsession::AppListRow& row : rows) server.push_back({row.name, row.appId});
  }
  m_pLinks->LoadImports(server);
  m_pLinks->LoadResPermRefs();
  if (m_Session.localMode) return;
  // Each send reports its own failure; the application stays open.
  m_pLinks->SendImports(1);
  m_pLinks->SendResPermUsage(1);
  m_pLinks->VerifyLanguages();
}
