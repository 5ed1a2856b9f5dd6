// Server roots: making one, starting, stopping and finding its directory
// server, and the file area's path mapping.
#include <server/serverroot.h>

#include <corvala/atomicfile.h>
#include <corvala/cnum.h>
#include <corvala/paths.h>
#include "serverdata.inc"
#include "util.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sodium.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <thread>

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

// The access clause of administrators (WENDRELUSER entries with isadministrator 1).
const std::string kAdmin = "  by set=\"user/isadministrator & [1]\" ";

std::string SlapdConf(const std::string& root, const InitOptions& o) {
  const std::string& s = o.suffix;
  std::string c;
  c += "# The directory server of this server root (made by corvala-server init).\n";
  c += "include /etc/ldap/schema/core.schema\n";
  c += "include \"" + root + "/schema/wendrel.schema\"\n";
  c += "modulepath /usr/lib/ldap\nmoduleload back_mdb\nmoduleload sssvlv\nmoduleload pw-sha2\n";
  c += "pidfile \"" + root + "/run/slapd.pid\"\n";
  c += "argsfile \"" + root + "/run/slapd.args\"\n";
  c += "TLSCertificateFile \"" + root + "/tls/server.crt\"\n";
  c += "TLSCertificateKeyFile \"" + root + "/tls/server.key\"\n";
  c += "password-hash {SSHA256}\n";
  c += "sizelimit " + std::to_string(o.sizeLimit) + "\n";
  c += "loglevel none\n";
  c += "database mdb\n";
  c += "suffix \"" + s + "\"\n";
  c += "directory \"" + root + "/db\"\n";
  c += "maxsize " + std::to_string(int64_t(o.dbSizeMb) * 1024 * 1024) + "\n";
  // Each acknowledged write is in the file (the OS's cache) before the answer,
  // so it survives the server process's end, kill -9 included; the disk is
  // synced at least every minute and when the server stops.
  c += "dbnosync\ncheckpoint 1024 1\n";
  c += "index objectClass,appid,appprofid,customerid,appvernum,usermailboxnum,locationid eq\n";
  c += "overlay sssvlv\n";
  // Access: passwords only for binding and their owner; the lock attribute
  // takes only the writer's own name (selfwrite, single-valued: a lock is
  // one atomic add); a locked application is writable by its holder alone.
  c += "access to attrs=userPassword\n  by self write\n" + kAdmin + "=w\n  by anonymous auth\n  by * none\n";
  c += "access to attrs=wduserstate\n  by self write\n" + kAdmin + "write\n  by * none\n";
  c += "access to attrs=wdpsswdhistory\n  by self write\n" + kAdmin + "write\n  by * none\n";
  c += "access to dn.subtree=\"" + s + "\" attrs=applockowner\n  by users selfwrite\n  by * none\n";
  c += "access to dn.subtree=\"" + s + "\" filter=(&(objectClass=APPLICATION)(applockowner=*))\n"
       "  by dnattr=applockowner write\n  by users read\n  by * none\n";
  c += "access to dn.base=\"\"\n  by * read\n";
  c += "access to dn.base=\"" + s + "\"\n  by users write\n  by * read\n";
  c += "access to dn.subtree=\"" + s + "\" filter=(|(objectClass=SYSTEMSERVICEPROF)(objectClass=NETWLOCATION))\n" +
       kAdmin + "write\n  by users read\n  by * read\n";
  c += "access to dn.subtree=\"" + s + "\" filter=(objectClass=WENDRELUSER) "
       "attrs=entry,objectClass,userid,usermailboxnum,locationid\n" + kAdmin + "write\n  by * read\n";
  c += "access to dn.subtree=\"" + s + "\" filter=(objectClass=WENDRELUSER)\n  by self read\n" + kAdmin +
       "write\n  by users read\n  by * none\n";
  c += "access to dn.subtree=\"" + s + "\"\n  by users write\n  by * none\n";
  c += "access to *\n  by * none\n";
  return c;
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

}  // namespace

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
  info.switchType = util::ToInt(s["switchtype"], 1);
  info.appLimit = util::ToInt(s["applimit"], 0);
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

bool ReadShortHashKey(unsigned char key[16], std::string* error) {
  return ReadShortHashKey(FindServerRoot(), key, error);
}

bool InitRoot(const std::string& rootIn, const InitOptions& o, std::string* error) {
  if (sodium_init() < 0) return Fail(error, "libsodium could not start");
  if (o.adminPassword.empty()) return Fail(error, "the administrator's password is empty");
  if (o.adminUser.empty() || !winpath::IsSafeName(o.adminUser.c_str()) ||
      o.adminUser.find_first_of(",+=\"\\<>;#") != std::string::npos)
    return Fail(error, "the administrator's user id is not valid");
  if (o.suffix.size() < 3 || o.suffix.compare(0, 2, "o=") != 0 ||
      o.suffix.find_first_of(",+=\"\\<>;#", 2) != std::string::npos)
    return Fail(error, "the suffix must have the form o=NAME");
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
  if (!util::WritePrivateFile(root + "/slapd.conf", SlapdConf(root, o)))
    return Fail(error, Errno("cannot write slapd.conf"));
  std::map<std::string, std::string> settings{{"suffix", o.suffix},
                                              {"sizelimit", std::to_string(o.sizeLimit)},
                                              {"version", kVersion},
                                              {"dbsize_mb", std::to_string(o.dbSizeMb)}};
  if (!WriteSettings(root, settings)) return Fail(error, Errno("cannot write server.conf"));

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
  ldif += "\ndn: userid=" + o.adminUser + "," + o.suffix + "\nobjectClass: WENDRELUSER\nuserid: " + o.adminUser +
          "\nusermailboxnum: " + o.adminUser + "\nlocationid: 2\nisadministrator: 1\nmailboxid: " + o.adminUser +
          "\nuserPassword: " + util::HashPassword(o.adminPassword) + "\n";
  rc = util::Run({kSlapadd, "-q", "-f", root + "/slapd.conf", "-b", o.suffix}, ldif, &out);
  if (rc != 0) return Fail(error, "slapadd could not load the fixed entries: " + out);

  if (o.registerRoot) {
    std::string cfg = winpath::ConfigDir();
    cvfs::MakeDirs(cfg);
    if (!cvfs::WriteFileAtomic(cfg + "/server-root", root + "\n"))
      return Fail(error, Errno("cannot write " + cfg + "/server-root"));
  }
  return true;
}

int RootPid(const std::string& root) {
  std::string text;
  if (!cvfs::ReadWholeFile(root + "/run/slapd.pid", text)) return 0;
  int pid = util::ToInt(text.substr(0, text.find_first_of("\r\n")));
  if (!Alive(pid)) return 0;
  // The process must be this root's server, not a later process with the number.
  std::string cmd;
  if (!cvfs::ReadWholeFile("/proc/" + std::to_string(pid) + "/cmdline", cmd)) return 0;
  if (cmd.find(root + "/slapd.conf") == std::string::npos) return 0;
  return pid;
}

bool StartRoot(const std::string& rootIn, std::string* error) {
  std::string root = util::Absolute(rootIn);
  std::map<std::string, std::string> s;
  if (!ReadSettings(root, s)) return Fail(error, Errno("cannot read " + root + "/server.conf"));
  cvfs::FileLock lock(root + "/run/start.lock");
  if (!lock.ok()) return Fail(error, Errno("cannot lock " + root + "/run/start.lock"));
  if (int pid = RootPid(root)) {
    int port = util::ToInt(s["ldap_port"]);
    if (port > 0 && PortAnswers(port)) return true;  // already running
    kill(pid, SIGKILL);
    for (int i = 0; i < 500 && Alive(pid); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  unlink((root + "/run/slapd.pid").c_str());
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
      continue;
    }
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < until) {
      if (RootPid(root) && PortAnswers(p1) && PortAnswers(p2)) {
        s["host"] = "127.0.0.1";
        s["ldap_port"] = std::to_string(p1);
        s["ldaps_port"] = std::to_string(p2);
        if (!WriteSettings(root, s)) return Fail(error, Errno("cannot write server.conf"));
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    last = "the directory server did not answer";
    if (int pid = RootPid(root)) kill(pid, SIGKILL);
  }
  return Fail(error, "slapd did not start: " + last);
}

bool StopRoot(const std::string& rootIn, std::string* error) {
  std::string root = util::Absolute(rootIn);
  int pid = RootPid(root);
  if (pid) {
    kill(pid, SIGTERM);
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (Alive(pid) && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (Alive(pid)) return Fail(error, "slapd did not stop");
  }
  std::map<std::string, std::string> s;
  if (ReadSettings(root, s)) {
    s.erase("ldap_port");
    s.erase("ldaps_port");
    WriteSettings(root, s);
  }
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
    out += "/" + part;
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
