// The directory objects of an application: its APPLICATION entry (create,
// lock, commit, unlock, delete), its multimedia file and records, its import
// and restriction/permission-list links and its service entry.
#pragma once
#include <array>
#include <string>
#include <vector>

namespace kxc {

struct KXAppProfile;

// One imported application, identified by its id and customer. extra counts when two entries are
// compared but is not part of the link that Add stores.
struct ImportLinkEntry {
  int customerid = 0, appid = 0, extra = 0;
  bool operator==(const ImportLinkEntry&) const = default;
};
struct ResPermLinkEntry {
  // A plain row of numbers, all five of which take part in comparison. The accessors read index 3
  // and 4: the row {7, 1, 2, 40, 5} has rplid 40 and count 5.
  std::array<int, 5> v{};
  int rplid() const { return v[3]; }
  int count() const { return v[4]; }
  bool operator==(const ResPermLinkEntry&) const = default;
};
using ImportLinks = std::vector<ImportLinkEntry>;
using ResPermLinks = std::vector<ResPermLinkEntry>;

namespace KXApplication {
// profile and both paths are outputs. After a return of 0 the caller holds the lock and ends it
// with Close; after a failed profile search Open has already called Close itself.
int Open(KXAppProfile& profile, int customerId, int appId, int volumeId, const std::string& lockPc,
         const std::string& lockUser, std::string& currentPath, std::string& newPath);
int New(KXAppProfile& profile, int customerId, int appId, const std::string& name, int volumeId,
        const std::string& lockPc, const std::string& lockUser, std::string& currentPath, std::string& newPath);
// profile must come in holding the version being committed, as its appvernum picks the profile
// that is returned in it.
int Commit(KXAppProfile& profile, int customerId, int appId, const std::string& lockPc, const std::string& lockUser,
           std::string& currentPath, std::string& newPath);
// profile may be null when none was loaded.
int Close(const KXAppProfile* profile, int customerId, int appId);
int Delete(int customerId, int appId);
}  // namespace KXApplication

namespace KXAppMMFSFile {
int Modify(const std::string& sourceFile, const std::string& targetFile, int sourceAppId, int sourceVersion,
           int targetAppId, int targetVersion);
}

namespace KXAppMMFSRecord {
int New(int recordId, int recordType, const std::string& fileId);
int Delete(int recordId, int recordType, const std::string& fileId);
int Modify(int operation, const std::string& sourceFile, const std::string& targetFile, int sourceRecordId,
           int targetRecordId);
int Manipulate(int operation, int recordId, int recordType, const std::string& fileId);
}  // namespace KXAppMMFSRecord

namespace KXAppImpInterface {
// links is the full new set, so links missing from it are removed.
int Update(int customerId, int appId, int version, const ImportLinks& links);
int Delete(int customerId, int appId, int version);
int Add(int customerId, int appId, int version, const ImportLinks& links);
int CheckImportedApps(const ImportLinks& links);
}  // namespace KXAppImpInterface

namespace KXAppRPLInterface {
int Update(int customerId, int appId, int version, const ResPermLinks& links);
int Delete(int customerId, int appId, int version);
int Add(int customerId, int appId, int version, const ResPermLinks& links);
}  // namespace KXAppRPLInterface

// Holds one service entry, while the static methods do the directory work. A fresh object carries
// the defaults for fields that a profile does not supply.
class KXAppService {
 public:
  int appid = 0;
  int sysserviceid = 3;
  int customerid = 0;
  std::string appname;
  int mediatype = 0;
  std::string appparam;  // at most 255 bytes
  int apphidden = 0;
  int custombuiltapp = 1;
  std::string appserviceidstr = "Ostrel";
  std::string appdescr;

  virtual ~KXAppService() = default;
  // Changes only this object; Add or Update is needed to store anything.
  void SetFromProfile(const KXAppProfile& p);
  static int Search(int customerId, int appId, int serviceId, KXAppService& record);
  static int Add(const KXAppService& record);
  static void CreateAttrValList(const KXAppService& record, std::string& out);
  static int Delete(const KXAppService& record);
  // record names the entry to change and, if the call returns 0, holds the new state afterwards.
  static int Update(KXAppService& record, const KXAppProfile& profile);
};

// The bound of repeated searches after the size limit.
inline constexpr int kMaxSizeLimitRepeats = 1000;

}  // namespace kxc
