// The server root: one folder holding a private directory server (OpenLDAP
// slapd, mdb back end, server-side sort, a TLS listener), its file area and
// the settings the in-process components share.
//
// Where the components find the root: $CORVALA_SERVER_ROOT, else the path in
// the file <config>/server-root (<config> is $XDG_CONFIG_HOME/corvala, see
// winpath::ConfigDir), which `corvala-server init` writes.
//
// Layout of a root (0700):
//   server.conf      settings, "name=value" lines: suffix, sizelimit, version, dbsize_mb,
//                    and while running host, ldap_port, ldaps_port; an
//                    administrator may add switchtype (the telephone switch
//                    type, 1 by default) and applimit (the most applications
//                    the server holds, none by default) and
//                    context_idle_seconds (how long a login context lives
//                    unused, 43200 (12 hours) by default)
//   slapd.conf       the directory server's configuration (0600)
//   schema/wendrel.schema   object classes and attributes of the directory
//   db/              the mdb database
//   run/slapd.pid    while running; run/watch.pid, the watch of the root
//                    (corvala-server watch: ends unused login contexts)
//   tls/server.crt   the server's certificate (also at the server path
//                    d:\tavrin\ssl\Wendrel.cer of the file area)
//   tls/server.key   its key (0600)
//   server.secret    the password of the server's own directory name
//                    (ServerDn, the root name of the directory: the server
//                    components write what no user may); 0600, made at init
//   selvo.key        the 16-byte key of the keyed 8-byte password check value
//                    (libsodium crypto_shorthash), 32 hex digits (0600); made
//                    at init, read with wendrel::ReadShortHashKey
//   files/<drive>/   the file area (drive letters in lower case)
//   mmfs/            the multimedia file system's records
// Durability: an acknowledged write is in the database file before the
// answer goes out, so it survives the end of the server process (kill -9
// included); the database is synced to disk at least once a minute and at
// stop, so an operating-system crash can lose the last minute's writes (the
// database itself stays consistent).
// No password is stored in the root: the administrator's is kept only as a
// salted hash in the directory.
#pragma once
#include <cstdint>
#include <string>

namespace wendrel {

struct RootInfo {
  std::string root;
  std::string suffix;           // "o=Wendrel"
  std::string host = "127.0.0.1";
  int ldapPort = 0;             // 0 while stopped
  int ldapsPort = 0;
  std::string version;          // the server's version text
  int dbSizeMb = 0;             // the database's maximum size
  int sizeLimit = 500;          // entries a search returns before code 4
  int switchType = 1;
  int appLimit = 0;             // 0: no limit
  long contextIdleSeconds = 43200;  // a login context unused this long ends
};

struct InitOptions {
  std::string adminUser = "1000";  // the administrator's mailbox number (user id)
  std::string adminPassword;       // required, never defaulted
  std::string suffix = "o=Wendrel";
  int sizeLimit = 500;             // entries a search returns before code 4
  int dbSizeMb = 256;              // the database's maximum size
  bool registerRoot = true;        // write <config>/server-root
  bool securityProfile = false;    // the default security profile (data/security.ldif)
};

// The root the components use (see above); empty when none is set.
std::string FindServerRoot();
bool ReadRootInfo(const std::string& root, RootInfo& info, std::string* error);
// The key of the password check value, from the root that FindServerRoot gives.
bool ReadShortHashKey(unsigned char key[16], std::string* error);
bool ReadShortHashKey(const std::string& root, unsigned char key[16], std::string* error);

// The directory name under which the server's own components write, and its
// password (the root's server.secret).
std::string ServerDn(const std::string& suffix);
// The group of the administrators' user entries, kept by the server beside
// each user's isadministrator flag; the access rules look in it.
std::string AdministratorsDn(const std::string& suffix);
bool ReadServerSecret(const std::string& root, std::string& secret, std::string* error);

bool InitRoot(const std::string& root, const InitOptions& options, std::string* error);
// Makes root the one the components of this user use (<config>/server-root).
bool RegisterRoot(const std::string& root, std::string* error);
// Starts the directory server on free loopback ports; already running is
// success. The ports are written to server.conf.
bool StartRoot(const std::string& root, std::string* error);
bool StopRoot(const std::string& root, std::string* error);
// The running server's process id, or 0.
int RootPid(const std::string& root);
// The watch of a running root (run by `corvala-server watch ROOT`, which
// StartRoot starts): every while, the login contexts unused for the idle
// time are removed. Returns when the server has stopped, or at once when
// another watch of the root runs.
void WatchRoot(const std::string& root);

// The folder a server (Windows) path maps to: drive X under files/x, '/'
// as '\\', doubled separators as one, and each part that does not exist
// with its case found in its folder without regard to case, so that every
// spelling of a file maps to the one file. False with an error for a path
// that would leave the root.
bool MapServerPath(const std::string& root, const std::string& serverPath, std::string& local,
                   std::string* error);
// The one spelling of a server path the server keeps ("d:\\tavrin\\apps\\x.run":
// the drive and every part in lower case, '\\' between them, no doubled
// separators), as the server's drives compare names. False for a path
// MapServerPath refuses.
bool CanonicalServerPath(const std::string& serverPath, std::string& out);

}  // namespace wendrel
