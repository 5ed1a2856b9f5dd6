// What the import tests do beside the session manager: applications made
// complete and exported through the client library, blocks found, called
// and deleted in the flow document, and the server's lists read and written
// through the directory. Kept apart from the session manager's header, which
// brings the soft objects' types.
#pragma once
#include <string>

class KXUserApp;

namespace kxsessiontest {

// Saves the application complete (with its run and library files written in
// the program folder) and exports it; false when the server refused.
bool ExportApplication(KXUserApp& app, const std::string& prog);
// The model handle of a block of the main page; null when none.
void* BlockHandle(KXUserApp& app, const char* name);
// A DirezEdevo call of the page (a library's page among them) on the main
// page.
bool AddPageCall(KXUserApp& app, const char* page, const char* name);
bool DeleteBlock(KXUserApp& app, const char* name);
// A restriction/permission list symbol of the program (kind 21) with its
// 8-byte value {list id, count} and use count; with noValue, none.
bool AddResPermSymbol(KXUserApp& app, const char* name, int id, int uses, bool noValue = false);
// Whether another application imports the application (-1: not known).
int IsImported(int id);
// A restriction/permission list on the server.
bool AddServerList(int id, const std::string& name);
// The application's used lists as the server keeps them: "id~{value}~count"
// entries joined by ",".
std::string UsedListsOnServer(int appId);

}  // namespace kxsessiontest
