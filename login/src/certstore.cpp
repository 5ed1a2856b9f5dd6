// The server certificates of the systems: fetched from the server's file
// area, shown to the user with their fingerprint, and installed with NSS's
// certutil into the login's certificate database only when accepted.
#include <corvala/atomicfile.h>
#include <corvala/paths.h>
#include <fcntl.h>
#include <kxtoolkit/kxtoolkit.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <win/process.h>
#include <win/setup.h>

#include "loginapp.h"
#include "loginutil.h"
#include "resource.h"
#include "serverconn.h"

using kxl::Bstr;
using kxl::Fmt;

namespace {

constexpr const char* kServerCertPath = "d:\\tavrin\\ssl\\Wendrel.cer";
// The name under which each system's folder holds its certificate. GenerateCertificatePath,
// GetCertificatePath and UpdateSSLDatabase each build the path from it and must agree.
constexpr const char* kCertFile = "Wendrel.cer";
// Renaming this setting would lose the stored password: a new random one would be made, which does
// not open a database created with the old one.
constexpr const char* kPasswordValue = "Certificate Database Password";

bool FileExists(const std::string& local) {
  struct stat st{};
  return ::stat(local.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The time-stamp file beside a certificate: ".ts" in place of ".cer".
std::string StampPath(const std::string& certPath) {
  // "a.cer" gives "a.ts"; a path with another ending just gets ".ts" added. Pass the installed
  // path, not the ".new" one: "a.cer.new" would give "a.cer.new.ts".
  std::string p = certPath;
  if (p.size() >= 4 && p.compare(p.size() - 4, 4, ".cer") == 0) p.resize(p.size() - 4);
  return p + ".ts";
}

// The certificate tool: beside the program (BinDir), else on PATH.
std::string CertTool() {
  std::string binDir;
  if (ReadDataValue("BinDir", binDir)) {
    std::string p = winpath::ToLocal((binDir + "\\certutil").c_str());
    if (::access(p.c_str(), X_OK) == 0) return p;
  }
  std::string path = cvfs::EnvOr("PATH", "/usr/bin:/bin");
  size_t i = 0;
  // The bound includes the end of the string so that the last entry, which has no colon after it,
  // is handled like the others; i then becomes size + 1 and the loop ends.
  while (i <= path.size()) {
    size_t j = path.find(':', i);
    if (j == std::string::npos) j = path.size();
    std::string p = path.substr(i, j - i) + "/certutil";
    // An empty entry is skipped, since it would otherwise give "/certutil" in the root folder.
    // "/usr/bin::/bin" tries two places only.
    if (j > i && ::access(p.c_str(), X_OK) == 0) return p;
    i = j + 1;
  }
  return {};
}

// The database password lives in a setting of the user (made at random on
// first use); the tool reads it from a private file that exists only while
// it runs.
class PasswordFile {
 public:
  // A constructor has no result, so failure shows as an empty path(), which the caller must test
  // before it starts the tool.
  explicit PasswordFile(const std::string& dir) {
    std::string password;
    CRegistryKey key(HKEY_CURRENT_USER, CORVALA_REGISTRY_KEY, KEY_ALL_ACCESS);
    if (!key.IsOpen()) {
      HKEY k = nullptr;
      if (::RegCreateKeyA(HKEY_CURRENT_USER, CORVALA_REGISTRY_KEY, &k) == ERROR_SUCCESS) ::RegCloseKey(k);
    }
    // Opened again because the key may only just have been created above; the first object would
    // still be closed in that case.
    CRegistryKey rw(HKEY_CURRENT_USER, CORVALA_REGISTRY_KEY, KEY_ALL_ACCESS);
    if (!rw.GetValue(kPasswordValue, password) || password.empty()) {
      unsigned char raw[16];
      randombytes_buf(raw, sizeof raw);
      // 16 random bytes make 32 hex digits, and the terminating zero makes 33.
      char hex[33];
      sodium_bin2hex(hex, sizeof hex, raw, sizeof raw);
      password = hex;
      // The password must be stored before it is used: a database created with one that was not
      // kept could not be opened on the next run.
      if (!rw.SetValue(kPasswordValue, password.c_str())) return;
    }
    // The process id keeps two running logins apart. A file left by a killed process with the same
    // id is removed first, or O_EXCL below would refuse to create this one.
    path_ = dir + "/.pwd-" + std::to_string(::getpid());
    ::unlink(path_.c_str());
    // O_EXCL insists on a new file and does not follow a link placed there; 0600 limits it to the
    // user. The tool opens the file by its path, so O_CLOEXEC can keep the descriptor from it.
    int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      path_.clear();
      return;
    }
    std::string line = password + "\n";
    // A short write counts as a failure too, since the tool would read a cut password. The file is
    // then removed and path_ emptied.
    bool ok = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    ::close(fd);
    std::fill(password.begin(), password.end(), '\0');
    std::fill(line.begin(), line.end(), '\0');
    if (!ok) {
      ::unlink(path_.c_str());
      path_.clear();
    }
  }
  // Runs on each way out of the block that holds the object, exceptions included, so the object
  // must outlive the last certutil call that reads the file.
  ~PasswordFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  // A copy would delete the file while the other object still names it.
  PasswordFile(const PasswordFile&) = delete;
  PasswordFile& operator=(const PasswordFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The certificate's DER bytes: a PEM file's first certificate, else the file.
bool CertificateDer(const std::string& local, std::string& der) {
  std::string data;
  if (!cvfs::ReadWholeFile(local, data) || data.empty()) return false;
  const std::string begin = "-----BEGIN CERTIFICATE-----", end = "-----END CERTIFICATE-----";
  size_t b = data.find(begin);
  // Without a PEM marker the data is taken as DER as it stands. The PEM and DER forms of one
  // certificate therefore give the same fingerprint.
  if (b == std::string::npos) {
    der = data;
    return true;
  }
  b += begin.size();
  size_t e = data.find(end, b);
  if (e == std::string::npos) return false;
  std::string b64 = data.substr(b, e - b);
  // Base64 text is longer than what it decodes to, so its own length is room enough: 100
  // characters give at most 75 bytes. The resize below cuts the rest.
  der.assign(b64.size(), '\0');
  size_t len = 0;
  // Line breaks and blanks are skipped. With no end pointer passed, any other character outside
  // the alphabet makes the call fail instead of ending the data early.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(der.data()), der.size(), b64.c_str(), b64.size(),
                        " \t\r\n", &len, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      len == 0)
    return false;
  der.resize(len);
  return true;
}

std::string Fingerprint(const std::string& der) {
  unsigned char h[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(h, reinterpret_cast<const unsigned char*>(der.data()), der.size());
  std::string out;
  static const char* digits = "0123456789ABCDEF";
  // The 32 hash bytes become 32 pairs with 31 colons between them, 95 characters. Byte 0x0A gives
  // "0A": the high half picks the first digit, the low half the second.
  for (size_t i = 0; i < sizeof h; ++i) {
    if (i) out += ':';
    out += digits[h[i] >> 4];
    out += digits[h[i] & 15];
  }
  return out;
}

// The server's file-transfer service, made in-process.
HRESULT CreateFileTransfer(IFileTransfer** out) {
  *out = nullptr;
  CLSID clsid;
  HRESULT hr = CLSIDFromProgID(L"Wendrel.AOSClient_FileTransfer", &clsid);
  if (SUCCEEDED(hr))
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IFileTransfer, reinterpret_cast<void**>(out));
  // Success without an object is turned into a failure, so callers can test the result alone and
  // then use and release the pointer.
  if (SUCCEEDED(hr) && !*out) hr = E_FAIL;
  return hr;
}

HRESULT ConnectFileTransfer(IFileTransfer* ft, const std::string& serverAddress) {
  Bstr empty(""), tag("wdfilexfer"), share("_WDAOSFile_"), server(serverAddress);
  return ft->Connect(empty, empty, tag, share, server);
}

}  // namespace

std::string CertificateDatabaseDir() {
  std::string dir = winpath::ConfigDir() + "/certdb";
  // The mode is set again on each call, not just at creation, so a folder that already existed
  // with wider rights is narrowed to its owner.
  if (!cvfs::MakeDirs(dir)) return {};
  ::chmod(dir.c_str(), 0700);
  return dir;
}

int CServerConnection::GenerateCertificatePath(const char* systemName, int deleteFlag, std::string& dirOut) {
  std::string msg = Fmt("CServerConnection::GenerateCertificatePath -> creating cert path for %s", systemName);
  WriteLoginLog(msg.c_str());
  m_lastError = msg.c_str();
  std::string why;
  // The name is checked before it is joined to a path, because it becomes a folder name under the
  // data folder.
  if (!winpath::IsSafeName(systemName, &why)) {
    SetError(Fmt("The system name '%s' cannot name a certificate folder: %s", systemName, why.c_str()));
    return 0;
  }
  std::string dataDir;
  if (!ReadDataValue("datadir", dataDir)) {
    WriteLoginLog("CServerConnection::GenerateCertificatePath DataDir registry entry not found!");
    return 0;
  }
  // Joined without a separator, so the setting must end in one. UpdateSSLDatabase joins the same
  // parts in the same way; change both together.
  dirOut = dataDir + systemName;
  std::string local = winpath::ToLocal(dirOut.c_str());
  // An existing folder is fine. Only the last level is made, so the data folder itself must
  // already be there.
  if (::mkdir(local.c_str(), 0700) != 0 && errno != EEXIST) {
    SetError(Fmt("CServerConnection::GenerateCertificatePath -> Could not create directory: %s, rc = %d",
                 dirOut.c_str(), errno));
    return 0;
  }
  if (deleteFlag) ::unlink((local + "/" + kCertFile).c_str());
  return 1;
}

// Gives the path in its Windows form, which callers pass through ToLocal before file calls. It
// also creates the system's folder, though no certificate need exist yet.
int CServerConnection::GetCertificatePath(const char* systemName, std::string& pathOut) {
  WriteLoginLog("Retrieving SSL certificate path");
  std::string dir;
  if (!GenerateCertificatePath(systemName, 0, dir)) return 0;
  pathOut = Fmt("%s\\%s", dir.c_str(), kCertFile);
  return 1;
}

// Returns 1 when a certificate is in place, else 0. An installed one is enough unless force is
// set; then the time stamps decide whether to fetch. A fetched certificate passes through ".new"
// files, the comparison with the old one and the user's answer before it is moved into place and
// put in the database.
int CServerConnection::CheckSSLCertificate(const char* systemName, int force) {
  WriteLoginLog("Checking for SSL certificate");
  std::string path;
  if (!GetCertificatePath(systemName, path)) return 0;
  std::string local = winpath::ToLocal(path.c_str());
  bool replacing = FileExists(local);
  if (!replacing) {
    SetError(Fmt("Certificate does not exist at %s.", path.c_str()));
  } else {
    SetError(Fmt("Certificate exists at %s.", path.c_str()));
    if (!force) return 1;
    // A failed comparison also answers 1, so doubt leads to a fetch, not to keeping the old file
    // unchecked.
    if (!IsNewerCertificate(systemName)) return 1;
  }
  // Fetch beside the installed one; it replaces it only once accepted.
  std::string fresh = local + ".new";
  std::string freshStamp = StampPath(local) + ".new";
  ::unlink(fresh.c_str());
  ::unlink(freshStamp.c_str());
  if (!RetrieveSSLCertificate(systemName, fresh, freshStamp)) {
    ::unlink(fresh.c_str());
    ::unlink(freshStamp.c_str());
    return 0;
  }
  if (replacing) {
    std::string a, b;
    // Stamps can differ while the bytes are equal. Only the stamp is then replaced, so that the
    // next comparison can match; the user is not asked again.
    if (cvfs::ReadWholeFile(local, a) && cvfs::ReadWholeFile(fresh, b) && a == b) {
      // The same certificate: nothing to install again.
      ::rename(freshStamp.c_str(), StampPath(local).c_str());
      ::unlink(fresh.c_str());
      WriteLoginLog("The server's certificate is unchanged.");
      return 1;
    }
  }
  // The question is about the fetched file, before anything installed is touched: a refusal leaves
  // the earlier certificate and its stamp as they were.
  if (!AskToTrust(systemName, fresh)) {
    ::unlink(fresh.c_str());
    ::unlink(freshStamp.c_str());
    SetError(Fmt("The certificate of the system %s was not accepted.", systemName));
    return 0;
  }
  // The stamp is moved only after the certificate has been, so a new stamp never stands beside an
  // old certificate.
  if (::rename(fresh.c_str(), local.c_str()) != 0 ||
      ::rename(freshStamp.c_str(), StampPath(local).c_str()) != 0) {
    // The message is made before the files are removed, since those calls could change errno.
    SetError(Fmt("The certificate could not be placed at %s: %s", path.c_str(), std::strerror(errno)));
    ::unlink(fresh.c_str());
    ::unlink(freshStamp.c_str());
    return 0;
  }
  // Comes after the move because the database step reads the certificate under its installed name,
  // not the ".new" one.
  return UpdateSSLDatabase(systemName);
}

bool CServerConnection::AskToTrust(const char* systemName, const std::string& certPath) {
  std::string der;
  // A certificate that cannot be read has no fingerprint to show, so it is refused without asking.
  if (!CertificateDer(certPath, der)) {
    SetError(Fmt("The certificate sent by the system %s cannot be read.", systemName));
    return false;
  }
  mfc::CString question;
  question.LoadString(IDS_TRUST_CERTIFICATE);
  std::string text = static_cast<const char*>(question);
  std::string print = Fingerprint(der);
  // The question holds two %s: the system name, then the fingerprint.
  size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, systemName);
  // The search goes on behind the inserted name, so a "%s" within the name is not taken for the
  // fingerprint's place. With the first mark at 10 and the name "ABC", it resumes at 13.
  at = text.find("%s", at == std::string::npos ? 0 : at + std::strlen(systemName));
  if (at != std::string::npos) text.replace(at, 2, print);
  WriteLoginLogF("Asking to trust the certificate of %s, SHA-256 %s", systemName, print.c_str());
  return mfc::AfxMessageBox(text.c_str(), MB_YESNO | MB_ICONQUESTION) == IDYES;
}

// Tells whether the server's stamp differs from the stored one, not which is later. Only a
// comparison that succeeds and finds them the same gives 0; each failure gives 1.
int CServerConnection::IsNewerCertificate(const char* systemName) {
  std::string path;
  if (!GetCertificatePath(systemName, path)) return 1;
  std::string stamp = StampPath(winpath::ToLocal(path.c_str()));
  IFileTransfer* ft = nullptr;
  HRESULT hr = CreateFileTransfer(&ft);
  if (FAILED(hr)) {
    WriteLoginLogF("IsNewerCertificate, Failed to created file transfer object hr = 0x%x\n", unsigned(hr));
    return 1;
  }
  Bstr empty("");
  int newer = 1;
  hr = ConnectFileTransfer(ft, m_system.m_serverAddress);
  if (FAILED(hr)) {
    LogCOMError("IsNewerCertificate(2)");
    WriteLoginLogF("IsNewerCertificate - file transfer client failed to connect to %s, hr=%x\n",
                   m_system.m_serverAddress.c_str(), unsigned(hr));
  } else {
    LONG same = 0;
    Bstr local(stamp), remote(kServerCertPath);
    if (FAILED(ft->CompareTimeStamp(empty, empty, local, remote, &same))) {
      LogCOMError("IsNewerCertificate(1)");
    } else {
      WriteLoginLogF("IsNewerCertificate, bSameTimeStamp = %d", int(same));
      newer = same ? 0 : 1;
    }
  }
  ft->Release();
  return newer;
}

// Writes only to the two paths given and returns 1 when both certificate and stamp have arrived.
// After a failure one of them may be left behind; the caller removes both.
int CServerConnection::RetrieveSSLCertificate(const char* systemName, const std::string& localPath,
                                              const std::string& stamp) {
  WriteLoginLog("Retrieving SSL certificate.");
  std::string dir;
  // Called to make sure the system's folder exists before files are written into it; dir itself is
  // not needed further.
  if (!GenerateCertificatePath(systemName, 0, dir)) return 0;
  IFileTransfer* ft = nullptr;
  HRESULT hr = CreateFileTransfer(&ft);
  if (FAILED(hr)) {
    SetError(Fmt("RetrieveSSLCertificate, Failed to created file transfer object hr = 0x%x\n", unsigned(hr)));
    return 0;
  }
  int ok = 0;
  Bstr empty("");
  hr = ConnectFileTransfer(ft, m_system.m_serverAddress);
  if (FAILED(hr)) {
    LogCOMError("RetrieveSSLCertificate(3)");
    SetError(Fmt("RetrieveSSLCertificate - file transfer client failed to connect to %s, hr=%x\n",
                 m_system.m_serverAddress.c_str(), unsigned(hr)));
  } else {
    Bstr remote(kServerCertPath), local(localPath);
    Bstr localStamp(stamp);
    if (FAILED(ft->SendFileToClient(empty, empty, remote, local))) {
      LogCOMError("RetrieveSSLCertificate(1)");
      SetError("The server's certificate could not be fetched.");
    } else {
      WriteLoginLogF("RetrieveSSLCertificate, \n\t>> Sent: %s \n\t>> To: %s", kServerCertPath, localPath.c_str());
      // Mind the order: this call takes the local file before the remote one, while
      // SendFileToClient takes the remote one first.
      if (FAILED(ft->FetchTimeStamp(empty, empty, localStamp, remote))) {
        LogCOMError("RetrieveSSLCertificate(2)");
        SetError("The time stamp of the server's certificate could not be fetched.");
      } else {
        WriteLoginLogF("Retrieved Time Stamp File, \n\t>> Sent time stamp for: %s \n\t>> To: %s", kServerCertPath,
                       stamp.c_str());
        ok = 1;
      }
    }
  }
  // Reached whether or not the connection or a transfer succeeded; the paths that return earlier
  // have no object to release.
  ft->Release();
  return ok;
}

int CServerConnection::UpdateSSLDatabase(const char* systemName) {
  std::string keyPath;
  if (!LoadDataKeyPath(keyPath)) {
    WriteLoginLog("CServerConnection::UpdateSSLDatabase Failed to load IDS_DATA_KEY string");
    return 0;
  }
  std::string dataDir;
  if (!ReadDataValue("datadir", dataDir)) {
    WriteLoginLog("CServerConnection::UpdateSSLDatabase DataDir registry entry not found!");
    return 0;
  }
  std::string db = CertificateDatabaseDir();
  if (db.empty()) {
    WriteLoginLog("CServerConnection::UpdateSSLDatabase Failed to set current directory to SSL certificate DB directory.");
    return 0;
  }
  std::string tool = CertTool();
  if (tool.empty()) {
    SetError("The certificate tool certutil was not found.");
    return 0;
  }
  std::string certLocal = winpath::ToLocal((dataDir + systemName + "\\" + kCertFile).c_str());
  std::string nick = std::string("\"") + systemName + "\"";
  std::string certArg = "\"" + certLocal + "\"";
  // The "sql:" prefix selects NSS's SQLite format, whose certificate file is the cert9.db tested
  // below. Another prefix would need another test.
  std::string dbArg = "sql:" + db;
  try {
    // Lives to the end of the try block, so its file is there for both the creation of the
    // database and the adding of the certificate.
    PasswordFile pwd(db);
    if (pwd.path().empty()) {
      SetError("CServerConnection::UpdateSSLDatabase Failed to install SSL certificate to certificate DB.");
      return 0;
    }
    // Creates the database on first use only. It takes the same stored password that later runs
    // pass with -f.
    if (::access((db + "/cert9.db").c_str(), F_OK) != 0) {
      intptr_t rc = _spawnl(_P_WAIT, tool.c_str(), "certutil", "-N", "-d", dbArg.c_str(), "-f",
                            pwd.path().c_str(), nullptr);
      if (rc != 0) {
        SetError("CServerConnection::UpdateSSLDatabase Failed to install SSL certificate to certificate DB.");
        return 0;
      }
    }
    WriteLoginLogF("Deleting server: %s from certificate DB (DB=%s, Cert = %s).", systemName, db.c_str(),
                   certArg.c_str());
    // The result is not looked at, because on a first install there is no entry to delete.
    // Removing the old entry first keeps a replaced certificate from staying under the same
    // nickname.
    _spawnl(_P_WAIT, tool.c_str(), "certutil", "-D", "-n", nick.c_str(), "-d", dbArg.c_str(), nullptr);
    WriteLoginLogF("Adding server: %s to certificate DB (DB=%s, Cert = %s).", systemName, db.c_str(),
                   certArg.c_str());
    // The flags "P,," trust this certificate itself as an SSL peer and give no trust for mail or
    // code signing. It is not made an authority that can vouch for others.
    intptr_t rc = _spawnl(_P_WAIT, tool.c_str(), "certutil", "-A", "-n", nick.c_str(), "-t", "\"P,,\"", "-d",
                          dbArg.c_str(), "-i", certArg.c_str(), "-f", pwd.path().c_str(), nullptr);
    if (rc != 0) {
      SetError("CServerConnection::UpdateSSLDatabase Failed to install SSL certificate to certificate DB.");
      return 0;
    }
  } catch (...) {
    WriteLoginLogF("CServerConnection::UpdateSSLDatabase _tspawnl thrown an exception %s(%d)", __FILE__, __LINE__);
    return 0;
  }
  return 1;
}
