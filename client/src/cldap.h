// The client library's one object for the server's directory: login, add,
// search, read, modify, delete, lock and unlock, with a retry after a
// reconnect; the list of the last failure's errors; and the list queries.
#pragma once
#include "comutil.h"
#include "dirtext.h"

#include <kxclient/kxclient.h>
#include <server/wendrel.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace kxc {

class KXState;

struct DirectoryError {
  int32_t code;
  int32_t level;
  char attribute[64];
  char text1[256];
  char text2[256];
};
static_assert(sizeof(DirectoryError) == 584);

// The relogin of the session, called by the retry (0 on success).
using ReloginFn = int (*)();
void SetReloginHook(ReloginFn fn);

class CLDAP {
 public:
  static CLDAP* GetInstance();
  static void ReleaseInstance();
  virtual ~CLDAP();

  HRESULT Init(const char* contextId, const char* server, const char* userId, const char* locationId,
               const char* version, const char* clientAddress);
  HRESULT ReInit(const char* contextId);
  HRESULT Add(const std::string& dn, const std::string& values, bool retry);
  HRESULT Search(const CLdapFilter& filter, const CAttrList& attrs, bool retry, const char* sortAttribute = "");
  // The next value text of the last search; `text` empty when none is left.
  HRESULT GetNext(std::string& text);
  HRESULT Modify(const std::string& dn, const std::string& values, bool retry);
  HRESULT Delete(const std::string& dn, bool retry);
  HRESULT Lock(int customerId, int appId, const CLdapFilter& filter, std::string& newPath, std::string& oldPath);
  HRESULT Unlock(int customerId, int appId, const CLdapFilter& filter);

  // Collects and logs the directory object's errors of its last failure.
  void LogDirectoryErrors(const char* module);
  bool FindErrorByCode(int32_t code, DirectoryError* out) const;
  bool FindErrorByAttribute(const char* name, DirectoryError* out) const;
  void ClearErrors() { errors_.clear(); }
  // Adds an error that another service reported (a full disk or store).
  void RecordError(int32_t code, const std::string& text);
  const std::vector<DirectoryError>& Errors() const { return errors_; }

  const std::string& GetContextID() const { return contextId_; }
  const std::string& GetSuffix() const { return suffix_; }
  const std::string& GetServerName() const { return server_; }
  std::string& SuffixField() { return suffix_; }
  bool HasObject() const { return bool(bean_); }

  void SetSSL(int port, int level) {
    sslPort_ = port;
    sslLevel_ = level;
  }

  // ---- list queries
  int RetrieveLanguageList(KXLanguageEntry** out);
  int RetrieveVolumeList(KXVolumeEntry** out);
  int RetrieveResPermList(KXResPermEntry** out);
  int RetrieveApplicationList(KXAppListEntry** out, int mode, int customerId, int appId);
  int RetrieveVoiceFormList(KXVoiceFormEntry** out);
  int RetrieveInUseState(int customerId, int appId, KXState& state);
  int QueryApplicationExists(int customerId, int appId, int& version, const char* name);
  static int FreeList(void* array);

 private:
  CLDAP();
  void Create();
  std::string GetCertDBPath() const;
  template <class Call>
  HRESULT WithRetry(bool retry, Call call);
  // A request on the directory object with the retry; the two lines are
  // logged when there is no object and when a call throws.
  template <class Call>
  HRESULT Request(const char* noObjectLine, const char* threwLine, bool retry, Call call);
  // The first result of a search with the retry, empty when there is none:
  // 0, `refused` for a refused search (its errors logged under `module`) or
  // 60 for a failed read.
  int FirstResult(const CLdapFilter& filter, std::initializer_list<const char*> attributes, const char* module,
                  int refused, std::string& text);
  int FindProfile(const CLdapFilter& filter, const char* module, bool& found, int& id, int& version);
  // The searches and reads of one list query: 0 or 36. `filter` gives each
  // page's filter (page 0 first); `entry` takes one result text and says
  // whether it moved the paging key on. Only a query with a sort key pages:
  // its size-limit error means the results so far are read and another page
  // follows, and a page that moved nothing, or one past the page limit, ends
  // the query with 36. Without a sort key every failed search gives 36.
  int KeepLocked(int customerId, std::vector<KXAppListEntry>& list);
  int ReadList(const char* module, const CAttrList& attrs, bool retry, const char* sortKey,
               const std::function<CLdapFilter(int page)>& filter, const std::function<bool(std::string&)>& entry);

  ComPtr<ILDAPBean> bean_;
  std::string contextId_, suffix_, server_, userId_, locationId_, version_, clientAddress_;
  int sslPort_ = 636;
  int sslLevel_ = 0;
  std::vector<DirectoryError> errors_;
};

// Whether local mode is set (no server).
bool LocalMode();
void SetLocalMode(bool on);

// A value escaped for a directory name (RFC 4514).
std::string DnValue(const std::string& value);
// A directory name built from key pairs joined by "+", a comma and the suffix.
std::string MakeDn(std::initializer_list<std::pair<const char*, std::string>> keys);

// A server path as the server allows it: a drive path ("d:\..."), no ".."
// component, no UNC form, no control characters; doubled backslashes count
// as one.
bool IsAllowedServerPath(const std::string& path);

}  // namespace kxc
