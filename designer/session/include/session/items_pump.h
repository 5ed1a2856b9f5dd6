// The server's application list read in batches for the soft dialogs' list
// control. The client library hands back the whole list on every call; a
// batch takes the entries from its start index on and leaves out any the
// rows already hold, so no application is listed twice.
#pragma once
#include <string>
#include <vector>

namespace kxsession {

struct AppListRow {
  int customerId = 0, appId = 0;
  std::string name, description;
  int volumeId = 0, modificationNumber = 0;
};

// Reads the list and puts its entries from start on (at most count, 0 for
// all) at positions start, start + 1, ... of rows, each one not there yet.
// 0, or the client library's status (reported 8067, rows unchanged).
int LoadFilesToPump(std::vector<AppListRow>& rows, int start, int count);

}  // namespace kxsession
