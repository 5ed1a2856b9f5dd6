// The in-memory form of one APPPROFILE entry, its conversion to and from the
// designer's application record, and the directory operations on it.
#pragma once
#include <kxclient/kxclient.h>

#include <string>

namespace kxc {

class CLdapFilter;
class KXState;

struct KXAppProfile {
  int customerid = 0;
  int appprofid = 0;
  int appmediatype = 0;
  char appdescr[256] = {};
  char appname[61] = {};
  int spokennamerecorded = 0;
  char appspokenname[31] = {};
  char verffaxnum[21] = {};
  int verffaxnummodifiable = 0;
  char verfcontactid[31] = {};
  int updatepsswdneeded = 0;
  unsigned char updatepsswd[8] = {};
  int mntadnthrudial = 0;
  char expansiondigits[17] = {};
  int enforcedial = 0;
  int importable = 0;
  int compiledok = 0;
  int comfprmtmodifiable = 0;
  char lockingpc[31] = {};
  char lockinguser[40] = {};
  KXTime lockingdatetime{};
  int volumeid = 0;
  int appvernum = 65535;
  char runfilepath[101] = {};
  char rllfilepath[101] = {};
  char misafilepath[101] = {};
  int visible = 0;
  int apppreviousvernum = 65535;
  int modnum = 0;

  KXAppProfile() { StampLockTime(); }
  virtual ~KXAppProfile() = default;
  KXAppProfile(const KXAppProfile&) = default;
  KXAppProfile& operator=(const KXAppProfile&) = default;
  bool operator==(const KXAppProfile& o) const;
  bool operator!=(const KXAppProfile& o) const { return !(*this == o); }

  void StampLockTime();
  int ToRecord(KXAppRecord& r) const;
  int FromRecord(const KXAppRecord& r);
  void ResetSpokenName();
};

KXTime LocalTime(time_t t);
time_t TimeValue(const KXTime& t);

// The lock holder that the APPLICATION entry records (empty texts: none);
// false when the entry cannot be read.
bool ReadLockHolder(int customerId, int appId, std::string& pc, std::string& user);

namespace KXAppProfileInterface {
// Reads the entry (version -1: any) into the profile; 0 also when none
// matches (the profile is then unchanged), 38 a failed search, 60 a failed
// fetch or a null profile.
int Search(KXAppProfile* profile, int customerId, int appId, int version);
int Search(KXAppProfile* profile, const CLdapFilter& filter);
int SearchAppProfileState(int customerId, int appId, int version, KXState& state, const char* userName);
int Update(const KXAppProfile& current, KXAppProfile& updated);
void CreateAttrValList(const KXAppProfile& p, std::string& out);
// Fills a profile from one value text of the 27 attributes; false (the
// target unchanged) when it ends early.
bool Parse(const std::string& valueText, KXAppProfile& target);
}  // namespace KXAppProfileInterface

}  // namespace kxc
