// The certificate database of the login: an NSS database in the settings
// folder into which a secure login installs the server's certificate. The
// client library's secure directory binding trusts the same database.
#pragma once
#include <string>

// The database's folder, created on first use; empty when it cannot be made.
std::string CertificateDatabaseDir();
