/*
 * Keeps login contexts as values in the user's directory entry and holds no state between calls. A
 * search answer becomes a ContextEntry, which RecordsOf splits into parsed records and secrets;
 * RemoveEnded and the public functions then collect changes in an Ops, sent as one LDAP modify
 * that applies whole or not at all. For batched reads, AskContextEntry comes before the batch's
 * Wait and TakeContextEntry after it. Requests running side by side are told apart by deleting the
 * exact record text that was read: the delete fails once another request has replaced it.
 */
#include "contexts.h"

#include "requests.h"
#include "util.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

namespace wendrel {

namespace {

struct MsgFree {
  void operator()(LDAPMessage* m) const { ldap_msgfree(m); }
};

// Zero padding to ten digits makes byte order agree with time order, which the filter in
// RemoveEndedContexts needs, and puts the hash at offset 11. 42 gives "0000000042"; a negative
// time becomes ten zeros.
std::string Stamp(long when) {
  char buf[24];  // the widest long and its terminator
  std::snprintf(buf, sizeof buf, "%010ld", std::max(0L, when));
  return buf;
}

struct Record {
  long when = 0;
  // `value` keeps the whole text as read, since a delete must name the stored value exactly.
  std::string hash, value;
};

const char* const kContextAttrs[] = {"wdcontext", "userPassword"};

// The values of a user entry's answer to the context search.
ContextEntry EntryOf(LDAP* ld, int rc, LDAPMessage* res) {
  // A failed search and an empty answer both give found = false. The values are copied out, so the
  // entry may outlive `res`, which stays the caller's to free.
  ContextEntry out;
  LDAPMessage* e = rc == LDAP_SUCCESS && res ? ldap_first_entry(ld, res) : nullptr;
  if (!e) return out;
  out.found = true;
  berval** bv = ldap_get_values_len(ld, e, "wdcontext");
  for (int i = 0; bv && bv[i]; ++i) out.records.emplace_back(bv[i]->bv_val, bv[i]->bv_len);
  ldap_value_free_len(bv);
  bv = ldap_get_values_len(ld, e, "userPassword");
  for (int i = 0; bv && bv[i]; ++i) {
    std::string v(bv[i]->bv_val, bv[i]->bv_len);
    // Passwords under another scheme are left out here, so no removal below can touch them.
    if (v.rfind("{SHA256}", 0) == 0) out.secrets.push_back(v);
  }
  ldap_value_free_len(bv);
  bv = ldap_get_values_len(ld, e, "wduserstate");
  for (int i = 0; bv && bv[i]; ++i) out.states.emplace_back(bv[i]->bv_val, bv[i]->bv_len);
  ldap_value_free_len(bv);
  return out;
}

// The records of an entry as read (well-formed values only).
void RecordsOf(const ContextEntry& entry, std::vector<Record>& records, std::vector<std::string>& secrets) {
  // A value needs ten characters, a space and at least one more: "1700000000 {SHA256}ab" gives
  // when 1700000000 and hash "{SHA256}ab". Other values are dropped, and a secret named only by
  // such a value then counts as having no live record.
  records.clear();
  for (const std::string& v : entry.records)
    if (v.size() > 11 && v[10] == ' ') records.push_back(Record{util::ToInt(v.substr(0, 10), 0), v.substr(11), v});
  secrets = entry.secrets;
}

// The user entry's records and context secrets ({SHA256} passwords).
bool Read(LDAP* ld, const std::string& dn, std::vector<Record>& records, std::vector<std::string>& secrets) {
  char* attrs[] = {const_cast<char*>(kContextAttrs[0]), const_cast<char*>(kContextAttrs[1]), nullptr};
  LDAPMessage* res = nullptr;
  int rc = ldap_search_ext_s(ld, dn.c_str(), LDAP_SCOPE_BASE, "(objectClass=*)", attrs, 0, nullptr, nullptr, nullptr,
                             1, &res);
  std::unique_ptr<LDAPMessage, MsgFree> hold(res);
  ContextEntry entry = EntryOf(ld, rc, res);
  if (!entry.found) return false;
  RecordsOf(entry, records, secrets);
  return true;
}

// Three parallel vectors, one index per pair of operation and attribute. Values for the same pair
// are gathered under one LDAPMod, and pairs are sent in the order first added.
struct Ops {
  std::vector<std::string> names;
  std::vector<int> kinds;
  std::vector<std::vector<std::string>> values;
  void Add(int op, const char* name, const std::string& value) {
    for (size_t i = 0; i < names.size(); ++i)
      if (kinds[i] == op && names[i] == name) {
        values[i].push_back(value);
        return;
      }
    names.push_back(name);
    kinds.push_back(op);
    values.push_back({value});
  }
  int Run(LDAP* ld, const std::string& dn) {
    // With nothing to change, no request is sent and the result is success.
    if (names.empty()) return LDAP_SUCCESS;
    std::vector<LDAPMod> mods(names.size());
    std::vector<std::vector<berval>> bvs(names.size());
    std::vector<std::vector<berval*>> ptrs(names.size());
    std::vector<LDAPMod*> list;
    for (size_t i = 0; i < names.size(); ++i) {
      // The bervals point into `values` and `ptrs` points into `bvs`, with no copies made. Each
      // bvs[i] is therefore filled before its addresses are taken, and none of these vectors may
      // change until the modify returns.
      for (auto& v : values[i]) bvs[i].push_back(berval{ber_len_t(v.size()), v.data()});
      for (auto& b : bvs[i]) ptrs[i].push_back(&b);
      ptrs[i].push_back(nullptr);
      mods[i].mod_op = kinds[i] | LDAP_MOD_BVALUES;
      mods[i].mod_type = const_cast<char*>(names[i].c_str());
      mods[i].mod_bvalues = ptrs[i].data();
      list.push_back(&mods[i]);
    }
    list.push_back(nullptr);
    return ldap_modify_ext_s(ld, dn.c_str(), list.data(), nullptr, nullptr);
  }
};

// Adds to `ops` the removal of every ended context of the entry, and of
// every secret without a live record; `keep` is a hash left alone.
void RemoveEnded(const std::vector<Record>& records, const std::vector<std::string>& secrets, long idle, long now,
                 const std::string& keep, Ops& ops) {
  std::vector<std::string> live;
  for (const Record& r : records) {
    // The limit itself is still live: with idle 3600 and now 10000, a record of 6400 stays and one
    // of 6399 goes. A hash with several records keeps its secret while one of them is live.
    if (now - r.when > idle) ops.Add(LDAP_MOD_DELETE, "wdcontext", r.value);
    else live.push_back(r.hash);
  }
  for (const std::string& s : secrets)
    if (s != keep && std::find(live.begin(), live.end(), s) == live.end()) ops.Add(LDAP_MOD_DELETE, "userPassword", s);
}

}  // namespace

// An idle time of 600 gives 150 seconds, 3600 gives the cap of 300. The stored last use may lag
// behind the real one by up to this much, so a context can end that much early.
long ContextRefreshSeconds(long idle) { return std::min(idle / 4, 300L); }

size_t AskContextEntry(Batch& batch, LDAP* ld, const std::string& userDn, bool withState) {
  std::vector<std::string> attrs = {kContextAttrs[0], kContextAttrs[1]};
  if (withState) attrs.push_back("wduserstate");
  return batch.Search(ld, userDn, LDAP_SCOPE_BASE, "(objectClass=*)", attrs, 1);
}

ContextEntry TakeContextEntry(const Batch& batch, size_t at) {
  return EntryOf(batch.Connection(at), batch.Code(at), batch.Result(at));
}

// Removals and the new secret and record share one modify, so a secret is not stored without its
// record.
int AddContext(LDAP* ld, const std::string& dn, const std::string& hash, long idle) {
  std::vector<Record> records;
  std::vector<std::string> secrets;
  if (!Read(ld, dn, records, secrets)) return LDAP_NO_SUCH_OBJECT;
  long now = long(std::time(nullptr));
  Ops ops;
  RemoveEnded(records, secrets, idle, now, "", ops);
  ops.Add(LDAP_MOD_ADD, "userPassword", hash);
  ops.Add(LDAP_MOD_ADD, "wdcontext", Stamp(now) + " " + hash);
  return ops.Run(ld, dn);
}

// Makes no search of its own: `read` decides what is removed. *record is emptied when the write
// fails, but left untouched when the entry was not found.
int AddContext(LDAP* ld, const std::string& dn, const std::string& hash, long idle, const ContextEntry& read,
               std::string* record) {
  if (!read.found) return LDAP_NO_SUCH_OBJECT;
  std::vector<Record> records;
  std::vector<std::string> secrets;
  RecordsOf(read, records, secrets);
  long now = long(std::time(nullptr));
  Ops ops;
  RemoveEnded(records, secrets, idle, now, "", ops);
  const std::string mine = Stamp(now) + " " + hash;
  ops.Add(LDAP_MOD_ADD, "userPassword", hash);
  ops.Add(LDAP_MOD_ADD, "wdcontext", mine);
  int rc = ops.Run(ld, dn);
  if (record) *record = rc == LDAP_SUCCESS ? mine : std::string();
  return rc;
}

// `hold` keeps the answer until the call below returns. A failed search comes out as
// LDAP_INVALID_CREDENTIALS, not as its own code.
int UseContext(LDAP* reader, const std::function<LDAP*()>& server, const std::string& dn, const std::string& hash,
               long idle) {
  char* attrs[] = {const_cast<char*>(kContextAttrs[0]), const_cast<char*>(kContextAttrs[1]), nullptr};
  LDAPMessage* res = nullptr;
  int rc = ldap_search_ext_s(reader, dn.c_str(), LDAP_SCOPE_BASE, "(objectClass=*)", attrs, 0, nullptr, nullptr,
                             nullptr, 1, &res);
  std::unique_ptr<LDAPMessage, MsgFree> hold(res);
  return UseContext(EntryOf(reader, rc, res), server, dn, hash, idle);
}

int UseContext(const ContextEntry& read, const std::function<LDAP*()>& server, const std::string& dn,
               const std::string& hash, long idle, std::string* record) {
  if (record) record->clear();
  std::vector<Record> records;
  std::vector<std::string> secrets;
  if (!read.found) return LDAP_INVALID_CREDENTIALS;
  RecordsOf(read, records, secrets);
  long now = long(std::time(nullptr));
  auto mine = std::find_if(records.begin(), records.end(), [&](const Record& r) { return r.hash == hash; });
  if (mine == records.end() || now - mine->when > idle) {
    // Ended: the server removes it, and the user's other ended ones, with
    // their secrets (which only the server reads).
    LDAP* ld = server();
    // This read refills `records`, so `mine` is invalid from here on. Removal is judged on the
    // fresh values, which spares a context renewed since the first read. Its outcome does not
    // alter the answer.
    if (ld && Read(ld, dn, records, secrets)) {
      Ops ops;
      RemoveEnded(records, secrets, idle, now, "", ops);
      ops.Run(ld, dn);
    }
    return LDAP_INVALID_CREDENTIALS;
  }
  // With idle 3600, a last use 299 seconds ago returns here without asking for the server's
  // connection; at 300 the record is rewritten.
  if (now - mine->when < ContextRefreshSeconds(idle)) {
    if (record) *record = mine->value;
    return LDAP_SUCCESS;
  }
  LDAP* ld = server();
  if (!ld) return LDAP_UNAVAILABLE;
  Ops ops;
  const std::string fresh = Stamp(now) + " " + hash;
  // Deleting the old text and adding the new in one modify lets only one of several simultaneous
  // requests move the record on.
  ops.Add(LDAP_MOD_DELETE, "wdcontext", mine->value);
  ops.Add(LDAP_MOD_ADD, "wdcontext", fresh);
  int rc = ops.Run(ld, dn);
  // When another request won, the call succeeds but *record stays empty; RemoveContext given that
  // empty text reads the entry first.
  if (record && rc == LDAP_SUCCESS) *record = fresh;
  // Another request of the same context wrote it first.
  return rc == LDAP_NO_SUCH_ATTRIBUTE || rc == LDAP_TYPE_OR_VALUE_EXISTS ? LDAP_SUCCESS : rc;
}

int RemoveContext(LDAP* ld, const std::string& dn, const std::string& hash) {
  std::vector<Record> records;
  std::vector<std::string> secrets;
  if (!Read(ld, dn, records, secrets)) return LDAP_NO_SUCH_OBJECT;
  Ops ops;
  for (const Record& r : records)
    if (r.hash == hash) ops.Add(LDAP_MOD_DELETE, "wdcontext", r.value);
  // Deleting a value that is absent would fail the whole modify, so the secret is named only if it
  // was read. With neither record nor secret left, Run returns success.
  if (std::find(secrets.begin(), secrets.end(), hash) != secrets.end()) ops.Add(LDAP_MOD_DELETE, "userPassword", hash);
  return ops.Run(ld, dn);
}

// The length test comes first because compare throws when its start lies past the end. The hash
// must match too, so a record of another context is not deleted. Any failure of the quick write,
// whatever its code, leads to the reading version.
int RemoveContext(LDAP* ld, const std::string& dn, const std::string& hash, const std::string& record) {
  // The record as last seen and the secret, in one write that fails whole
  // when either is no longer there (another request moved the record on):
  // then they are read first.
  if (record.size() > 11 && record.compare(11, std::string::npos, hash) == 0) {
    Ops ops;
    ops.Add(LDAP_MOD_DELETE, "wdcontext", record);
    ops.Add(LDAP_MOD_DELETE, "userPassword", hash);
    if (ops.Run(ld, dn) == LDAP_SUCCESS) return LDAP_SUCCESS;
  }
  return RemoveContext(ld, dn, hash);
}

int RemoveEndedContexts(LDAP* ld, const std::string& suffix, long idle) {
  // A record is longer than the bare stamp, so one exactly at the limit sorts after it and is not
  // matched, agreeing with the strict comparison in RemoveEnded.
  long now = long(std::time(nullptr));
  // Entries with a record older than the idle time (texts compare byte-wise).
  std::string filter = "(&(objectClass=WENDRELUSER)(wdcontext<=" + Stamp(now - idle) + "))";
  char* noAttrs[] = {const_cast<char*>(LDAP_NO_ATTRS), nullptr};
  LDAPMessage* res = nullptr;
  int rc = ldap_search_ext_s(ld, suffix.c_str(), LDAP_SCOPE_SUBTREE, filter.c_str(), noAttrs, 0, nullptr, nullptr,
                             nullptr, 0, &res);
  std::unique_ptr<LDAPMessage, MsgFree> hold(res);
  // At the size limit the entries that did arrive are still handled; the others wait for a later
  // run.
  if (rc != LDAP_SUCCESS && rc != LDAP_SIZELIMIT_EXCEEDED) return rc;
  for (LDAPMessage* e = res ? ldap_first_entry(ld, res) : nullptr; e; e = ldap_next_entry(ld, e)) {
    char* dn = ldap_get_dn(ld, e);
    std::string d = dn ? dn : "";
    ldap_memfree(dn);
    std::vector<Record> records;
    std::vector<std::string> secrets;
    // The search returned names only, so the values are read now, just before the write. An entry
    // that cannot be read is skipped.
    if (d.empty() || !Read(ld, d, records, secrets)) continue;
    Ops ops;
    RemoveEnded(records, secrets, idle, now, "", ops);
    // The result is ignored so that one entry's failure does not stop the rest.
    ops.Run(ld, d);
  }
  return LDAP_SUCCESS;
}

}  // namespace wendrel
