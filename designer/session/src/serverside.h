// The session manager's own calls of the client library, kept apart from
// the soft objects' headers (both name a type KXTime).
#pragma once

namespace kxsession {

// A free application id of the server; false when none could be had.
bool UnusedId(int& id);
// The security profile's minimum password length; false when it could not
// be read.
bool MinPasswordLength(int& length);

// KXFileDelete for customer 1; the client library's status.
int DeleteOnServer(int id, const char* name, int modificationNumber);

}  // namespace kxsession
