/*
 * Sends administration and file-transfer requests to the Wendrel server, each over a COM object
 * made for that one request. A public method hands a lambda to AdminRequest or TransferRequest,
 * which creates the object, connects it with the stored context, tag and server, and runs the
 * lambda on it. Errors the server describes go through LogComError, which also passes full-disk
 * and full-store codes to the CLDAP error list. Transfers of application files first pass
 * CheckFileTransfer, which settles both paths. Init has to store the context, server and user
 * before the requests that send them.
 */
#include "caos.h"

#include "cldap.h"
#include "clientlog.h"
#include "comutil.h"

#include <server/wendrel.h>
#include <win/registry.h>

#include <corvala/paths.h>

#include <cstdio>
#include <cwchar>
#include <unistd.h>

namespace kxc {
namespace {
// Set by the first GetInstance and null again after ReleaseInstance, so a later GetInstance starts
// with an empty server, context and user and needs a new Init.
CAOS* g_aos = nullptr;
}

CAOS* CAOS::GetInstance() {
  if (!g_aos) g_aos = new CAOS;
  return g_aos;
}

// Pointers taken from GetInstance earlier are dangling after this call. Calling it twice does no
// harm, because deleting null does nothing.
void CAOS::ReleaseInstance() {
  delete g_aos;
  g_aos = nullptr;
}

// Stores the values without contacting the server, so a wrong server name shows up at the first
// request's Connect. The catch is there for failed string allocations; fields assigned before the
// failure keep their new values.
int CAOS::Init(const char* contextId, const char* server, const char* userId) {
  try {
    contextId_ = contextId ? contextId : "";
    if (server) server_ = server;
    if (userId) userId_ = userId;
  } catch (...) {
    WriteClientLog(1, "CAOS::Init Unhandled exception.\n");
    return KX_FAILED;
  }
  return 0;
}

// GetErrorInfo hands over the thread's pending error object and clears it, so this must run
// straight after the failed call and finds nothing the second time. The description is split at
// its first '#': "12#No space" gives code "12" and text "No space", while a description without
// '#' serves as both.
void CAOS::LogComError(const char* module) {
  IErrorInfo* info = nullptr;
  if (GetErrorInfo(0, &info) != S_OK || !info) return;
  Bstr desc;
  info->GetDescription(desc.out());
  info->Release();
  if (desc.null()) return;
  std::string d = desc.str();
  if (d.empty()) return;
  size_t at = d.find('#');
  std::string code = at == std::string::npos ? d : d.substr(0, at);
  std::string text = at == std::string::npos ? d : d.substr(at + 1);
  char line[256];
  if (module)
    std::snprintf(line, sizeof line, "Module: %s Code: %s, Text:%s\n", module, code.c_str(), text.c_str());
  else
    std::snprintf(line, sizeof line, "AOS COM Error: Code: %s, Text:%s\n", code.c_str(), text.c_str());
  // The finished line goes in as an argument, not as the format, since server text may contain
  // percent signs.
  WriteClientLog(1, "%s", line);
  // A full disk or store that the file area reports counts as pending like
  // the directory's own errors.
  int32_t n = LeadingInt(code);
  // The entry stays in the CLDAP list until the next LogDirectoryErrors clears it, so a caller has
  // to look it up with FindErrorByCode before that.
  if (n == kWdDiskFull || n == kWdDatabaseFull || n == kWdMessageStoreFull || n == kWdApplicationLimit)
    CLDAP::GetInstance()->RecordError(n, text);
}

// `method` labels the create and connect failures, `module` a failure of `op` itself. `module` is
// a reference so that a lambda can change the caller's string while it runs and have the failing
// step named in the log.
template <class Op>
int CAOS::AdminRequest(const char* method, const std::string& module, bool emptyContext, Op op) {
  if (tag_.empty()) tag_ = std::to_string(32);
  ComPtr<IConfigWizard> wiz;
  HRESULT hr = CreateByProgId<IConfigWizard>(L"Wendrel.AOSClient_ConfigWizard", IID_IConfigWizard, wiz);
  if (FAILED(hr)) {
    WriteClientLog(1, "%s - config wiz client could not be instantiated, hr=%x\n", method, unsigned(hr));
    return KX_FAILED;
  }
  // GetLdapSuffix asks for the empty context because CLDAP::Init needs the suffix before it has
  // logged in.
  Bstr ctx(emptyContext ? "" : contextId_.c_str()), tag(tag_), server(server_);
  hr = wiz->Connect(ctx, tag, server);
  if (FAILED(hr)) {
    // Ping serves as a probe for a server that may be down, so it leaves with one short line and
    // skips LogComError. The std::string makes this a comparison of text rather than of addresses.
    if (std::string(method) == "CAOS::Ping") {
      WriteClientLog(1, "CAOS::Ping Couldn't connect to Wendrel Server\n");
      return KX_FAILED;
    }
    LogComError(method);
    WriteClientLog(1, "%s - config wiz client failed to connect to %s, hr=%x\n", method, server_.c_str(),
                   unsigned(hr));
    return KX_FAILED;
  }
  hr = op(wiz.get());
  if (FAILED(hr)) {
    LogComError(module.empty() ? nullptr : module.c_str());
    return KX_FAILED;
  }
  return 0;
}

// The connect inside AdminRequest is the whole test; the lambda has nothing left to do. 0 means
// that the object could be created and connected.
int CAOS::Ping() {
  return AdminRequest("CAOS::Ping", "", false, [](IConfigWizard*) { return S_OK; });
}

int CAOS::GetLdapSuffix(std::string& suffix) {
  try {
    // Falls back to the directory object's server name and keeps it for later requests.
    // CLDAP::Init therefore stores its server name before it calls this.
    if (server_.empty()) server_ = CLDAP::GetInstance()->GetServerName();
    return AdminRequest("CAOS::GetLdapSuffix", "CAOS::GetLdapSuffix", true, [&](IConfigWizard* w) {
      Bstr out;
      HRESULT hr = w->GetLdapSuffix(out.out());
      if (SUCCEEDED(hr)) suffix = out.str();
      return hr;
    });
  } catch (...) {
    WriteClientLog(1, "CAOS::GetLdapSuffix - threw exception\n");
    return KX_FAILED;
  }
}

// Bad arguments return before `id` is touched; after that every failure leaves -1 in it, as the
// server's value is copied on success alone.
int CAOS::GetUnusedAppID(int type, int* id) {
  if (type < 0 || !id) return KX_FAILED;
  *id = -1;
  return AdminRequest("CAOS::GetUnusedAppID", "CAOS::GetUnusedAppID", false, [&](IConfigWizard* w) {
    Bstr ctx(contextId_), user(userId_);
    LONG v = -1;
    HRESULT hr = w->GetUnusedAppID(ctx, user, type, &v);
    if (SUCCEEDED(hr)) *id = v;
    return hr;
  });
}

int CAOS::GetSwitchType(short* code) {
  short value = code ? *code : 0;
  std::string module = "CAOS::GetSwitchType->GetKeycode";
  int rc = AdminRequest("CAOS::GetSwitchType", module, false, [&](IConfigWizard* w) {
    Bstr ctx(contextId_), user(userId_);
    ComPtr<IKeycode> key;
    HRESULT hr = w->GetKeycode(ctx, user, key.out());
    // A success code without a key object becomes E_FAIL, because the next call goes through that
    // pointer.
    if (FAILED(hr) || !key) return FAILED(hr) ? hr : E_FAIL;
    SHORT t = 0;
    hr = key->SwitchType(&t);
    if (FAILED(hr)) {
      module = "CAOS::GetSwitchType->SwitchType";
      return hr;
    }
    value = t;
    return S_OK;
  });
  // Swaps the server's coding for the caller's: 1 becomes 2 and any other value becomes 1. `code`
  // is written whatever the result, so callers must look at the return value first.
  value = value == 1 ? 2 : 1;
  if (code) *code = value;
  return rc;
}

int CAOS::StartVersionManager() {
  return AdminRequest("CAOS::StartVersionManager", "CAOS::StartVersionManager", false, [&](IConfigWizard* w) {
    Bstr ctx(contextId_), user(userId_);
    return w->StartVersionManager(ctx, user, 0, 0);
  });
}

int CAOS::CleanUpDeleted() {
  return AdminRequest("CAOS::CleanUpDeleted", "CAOS::CleanUpDeleted", false, [&](IConfigWizard* w) {
    Bstr ctx(contextId_), user(userId_);
    return w->CleanUpDeleted(ctx, user, 0);
  });
}

// `folder` keeps its old content when the key cannot be opened, but is emptied when the key exists
// without the value.
int ReadProgDir(std::string& folder, const char* key) {
  HKEY h = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &h) != 0) return KX_NO_PROGDIR;
  char buf[261] = {};
  // One byte less than the zeroed buffer, so that a value stored without a terminator still ends
  // in a zero.
  DWORD size = 260, type = 0;
  int rc = 0;
  if (RegQueryValueExA(h, "ProgDir", nullptr, &type, reinterpret_cast<BYTE*>(buf), &size) == 0) {
    folder = buf;
  } else {
    folder.clear();
    rc = KX_NO_PROGDIR;
  }
  RegCloseKey(h);
  return rc;
}

int LocalAppFile(const char* name, const char* ext, std::string& local) {
  std::string dir;
  int rc = ReadProgDir(dir);
  if (rc) return rc;
  std::string why;
  if (!winpath::IsSafeName(name, &why)) {
    WriteClientLog(1, "Refused application name as a local file name: %s\n", why.c_str());
    return KX_FAILED;
  }
  // No separator is added, so ProgDir must end with one: "C:\Kx\" with "Menu" and ".ed" gives
  // "C:\Kx\Menu.ed". The name is checked before the join, and `local` changes only on success.
  local = winpath::ToLocal((dir + name + ext).c_str());
  return 0;
}

// A request of the file-transfer service on a fresh object: create it (its
// failure logged with `createLine`), connect it, then `op` gets it with the
// context and user; failures are logged under `method`. 0 or 60.
template <class Op>
int CAOS::TransferRequest(const char* method, const char* createLine, Op op) {
  if (tag_.empty()) tag_ = std::to_string(32);
  ComPtr<IFileTransfer> ft;
  HRESULT hr = CreateByProgId<IFileTransfer>(L"Wendrel.AOSClient_FileTransfer", IID_IFileTransfer, ft);
  if (FAILED(hr)) {
    // `createLine` is used as the format itself, so it must hold exactly one conversion, for the
    // unsigned result.
    WriteClientLog(1, createLine, unsigned(hr));
    return KX_FAILED;
  }
  Bstr ctx(contextId_), tag(tag_), svc("wdfilexfer"), share("_WDAOSFile_"), server(server_);
  hr = ft->Connect(ctx, tag, svc, share, server);
  if (FAILED(hr)) {
    LogComError(method);
    WriteClientLog(1, "%s - file transfer client failed to connect to %s, hr=%x\n", method, server_.c_str(),
                   unsigned(hr));
    return KX_FAILED;
  }
  Bstr user(userId_);
  hr = op(ft.get(), ctx, user);
  if (FAILED(hr)) {
    LogComError(method);
    return KX_FAILED;
  }
  return 0;
}

// Drops each backslash that is followed by another, which keeps the last of a run:
// "C:\\Apps\\a.ed" becomes "C:\Apps\a.ed". Looking at p[1] stays in range, as the last character
// is followed by the terminator.
static std::string SingleBackslashes(const char* path) {
  std::string out;
  for (const char* p = path; *p; ++p) {
    if (*p == '\\' && p[1] == '\\') continue;
    out += *p;
  }
  return out;
}

// What a transfer of an application file checks first: the program folder,
// the local file name, the server path and the server name; 0, 49 or 60 with
// the lines of `method`. `local` and `path` are the transfer's two ends.
int CAOS::CheckFileTransfer(const char* method, const char* key, const char* name, const char* serverPath,
                            const char* ext, std::string& local, std::string& path) {
  std::string dir;
  if (ReadProgDir(dir, key) != 0) return KX_NO_PROGDIR;
  int rc = LocalAppFile(name, ext, local);
  if (rc) return rc;
  path = SingleBackslashes(serverPath);
  // The check sees the collapsed path, and that same string is sent, so the path checked and the
  // path used cannot differ.
  if (!IsAllowedServerPath(path)) {
    WriteClientLog(1, "%s, refused server path: %s\n", method, serverPath);
    return KX_FAILED;
  }
  if (server_.empty()) {
    WriteClientLog(1, "%s, Server name is NULL!\n", method);
    return KX_FAILED;
  }
  return 0;
}

// `name` is logged before the null check, hence the replacement text. `ext` may be empty but must
// not be null, as it is joined to the path unchecked.
int CAOS::SendFileToServer(const char* key, const char* name, const char* serverPath, const char* ext) {
  WriteClientLog(2, "CAOS::SendFileToServer, App: %s\n", name ? name : "");
  if (!name || !serverPath) return KX_FAILED;
  std::string local, path;
  int rc = CheckFileTransfer("CAOS::SendFileToServer", key, name, serverPath, ext, local, path);
  if (rc) return rc;
  rc = TransferRequest("CAOS::SendFileToServer",
                       "CAOS::SendFileToServer, Failed to created file transfer object hr = 0x%x\n",
                       [&](IFileTransfer* ft, Bstr& ctx, Bstr& user) {
                         Bstr bl(local), bs(path);
                         return ft->SendFileToServer(ctx, user, bl, bs);
                       });
  if (rc) return rc;
  WriteClientLog(3, "CAOS::SendFileToServer, \n\t>> Sent: %s \n\t>> To: %s\n", local.c_str(), serverPath);
  return 0;
}

int CAOS::SendFileToClient(const char* key, const char* name, const char* serverPath, const char* ext) {
  WriteClientLog(2, "CAOS::SendFileToClient, AppName %s\n", name ? name : "");
  if (!name || !serverPath) {
    WriteClientLog(1, "CAOS::SendFileToClient, sourceServerName %s, ClientAppName %s\n",
                   serverPath ? serverPath : "(null)", name ? name : "(null)");
    return KX_FAILED;
  }
  std::string local, path;
  int rc = CheckFileTransfer("CAOS::SendFileToClient", key, name, serverPath, ext, local, path);
  if (rc) return rc;
  // The transfer goes to a temporary file beside the local one, which is
  // replaced only once the whole file has arrived.
  std::string temp = local + ".part";
  ::unlink(temp.c_str());
  rc = TransferRequest("CAOS::SendFileToClient",
                       "CAOS::SendFileToClient, failed to created file transfer object, hr=%x\n",
                       [&](IFileTransfer* ft, Bstr& ctx, Bstr& user) {
                         // The source comes first here as in SendFileToServer, so the server path
                         // and the local path trade places.
                         Bstr bs(path), bl(temp);
                         return ft->SendFileToClient(ctx, user, bs, bl);
                       });
  if (rc) {
    ::unlink(temp.c_str());
    return rc;
  }
  // The temporary file lies in the same folder, so the rename stays within one file system and
  // swaps the file in one step. Until then an existing local file is untouched.
  if (::rename(temp.c_str(), local.c_str()) != 0) {
    WriteClientLog(1, "CAOS::SendFileToClient, could not replace %s\n", local.c_str());
    ::unlink(temp.c_str());
    return KX_FAILED;
  }
  WriteClientLog(3, "CAOS::SendFileToClient, \n\t>> Received: %s \n\t>> At: %s\n", serverPath, local.c_str());
  return 0;
}

// The caller gives both complete paths; no program folder or extension is added.
int CAOS::SendMMFSRecord(const char* localFile, const char* serverFile, int kind, int record) {
  if (!localFile || !serverFile) {
    WriteClientLog(1, "CAOS::SendMMFSRecord, invalid source or destination path");
    return KX_FAILED;
  }
  int rc = TransferRequest("CAOS::SendMMFSRecord", "CAOS::SendMMFSRecord, Failed to transfer MMFS file hr = 0x%x\n",
                           [&](IFileTransfer* ft, Bstr& ctx, Bstr& user) {
                             Bstr bl(localFile), bs(serverFile);
                             // Kind 15 is sent as 2 and every other kind as 1.
                             return ft->SendMMFSRecord(ctx, user, bl, bs, record, kind == 15 ? 2 : 1, 2);
                           });
  if (rc) return rc;
  WriteClientLog(3, "CAOS::SendMMFSRecord, \n\t>> Sent: %s \n\t>> To: %s\\R%d.\n", localFile, serverFile, record);
  return 0;
}

}  // namespace kxc
