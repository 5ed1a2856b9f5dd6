// Login contexts. A context is a random secret: its hash is one of the user
// entry's userPassword values (so "userid:secret" binds), and its record a
// wdcontext value "<last use> <hash>", the last use in seconds since 1970,
// ten digits. A context ends at logout and after the root's idle time
// without use; the server removes ended ones (secret and record), at the
// user's next login, when one is presented, and in the watch of the root
// (corvala-server watch, started with the server).
#pragma once
#include <ldap.h>

#include <functional>
#include <string>
#include <vector>

namespace wendrel {

class Batch;

// A user entry's context values as one search read them.
struct ContextEntry {
  bool found = false;
  std::vector<std::string> records;  // its wdcontext values
  std::vector<std::string> secrets;  // its {SHA256} userPassword values
  std::vector<std::string> states;   // its wduserstate, when asked for
};
// Adds the search of a user entry's context values (and its account state
// when `withState`) to `batch`; after the batch's Wait, TakeContextEntry
// gives what it read.
size_t AskContextEntry(Batch& batch, LDAP* ld, const std::string& userDn, bool withState = false);
ContextEntry TakeContextEntry(const Batch& batch, size_t at);

// How often a context in use has its last use written again.
long ContextRefreshSeconds(long idleSeconds);

// Adds a new context (the hash of its secret) to a user entry, removing the
// user's ended ones in the same write. An LDAP result code.
int AddContext(LDAP* server, const std::string& userDn, const std::string& hash, long idleSeconds);
// The same with the entry as read before; *record (when given) is set to the
// context's record as written.
int AddContext(LDAP* server, const std::string& userDn, const std::string& hash, long idleSeconds,
               const ContextEntry& read, std::string* record = nullptr);
// Whether the context of `hash` is live: LDAP_SUCCESS (its last use written
// anew when older than the refresh time), else LDAP_INVALID_CREDENTIALS, an
// ended context removed.
// The records are read on `reader` (the user's own connection will do); the
// server's connection, from `server`, is asked for only when one is written.
int UseContext(LDAP* reader, const std::function<LDAP*()>& server, const std::string& userDn,
               const std::string& hash, long idleSeconds);
// The same with the records as read before; *record (when given) is set to
// the live context's record as it now stands.
int UseContext(const ContextEntry& read, const std::function<LDAP*()>& server, const std::string& userDn,
               const std::string& hash, long idleSeconds, std::string* record = nullptr);
// Removes a context (at logout).
int RemoveContext(LDAP* server, const std::string& userDn, const std::string& hash);
// The same when the context's record was last seen as `record`: removed in
// one write while it still stands so (else as above).
int RemoveContext(LDAP* server, const std::string& userDn, const std::string& hash, const std::string& record);
// Removes the ended contexts of every user under the suffix.
int RemoveEndedContexts(LDAP* server, const std::string& suffix, long idleSeconds);

}  // namespace wendrel
