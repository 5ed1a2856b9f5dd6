// The server's own directory connection: bound as the root name (ServerDn)
// with the root's secret. The server components use it for what the access
// rules leave to the server alone, after they checked the caller's right.
#pragma once
#include <server/serverroot.h>

#include <ldap.h>

#include <string>

namespace wendrel {

// Null with an error text when the server cannot be reached or refuses.
LDAP* ServerConnect(const RootInfo& info, std::string* error);

// The same, kept between uses in this process: a connection given back is
// taken again by the next component that needs one for the same server
// (one that the server has closed meanwhile is not), so that each login
// need not connect and bind anew.
LDAP* TakeServerConnection(const RootInfo& info, std::string* error);
void GiveBackServerConnection(const RootInfo& info, LDAP* ld);

}  // namespace wendrel
