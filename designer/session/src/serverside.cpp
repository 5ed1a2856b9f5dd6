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

}  // namespace kxsession
