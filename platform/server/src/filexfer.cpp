// "Wendrel.AOSClient_FileTransfer": the file area under the server root.
// Server paths map under files/ (MapServerPath: no "..", no link on the way,
// nothing outside the root); multimedia records go under mmfs/<file id>/.
// Every write goes to a temporary file beside the target and is renamed over
// it, so a transfer that breaks off leaves the old file as it was. Without a
// context id only the certificate folder d:\tavrin\ssl can be read.
#include <server/serverroot.h>
#include <server/wendrel.h>

#include "bean_internal.h"
#include "session.h"
#include "util.h"

#include <corvala/atomicfile.h>
#include <corvala/paths.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace wendrel {
namespace {

const wchar_t* kSource = L"Wendrel.AOSClient_FileTransfer";
const LONG kNotConnected = 1, kRefused = 2, kReadFailed = 3, kWriteFailed = 4, kNotFound = 5;

HRESULT Fail(LONG code, const std::string& text) {
  std::wstring d = std::to_wstring(code) + L"#" + util::Wide(text);
  return ComSetError(E_FAIL, kSource, d.c_str());
}

// Reads a file without following a link at its end.
bool ReadNoFollow(const std::string& path, std::string& out, int& err) {
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    err = errno;
    return false;
  }
  struct stat st{};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    err = EINVAL;
    close(fd);
    return false;
  }
  out.clear();
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      err = errno;
      close(fd);
      return false;
    }
    if (n == 0) break;
    out.append(buf, size_t(n));
  }
  close(fd);
  return true;
}

bool Write(const std::string& path, const std::string& data, int& err) {
  cvfs::AtomicFile f;
  if (!f.Open(path) || !f.Write(data) || !f.Commit()) {
    err = f.error() ? f.error() : errno;
    return false;
  }
  return true;
}

std::string LocalPath(const std::string& p) {
  return p.empty() || p[0] == '/' ? p : winpath::ToLocal(p.c_str());
}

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
    std::string data, local = LocalPath(util::Utf8(localPath));
    int err = 0;
    if (local.empty()) return Fail(kRefused, "no local path");
    if (!ReadNoFollow(server, data, err))
      return Fail(err == ENOENT ? kNotFound : kReadFailed,
                  "cannot read " + util::Utf8(serverPath) + ": " + std::strerror(err));
    if (!Write(local, data, err)) return Fail(kWriteFailed, "cannot write " + local + ": " + std::strerror(err));
    return S_OK;
  }

  HRESULT SendFileToServer(BSTR, BSTR, BSTR localPath, BSTR serverPath) override {
    std::string server;
    if (HRESULT hr = Map(serverPath, true, server); FAILED(hr)) return hr;
    std::string data, local = LocalPath(util::Utf8(localPath));
    int err = 0;
    if (local.empty() || !cvfs::ReadWholeFile(local, data))
      return Fail(kReadFailed, "cannot read " + local + ": " + std::strerror(errno));
    std::string folder = server.substr(0, server.rfind('/'));
    if (!cvfs::MakeDirs(folder)) return Fail(kWriteFailed, "cannot make the server folder");
    if (!Write(server, data, err)) {
      LONG code = (err == ENOSPC || err == EDQUOT) ? kWdDiskFull : kWriteFailed;
      return Fail(code, "cannot write " + util::Utf8(serverPath) + ": " + std::strerror(err));
    }
    return S_OK;
  }

  HRESULT SendMMFSRecord(BSTR, BSTR, BSTR localFile, BSTR serverFile, LONG record, LONG kind, LONG) override {
    if (!connected_ || !session_.user()) return Fail(kNotConnected, "not connected with a user's login");
    std::string id = util::Utf8(serverFile), why;
    if (!winpath::IsSafeName(id.c_str(), &why)) return Fail(kRefused, "multimedia file refused: " + why);
    if (record < 0 || record > 65535) return Fail(kRefused, "record numbers are 0 to 65535");
    if (kind != 1 && kind != 2) return Fail(kRefused, "the kind is 1 (voice) or 2 (fax)");
    std::string data, local = LocalPath(util::Utf8(localFile));
    int err = 0;
    if (!cvfs::ReadWholeFile(local, data))
      return Fail(kReadFailed, "cannot read " + local + ": " + std::strerror(errno));
    std::string folder = session_.info().root + "/mmfs/" + id;
    struct stat st{};
    if (lstat(folder.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) return Fail(kRefused, "multimedia file refused");
    if (!cvfs::MakeDirs(folder)) return Fail(kWriteFailed, "cannot make the multimedia file");
    std::string target = folder + "/R" + std::to_string(record) + (kind == 2 ? ".fax" : ".voice");
    if (!Write(target, data, err)) {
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
  HRESULT Map(BSTR serverPath, bool write, std::string& out) {
    if (!connected_) return Fail(kNotConnected, "not connected");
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
