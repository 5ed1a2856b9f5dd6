// Server roots: making one, starting, stopping and finding its directory
// server, and the file area's path mapping.
#include <server/serverroot.h>

#include <corvala/atomicfile.h>
#include <corvala/cnum.h>
#include <corvala/paths.h>
#include "contexts.h"
#include "serverdata.inc"
#include "serverdir.h"
#include "util.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sodium.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <chrono>
#include <cstring>
#include <map>
#include <thread>
#include <vector>

namespace wendrel {

namespace {

const char* kVersion = "05.00.32.04";
const char* kSlapd = "/usr/sbin/slapd";
const char* kSlapadd = "/usr/sbin/slapadd";

bool Fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

std::string Errno(const std::string& what) { return what + ": " + std::strerror(errno); }

bool ReadSettings(const std::string& root, std::map<std::string, std::string>& out) {
  std::string text;
  if (!cvfs::ReadWholeFile(root + "/server.conf", text)) return false;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    std::string line = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
    pos = nl == std::string::npos ? text.size() : nl + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t eq = line.find('=');
    if (line.empty() || line[0] == '#' || eq == std::string::npos) continue;
    out[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return true;
}

bool WriteSettings(const std::string& root, const std::map<std::string, std::string>& s) {
  std::string text = "# Settings of this server root, shared by its components.\n";
  for (auto& [k, v] : s) text += k + "=" + v + "\n";
  return cvfs::WriteFileAtomic(root + "/server.conf", text);
}

std::string Replace(std::string s, const std::string& from, const std::string& to) {
  for (size_t p = 0; (p = s.find(from, p)) != std::string::npos; p += to.size()) s.replace(p, from.size(), to);
  return s;
}

// A loopback port that is free now.
int FreePort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return 0;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  socklen_t len = sizeof a;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  close(fd);
  return port;
}

bool PortAnswers(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(uint16_t(port));
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(fd);
  return ok;
}

// The suffix as the directory writes it in a normalized name (lower case,
// one blank between words), for the regular expressions of the access rules.
// The names the rules accept hold letters, digits, blanks, '.', '_' and '-'.
bool SuffixPattern(const std::string& suffix, std::string& out) {
  out.clear();
  bool blank = false;
  for (size_t i = 2; i < suffix.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(suffix[i]);
    if (c == ' ') {
      blank = !out.empty();
      continue;
    }
    if (!std::isalnum(c) && c != '.' && c != '_' && c != '-') return false;
    if (blank) out += "[ ]";
    blank = false;
    if (c == '.') out += "[.]";
    else out += char(std::tolower(c));
  }
  if (out.empty()) return false;
  out = "o=" + out;
  return true;
}

// The directory server's configuration. Access is denied unless a rule below
// grants it, rule by rule for each object class and attribute; the first rule
// whose entry and attribute match decides, and adds check every attribute of
// the new entry (add_content_acl). Roles:
//   the server     the root name cn=server (its password a secret of the root,
//                  server.secret); it alone writes context secrets, account
//                  states, administrator flags and password histories;
//   administrators users whose entry, a WENDRELUSER directly under the
//                  suffix, has isadministrator 1 (no other entry counts);
//                  they manage user, security-profile, special-user,
//                  location, server-profile and the server's list entries;
//   users          write what their operations on applications need: a lock
//                  (their own name as applockowner), the application entry
//                  and the profiles, links, service entry and multimedia
//                  records of an application they hold locked, and the next
//                  application id.
// An application no one has made yet (no APPLICATION entry) may be given
// profiles, links and records by administrators, as when a restore puts
// them back; an existing one only by the holder of its lock.
std::string SlapdConf(const std::string& root, const std::map<std::string, std::string>& s,
                      const std::string& secretHash) {
  const std::string& suffix = s.at("suffix");
  std::string sx;
  SuffixPattern(suffix, sx);
  const std::string re = "^", tail = "," + sx + "$\"";
  // Administrators: entries directly under the suffix in the group the
  // server keeps beside their isadministrator flags (a group's answer is kept
  // for the whole request). Only the server writes the group, and it lists
  // user entries alone (and itself); the only entries under the suffix that
  // can bind are user entries (no other entry's userPassword may be used to
  // authenticate), so the plain scope is as strict as naming the user branch
  // by pattern, and it costs a comparison of names, not a regular expression
  // compiled at every check.
  const std::string admin = "  by dn.onelevel=\"" + suffix + "\" group/groupOfNames/member=\"" +
                            AdministratorsDn(suffix) + "\" ";
  auto app = [&](const char* a, const char* c) {
    return "[appid=" + std::string(a) + "+customerid=" + c + "," + suffix + "]";
  };
  // Who writes the data of the application in $a (id) and $c (customer): its
  // lock holder; nobody while someone else holds it or it exists; else an
  // administrator.
  // Left behind by a deleted application, it may be deleted by any user.
  auto appData = [&](const std::string& what, const std::string& owner, const std::string& exists, bool entry) {
    return "access to " + what + "\n  by anonymous none\n  by set.expand=\"" + owner +
           "/applockowner & user\" write\n  by set.expand=\"" +
           exists + "/objectClass\" read\n" + admin + "write\n  by users " + (entry ? "=rscxdz" : "read") +
           "\n  by * none\n";
  };
  // The rules of one class of application data: its object class value,
  // its own attributes, then nothing else writable.
  auto appClass = [&](const std::string& dn, const char* cls, const std::string& owner, const std::string& exists) {
    std::string where = "dn.regex=\"" + re + dn + tail + " filter=(objectClass=" + cls + ")";
    return appData(where + " attrs=objectClass val=" + cls, owner, exists, false) + "access to " + where +
           " attrs=objectClass\n  by users read\n  by * none\n" + appData(where + " attrs=entry", owner, exists, true) +
           appData(where + " attrs=@" + cls, owner, exists, false) + "access to " + where +
           "\n  by users read\n  by * none\n";
  };
  // Rules are tried in order for each attribute a request touches: the
  // cheap tests (a DN's level, a filter) go before regular expressions.
  const std::string level = "dn.onelevel=\"" + suffix + "\"";
  const std::string userDn = level + " filter=(objectClass=WENDRELUSER)";
  std::string c;
  c += "# The directory server of this server root (written by corvala-server at each start).\n";
  c += "include /etc/ldap/schema/core.schema\n";
  c += "include \"" + root + "/schema/wendrel.schema\"\n";
  c += "modulepath /usr/lib/ldap\nmoduleload back_mdb\nmoduleload sssvlv\nmoduleload pw-sha2\nmoduleload refint\n";
  c += "pidfile \"" + root + "/run/slapd.pid\"\n";
  c += "argsfile \"" + root + "/run/slapd.args\"\n";
  c += "TLSCertificateFile \"" + root + "/tls/server.crt\"\n";
  c += "TLSCertificateKeyFile \"" + root + "/tls/server.key\"\n";
  c += "password-hash {SSHA256}\n";
  // A search stops at the size limit (code 4); a paged one goes on in pages
  // of at most that many, which is how the bean serves the sorted lists the
  // client reads page by page.
  c += "sizelimit size.soft=" + std::to_string(util::ToInt(s.count("sizelimit") ? s.at("sizelimit") : "", 500)) +
       " size.hard=soft size.prtotal=unlimited\n";
  c += "loglevel none\n";
  c += "database mdb\n";
  c += "suffix \"" + suffix + "\"\n";
  c += "rootdn \"" + ServerDn(suffix) + "\"\n";
  c += "rootpw " + secretHash + "\n";
  c += "directory \"" + root + "/db\"\n";
  c += "maxsize " + std::to_string(int64_t(util::ToInt(s.count("dbsize_mb") ? s.at("dbsize_mb") : "", 256)) * 1024 * 1024) +
       "\n";
  // Each acknowledged write is in the file (the OS's cache) before the answer,
  // so it survives the server process's end, kill -9 included; the disk is
  // synced at least every minute and when the server stops.
  c += "dbnosync\ncheckpoint 1024 1\n";
  c += "index objectClass,appid,appprofid,customerid,appvernum,usermailboxnum,locationid,wdcontext eq\n";
  // Each user's sorted list holds one of the sort overlay's places while it
  // is read page by page: room for many at once.
  c += "overlay sssvlv\nsssvlv-max 256\nsssvlv-maxperconn 16\n";
  // A deleted user leaves the administrators' group with it.
  c += "overlay refint\nrefint_attributes member\nrefint_nothing \"" + ServerDn(suffix) + "\"\n";
  c += "add_content_acl on\n";
  c += "access to dn.base=\"\"\n  by * read\n";
  // Passwords: for binding; administrators set them; the context secrets
  // among them are the server's.
  c += "access to " + userDn + " attrs=userPassword\n" + admin + "=w\n  by anonymous auth\n  by * none\n";
  c += "access to attrs=userPassword\n  by * none\n";
  // Written by the server alone.
  c += "access to " + userDn + " attrs=wduserstate\n  by self read\n" + admin + "read\n  by * none\n";
  c += "access to " + userDn + " attrs=isadministrator\n  by users read\n  by * none\n";
  c += "access to " + userDn + " attrs=wdpsswdhistory\n" + admin + "read\n  by * none\n";
  c += "access to " + userDn + " attrs=wdcontext\n  by self read\n  by * none\n";
  c += "access to attrs=wduserstate,isadministrator,wdpsswdhistory,wdcontext\n  by * none\n";
  // A committed (visible) version is written by the server alone (the
  // commit shows it, a later one hides it), and by administrators; users
  // read it without the lock's checks, as the lists of applications do.
  c += "access to " + level + " filter=(&(objectClass=APPPROFILE)(visible=1))\n" + admin +
       "write\n  by users read\n  by * none\n";
  // Users' entries: found by anyone at login, managed by administrators.
  c += "access to " + userDn + " attrs=entry,objectClass,uid,usermailboxnum,locationid\n" + admin +
       "write\n  by * read\n";
  c += "access to " + userDn + "\n" + admin + "write\n  by users read\n  by * none\n";
  // The suffix entry: its children are added and deleted by the rules of each.
  c += "access to dn.base=\"" + suffix + "\" attrs=children\n  by users write\n  by * none\n";
  c += "access to dn.base=\"" + suffix + "\"\n  by * read\n";
  // The server's own lists and settings, managed by administrators.
  struct Listed {
    const char* cls;
    bool anonymous;  // readable without a login (the login reads them)
  };
  const Listed listed[] = {{"SYSTEMSERVICEPROF", true},     {"NETWLOCATION", true},  {"SECURITYPROF", false},
                           {"WDMSPECIALUSER", false},       {"LOCALLANGUAGE", false}, {"MMFSVOLUME", false},
                           {"RESTRICTIONPERMISSION", false}, {"VFPROFILE", false}};
  for (const Listed& l : listed)
    c += "access to " + level + " filter=(objectClass=" + l.cls + ")\n" + admin +
         "write\n  by " + (l.anonymous ? "*" : "users") + " read\n  by * none\n";
  // The application id counter: read by every user, advanced by the server
  // alone (one step per id it hands out).
  c += "access to dn.base=\"cn=appid," + suffix + "\"\n  by users read\n  by * none\n";
  // Application entries. The lock: a user adds or deletes only its own name
  // (single-valued: one atomic add takes it); while it is held the holder
  // alone writes the rest and deletes the entry; a new entry is made held by
  // its maker.
  // (No rule of the entry itself uses a part of its name: the pattern keeps
  // no groups, which the directory's matcher would find at every check.)
  const std::string appDn = "dn.regex=\"^appid=[0-9]+\\\\+customerid=[0-9]+," + sx + "$\"";
  c += "access to " + appDn + " attrs=applockowner\n  by users selfwrite\n  by * none\n";
  c += "access to " + appDn + " filter=(&(objectClass=APPLICATION)(applockowner=*)) attrs=objectClass val=APPLICATION\n"
       "  by dnattr=applockowner write\n  by users read\n  by * none\n";
  c += "access to " + appDn + " attrs=objectClass\n  by users read\n  by * none\n";
  c += "access to " + appDn + " filter=(&(objectClass=APPLICATION)(applockowner=*)) attrs=entry,@APPLICATION\n"
       "  by dnattr=applockowner write\n  by users read\n  by * none\n";
  // An application no one holds may be deleted by any user (the client
  // deletes only what is not locked, imported or assigned).
  c += "access to " + appDn + " filter=(objectClass=APPLICATION) attrs=entry\n  by users =rscxdz\n  by * none\n";
  c += "access to " + appDn + " filter=(objectClass=APPLICATION)\n  by users read\n  by * none\n";
  // The data of one application: profiles (a version each), import and list
  // links, multimedia records (its file M<customer>_<id>) and service entry.
  c += appClass("appprofid=([0-9]+)\\\\+appvernum=[0-9]+\\\\+customerid=([0-9]+)", "APPPROFILE", app("$1", "$2"),
                app("$1", "$2"));
  c += appClass("appimpid=([0-9]+)\\\\+appvernum=[0-9]+\\\\+customerid=([0-9]+)\\\\+impedappid=[0-9]+\\\\+impedcustid=[0-9]+",
                "APPIMP", app("$1", "$2"), app("$1", "$2"));
  c += appClass("apprplid=([0-9]+)\\\\+appvernum=[0-9]+\\\\+customerid=([0-9]+)\\\\+rplid=[0-9]+", "APPRPL",
                app("$1", "$2"), app("$1", "$2"));
  c += appClass("mmfsfileid=M([0-9]+)_([0-9]+)\\\\+mmfsrecid=[0-9]+\\\\+mmfsrectype=[0-9]+", "MMFSRECORD",
                app("$2", "$1"), app("$2", "$1"));
  std::string urlSuffix;
  for (char ch : suffix) urlSuffix += ch == ' ' ? std::string("%20") : std::string(1, ch);
  const std::string byId = "[ldap:///" + urlSuffix + "??sub?(&(objectClass=APPLICATION)(appid=$1))]";
  c += appClass("appid=([0-9]+)\\\\+sysserviceid=[0-9]+", "APPSERVICE", byId, byId);
  // Records of a multimedia file that belongs to no application: administrators.
  const std::string anyFile = "dn.regex=\"^mmfsfileid=[^,+]+\\\\+mmfsrecid=[0-9]+\\\\+mmfsrectype=[0-9]+," + sx +
                              "$\" filter=(objectClass=MMFSRECORD)";
  c += "access to " + anyFile + " attrs=objectClass val=MMFSRECORD\n" + admin + "write\n  by users read\n  by * none\n";
  c += "access to " + anyFile + " attrs=objectClass\n  by users read\n  by * none\n";
  c += "access to " + anyFile + " attrs=entry,@MMFSRECORD\n" + admin + "write\n  by users read\n  by * none\n";
  c += "access to dn.base=\"" + AdministratorsDn(suffix) + "\"\n  by users read\n  by * none\n";
  c += "access to *\n  by * none\n";
  return c;
}

// The server's secret (made when missing) and the configuration written from
// the settings: done at init and at every start, so a root made by an older
// version gets the current rules.
bool WriteSlapdConf(const std::string& root, const std::map<std::string, std::string>& s, std::string* error) {
  std::string secret;
  if (!ReadServerSecret(root, secret, nullptr)) {
    secret = util::RandomHex(24);
    if (!util::WritePrivateFile(root + "/server.secret", secret + "\n"))
      return Fail(error, Errno("cannot write the server's secret"));
  }
  std::string pattern;
  if (!s.count("suffix") || !SuffixPattern(s.at("suffix"), pattern))
    return Fail(error, "the server root's suffix is not valid");
  bool ok = util::WritePrivateFile(root + "/slapd.conf", SlapdConf(root, s, util::HashPassword(secret)));
  sodium_memzero(secret.data(), secret.size());
  if (!ok) return Fail(error, Errno("cannot write slapd.conf"));
  return true;
}

// A process that exists and has not ended (a zombie waiting for its parent
// counts as ended).
bool Alive(int pid) {
  if (pid <= 0 || kill(pid, 0) != 0) return false;
  std::string stat;
  if (!cvfs::ReadWholeFile("/proc/" + std::to_string(pid) + "/stat", stat)) return false;
  size_t paren = stat.rfind(')');
  return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] != 'Z';
}

// The program that runs the watch of a root: the one named by
// CORVALA_SERVER_TOOL, else corvala-server beside this program (this program
// itself when it is corvala-server), else none.
std::string WatchTool() {
  std::string tool = cvfs::EnvOr("CORVALA_SERVER_TOOL", "");
  if (!tool.empty() && access(tool.c_str(), X_OK) == 0) return tool;
  char self[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "";
  std::string dir(self, size_t(n));
  dir = dir.substr(0, dir.rfind('/'));
  tool = dir + "/corvala-server";
  return access(tool.c_str(), X_OK) == 0 ? tool : "";
}

// Starts the watch of the root as a process of its own, detached.
void StartWatch(const std::string& root) {
  std::string tool = WatchTool(), command = "watch";
  if (tool.empty()) return;
  char* argv[] = {tool.data(), command.data(), const_cast<char*>(root.c_str()), nullptr};
  pid_t pid = fork();
  if (pid == 0) {
    setsid();
    if (fork() != 0) _exit(0);
    int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
    }
    for (int fd = 3; fd < 1024; ++fd) close(fd);
    execv(argv[0], argv);
    _exit(127);
  }
  if (pid > 0)
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {}
}

// The watch's process, or 0.
int WatchPid(const std::string& root) {
  std::string text, cmd;
  if (!cvfs::ReadWholeFile(root + "/run/watch.pid", text)) return 0;
  int pid = util::ToInt(text.substr(0, text.find_first_of("\r\n")));
  if (!Alive(pid) || !cvfs::ReadWholeFile("/proc/" + std::to_string(pid) + "/cmdline", cmd)) return 0;
  return cmd.find(std::string("watch") + '\0' + root) != std::string::npos ? pid : 0;
}

}  // namespace

void WatchRoot(const std::string& rootIn) {
  std::string root = util::Absolute(rootIn);
  int lock = open((root + "/run/watch.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock < 0 || flock(lock, LOCK_EX | LOCK_NB) != 0) {
    if (lock >= 0) close(lock);
    return;  // another watch runs
  }
  cvfs::WriteFileAtomic(root + "/run/watch.pid", std::to_string(getpid()) + "\n");
  for (;;) {
    RootInfo info;
    if (!RootPid(root) || !ReadRootInfo(root, info, nullptr)) break;
    if (LDAP* srv = ServerConnect(info, nullptr)) {
      RemoveEndedContexts(srv, info.suffix, info.contextIdleSeconds);
      ldap_unbind_ext_s(srv, nullptr, nullptr);
    }
    // Every quarter of the idle time (1 to 60 seconds), the setting read anew.
    for (long waited = 0; RootPid(root) && ReadRootInfo(root, info, nullptr) &&
                          waited < std::clamp(info.contextIdleSeconds / 4, 1L, 60L);
         ++waited)
      sleep(1);
  }
  unlink((root + "/run/watch.pid").c_str());
  close(lock);
}

std::string FindServerRoot() {
  std::string env = cvfs::EnvOr("CORVALA_SERVER_ROOT", "");
  if (!env.empty()) return env;
  std::string text;
  if (!cvfs::ReadWholeFile(winpath::ConfigDir() + "/server-root", text)) return "";
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

bool ReadRootInfo(const std::string& root, RootInfo& info, std::string* error) {
  std::map<std::string, std::string> s;
  if (root.empty()) return Fail(error, "no server root is set (CORVALA_SERVER_ROOT)");
  if (!ReadSettings(root, s)) return Fail(error, Errno("cannot read " + root + "/server.conf"));
  info = RootInfo{};
  info.root = root;
  info.suffix = s["suffix"];
  info.version = s["version"];
  info.dbSizeMb = util::ToInt(s["dbsize_mb"]);
  info.sizeLimit = util::ToInt(s["sizelimit"], 500);
  info.switchType = util::ToInt(s["switchtype"], 1);
  info.appLimit = util::ToInt(s["applimit"], 0);
  info.contextIdleSeconds = std::max(1, util::ToInt(s["context_idle_seconds"], 43200));
  if (!s["host"].empty()) info.host = s["host"];
  info.ldapPort = util::ToInt(s["ldap_port"]);
  info.ldapsPort = util::ToInt(s["ldaps_port"]);
  if (info.suffix.empty()) return Fail(error, "the server root has no suffix");
  return true;
}

bool ReadShortHashKey(const std::string& root, unsigned char key[16], std::string* error) {
  std::string text;
  if (root.empty()) return Fail(error, "no server root is set (CORVALA_SERVER_ROOT)");
  if (!cvfs::ReadWholeFile(root + "/selvo.key", text)) return Fail(error, Errno("cannot read the key file"));
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  size_t len = 0;
  if (text.size() != 32 || sodium_hex2bin(key, 16, text.data(), text.size(), nullptr, &len, nullptr) != 0 ||
      len != 16)
    return Fail(error, "the key file does not hold 32 hex digits");
  return true;
}

std::string ServerDn(const std::string& suffix) { return "cn=server," + suffix; }
std::string AdministratorsDn(const std::string& suffix) { return "cn=administrators," + suffix; }

bool ReadServerSecret(const std::string& root, std::string& secret, std::string* error) {
  std::string text;
  if (root.empty()) return Fail(error, "no server root is set (CORVALA_SERVER_ROOT)");
  if (!cvfs::ReadWholeFile(root + "/server.secret", text)) return Fail(error, Errno("cannot read the server's secret"));
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  if (text.size() < 32 || text.find_first_not_of("0123456789abcdef") != std::string::npos) {
    sodium_memzero(text.data(), text.size());
    return Fail(error, "the server's secret is not valid");
  }
  secret = text;
  sodium_memzero(text.data(), text.size());
  return true;
}

bool ReadShortHashKey(unsigned char key[16], std::string* error) {
  return ReadShortHashKey(FindServerRoot(), key, error);
}

bool InitRoot(const std::string& rootIn, const InitOptions& o, std::string* error) {
  if (sodium_init() < 0) return Fail(error, "libsodium could not start");
  if (o.adminPassword.empty()) return Fail(error, "the administrator's password is empty");
  if (o.adminUser.empty() || !winpath::IsSafeName(o.adminUser.c_str()) ||
      o.adminUser.find_first_of(",+=\"\\<>;#") != std::string::npos)
    return Fail(error, "the administrator's user id is not valid");
  std::string pattern;
  if (o.suffix.size() < 3 || o.suffix.compare(0, 2, "o=") != 0 || !SuffixPattern(o.suffix, pattern))
    return Fail(error, "the suffix must have the form o=NAME, the name of letters, digits, blanks, '.', '_' or '-'");
  if (o.sizeLimit < 1 || o.dbSizeMb < 1) return Fail(error, "the size limits must be positive");
  std::string root = util::Absolute(rootIn);
  struct stat st{};
  if (stat(root.c_str(), &st) == 0) {
    if (!S_ISDIR(st.st_mode) || !util::IsEmptyDir(root))
      return Fail(error, root + " exists and is not an empty folder");
  } else if (mkdir(root.c_str(), 0700) != 0) {
    return Fail(error, Errno("cannot make " + root));
  }
  chmod(root.c_str(), 0700);
  for (const char* d : {"/schema", "/db", "/run", "/tls", "/files", "/files/d/tavrin/ssl", "/mmfs"})
    if (!cvfs::MakeDirs(root + d)) return Fail(error, Errno("cannot make " + root + d));
  chmod((root + "/tls").c_str(), 0700);

  if (!cvfs::WriteFileAtomic(root + "/schema/wendrel.schema", kSchemaText))
    return Fail(error, Errno("cannot write the schema"));
  std::map<std::string, std::string> settings{{"suffix", o.suffix},
                                              {"sizelimit", std::to_string(o.sizeLimit)},
                                              {"version", kVersion},
                                              {"dbsize_mb", std::to_string(o.dbSizeMb)}};
  if (!WriteSettings(root, settings)) return Fail(error, Errno("cannot write server.conf"));
  if (!WriteSlapdConf(root, settings, error)) return false;

  // The key of the password check value.
  unsigned char key[16];
  randombytes_buf(key, sizeof key);
  char hex[33];
  sodium_bin2hex(hex, sizeof hex, key, sizeof key);
  sodium_memzero(key, sizeof key);
  bool keyOk = util::WritePrivateFile(root + "/selvo.key", std::string(hex) + "\n");
  sodium_memzero(hex, sizeof hex);
  if (!keyOk) return Fail(error, Errno("cannot write the key file"));

  // The server's certificate: a P-256 key, valid for the loopback names.
  std::string out;
  int rc = util::Run({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                      "-nodes", "-keyout", root + "/tls/server.key", "-out", root + "/tls/server.crt",
                      "-days", "3650", "-subj", "/CN=localhost",
                      "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1"},
                     "", &out);
  if (rc != 0) return Fail(error, "openssl could not make the certificate: " + out);
  chmod((root + "/tls/server.key").c_str(), 0600);
  std::string cert;
  if (!cvfs::ReadWholeFile(root + "/tls/server.crt", cert) ||
      !cvfs::WriteFileAtomic(root + "/files/d/tavrin/ssl/Wendrel.cer", cert))
    return Fail(error, Errno("cannot place the certificate in the file area"));

  // The fixed entries and the administrator.
  std::string ldif = Replace(Replace(Replace(kFixedLdif, "@SUFFIX@", o.suffix), "@O@", o.suffix.substr(2)),
                             "@VERSION@", kVersion);
  if (o.securityProfile) ldif += "\n" + Replace(kSecurityLdif, "@SUFFIX@", o.suffix);
  ldif += "\ndn: " + AdministratorsDn(o.suffix) + "\nobjectClass: groupOfNames\ncn: administrators\nmember: " +
          ServerDn(o.suffix) + "\nmember: userid=" + o.adminUser + "," + o.suffix + "\n";
  ldif += "\ndn: userid=" + o.adminUser + "," + o.suffix + "\nobjectClass: WENDRELUSER\nuserid: " + o.adminUser +
          "\nusermailboxnum: " + o.adminUser + "\nlocationid: 2\nisadministrator: 1\nmailboxid: " + o.adminUser +
          "\nuserPassword: " + util::HashPassword(o.adminPassword) + "\n";
  rc = util::Run({kSlapadd, "-q", "-f", root + "/slapd.conf", "-b", o.suffix}, ldif, &out);
  if (rc != 0) return Fail(error, "slapadd could not load the fixed entries: " + out);

  return !o.registerRoot || RegisterRoot(root, error);
}

bool RegisterRoot(const std::string& root, std::string* error) {
  std::string cfg = winpath::ConfigDir();
  cvfs::MakeDirs(cfg);
  if (!cvfs::WriteFileAtomic(cfg + "/server-root", root + "\n"))
    return Fail(error, Errno("cannot write " + cfg + "/server-root"));
  return true;
}

namespace {

// The directory servers of a root, found by the configuration each was
// started with (slapd -f <root>/slapd.conf), whatever the pid file says: a
// start killed after it launched one leaves a server the pid file may not
// name yet.
std::vector<int> RootServers(const std::string& root) {
  std::vector<int> out;
  const std::string conf = root + "/slapd.conf";
  DIR* d = opendir("/proc");
  while (dirent* e = d ? readdir(d) : nullptr) {
    if (!std::isdigit(static_cast<unsigned char>(e->d_name[0]))) continue;
    int pid = util::ToInt(e->d_name, 0);
    std::string cmd;
    if (pid <= 0 || !cvfs::ReadWholeFile(std::string("/proc/") + e->d_name + "/cmdline", cmd)) continue;
    std::vector<std::string> argv;
    for (size_t pos = 0; pos < cmd.size();) {
      size_t end = cmd.find('\0', pos);
      if (end == std::string::npos) end = cmd.size();
      argv.push_back(cmd.substr(pos, end - pos));
      pos = end + 1;
    }
    if (argv.empty() || argv[0].size() < 5 || argv[0].compare(argv[0].size() - 5, 5, "slapd") != 0) continue;
    for (size_t i = 1; i + 1 < argv.size(); ++i)
      if (argv[i] == "-f" && argv[i + 1] == conf) {
        if (Alive(pid)) out.push_back(pid);
        break;
      }
  }
  if (d) closedir(d);
  return out;
}

// Ends every directory server of the root; false when one would not end.
bool KillRootServers(const std::string& root) {
  for (int round = 0; round < 3; ++round) {
    std::vector<int> pids = RootServers(root);
    if (pids.empty()) return true;
    for (int pid : pids) kill(pid, SIGKILL);
    for (int i = 0; i < 2500; ++i) {
      bool any = false;
      for (int pid : pids) any = any || Alive(pid);
      if (!any) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  return RootServers(root).empty();
}

}  // namespace

int RootPid(const std::string& root) {
  std::vector<int> servers = RootServers(root);
  if (servers.empty()) return 0;
  std::string text;
  if (cvfs::ReadWholeFile(root + "/run/slapd.pid", text)) {
    int pid = util::ToInt(text.substr(0, text.find_first_of("\r\n")));
    if (std::find(servers.begin(), servers.end(), pid) != servers.end()) return pid;
  }
  return servers.front();
}

bool StartRoot(const std::string& rootIn, std::string* error) {
  std::string root = util::Absolute(rootIn);
  // One start at a time: the settings are read under the lock, so a start
  // that waited sees the server the other one started, and its ports. The
  // lock is the kernel's (flock): a start that was killed holds it no longer.
  cvfs::FileLock lock(root + "/run/start.lock");
  if (!lock.ok()) return Fail(error, Errno("cannot lock " + root + "/run/start.lock"));
  std::map<std::string, std::string> s;
  if (!ReadSettings(root, s)) return Fail(error, Errno("cannot read " + root + "/server.conf"));
  // The root's servers are found by their configuration: one that answers on
  // the ports the settings name is the root's server; any other (a start's
  // that was killed before it wrote the ports, a second one) is ended, so
  // no two ever run on one database.
  std::vector<int> servers = RootServers(root);
  int port = util::ToInt(s["ldap_port"]);
  if (servers.size() == 1 && port > 0 && PortAnswers(port)) {  // already running
    if (!WatchPid(root)) StartWatch(root);
    return true;
  }
  if (!KillRootServers(root)) return Fail(error, "the root's earlier directory servers did not end");
  unlink((root + "/run/slapd.pid").c_str());
  if (!WriteSlapdConf(root, s, error)) return false;
  // Transfers that broke off with their process left temporary files.
  util::RemoveDeadTemporariesUnder(root + "/files");
  util::RemoveDeadTemporariesUnder(root + "/mmfs");
  std::string last;
  for (int attempt = 0; attempt < 5; ++attempt) {
    int p1 = FreePort(), p2 = FreePort();
    if (p1 <= 0 || p2 <= 0 || p1 == p2) continue;
    std::string urls = "ldap://127.0.0.1:" + std::to_string(p1) + "/ ldaps://127.0.0.1:" + std::to_string(p2) + "/";
    std::string out;
    // slapd detaches; its first process ends once the server is listening.
    int rc = util::Run({kSlapd, "-f", root + "/slapd.conf", "-h", urls}, "", &out);
    if (rc != 0) {
      last = out;
      KillRootServers(root);
      continue;
    }
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < until) {
      if (PortAnswers(p1) && PortAnswers(p2)) {
        // Exactly one server of the root: a stray one that came up beside
        // it makes them all go, and the start begins again.
        if (RootServers(root).size() != 1) break;
        s["host"] = "127.0.0.1";
        s["ldap_port"] = std::to_string(p1);
        s["ldaps_port"] = std::to_string(p2);
        if (!WriteSettings(root, s)) return Fail(error, Errno("cannot write server.conf"));
        StartWatch(root);
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    last = "the directory server did not answer";
    KillRootServers(root);
  }
  return Fail(error, "slapd did not start: " + last);
}

bool StopRoot(const std::string& rootIn, std::string* error) {
  std::string root = util::Absolute(rootIn);
  if (int watch = WatchPid(root)) kill(watch, SIGTERM);
  // Every server of the root, by its configuration: asked to end (which
  // syncs the database), then made to.
  std::vector<int> pids = RootServers(root);
  for (int pid : pids) kill(pid, SIGTERM);
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  auto anyAlive = [&] {
    for (int pid : pids)
      if (Alive(pid)) return true;
    return false;
  };
  while (anyAlive() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  if (anyAlive()) return Fail(error, "slapd did not stop");
  std::map<std::string, std::string> s;
  if (ReadSettings(root, s)) {
    s.erase("ldap_port");
    s.erase("ldaps_port");
    WriteSettings(root, s);
  }
  return true;
}

namespace {

// A name as its folder holds it: the name itself when it exists with that
// case, else the first (in byte order) that differs from it in case alone,
// as the server's drives compare names; the name itself when none exists.
std::string ExistingCase(const std::string& folder, const std::string& name) {
  struct stat st{};
  if (lstat((folder + "/" + name).c_str(), &st) == 0) return name;
  DIR* d = opendir(folder.c_str());
  if (!d) return name;
  std::string best;
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n.size() == name.size() && strcasecmp(n.c_str(), name.c_str()) == 0 && (best.empty() || n < best)) best = n;
  }
  closedir(d);
  return best.empty() ? name : best;
}

}  // namespace

bool CanonicalServerPath(const std::string& path, std::string& out) {
  std::string p = path;
  for (char& c : p)
    if (c == '/') c = '\\';
  if (p.size() < 3 || !std::isalpha(static_cast<unsigned char>(p[0])) || p[1] != ':' || p[2] != '\\') return false;
  std::string canon(1, char(std::tolower(static_cast<unsigned char>(p[0]))));
  canon += ":";
  bool any = false;
  for (size_t pos = 3; pos <= p.size();) {
    size_t bs = p.find('\\', pos);
    std::string part = p.substr(pos, bs == std::string::npos ? std::string::npos : bs - pos);
    pos = bs == std::string::npos ? p.size() + 1 : bs + 1;
    if (part.empty()) continue;
    if (!winpath::IsSafeName(part.c_str())) return false;
    for (char& c : part) c = char(std::tolower(static_cast<unsigned char>(c)));
    canon += "\\" + part;
    any = true;
  }
  if (!any) return false;
  out = canon;
  return true;
}

bool MapServerPath(const std::string& root, const std::string& path, std::string& local, std::string* error) {
  std::string p = path;
  for (char& c : p)
    if (c == '/') c = '\\';
  if (p.size() < 3 || !std::isalpha(static_cast<unsigned char>(p[0])) || p[1] != ':' || p[2] != '\\')
    return Fail(error, "a server path must start with a drive and a backslash: " + path);
  std::string out = root + "/files/" + char(std::tolower(static_cast<unsigned char>(p[0])));
  size_t pos = 3;
  bool any = false;
  while (pos <= p.size()) {
    size_t bs = p.find('\\', pos);
    std::string part = p.substr(pos, bs == std::string::npos ? std::string::npos : bs - pos);
    pos = bs == std::string::npos ? p.size() + 1 : bs + 1;
    if (part.empty()) continue;
    std::string why;
    if (!winpath::IsSafeName(part.c_str(), &why)) return Fail(error, "server path refused: " + path + ": " + why);
    out += "/" + ExistingCase(out, part);
    any = true;
    // No symbolic link anywhere on the way inside the root.
    struct stat st{};
    if (lstat(out.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
      return Fail(error, "server path refused: " + path + ": a link on the way");
  }
  if (!any) return Fail(error, "server path names no file: " + path);
  local = out;
  return true;
}

}  // namespace wendrel
