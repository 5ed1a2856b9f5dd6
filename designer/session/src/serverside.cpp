#include <kxclient/kxclient.h>

#include "serverside.h"

namespace kxsession {

bool UnusedId(int& id) { return KXGetUnusedID(&id) == 0 && id > 0; }

bool MinPasswordLength(int& length) {
  short minimum = -1;
  if (KXGetCustProf(0, &minimum) != 0 || minimum < 0) return false;
  length = minimum;
  return true;
}

int DeleteOnServer(int id, const char* name, int modificationNumber) {
  return KXFileDelete(1, id, name, modificationNumber);
}

}  // namespace kxsession
