/*
 * Turns operations on an application and its linked entries into directory requests: DNs, filters
 * and value lists go to the shared CLDAP instance, and the outcome comes back as 0 or an error
 * code. An editing session runs from Open or New through Commit to Close. Open, New and Commit
 * wait for a grant, which arrives among the directory errors, so they treat a plain success as
 * failure, while the other operations test with FAILED. Results and errors belong to that one
 * instance, so they are read before the next request. Link sets are replaced by deleting and
 * adding, with no rollback.
 */
#include "appobjs.h"

#include "caos.h"
#include "cldap.h"
#include "clientlog.h"
#include "profile.h"

#include <kxclient/kxclient.h>
#include <server/wendrel.h>

#include <cstring>

namespace kxc {
namespace {

// The application id comes first and the customer id second. New, Commit and Delete address the
// APPLICATION entry through this name, while Open and Close pass the two ids straight to Lock and
// Unlock.
std::string AppDn(int customerId, int appId) {
  return MakeDn({{"appid", std::to_string(appId)}, {"customerid", std::to_string(customerId)}});
}

// The value the server handed back with a granted operation.
bool GrantedValue(const char* name, std::string& out) {
  // The granted values sit in the error list too, found by attribute name, with the value in
  // text1. When the attribute is absent, out keeps what it held, so a caller that needs an empty
  // default must clear it first.
  DirectoryError e;
  if (!CLDAP::GetInstance()->FindErrorByAttribute(name, &e)) return false;
  out = e.text1;
  return true;
}

// Looks for kWdGranted among the directory errors. A grant is itself an error entry, so the
// HRESULT alone cannot tell a grant from a refusal.
bool Granted() {
  DirectoryError e;
  return CLDAP::GetInstance()->FindErrorByCode(kWdGranted, &e);
}

}  // namespace

namespace KXApplication {

// Locks the application for one user on one PC and then loads the profile of the working version.
// Returns 0 when both steps work, KX_FAILED without a grant, or the code of the profile search, in
// which case Close is called to give the lock up again.
int Open(KXAppProfile& profile, int customerId, int appId, int volumeId, const std::string& lockPc,
         const std::string& lockUser, std::string& currentPath, std::string& newPath) {
  WriteClientLog(2, "KXApplication::Open, AppID = %d, CustID = %d\n", appId, customerId);
  CLDAP* l = CLDAP::GetInstance();
  CLdapFilter f("APPLICATION");
  f.AddCondition("volumeid", volumeId, kEq);
  f.AddTextCondition("lockingpc", lockPc, kEq);
  f.AddTextCondition("lockinguser", lockUser, kEq);
  std::string np, op;
  HRESULT hr = l->Lock(customerId, appId, f, np, op);
  // A grant is expected as a failing HRESULT with kWdGranted in the error list, so a plain success
  // means that no grant came and the call ends here.
  if (SUCCEEDED(hr)) {
    WriteClientLog(2, "KXApplication::Open - failed, AppID = %d, CustID = %d\n", appId, customerId);
    return KX_FAILED;
  }
  l->LogDirectoryErrors("KXApplication::Open");
  if (!Granted()) {
    WriteClientLog(2, "KXApplication::Open - failed, AppID = %d, CustID = %d\n", appId, customerId);
    return KX_FAILED;
  }
  WriteClientLog(2, "KXApplication::Open - Successfully opened, AppID = %d, CustID = %d\n", appId, customerId);
  std::string v;
  GrantedValue("currentedfilepath", currentPath);
  GrantedValue("newedfilepath", newPath);
  // The server names the version to work on as text, which LeadingInt turns into a number: "12"
  // gives 12. Without that attribute, -1 goes to Search, the same value that New passes.
  int version = GrantedValue("appvernum", v) ? LeadingInt(v) : -1;
  int rc = KXAppProfileInterface::Search(&profile, customerId, appId, version);
  if (rc) {
    WriteClientLog(1, "KXApplication::Open - Failed to get latest appprofile for working version:%d, rc = %d.\n",
                   version, rc);
    // The lock has been granted at this point, so a failed profile search has to release it or the
    // application would stay locked. There is no loaded profile to take a previous version from,
    // hence nullptr. The result of Close is ignored and the caller gets the search's code.
    Close(nullptr, customerId, appId);
  }
  return rc;
}

// Adds the APPLICATION entry with the locker's names among its values and, like Open, expects the
// grant in the error list. If the profile search at the end fails, its code is returned and the
// added entry stays.
int New(KXAppProfile& profile, int customerId, int appId, const std::string& name, int volumeId,
        const std::string& lockPc, const std::string& lockUser, std::string& currentPath, std::string& newPath) {
  WriteClientLog(2, "KXApplication::New, AppID = %d, CustID = %d\n", appId, customerId);
  // Cleared first so that a refused add, or a grant without paths, leaves empty strings and not
  // those of an earlier call.
  currentPath.clear();
  newPath.clear();
  std::string values;
  AppendAttrValue(values, "volumeid", volumeId, false);
  AppendAttrValue(values, "lockingpc", lockPc, false);
  AppendAttrValue(values, "lockinguser", lockUser, false);
  // The last argument is true for the final pair of a list and false for those before it, so an
  // attribute added after appname must take over the true.
  AppendAttrValue(values, "appname", name, true);
  CLDAP* l = CLDAP::GetInstance();
  HRESULT hr = l->Add(AppDn(customerId, appId), values, false);
  l->LogDirectoryErrors("KXApplication::New");
  if (SUCCEEDED(hr) || !Granted()) return KX_FAILED;
  WriteClientLog(2, "KXApplication::New - Successfully added, AppID = %d, CustID = %d\n", appId, customerId);
  GrantedValue("currentedfilepath", currentPath);
  GrantedValue("newedfilepath", newPath);
  int rc = KXAppProfileInterface::Search(&profile, customerId, appId, -1);
  if (rc) WriteClientLog(1, "KXApplication::New - Failed to get latest appprofile for appid = %d, rc = %d.\n", appId, rc);
  return rc;
}

// Sends the locker's names as a modification of the entry and, once granted, loads the profile
// that follows the committed one. profile is both input and output: its appvernum on entry selects
// what is loaded.
int Commit(KXAppProfile& profile, int customerId, int appId, const std::string& lockPc, const std::string& lockUser,
           std::string& currentPath, std::string& newPath) {
  WriteClientLog(2, "KXApplication::Commit, AppID = %d, CustID = %d\n", appId, customerId);
  currentPath.clear();
  newPath.clear();
  std::string values;
  AppendAttrValue(values, "lockinguser", lockUser, false);
  AppendAttrValue(values, "lockingpc", lockPc, true);
  CLDAP* l = CLDAP::GetInstance();
  HRESULT hr = l->Modify(AppDn(customerId, appId), values, false);
  l->LogDirectoryErrors("KXApplication::Commit");
  if (SUCCEEDED(hr) || !Granted()) return KX_FAILED;
  WriteClientLog(2, "KXApplication::Commit - Successfully committed, AppID = %d, CustID = %d\n", appId, customerId);
  GrantedValue("currentedfilepath", currentPath);
  GrantedValue("newedfilepath", newPath);
  CLdapFilter f("APPPROFILE");
  f.AddCondition("appprofid", appId, kEq);
  f.AddCondition("customerid", customerId, kEq);
  f.AddCondition("visible", 0, kEq);
  // Selects the profile with visible 0 whose previous version is the one passed in: with appvernum
  // 4 on entry, it must have apppreviousvernum 4. The condition has to be built before Search,
  // which writes its result into the same profile.
  f.AddCondition("apppreviousvernum", profile.appvernum, kEq);
  int rc = KXAppProfileInterface::Search(&profile, f);
  if (rc)
    WriteClientLog(1, "KXApplication::Commit - Failed to get latest appprofile for appid = %d, rc = %d.\n", appId, rc);
  return rc;
}

int Close(const KXAppProfile* profile, int customerId, int appId) {
  WriteClientLog(2, "KXApplication::Close, AppID = %d, CustID = %d\n", appId, customerId);
  // A caller holding a profile sends its previous version with the unlock. Open's failure path has
  // none and so sends 65535.
  int previous = profile ? profile->apppreviousvernum : 65535;
  CLdapFilter f("APPLICATION");
  f.AddCondition("apppreviousvernum", previous, kEq);
  CLDAP* l = CLDAP::GetInstance();
  if (FAILED(l->Unlock(customerId, appId, f))) {
    l->LogDirectoryErrors("KXApplication::Close");
    return KX_FAILED;
  }
  WriteClientLog(2, "KXApplication::Close - Successfully unlocked, AppID = %d, CustID = %d\n", appId, customerId);
  // Reached only after a successful unlock, since a failed one returns earlier without this
  // cleanup.
  CAOS::GetInstance()->CleanUpDeleted();
  return 0;
}

// Removes the entry by its DN. Unlike in Close, CleanUpDeleted runs on both outcomes, and rc
// carries the result of the delete past that call.
int Delete(int customerId, int appId) {
  WriteClientLog(2, "KXApplication::Delete, AppID = %d, CustID = %d\n", appId, customerId);
  CLDAP* l = CLDAP::GetInstance();
  int rc = 0;
  if (FAILED(l->Delete(AppDn(customerId, appId), true))) {
    l->LogDirectoryErrors("KXApplication::Delete");
    rc = KX_FAILED;
  } else {
    WriteClientLog(2, "KXApplication::Delete - Successfully deleted, AppID = %d, CustID = %d\n", appId, customerId);
  }
  CAOS::GetInstance()->CleanUpDeleted();
  return rc;
}

}  // namespace KXApplication

namespace KXAppMMFSFile {
// Sends the source and destination ids in one modify request. The DN names the source entry, and
// the target appears only in the values that start with "dest".
int Modify(const std::string& sourceFile, const std::string& targetFile, int sourceAppId, int sourceVersion,
           int targetAppId, int targetVersion) {
  WriteClientLog(2,
                 "KXAppMMFSFile::Modify, SourceMISA: %s, SourceAppID: %d, SourceVersion: %d, TargetMISA: %s, "
                 "TargetAppID: %d, TargetVersion:%d.\n",
                 sourceFile.c_str(), sourceAppId, sourceVersion, targetFile.c_str(), targetAppId, targetVersion);
  std::string values;
  AppendAttrValue(values, "mmfsfileid", sourceFile, false);
  AppendAttrValue(values, "appprofid", sourceAppId, false);
  AppendAttrValue(values, "appvernum", sourceVersion, false);
  AppendAttrValue(values, "destmmfsfileid", targetFile, false);
  AppendAttrValue(values, "destappprofid", targetAppId, false);
  AppendAttrValue(values, "destappvernum", targetVersion, true);
  // Put together by hand from three parts and the directory suffix. The file name is free text and
  // goes through DnValue, whereas the two numbers are just turned into digits.
  std::string dn = "mmfsfileid=" + DnValue(sourceFile) + ",appprofid=" + std::to_string(sourceAppId) +
                   ",appvernum=" + std::to_string(sourceVersion) + "," + CLDAP::GetInstance()->GetSuffix();
  CLDAP* l = CLDAP::GetInstance();
  if (FAILED(l->Modify(dn, values, true))) {
    l->LogDirectoryErrors("KXAppMMFSFile::Modify");
    return KX_FAILED;
  }
  WriteClientLog(2,
                 "KXAppMMFSFile::Modify - Successful -> SourceMISA: %s, SourceAppID: %d, SourceVersion: %d, "
                 "TargetMISA: %s, TargetAppID: %d, TargetVersion:%d\n",
                 sourceFile.c_str(), sourceAppId, sourceVersion, targetFile.c_str(), targetAppId, targetVersion);
  return 0;
}
}  // namespace KXAppMMFSFile

namespace KXAppMMFSRecord {

// Names a record by file, record id and type. Both numbers are cut to their low 16 bits, so 65537
// becomes 1 and -1 becomes 65535, and ids that differ only in higher bits name the same record.
static std::string RecordDn(const std::string& file, int recordId, int recordType) {
  return MakeDn({{"mmfsfileid", file},
                 {"mmfsrecid", std::to_string(recordId & 0xFFFF)},
                 {"mmfsrectype", std::to_string(recordType & 0xFFFF)}});
}

int New(int recordId, int recordType, const std::string& fileId) {
  // Cut here as well as in RecordDn, so that the log lines show the same numbers as the DN.
  recordId &= 0xFFFF;
  recordType &= 0xFFFF;
  WriteClientLog(2, "KXAppMMFSRecord::New, ItemID = %d, MediaType = %d, MMFSFID: %s\n", recordId, recordType,
                 fileId.c_str());
  std::string values;
  // The file, id and type travel in the DN alone; the value list holds just an operation type of
  // 0.
  AppendAttrValue(values, "mmfsoperationtype", 0, true);
  CLDAP* l = CLDAP::GetInstance();
  if (FAILED(l->Add(RecordDn(fileId, recordId, recordType), values, true))) {
    l->LogDirectoryErrors("KXAppMMFSRecord::New");
    return KX_FAILED;
  }
  WriteClientLog(2, "KXAppMMFSRecord::New - Successfully added, ItemID = %d, MediaType = %d, MMFSFID: %s\n", recordId,
                 recordType, fileId.c_str());
  return 0;
}

// Builds the DN exactly as New does, so the same file, id and type lead to the entry that New
// added.
int Delete(int recordId, int recordType, const std::string& fileId) {
  recordId &= 0xFFFF;
  recordType &= 0xFFFF;
  WriteClientLog(2, "KXAppMMFSRecord::Delete, ItemID =%d, MediaType: %d, MMFS FID: %s\n", recordId, recordType,
                 fileId.c_str());
  CLDAP* l = CLDAP::GetInstance();
  if (FAILED(l->Delete(RecordDn(fileId, recordId, recordType), true))) {
    l->LogDirectoryErrors("KXAppMMFSRecord::Delete");
    return KX_FAILED;
  }
  WriteClientLog(2, "KXAppMMFSRecord::Delete - Successfully deleted, ItemID =%d, MediaType: %d, MMFS FID: %s\n",
                 recordId, recordType, fileId.c_str());
  return 0;
}

int Modify(int operation, const std::string& sourceFile, const std::string& targetFile, int sourceRecordId,
           int targetRecordId) {
  sourceRecordId &= 0xFFFF;
  targetRecordId &= 0xFFFF;
  WriteClientLog(2,
                 "KXAppMMFSRecord::Modify, Operation: %d, SourceMISA: %s, SourceItemID: %d, TargetMISA: %s, "
                 "TargetItemID: %d\n",
                 operation, sourceFile.c_str(), sourceRecordId, targetFile.c_str(), targetRecordId);
  std::string values;
  AppendAttrValue(values, "mmfsfileid", sourceFile, false);
  AppendAttrValue(values, "mmfsrecid", sourceRecordId, false);
  AppendAttrValue(values, "destmmfsfileid", targetFile, false);
  AppendAttrValue(values, "destmmfsrecid", targetRecordId, false);
  AppendAttrValue(values, "mmfsoperationtype", operation, true);
  CLDAP* l = CLDAP::GetInstance();
  // The entry addressed is the source record with type 0, as this method has no type parameter.
  // The target record is known to the server only from the values.
  if (FAILED(l->Modify(RecordDn(sourceFile, sourceRecordId, 0), values, true))) {
    l->LogDirectoryErrors("KXAppMMFSRecord::Modify");
    return KX_FAILED;
  }
  WriteClientLog(2,
                 "KXAppMMFSRecord::Modify - Successful -> Operation: %d, SourceMISA: %s, SourceItemID: %d, "
                 "TargetMISA: %s, TargetItemID: %d\n",
                 operation, sourceFile.c_str(), sourceRecordId, targetFile.c_str(), targetRecordId);
  return 0;
}

// Maps an operation number to a method: 21 adds and 23 deletes. Any other number returns KX_FAILED
// without sending a request.
int Manipulate(int operation, int recordId, int recordType, const std::string& fileId) {
  if (operation == 21) return New(recordId, recordType, fileId);
  if (operation == 23) return Delete(recordId, recordType, fileId);
  return KX_FAILED;
}

}  // namespace KXAppMMFSRecord

// ---- import links

namespace KXAppImpInterface {

// The five parts identify one link: the importing application, its customer and version, then the
// imported application and its customer. Add and Delete both rely on this form, so a change here
// affects both.
static std::string ImpDn(int appId, int customerId, int version, int impedAppId, int impedCustId) {
  return MakeDn({{"appimpid", std::to_string(appId)},
                 {"customerid", std::to_string(customerId)},
                 {"appvernum", std::to_string(version)},
                 {"impedappid", std::to_string(impedAppId)},
                 {"impedcustid", std::to_string(impedCustId)}});
}

// Replaces the whole set without comparing old and new links. Going from applications 5 and 6 to 6
// and 7 deletes 5 and 6, then adds 6 and 7. An empty list only clears the set.
int Update(int customerId, int appId, int version, const ImportLinks& links) {
  WriteClientLog(2, "KXAppImpInterface::Update, CustID=%d, AppID=%d, Version=%d\n", customerId, appId, version);
  int rc = Delete(customerId, appId, version);
  // Adding waits for a complete delete, because a leftover link could have the same DN as a new
  // one.
  if (rc == 0 && !links.empty()) rc = Add(customerId, appId, version, links);
  WriteClientLog(2, "KXAppImpInterface::Update, rc = %d\n", rc);
  return rc;
}

// Finds the links of one application version, gathers the imported ids and then deletes entry by
// entry. Finding no link is not an error and gives 0. A delete that fails ends the loop, leaving
// the links after it in place.
int Delete(int customerId, int appId, int version) {
  WriteClientLog(2, "KXAppImpInterface::Delete, CustID=%d, AppID=%d, Version=%d\n", customerId, appId, version);
  CLDAP* l = CLDAP::GetInstance();
  CAttrList attrs;
  attrs.Add({"impedappid"});
  CLdapFilter f("APPIMP");
  f.AddCondition("customerid", customerId, kEq);
  f.AddCondition("appimpid", appId, kEq);
  f.AddCondition("appvernum", version, kEq);
  if (FAILED(l->Search(f, attrs, true))) {
    l->LogDirectoryErrors("KXAppImpInterface::Delete (Search)");
    return KX_FAILED;
  }
  // Every result is read before the first delete, which starts a new request.
  std::vector<int> imported;
  for (;;) {
    std::string text;
    if (FAILED(l->GetNext(text))) {
      l->LogDirectoryErrors("KXAppImpInterface::Delete (getNext)");
      return KX_FAILED;
    }
    // An empty text with a success code marks the end of the results, so it is tested after FAILED
    // and before parsing.
    if (text.empty()) break;
    int32_t id = 0;
    if (NextValue(text, id)) imported.push_back(id);
  }
  int rc = 0;
  for (int id : imported) {
    std::string dn = ImpDn(appId, customerId, version, id, 1);
    WriteClientLog(3, "KXAppImpInterface::Delete, DeleteDN:%s\n", dn.c_str());
    if (FAILED(l->Delete(dn, true))) {
      l->LogDirectoryErrors("KXAppImpInterface::Delete (deleteDN)");
      rc = KX_FAILED;
      break;
    }
  }
  WriteClientLog(2, "KXAppImpInterface::Delete, rc=%d\n", rc);
  return rc;
}

// Adds the links in list order and stops at the first failure. Links added before that stay, so
// KX_FAILED can mean a partly stored list. An empty list sends nothing and returns 0.
int Add(int customerId, int appId, int version, const ImportLinks& links) {
  WriteClientLog(2, "KXAppImpInterface::Add, AppID=%d,CustomerId=%d,AppVerNum=%d\n", appId, customerId, version);
  CLDAP* l = CLDAP::GetInstance();
  int rc = 0;
  for (const auto& link : links) {
    std::string values;
    AppendAttrValue(values, "appimpid", appId, false);
    AppendAttrValue(values, "customerid", customerId, false);
    AppendAttrValue(values, "appvernum", version, false);
    AppendAttrValue(values, "impedappid", link.appid, false);
    AppendAttrValue(values, "impedcustid", link.customerid, true);
    std::string dn = ImpDn(appId, customerId, version, link.appid, link.customerid);
    WriteClientLog(3, "KXAppImpInterface::Add, \n\tDN:%s\n", dn.c_str());
    if (FAILED(l->Add(dn, values, true))) {
      l->LogDirectoryErrors("KXAppImpInterface::Add");
      rc = KX_FAILED;
      break;
    }
  }
  WriteClientLog(2, "KXAppImpInterface::Add, rc=%d\n", rc);
  return rc;
}

// Decides by counting the profiles that match, not by comparing ids. Two links need two rows: one
// row gives KX_IMPORTS_MISSING, two give 0.
int CheckImportedApps(const ImportLinks& links) {
  WriteClientLog(2, "KXAppImpInterface::CheckImportedApps, \n");
  int needed = int(links.size());
  // Without links there would be no alternatives to put into the filter, so the answer is given
  // without a search.
  if (needed == 0) {
    WriteClientLog(2, "KXAppImpInterface::CheckImportedApps, rc=%d\n", 0);
    return 0;
  }
  CLdapFilter f("APPPROFILE");
  CLdapFilter any = CLdapFilter::Join(1);
  for (const auto& link : links) {
    // One inner filter per link ties its four conditions together. A single flat list would let
    // the application id of one link match with the customer of another.
    CLdapFilter one = CLdapFilter::Join(0);
    one.AddCondition("appprofid", link.appid, kEq);
    one.AddCondition("importable", 1, kEq);
    one.AddCondition("customerid", link.customerid, kEq);
    one.AddCondition("visible", 1, kEq);
    any.AddFilter(one);
  }
  f.AddFilter(any);
  CAttrList attrs;
  attrs.Add({"appprofid"});
  CLDAP* l = CLDAP::GetInstance();
  int found = 0;
  bool failed = false;
  for (int round = 0;; ++round) {
    bool again = false;
    if (FAILED(l->Search(f, attrs, false))) {
      l->LogDirectoryErrors("KXAppImpInterface::CheckImpApps (Search)");
      DirectoryError e;
      // Reaching the size limit is the one search failure that does not end the check: the rows
      // delivered so far are still read, and the search is then repeated. Other errors set failed
      // and leave the loop.
      if (!l->FindErrorByCode(kWdSizeLimit, &e)) {
        failed = true;
        break;
      }
      again = true;
    }
    for (;;) {
      std::string text;
      if (FAILED(l->GetNext(text))) {
        l->LogDirectoryErrors("KXAppImpInterface::CheckImpApps (getNext)");
        break;
      }
      if (text.empty()) break;
      ++found;
    }
    if (!again) break;
    // The same search again would repeat the same page; give up after a bound.
    if (round + 1 >= kMaxSizeLimitRepeats || found > needed) {
      failed = true;
      break;
    }
  }
  // The counts must be equal, so too few and too many rows both give KX_IMPORTS_MISSING, as does a
  // failed search.
  int rc = !failed && found == needed ? 0 : KX_IMPORTS_MISSING;
  WriteClientLog(2, "KXAppImpInterface::CheckImportedApps, rc=%d, number of applications found: %d, needed: %d \n",
                 rc, found, needed);
  return rc;
}

}  // namespace KXAppImpInterface

// ---- restriction/permission-list links

namespace KXAppRPLInterface {

// The only part that Delete cannot take from its arguments is rplid, which is why its search asks
// for that attribute alone.
static std::string RplDn(int rplid, int appId, int customerId, int version) {
  return MakeDn({{"rplid", std::to_string(rplid)},
                 {"apprplid", std::to_string(appId)},
                 {"customerid", std::to_string(customerId)},
                 {"appvernum", std::to_string(version)}});
}

// A changed count also goes this way: the entry is deleted and added again with the new number. If
// the delete fails, the new links are not sent.
int Update(int customerId, int appId, int version, const ResPermLinks& links) {
  WriteClientLog(2, "KXAppRPLInterface::Update, CustID=%d, AppID=%d, Version=%d\n", customerId, appId, version);
  int rc = Delete(customerId, appId, version);
  if (rc == 0 && !links.empty()) {
    rc = Add(customerId, appId, version, links);
    WriteClientLog(2, "KXAppRPLInterface::Update, rc=%d\n", rc);
  }
  return rc;
}

int Delete(int customerId, int appId, int version) {
  WriteClientLog(2, "KXAppRPLInterface::Delete, CustID=%d, AppID=%d, Version=%d\n", customerId, appId, version);
  CLDAP* l = CLDAP::GetInstance();
  CAttrList attrs;
  attrs.Add({"rplid"});
  CLdapFilter f("APPRPL");
  f.AddCondition("apprplid", appId, kEq);
  f.AddCondition("customerid", customerId, kEq);
  f.AddCondition("appvernum", version, kEq);
  if (FAILED(l->Search(f, attrs, true))) {
    l->LogDirectoryErrors("KXAppRPLInterface::Delete (search)");
    return KX_FAILED;
  }
  std::vector<int> ids;
  int rc = 0;
  for (;;) {
    std::string text;
    if (FAILED(l->GetNext(text))) {
      rc = KX_FAILED;
      break;
    }
    if (text.empty()) break;
    int32_t id = 0;
    if (NextValue(text, id)) ids.push_back(id);
  }
  for (int id : ids) {
    // Covers two cases: after a failed read nothing is deleted at all, and after a failed delete
    // the remaining ids are left alone.
    if (rc) break;
    std::string dn = RplDn(id, appId, customerId, version);
    WriteClientLog(3, "KXAppRPLInterface::Delete, DN:%s\n", dn.c_str());
    if (FAILED(l->Delete(dn, true))) {
      l->LogDirectoryErrors("KXAppRPLInterface::Delete (deleteDN)");
      rc = KX_FAILED;
    }
  }
  WriteClientLog(2, "KXAppRPLInterface::Delete, rc=%d\n", rc);
  return rc;
}

int Add(int customerId, int appId, int version, const ResPermLinks& links) {
  WriteClientLog(2, "KXAppRPLInterface::Add, AppID=%d,CustomerId=%d,AppVerNum=%d\n", appId, customerId, version);
  CLDAP* l = CLDAP::GetInstance();
  int rc = 0;
  for (const auto& link : links) {
    std::string values;
    // The count is the only value sent; the numbers that identify the link are all in the DN.
    AppendAttrValue(values, "count", link.count(), true);
    std::string dn = RplDn(link.rplid(), appId, customerId, version);
    WriteClientLog(3, "KXAppRPLInterface::Add, \n\tDN:%s\n", dn.c_str());
    if (FAILED(l->Add(dn, values, true))) {
      l->LogDirectoryErrors("KXAppRPLInterface::Add");
      rc = KX_FAILED;
      break;
    }
  }
  WriteClientLog(2, "KXAppRPLInterface::Add, rc=%d\n", rc);
  return rc;
}

}  // namespace KXAppRPLInterface

// ---- service entry

static int FullCode(int otherwise) {
  // Replaces the caller's general code with a specific one when storage is full. The tests run in
  // order, so a full disk wins when several of these errors are present. The errors are held by
  // the shared CLDAP instance, so this belongs right after the failed request.
  CLDAP* l = CLDAP::GetInstance();
  DirectoryError e;
  if (l->FindErrorByCode(kWdDiskFull, &e)) return KX_DISK_FULL;
  if (l->FindErrorByCode(kWdDatabaseFull, &e)) return KX_DATABASE_FULL;
  if (l->FindErrorByCode(kWdMessageStoreFull, &e)) return KX_MESSAGE_STORE_FULL;
  return otherwise;
}

// appid and sysserviceid alone form the name. customerid is an ordinary value of the entry, though
// Search filters on it as well.
static std::string ServiceDn(const KXAppService& r) {
  return MakeDn({{"appid", std::to_string(r.appid)}, {"sysserviceid", std::to_string(r.sysserviceid)}});
}

// Takes over what the profile supplies and leaves sysserviceid, apphidden, custombuiltapp and
// appserviceidstr as they were.
void KXAppService::SetFromProfile(const KXAppProfile& p) {
  appid = p.appprofid;
  customerid = p.customerid;
  appname = p.appname;
  // The service entry counts media types one higher than the profile: 0 there becomes 1 here.
  mediatype = p.appmediatype + 1;
  appdescr = p.appdescr;
  // strnlen stops at a zero byte or after 255 bytes, so a path with no terminator in that range is
  // cut there and not read further.
  appparam = std::string(p.runfilepath, strnlen(p.runfilepath, 255));
}

// Loads one entry into record, which is written only when all values could be read. An empty
// result gives KX_NO_SERVICE_ENTRY, and a failed search gets its code from FullCode.
int KXAppService::Search(int customerId, int appId, int serviceId, KXAppService& record) {
  WriteClientLog(2, "KXAppService::Search, CustID=%d, AppID=%d, Service=%d\n", customerId, appId, serviceId);
  CLDAP* l = CLDAP::GetInstance();
  CAttrList attrs;
  // The values are parsed below in the order of these names, so adding or moving one means
  // changing the NextValue chain as well.
  attrs.Add({"appid", "sysserviceid", "customerid", "appname", "mediatype", "appparam", "custombuiltapp",
             "appserviceidstr", "appdescr", "apphidden"});
  CLdapFilter f("APPSERVICE");
  f.AddCondition("appid", appId, kEq);
  f.AddCondition("sysserviceid", serviceId, kEq);
  f.AddCondition("customerid", customerId, kEq);
  int rc = 0;
  if (FAILED(l->Search(f, attrs, true))) {
    l->LogDirectoryErrors("KXAppService::Search");
    rc = FullCode(KX_SERVICE_SEARCH);
  } else {
    std::string text;
    if (FAILED(l->GetNext(text))) {
      rc = KX_FAILED;
    } else if (text.empty()) {
      rc = KX_NO_SERVICE_ENTRY;
    } else {
      WriteClientLog(3, "KXAppService::Search, Returned attributes = %s\n", text.c_str());
      // Parsing fills a separate object, so a reply that breaks off half way does not leave record
      // partly overwritten.
      KXAppService fresh;
      int32_t v = 0;
      std::string skip;
      // The numbers are stored by an assignment followed by true, because the assignment's own
      // value would end the chain on a zero: a mediatype of 0 must not stop the parsing. appparam
      // is read into skip just to step past it, so it is empty in the result.
      bool ok = NextValue(text, v) && ((fresh.appid = v), true) && NextValue(text, v) &&
                ((fresh.sysserviceid = v), true) && NextValue(text, v) && ((fresh.customerid = v), true) &&
                NextValue(text, fresh.appname) && NextValue(text, v) && ((fresh.mediatype = v), true) &&
                NextValue(text, skip) && NextValue(text, v) && ((fresh.custombuiltapp = v), true) &&
                NextValue(text, fresh.appserviceidstr) && NextValue(text, fresh.appdescr) && NextValue(text, v) &&
                ((fresh.apphidden = v), true);
      if (ok) record = fresh;
    }
  }
  WriteClientLog(2, "KXAppService::Search, rc=%d\n", rc);
  return rc;
}

// Builds the values for both Add and Update. appid and sysserviceid are not among them, since they
// make up the DN. Pairs are appended, so out should come in empty.
void KXAppService::CreateAttrValList(const KXAppService& r, std::string& out) {
  AppendAttrValue(out, "customerid", r.customerid, false);
  AppendAttrValue(out, "appname", r.appname, false);
  AppendAttrValue(out, "mediatype", r.mediatype, false);
  // Going through c_str cuts the text at its first zero byte, so nothing after it is encoded.
  // appparam is sent in hexadecimal form, unlike appname and appdescr.
  std::string param(r.appparam.c_str());
  AppendAttrValue(out, "appparam", HexEncode(reinterpret_cast<const unsigned char*>(param.data()), param.size()),
                  false);
  AppendAttrValue(out, "apphidden", r.apphidden, false);
  AppendAttrValue(out, "custombuiltapp", r.custombuiltapp, false);
  AppendAttrValue(out, "appserviceidstr", r.appserviceidstr, false);
  AppendAttrValue(out, "appdescr", r.appdescr, true);
  WriteClientLog(3, "KXAppService::CreateAttrValList succeeded!\n");
}

int KXAppService::Add(const KXAppService& r) {
  WriteClientLog(2, "KXAppService::Add, AppID=%d, Service=%d\n", r.appid, r.sysserviceid);
  std::string values;
  CreateAttrValList(r, values);
  std::string dn = ServiceDn(r);
  CLDAP* l = CLDAP::GetInstance();
  if (FAILED(l->Add(dn, values, true))) {
    l->LogDirectoryErrors("KXAppService::Add");
    return KX_DIR_SEARCH;
  }
  WriteClientLog(3, "KXAppService::Add successful, \tDN: %s\n", dn.c_str());
  return 0;
}

// Only appid and sysserviceid of the record matter, as they form the DN; its other fields are not
// looked at.
int KXAppService::Delete(const KXAppService& r) {
  WriteClientLog(2, "KXAppService::Delete, AppID=%d, Service=%d\n", r.appid, r.sysserviceid);
  std::string dn = ServiceDn(r);
  CLDAP* l = CLDAP::GetInstance();
  if (FAILED(l->Delete(dn, true))) {
    l->LogDirectoryErrors(nullptr);
    return FullCode(KX_SERVICE_DELETE);
  }
  WriteClientLog(2, "KXAppService::Delete, DN:%s, rc=%d\n", dn.c_str(), 0);
  return 0;
}

int KXAppService::Update(KXAppService& record, const KXAppProfile& profile) {
  WriteClientLog(2, "KXAppService::Update\n");
  // Taken from the record before it is replaced, so that the request reaches the existing entry.
  std::string dn = ServiceDn(record);
  // Starts from the class defaults and not from record, so apphidden, custombuiltapp and
  // appserviceidstr are sent with their default values whatever record held.
  KXAppService fresh;
  fresh.SetFromProfile(profile);
  std::string values;
  CreateAttrValList(fresh, values);
  CLDAP* l = CLDAP::GetInstance();
  if (FAILED(l->Modify(dn, values, true))) {
    l->LogDirectoryErrors("KXAppService::Update");
    return FullCode(KX_SERVICE_UPDATE);
  }
  WriteClientLog(3, "KXAppService::Update OK, \n\tModifyDN:%s\n", dn.c_str());
  // Done only after the server accepted the change, so a failure leaves the caller's record as it
  // was.
  record = fresh;
  return 0;
}

}  // namespace kxc
