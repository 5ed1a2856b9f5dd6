/*
 * Turns client library calls into functions over standard strings, vectors and bools, keeping no
 * state between calls. Deleting, listing and the import test pass the library's status through, 0
 * being success; the others fold a failure into false or an empty string.
 */
#include <kxclient/kxclient.h>
#include <kxlogin/kxlogin.h>

#include "serverside.h"

#include <cstring>

namespace kxsession {

bool UnusedId(int& id) { return KXGetUnusedID(&id) == 0 && id > 0; }

bool MinPasswordLength(int& length) {
  // Starts negative, so a success that leaves it unfilled is refused; a minimum of 0 passes.
  short minimum = -1;
  if (KXGetCustProf(0, &minimum) != 0 || minimum < 0) return false;
  length = minimum;
  return true;
}

int DeleteOnServer(int id, const char* name, int modificationNumber) {
  return KXFileDelete(1, id, name, modificationNumber);
}

int ListApplications(int mode, int currentId, std::vector<ListedApp>& out) {
  out.clear();
  KXAppListEntry* list = nullptr;
  const int status = KXFilesToDisplay(&list, mode, 1, currentId);
  if (status != 0) return status;
  // No count comes back: an entry with a zero customerid or appid ends the list.
  for (const KXAppListEntry* e = list; e && e->customerid != 0 && e->appid != 0; ++e) {
    ListedApp a;
    // Bounded by the field's width, as a text filling it has no terminator.
    a.name.assign(e->appname, strnlen(e->appname, sizeof e->appname));
    a.lockingPc.assign(e->lockingpc, strnlen(e->lockingpc, sizeof e->lockingpc));
    a.lockingUser.assign(e->lockinguser, strnlen(e->lockinguser, sizeof e->lockinguser));
    a.id = e->appid;
    a.volumeId = e->volumeid;
    out.push_back(std::move(a));
  }
  KXFreeAllocatedMemory(list);
  return 0;
}

std::string ClientAddress() {
  char address[17] = {};
  if (KXGetClientIP(address, 16) != 0) return "";
  return std::string(address, strnlen(address, sizeof address));
}

int IsImported(int id, bool& imported) {
  int answer = 0;
  const int status = KXIsImported(1, id, &answer);
  // Written on failure too, so it counts only when the status is 0.
  imported = answer != 0;
  return status;
}

}  // namespace kxsession
