/*
 * Fetches the list of applications through the client library and merges one batch of it into the
 * rows the caller already holds.
 */
#include <kxclient/kxclient.h>
#include <session/items_pump.h>

#include "report.h"

#include <algorithm>
#include <cstring>

namespace kxsession {

int LoadFilesToPump(std::vector<AppListRow>& rows, int start, int count) {
  KXAppListEntry* list = nullptr;
  int status;
  {
    WaitCursor wait;
    status = KXFilesToPump(&list, 0);
  }
  if (status != 0) {
    KXFreeAllocatedMemory(list);
    Tell(8067, KXSEV_WARNING);
    return status;
  }
  std::vector<AppListRow> whole;
  // An entry with a zero customer or application id ends the list.
  for (const KXAppListEntry* e = list; e && e->customerid != 0 && e->appid != 0; ++e) {
    AppListRow r;
    r.customerId = e->customerid;
    r.appId = e->appid;
    r.name.assign(e->appname, strnlen(e->appname, sizeof e->appname));
    r.description.assign(e->appdescr, strnlen(e->appdescr, sizeof e->appdescr));
    r.volumeId = e->volumeid;
    r.modificationNumber = e->modnum;
    whole.push_back(std::move(r));
  }
  KXFreeAllocatedMemory(list);
  if (start < 0) start = 0;
  size_t at = std::min(size_t(start), rows.size());
  int taken = 0;
  // A count of 0 or less takes all that remains. Applications already in the rows are passed over
  // without counting: with 25 fetched, a start of 20 and a count of 10, at most 5 are added.
  for (size_t i = size_t(start); i < whole.size() && (count <= 0 || taken < count); ++i) {
    const AppListRow& r = whole[i];
    // What an earlier batch showed is not shown again.
    if (std::any_of(rows.begin(), rows.end(),
                    [&](const AppListRow& o) { return o.customerId == r.customerId && o.appId == r.appId; }))
      continue;
    rows.insert(rows.begin() + std::ptrdiff_t(at++), r);
    ++taken;
  }
  return 0;
}

}  // namespace kxsession
