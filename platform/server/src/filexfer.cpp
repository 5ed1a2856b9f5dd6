// "Wendrel.AOSClient_FileTransfer": the file area under the server root.
// Server paths map under files/ (MapServerPath: no "..", no link on the way,
// nothing outside the root); multimedia records go under mmfs/<file id>/.
// Every write goes to a temporary file beside the target and is renamed over
// it, so a transfer that breaks off leaves the old file as it was; the
// temporary files of transfers whose process ended go at the next start and
// at the next transfer of the same file. Transfers go in pieces of 64 KB,
// whatever the file's size. Without a context id only the certificate folder
// d:\tavrin\ssl can be read; writes need the rights of WriteRefusal.
#include <server/serverroot.h>
#include <server/valuetext.h>
#include <server/wendrel.h>

#include "bean_internal.h"
#include "session.h"
#include "util.h"

#include <corvala/atomicfile.h>
#include <corvala/paths.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace wendrel {
namespace {

const wchar_t* kSource = L"Wendrel.AOSClient_FileTransfer";
const LONG kNotConnected = 1, kRefused = 2, kReadFailed = 3, kWriteFailed = 4, kNotFound = 5;

HRESULT Fail(LONG code, const std::string& text) {
  std::wstring d = std::to_wstring(code) + L"#" + util::Wide(text);
  return ComSetError(E_FAIL, kSource, d.c_str());
}

// Opens a server file for reading without following a link at its end.
int OpenNoFollow(const std::string& path, int& err) {
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  struct stat st{};
  if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    close(fd);
    fd = -1;
    errno = EINVAL;
  }
  if (fd < 0) err = errno;
  return fd;
}

bool Write(const std::string& path, const std::string& data, int& err) {
  cvfs::AtomicFile f;
  if (!f.Open(path) || !f.Write(data) || !f.Commit()) {
    err = f.error() ? f.error() : errno;
    return false;
  }
  return true;
}

// A copy from an open file to a target, old temporaries of the target gone.
bool Copy(int in, const std::string& target, int& err) {
  util::RemoveDeadTemporaries(target);
  bool ok = util::CopyAtomic(in, target, err);
  close(in);
  return ok;
}

std::string LocalPath(const std::string& p) {
  return p.empty() || p[0] == '/' ? p : winpath::ToLocal(p.c_str());
}

// The place of a mapped server file in the file area ("d/tavrin/apps/..."),
// in lower case as the server's paths compare.
std::string AreaPath(const std::string& root, const std::string& local) {
  std::string p = local.substr(std::min(local.size(), root.size() + 7));  // past "<root>/files/"
  for (char& c : p) c = char(std::tolower(static_cast<unsigned char>(c)));
  return p;
}

const char kCertFolder[] = "d/tavrin/ssl/";
const char kAppFolder[] = "d/tavrin/apps/";

struct MsgFree {
  void operator()(LDAPMessage* m) const { ldap_msgfree(m); }
};

class FileTransfer : public ComObject<FileTransfer, IFileTransfer> {
 public:
  bool Supports(REFIID riid) const { return riid == IID_IFileTransfer; }

  HRESULT Connect(BSTR contextId, BSTR, BSTR, BSTR, BSTR) override {
    std::string why;
    if (!session_.Open(util::Utf8(contextId), &why)) return Fail(kNotConnected, why);
    connected_ = true;
    return S_OK;
  }

  HRESULT SendFileToClient(BSTR, BSTR, BSTR serverPath, BSTR localPath) override {
    std::string server;
    if (HRESULT hr = Map(serverPath, false, server); FAILED(hr)) return hr;
    std::string local = LocalPath(util::Utf8(localPath));
    int err = 0;
    if (local.empty()) return Fail(kRefused, "no local path");
    int in = OpenNoFollow(server, err);
    if (in < 0)
      return Fail(err == ENOENT ? kNotFound : kReadFailed,
                  "cannot read " + util::Utf8(serverPath) + ": " + std::strerror(err));
    if (!Copy(in, local, err)) return Fail(kWriteFailed, "cannot write " + local + ": " + std::strerror(err));
    return S_OK;
  }

  HRESULT SendFileToServer(BSTR, BSTR, BSTR localPath, BSTR serverPath) override {
    std::string server;
    if (HRESULT hr = Map(serverPath, true, server); FAILED(hr)) return hr;
    if (std::string why = WriteRefusal(util::Utf8(serverPath), server); !why.empty()) return Fail(kRefused, why);
    std::string local = LocalPath(util::Utf8(localPath));
    int err = 0;
    int in = local.empty() ? -1 : open(local.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return Fail(kReadFailed, "cannot read " + local + ": " + std::strerror(errno));
    std::string folder = server.substr(0, server.rfind('/'));
    if (!cvfs::MakeDirs(folder)) {
      close(in);
      return Fail(kWriteFailed, "cannot make the server folder");
    }
    if (!Copy(in, server, err)) {
      LONG code = (err == ENOSPC || err == EDQUOT) ? kWdDiskFull : kWriteFailed;
      return Fail(code, "cannot write " + util::Utf8(serverPath) + ": " + std::strerror(err));
    }
    return S_OK;
  }

  HRESULT SendMMFSRecord(BSTR, BSTR, BSTR localFile, BSTR serverFile, LONG record, LONG kind, LONG) override {
    if (!connected_ || !session_.user()) return Fail(kNotConnected, "not connected with a user's login");
    if (!session_.Live()) return Fail(kNotConnected, "the login context has ended");
    std::string id = util::Utf8(serverFile), why;
    if (!winpath::IsSafeName(id.c_str(), &why)) return Fail(kRefused, "multimedia file refused: " + why);
    if (record < 0 || record > 65535) return Fail(kRefused, "record numbers are 0 to 65535");
    if (kind != 1 && kind != 2) return Fail(kRefused, "the kind is 1 (voice) or 2 (fax)");
    if (std::string refusal = RecordRefusal(id); !refusal.empty()) return Fail(kRefused, refusal);
    std::string local = LocalPath(util::Utf8(localFile));
    int err = 0;
    std::string folder = session_.info().root + "/mmfs/" + id;
    struct stat st{};
    if (lstat(folder.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) return Fail(kRefused, "multimedia file refused");
    int in = open(local.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return Fail(kReadFailed, "cannot read " + local + ": " + std::strerror(errno));
    if (!cvfs::MakeDirs(folder)) {
      close(in);
      return Fail(kWriteFailed, "cannot make the multimedia file");
    }
    std::string target = folder + "/R" + std::to_string(record) + (kind == 2 ? ".fax" : ".voice");
    if (!Copy(in, target, err)) {
      LONG code = (err == ENOSPC || err == EDQUOT) ? kWdMessageStoreFull : kWriteFailed;
      return Fail(code, std::string("cannot store the record: ") + std::strerror(err));
    }
    return S_OK;
  }

  // The time stamp of a server file: its modification time and size.
  HRESULT FetchTimeStamp(BSTR, BSTR, BSTR localPath, BSTR serverPath) override {
    std::string server, stamp;
    if (HRESULT hr = Map(serverPath, false, server); FAILED(hr)) return hr;
    if (!Stamp(server, stamp)) return Fail(kNotFound, "no file at " + util::Utf8(serverPath));
    int err = 0;
    std::string local = LocalPath(util::Utf8(localPath));
    if (local.empty() || !Write(local, stamp, err))
      return Fail(kWriteFailed, "cannot write " + local + ": " + std::strerror(err));
    return S_OK;
  }

  HRESULT CompareTimeStamp(BSTR, BSTR, BSTR localPath, BSTR serverPath, LONG* same) override {
    if (!same) return E_POINTER;
    *same = 0;
    std::string server, stamp, local;
    if (HRESULT hr = Map(serverPath, false, server); FAILED(hr)) return hr;
    if (!Stamp(server, stamp)) return Fail(kNotFound, "no file at " + util::Utf8(serverPath));
    if (!cvfs::ReadWholeFile(LocalPath(util::Utf8(localPath)), local))
      return Fail(kReadFailed, "cannot read the local time stamp");
    *same = local == stamp ? 1 : 0;
    return S_OK;
  }

 private:
  // Rights of writes, decided on the one file the path maps to, however it
  // is spelled. A file of an application (its design files
  // <customer>_<id>_<version>.ed and the run and library files
  // <customer>_<id>.run and .rll in the applications' folder, and the run
  // and library files there that its profiles name) is written only by the
  // holder of the application's lock, or, while the application does not
  // exist, by an administrator; every application that claims a file must
  // be held. A profile claims nothing outside the applications' folder, nor
  // any file there but a run or library file: any other file is the
  // administrators'; the certificate folder is no client's. The answer is
  // the refusal, empty when the write may go.
  std::string WriteRefusal(const std::string& serverPath, const std::string& local) {
    std::string p = AreaPath(session_.info().root, local);
    if (p.compare(0, sizeof kCertFolder - 1, kCertFolder) == 0) return "the certificate folder is the server's";
    std::vector<std::pair<int, int>> owners;  // (customer, application)
    bool claimable = false;
    if (p.compare(0, sizeof kAppFolder - 1, kAppFolder) == 0 && p.find('/', sizeof kAppFolder - 1) == std::string::npos) {
      std::string name = p.substr(sizeof kAppFolder - 1);
      int c = 0, a = 0, v = 0, used = 0;
      if (std::sscanf(name.c_str(), "%d_%d_%d.ed%n", &c, &a, &v, &used) == 3 && size_t(used) == name.size())
        owners.emplace_back(c, a);
      std::string ext = name.size() > 4 ? name.substr(name.size() - 4) : "";
      claimable = ext == ".run" || ext == ".rll";
      used = 0;
      if (claimable && std::sscanf(name.c_str(), "%d_%d%n", &c, &a, &used) == 2 && size_t(used) == name.size() - 4)
        owners.emplace_back(c, a);
    }
    if (claimable) {
      // The profiles that name it as their run or library file: in the
      // server's own spelling (the directory object keeps profiles' file
      // paths in it), in the spelling given and in the case the file area
      // holds.
      std::string area = "d:";
      for (char ch : local.substr(std::min(local.size(), session_.info().root.size() + 8)))
        area += ch == '/' ? '\\' : ch;
      std::string lower;
      CanonicalServerPath(serverPath, lower);
      std::string f = "(&(objectClass=APPPROFILE)(|";
      for (const std::string& spelling : {serverPath, lower, area})
        f += "(runfilepath=" + EscapeFilterValue(spelling) + ")(rllfilepath=" + EscapeFilterValue(spelling) + ")";
      f += "))";
      char* attrs[] = {const_cast<char*>("appprofid"), const_cast<char*>("customerid"), nullptr};
      LDAPMessage* res = nullptr;
      LDAP* ld = session_.ld();
      int rc = ldap_search_ext_s(ld, session_.info().suffix.c_str(), LDAP_SCOPE_SUBTREE, f.c_str(), attrs, 0, nullptr,
                                 nullptr, nullptr, 0, &res);
      std::unique_ptr<LDAPMessage, MsgFree> hold(res);
      if (rc != LDAP_SUCCESS) return std::string("the file's applications cannot be read: ") + ldap_err2string(rc);
      for (LDAPMessage* e = ldap_first_entry(ld, res); e; e = ldap_next_entry(ld, e)) {
        auto one = [&](const char* name) {
          berval** bv = ldap_get_values_len(ld, e, name);
          std::string v = bv && bv[0] ? std::string(bv[0]->bv_val, bv[0]->bv_len) : "";
          ldap_value_free_len(bv);
          return util::ToInt(v, -1);
        };
        owners.emplace_back(one("customerid"), one("appprofid"));
      }
    }
    if (owners.empty()) return Administrator() ? "" : "only an administrator writes " + serverPath;
    for (auto [c, a] : owners)
      if (std::string why = AppRefusal(c, a); !why.empty()) return why + ": " + serverPath;
    return "";
  }

  // Records of the multimedia file M<customer>_<id> are its application's.
  std::string RecordRefusal(const std::string& fileId) {
    int c = 0, a = 0, used = 0;
    if (std::sscanf(fileId.c_str(), "M%d_%d%n", &c, &a, &used) == 2 && size_t(used) == fileId.size() &&
        fileId == "M" + std::to_string(c) + "_" + std::to_string(a))
      return AppRefusal(c, a);
    return Administrator() ? "" : "only an administrator writes the multimedia file " + fileId;
  }

  std::string AppRefusal(int cust, int app) {
    std::string dn = "appid=" + std::to_string(app) + "+customerid=" + std::to_string(cust) + "," + session_.info().suffix;
    if (Finds(dn, "(&(objectClass=APPLICATION)(applockowner=" + EscapeFilterValue(session_.userDn()) + "))"))
      return "";
    if (Finds(dn, "(objectClass=APPLICATION)")) return "the application is not locked by this user";
    return Administrator() ? "" : "the application does not exist";
  }

  bool Administrator() {
    return Finds(session_.userDn(), "(&(objectClass=WENDRELUSER)(isadministrator=1))");
  }

  bool Finds(const std::string& base, const std::string& filter) {
    char* noAttrs[] = {const_cast<char*>(LDAP_NO_ATTRS), nullptr};
    LDAPMessage* res = nullptr;
    int rc = ldap_search_ext_s(session_.ld(), base.c_str(), LDAP_SCOPE_BASE, filter.c_str(), noAttrs, 0, nullptr,
                               nullptr, nullptr, 1, &res);
    std::unique_ptr<LDAPMessage, MsgFree> hold(res);
    return rc == LDAP_SUCCESS && res && ldap_count_entries(session_.ld(), res) == 1;
  }

  HRESULT Map(BSTR serverPath, bool write, std::string& out) {
    if (!connected_) return Fail(kNotConnected, "not connected");
    if (!session_.Live()) return Fail(kNotConnected, "the login context has ended");
    std::string p = util::Utf8(serverPath), why;
    if (!MapServerPath(session_.info().root, p, out, &why)) return Fail(kRefused, why);
    if (!session_.user()) {
      std::string certs = session_.info().root + "/files/d/tavrin/ssl/";
      if (write || out.compare(0, certs.size(), certs) != 0)
        return Fail(kRefused, "without a login only the certificate can be fetched");
    }
    return S_OK;
  }

  static bool Stamp(const std::string& path, std::string& out) {
    struct stat st{};
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    out = std::to_string(static_cast<long long>(st.st_mtim.tv_sec)) + "." + std::to_string(long(st.st_mtim.tv_nsec)) + " " +
          std::to_string(static_cast<long long>(st.st_size)) + "\n";
    return true;
  }

  Session session_;
  bool connected_ = false;
};

}  // namespace

HRESULT CreateFileTransfer(REFIID riid, void** ppv) { return FileTransfer::CreateInstance(riid, ppv); }

}  // namespace wendrel
