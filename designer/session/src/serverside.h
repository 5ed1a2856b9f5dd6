// The session manager's own calls of the client library, kept apart from
// the soft objects' headers (both name a type KXTime).
#pragma once
#include <string>
#include <vector>

namespace kxsession {

// A free application id of the server; false when none could be had.
bool UnusedId(int& id);
// The security profile's minimum password length; false when it could not
// be read.
bool MinPasswordLength(int& length);

// KXFileDelete for customer 1; the client library's status.
int DeleteOnServer(int id, const char* name, int modificationNumber);

// An application of the server's lists.
struct ListedApp {
  std::string name, lockingPc, lockingUser;
  int id = 0;
  int volumeId = 0;
};
// The applications of customer 1 in the list mode (5: the locked ones); the
// client library's status.
int ListApplications(int mode, int currentId, std::vector<ListedApp>& out);
// The address the client library locks applications under (this
// machine's); empty when it cannot be had.
std::string ClientAddress();
// Whether another application imports the open application; the status.
int IsImported(int id, bool& imported);

}  // namespace kxsession
