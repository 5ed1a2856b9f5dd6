/*
 * Carries an application profile between three forms: the struct, the fixed-field record and the
 * directory's value text. A read runs from a filter through SearchWith to Parse, which takes the
 * values in the order ProfileAttrs asks for them; a write runs from CreateAttrValList to Update,
 * which addresses the entry by its three keys. Both go through the shared CLDAP instance, where
 * GetNext fetches what the preceding Search found. Lock ownership is worked out apart from this,
 * with the APPLICATION entry preferred over the profile's own lock fields.
 */
#include "profile.h"

#include <corvala/textcopy.h>

#include "cldap.h"
#include "clientlog.h"
#include "state.h"

#include <strings.h>

#include <cstring>
#include <ctime>

namespace kxc {

// A time of -1, the error value of the C time functions, is read as 0 and gives the local form of
// the epoch. When localtime_r fails the result has zero in each field, which TimeValue maps back
// to 0.
KXTime LocalTime(time_t t) {
  if (t == -1) t = 0;
  struct tm v {};
  KXTime k{};
  if (localtime_r(&t, &v)) {
    k = KXTime{v.tm_sec, v.tm_min, v.tm_hour, v.tm_mday, v.tm_mon, v.tm_year, v.tm_wday, v.tm_yday, v.tm_isdst};
  }
  return k;
}

// Reverses LocalTime in the same local time zone. tm_isdst is passed on so that an hour that
// occurs twice when the clocks go back keeps its meaning; tm_wday and tm_yday are left out because
// mktime works them out itself.
time_t TimeValue(const KXTime& k) {
  struct tm v {};
  v.tm_sec = k.tm_sec;
  v.tm_min = k.tm_min;
  v.tm_hour = k.tm_hour;
  v.tm_mday = k.tm_mday;
  v.tm_mon = k.tm_mon;
  v.tm_year = k.tm_year;
  v.tm_isdst = k.tm_isdst;
  // A zeroed KXTime stands for an unset time. Without this test mktime would normalise day 0 of
  // month 0 to 31 December 1899 instead.
  if (k.tm_mday == 0 && k.tm_year == 0) return 0;
  time_t t = mktime(&v);
  return t == -1 ? 0 : t;
}

void KXAppProfile::StampLockTime() { lockingdatetime = LocalTime(std::time(nullptr)); }

// N is deduced from both arrays, so comparing fields of different sizes does not compile. strncmp
// stops at the terminator, so leftover bytes behind a shorter text do not count.
template <size_t N>
static bool SameText(const char (&a)[N], const char (&b)[N]) {
  return std::strncmp(a, b, N) == 0;
}

// The save code uses this to decide whether the directory needs a write, so a new member has to be
// added here or a change to it alone would go unsaved. The constructor stamps the current time, so
// two fresh profiles made in different seconds are unequal.
bool KXAppProfile::operator==(const KXAppProfile& o) const {
  return customerid == o.customerid && appprofid == o.appprofid && appmediatype == o.appmediatype &&
         SameText(appdescr, o.appdescr) && SameText(appname, o.appname) &&
         spokennamerecorded == o.spokennamerecorded && SameText(appspokenname, o.appspokenname) &&
         SameText(verffaxnum, o.verffaxnum) && verffaxnummodifiable == o.verffaxnummodifiable &&
         SameText(verfcontactid, o.verfcontactid) && updatepsswdneeded == o.updatepsswdneeded &&
         std::memcmp(updatepsswd, o.updatepsswd, 8) == 0 && mntadnthrudial == o.mntadnthrudial &&
         SameText(expansiondigits, o.expansiondigits) && enforcedial == o.enforcedial &&
         importable == o.importable && compiledok == o.compiledok && comfprmtmodifiable == o.comfprmtmodifiable &&
         SameText(lockingpc, o.lockingpc) && SameText(lockinguser, o.lockinguser) &&
         std::memcmp(&lockingdatetime, &o.lockingdatetime, sizeof lockingdatetime) == 0 &&
         volumeid == o.volumeid && appvernum == o.appvernum && SameText(runfilepath, o.runfilepath) &&
         SameText(rllfilepath, o.rllfilepath) && SameText(misafilepath, o.misafilepath) && visible == o.visible &&
         apppreviousvernum == o.apppreviousvernum && modnum == o.modnum;
}

// Depends on spokennamerecorded, so that flag has to be set before the call.
void KXAppProfile::ResetSpokenName() {
  if (spokennamerecorded)
    std::strcpy(appspokenname, "\\_9999");
  else
    appspokenname[0] = 0;
}

// Has to stay in step with FromRecord, or a member would be lost on a round trip. The password
// goes by memcpy because it is 8 raw bytes in which a zero is data, not an end.
int KXAppProfile::ToRecord(KXAppRecord& r) const {
  r.customerid = customerid;
  r.appprofid = appprofid;
  r.appvernum = appvernum;
  r.appmediatype = appmediatype;
  ctext::CopyBoundedField(r.appdescr, appdescr);
  ctext::CopyBoundedField(r.appname, appname);
  r.spokennamerecorded = spokennamerecorded;
  ctext::CopyBoundedField(r.appspokenname, appspokenname);
  ctext::CopyBoundedField(r.verffaxnum, verffaxnum);
  r.verffaxnummodifiable = verffaxnummodifiable;
  ctext::CopyBoundedField(r.verfcontactid, verfcontactid);
  r.updatepsswdneeded = updatepsswdneeded;
  std::memcpy(r.updatepsswd, updatepsswd, 8);
  r.mntadnthrudial = mntadnthrudial;
  ctext::CopyBoundedField(r.expansiondigits, expansiondigits);
  r.enforcedial = enforcedial;
  r.importable = importable;
  r.compiledok = compiledok;
  r.comfprmtmodifiable = comfprmtmodifiable;
  ctext::CopyBoundedField(r.lockingpc, lockingpc);
  ctext::CopyBoundedField(r.lockinguser, lockinguser);
  r.lockingdatetime = lockingdatetime;
  r.volumeid = volumeid;
  r.apppreviousvernum = apppreviousvernum;
  ctext::CopyBoundedField(r.runfilepath, runfilepath);
  ctext::CopyBoundedField(r.rllfilepath, rllfilepath);
  ctext::CopyBoundedField(r.misafilepath, misafilepath);
  r.visible = visible;
  r.modnum = modnum;
  return 0;
}

// Overwrites the lock time that the constructor stamped along with the rest. expansiondigits and
// enforcedial come in here but not through Parse, as they are not among the directory attributes.
int KXAppProfile::FromRecord(const KXAppRecord& r) {
  customerid = r.customerid;
  appprofid = r.appprofid;
  appvernum = r.appvernum;
  appmediatype = r.appmediatype;
  ctext::CopyBoundedField(appdescr, r.appdescr);
  ctext::CopyBoundedField(appname, r.appname);
  spokennamerecorded = r.spokennamerecorded;
  ctext::CopyBoundedField(appspokenname, r.appspokenname);
  ctext::CopyBoundedField(verffaxnum, r.verffaxnum);
  verffaxnummodifiable = r.verffaxnummodifiable;
  ctext::CopyBoundedField(verfcontactid, r.verfcontactid);
  updatepsswdneeded = r.updatepsswdneeded;
  std::memcpy(updatepsswd, r.updatepsswd, 8);
  mntadnthrudial = r.mntadnthrudial;
  ctext::CopyBoundedField(expansiondigits, r.expansiondigits);
  enforcedial = r.enforcedial;
  importable = r.importable;
  compiledok = r.compiledok;
  comfprmtmodifiable = r.comfprmtmodifiable;
  ctext::CopyBoundedField(lockingpc, r.lockingpc);
  ctext::CopyBoundedField(lockinguser, r.lockinguser);
  lockingdatetime = r.lockingdatetime;
  volumeid = r.volumeid;
  apppreviousvernum = r.apppreviousvernum;
  ctext::CopyBoundedField(runfilepath, r.runfilepath);
  ctext::CopyBoundedField(rllfilepath, r.rllfilepath);
  ctext::CopyBoundedField(misafilepath, r.misafilepath);
  visible = r.visible;
  modnum = r.modnum;
  return 0;
}

namespace KXAppProfileInterface {

// Parse takes the values by position, so an attribute added, dropped or moved on one side alone
// would shift the following values into the wrong fields.
static void ProfileAttrs(CAttrList& a) {
  a.Add({"appprofid", "customerid", "appmediatype", "importable", "compiledok", "appvernum", "appdescr", "appname",
         "spokennamerecorded", "appspokenname", "verffaxnum", "verffaxnummodifiable", "verfcontactid",
         "updatepsswdneeded", "updatepsswd", "mntadnthrudial", "comfprmtmodifiable", "volumeid", "runfilepath",
         "rllfilepath", "misafilepath", "visible", "lockingpc", "lockinguser", "lockingdatetime",
         "apppreviousvernum", "modnum"});
}

template <size_t N>
static bool Text(std::string& t, char (&field)[N]) {
  // The value is read into a string first, and the array size N then goes to CopyField as the
  // limit. When no value is left the field keeps what it had.
  std::string v;
  if (!NextValue(t, v)) return false;
  CopyField(field, N, v);
  return true;
}

// Works on a copy of the text because NextValue uses it up, and on a local profile that replaces
// the target as a whole at the end. Members that have no attribute, expansiondigits and
// enforcedial, therefore return to their defaults in the target.
bool Parse(const std::string& valueText, KXAppProfile& target) {
  std::string t = valueText;
  KXAppProfile p;
  int32_t v = 0;
  auto Int = [&](int& field) {
    if (!NextValue(t, v)) return false;
    field = v;
    return true;
  };
  std::string pw;
  time_t when = 0;
  // The && chain fixes the reading order and stops at the first value that is missing. The
  // password is taken as text here and decoded once the whole chain has succeeded.
  bool ok = Int(p.appprofid) && Int(p.customerid) && Int(p.appmediatype) && Int(p.importable) &&
            Int(p.compiledok) && Int(p.appvernum) && Text(t, p.appdescr) && Text(t, p.appname) &&
            Int(p.spokennamerecorded) && Text(t, p.appspokenname) && Text(t, p.verffaxnum) &&
            Int(p.verffaxnummodifiable) && Text(t, p.verfcontactid) && Int(p.updatepsswdneeded) &&
            NextValue(t, pw) && Int(p.mntadnthrudial) && Int(p.comfprmtmodifiable) && Int(p.volumeid) &&
            Text(t, p.runfilepath) && Text(t, p.rllfilepath) && Text(t, p.misafilepath) && Int(p.visible) &&
            Text(t, p.lockingpc) && Text(t, p.lockinguser) && NextTimeValue(t, when) && Int(p.apppreviousvernum) &&
            Int(p.modnum);
  if (!ok) return false;
  // At most 16 hex digits, stopping at the first that is not one.
  unsigned char bytes[9] = {};
  size_t digits = 0;
  while (digits < 16 && digits < pw.size() && std::isxdigit(static_cast<unsigned char>(pw[digits]))) ++digits;
  // A byte needs two digits, so clearing the lowest bit drops an unpaired last one: for 1A2B3
  // digits is 5, rounded down to 4, and 1A2B gives the bytes 0x1A and 0x2B with the other six left
  // at zero.
  std::string hex = pw.substr(0, digits & ~size_t(1));
  HexDecode(hex.c_str(), bytes, hex.size());
  std::memcpy(p.updatepsswd, bytes, 8);
  p.lockingdatetime = LocalTime(when);
  target = p;
  return true;
}

}  // namespace KXAppProfileInterface

// The filter names no version, as the lock is recorded for the application as a whole. On false,
// pc and user keep what the caller put in them, which SearchAppProfileState uses as its fallback.
bool ReadLockHolder(int customerId, int appId, std::string& pc, std::string& user) {
  CLDAP* l = CLDAP::GetInstance();
  CLdapFilter f("APPLICATION");
  f.AddCondition("appid", appId, kEq);
  f.AddCondition("customerid", customerId, kEq);
  CAttrList a;
  a.Add({"lockingpc", "lockinguser"});
  std::string text;
  if (FAILED(l->Search(f, a, true)) || FAILED(l->GetNext(text)) || text.empty()) return false;
  pc.clear();
  user.clear();
  NextValue(text, pc);
  NextValue(text, user);
  return true;
}

namespace KXAppProfileInterface {

static int SearchWith(KXAppProfile* profile, const CLdapFilter& filter) {
  if (!profile) {
    WriteClientLog(1, "KXAppProfileInterface::Search - AppProfile pointer = NULL!\n");
    return KX_FAILED;
  }
  CLDAP* l = CLDAP::GetInstance();
  CAttrList attrs;
  ProfileAttrs(attrs);
  if (FAILED(l->Search(filter, attrs, true))) {
    l->LogDirectoryErrors("KXAppProfileInterface::Search (search)");
    return KX_IMPORT_QUERY;
  }
  WriteClientLog(3, "KXAppProfileInterface::Search OK, Filter=%s\n", filter.text().c_str());
  std::string text;
  if (FAILED(l->GetNext(text))) {
    l->LogDirectoryErrors("KXAppProfileInterface::Search (getNext)");
    return KX_FAILED;
  }
  // No match, and a text that Parse rejects, both end in 0 with the profile untouched. A caller
  // that must tell the difference passes a fresh profile and tests whether appprofid is still 0,
  // as the save operations do.
  if (!text.empty()) Parse(text, *profile);
  return 0;
}

int Search(KXAppProfile* profile, int customerId, int appId, int version) {
  CLdapFilter f("APPPROFILE");
  f.AddCondition("appprofid", appId, kEq);
  f.AddCondition("customerid", customerId, kEq);
  if (version != -1) f.AddCondition("appvernum", version, kEq);
  return SearchWith(profile, f);
}

int Search(KXAppProfile* profile, const CLdapFilter& filter) { return SearchWith(profile, filter); }

// The four attributes have to be read in the order they are requested. The result is also 0 when
// no entry matches or the text ends early, so 0 alone does not prove that the lock owner was set.
int SearchAppProfileState(int customerId, int appId, int version, KXState& state, const char* userName) {
  CLDAP* l = CLDAP::GetInstance();
  CAttrList attrs;
  attrs.Add({"lockingpc", "lockinguser", "importable", "compiledok"});
  CLdapFilter f("APPPROFILE");
  f.AddCondition("appprofid", appId, kEq);
  f.AddCondition("customerid", customerId, kEq);
  f.AddCondition("appvernum", version, kEq);
  if (FAILED(l->Search(f, attrs, true))) {
    l->LogDirectoryErrors("KXAppProfileInterface::SearchAppProfileState (Search)");
    return KX_IMPORT_QUERY;
  }
  std::string text;
  if (FAILED(l->GetNext(text))) {
    l->LogDirectoryErrors("KXAppProfileInterface::SearchAppProfileState (getNext)");
    return KX_FAILED;
  }
  if (text.empty()) return 0;
  // Logged before the values are read, because NextValue uses the text up.
  WriteClientLog(3, "KXAppProfileInterface::State, \n\tAttribs:%s\n\tValues:%s\n", attrs.text().c_str(), text.c_str());
  std::string pc, user;
  int32_t importable = 0, compiled = 0;
  if (!NextValue(text, pc)) return 0;
  if (!NextValue(text, user)) return 0;
  if (!NextValue(text, importable)) return 0;
  state.SetExported(importable);
  if (!NextValue(text, compiled)) return 0;
  state.SetComplete(compiled);
  // The directory's record of the lock holder decides; a profile keeps the
  // lock fields of its last save after the lock is gone.
  ReadLockHolder(customerId, appId, pc, user);
  // The PC name alone does not make a lock one's own. With lock user OPER1 and userName oper1 the
  // case-blind match gives LockedByMe whatever the PC; a PC without a user, or a lock met with a
  // null userName, gives LockedByOther.
  if (pc.empty() && user.empty())
    state.SetLockOwner(LockedByNone);
  else if (!user.empty() && userName && strcasecmp(user.c_str(), userName) == 0)
    state.SetLockOwner(LockedByMe);
  else
    state.SetLockOwner(LockedByOther);  // an empty lock user is nobody's own lock
  return 0;
}

// Appends 23 of the 27 attributes that Parse reads: the three keys belong to the DN, and modnum is
// not written. Names go with the values, so the order is free here, but the last call alone passes
// true, so new attributes belong before it.
void CreateAttrValList(const KXAppProfile& p, std::string& out) {
  AppendAttrValue(out, "appmediatype", p.appmediatype, false);
  AppendAttrValue(out, "appdescr", p.appdescr, false);
  AppendAttrValue(out, "appname", p.appname, false);
  AppendAttrValue(out, "appspokenname", p.appspokenname, false);
  AppendAttrValue(out, "spokennamerecorded", p.spokennamerecorded, false);
  AppendAttrValue(out, "verffaxnum", p.verffaxnum, false);
  AppendAttrValue(out, "verffaxnummodifiable", p.verffaxnummodifiable, false);
  AppendAttrValue(out, "verfcontactid", p.verfcontactid, false);
  AppendAttrValue(out, "updatepsswdneeded", p.updatepsswdneeded, false);
  // Eight bytes give 16 hex digits, the most that Parse reads back.
  AppendAttrValue(out, "updatepsswd", HexEncode(p.updatepsswd, 8), false);
  AppendAttrValue(out, "mntadnthrudial", p.mntadnthrudial, false);
  AppendAttrValue(out, "importable", p.importable, false);
  AppendAttrValue(out, "compiledok", p.compiledok, false);
  AppendAttrValue(out, "comfprmtmodifiable", p.comfprmtmodifiable, false);
  AppendAttrValue(out, "volumeid", p.volumeid, false);
  AppendAttrValue(out, "runfilepath", p.runfilepath, false);
  AppendAttrValue(out, "rllfilepath", p.rllfilepath, false);
  AppendAttrValue(out, "misafilepath", p.misafilepath, false);
  AppendAttrValue(out, "visible", p.visible, false);
  AppendAttrValue(out, "lockingpc", p.lockingpc, false);
  AppendAttrValue(out, "lockinguser", p.lockinguser, false);
  AppendTimeValue(out, "lockingdatetime", TimeValue(p.lockingdatetime), false);
  AppendAttrValue(out, "apppreviousvernum", p.apppreviousvernum, true);
}

// The DN is built from current, so different keys in updated do not move the entry.
int Update(const KXAppProfile& current, KXAppProfile& updated) {
  WriteClientLog(2, "KXAppProfileInterface::Update\n");
  std::string dn = MakeDn({{"appprofid", std::to_string(current.appprofid)},
                           {"customerid", std::to_string(current.customerid)},
                           {"appvernum", std::to_string(current.appvernum)}});
  std::string values;
  CreateAttrValList(updated, values);
  CLDAP* l = CLDAP::GetInstance();
  if (FAILED(l->Modify(dn, values, true))) {
    l->LogDirectoryErrors("KXAppProfileInterface::Update");
    return KX_DIR_SEARCH;
  }
  WriteClientLog(2, "KXAppProfileInterface::Modify OK, \tDN:%s\n", dn.c_str());
  // modnum is not among the values sent, so it is stepped on in memory, from 4 to 5 for example,
  // and only after the directory accepted the change.
  updated.modnum = current.modnum + 1;
  return 0;
}

}  // namespace KXAppProfileInterface
}  // namespace kxc
