/*
 * Reads the server's lists through the client library and copies them into plain rows. A reader
 * clears its output, lets the library allocate an array held by Owned, checks for failure and
 * copies entries until one with a zero or empty key marks the end. Rows hold their own strings, so
 * they stay valid once Owned frees the array. ReadApplications may fetch a second list to bring
 * the lock names up to date.
 */
#include <kxclient/kxclient.h>

#include "serverlists.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace kxsession {
namespace {

template <size_t N>
std::string Text(const char (&field)[N]) {
  // A text that fills all N bytes has no terminator; strnlen then stops at N.
  return std::string(field, strnlen(field, N));
}

// Frees what the client library allocated when the scope ends.
template <class T>
struct Owned {
  // The library writes the array's address into p, so the array is freed on the early returns too.
  T* p = nullptr;
  ~Owned() {
    if (p) KXFreeAllocatedMemory(p);
  }
};

}  // namespace

int ReadResPermLists(std::vector<ResPermRow>& out) {
  out.clear();
  Owned<KXResPermEntry> list;
  const int status = KXResPermToDisplay(&list.p);
  if (status != 0) return status;
  for (const KXResPermEntry* e = list.p; e && e->rplid != 0; ++e) out.push_back({e->rplid, Text(e->rplname)});
  return 0;
}

int ReadLanguages(std::vector<LanguageRow>& out) {
  out.clear();
  Owned<KXLanguageEntry> list;
  const int status = KXLanguagesToDisplay(&list.p);
  if (status != 0) return status;
  for (const KXLanguageEntry* e = list.p; e && e->customerid != 0; ++e)
    out.push_back({e->vpromptlangid, e->locallangid, e->customerid, e->modnum, Text(e->locallangname)});
  return 0;
}

int ReadVolumes(std::vector<VolumeRow>& out) {
  out.clear();
  Owned<KXVolumeEntry> list;
  const int status = KXVolumeToDisplay(&list.p);
  if (status != 0) return status;
  for (const KXVolumeEntry* e = list.p; e && e->volumenum != 0; ++e) out.push_back({e->volumenum, Text(e->volumetext)});
  return 0;
}

bool ReadVoiceForms(std::vector<VoiceFormRow>& out) {
  out.clear();
  Owned<KXVoiceFormEntry> list;
  KXVoiceFormsToDisplay(&list.p);
  // The call's result is not used here: a null array means failure, while an array whose first
  // vfid is empty is a success with no rows.
  if (!list.p) return false;
  for (const KXVoiceFormEntry* e = list.p; e->vfid[0] != 0; ++e) out.push_back({Text(e->vfid), Text(e->vftitle)});
  return true;
}

int ReadApplications(int mode, int currentId, std::vector<AppRow>& out) {
  out.clear();
  Owned<KXAppListEntry> list;
  const int status = KXFilesToDisplay(&list.p, mode, 1, currentId);
  if (status != 0) return status;
  for (const KXAppListEntry* e = list.p; e && e->customerid != 0 && e->appid != 0; ++e) {
    AppRow r;
    r.id = e->appid;
    r.volumeId = e->volumeid;
    r.modificationNumber = e->modnum;
    r.name = Text(e->appname);
    r.description = Text(e->appdescr);
    r.lockingPc = Text(e->lockingpc);
    r.lockingUser = Text(e->lockinguser);
    out.push_back(std::move(r));
  }
  // A profile keeps the name of the last user who held it; the lock as the
  // server holds it now is in the list of locked applications.
  if (mode == 5 || std::none_of(out.begin(), out.end(), [](const AppRow& r) { return !r.lockingUser.empty(); }))
    return 0;
  // Reached only when the mode is not 5 and at least one row names a locking user, which spares
  // the second call otherwise.
  Owned<KXAppListEntry> locked;
  if (KXFilesToDisplay(&locked.p, 5, 1, currentId) != 0) return 0;  // the profiles' names stay
  std::map<int, std::pair<std::string, std::string>> held;
  for (const KXAppListEntry* e = locked.p; e && e->customerid != 0 && e->appid != 0; ++e)
    held[e->appid] = {Text(e->lockingpc), Text(e->lockinguser)};
  for (AppRow& r : out) {
    // If application 12 came with user "ann" but is not among the held ones, both its lock names
    // are emptied.
    auto it = held.find(r.id);
    r.lockingPc = it == held.end() ? std::string() : it->second.first;
    r.lockingUser = it == held.end() ? std::string() : it->second.second;
  }
  return 0;
}

}  // namespace kxsession
