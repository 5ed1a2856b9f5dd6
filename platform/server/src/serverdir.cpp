#include "serverdir.h"

#include "util.h"

#include <sodium.h>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace wendrel {

namespace {

struct Kept {
  std::string key;
  LDAP* ld = nullptr;
  pid_t pid = 0;
};

// A few connections at most: one for each component at work at once.
constexpr size_t kMostKept = 8;

std::mutex& KeptLock() {
  static std::mutex* m = new std::mutex;  // as long as the list
  return *m;
}

std::vector<Kept>& KeptConnections() {
  static std::vector<Kept>* kept = new std::vector<Kept>;  // outlives the components' static ends
  return *kept;
}

std::string KeyOf(const RootInfo& info) {
  return info.root + '\n' + info.host + '\n' + std::to_string(info.ldapPort) + '\n' + info.suffix;
}

// Nothing may wait on a resting connection: anything to read (the server's
// notice of disconnection, or its end) or an error means it is closed.
bool StillOpen(LDAP* ld) {
  int fd = -1;
  if (ldap_get_option(ld, LDAP_OPT_DESC, &fd) != LDAP_OPT_SUCCESS || fd < 0) return false;
  pollfd p{fd, POLLIN | POLLRDHUP, 0};
  return ::poll(&p, 1, 0) == 0;
}

}  // namespace

LDAP* ServerConnect(const RootInfo& info, std::string* error) {
  util::IgnoreBrokenPipes();
  if (info.ldapPort <= 0) {
    if (error) *error = "the server is not running";
    return nullptr;
  }
  std::string secret;
  if (!ReadServerSecret(info.root, secret, error)) return nullptr;
  LDAP* ld = nullptr;
  std::string uri = "ldap://" + info.host + ":" + std::to_string(info.ldapPort);
  int rc = ldap_initialize(&ld, uri.c_str());
  if (rc == LDAP_SUCCESS) {
    int v3 = LDAP_VERSION3;
    ldap_set_option(ld, LDAP_OPT_PROTOCOL_VERSION, &v3);
    timeval tv{5, 0};
    ldap_set_option(ld, LDAP_OPT_NETWORK_TIMEOUT, &tv);
    ldap_set_option(ld, LDAP_OPT_REFERRALS, LDAP_OPT_OFF);
    berval cred{ber_len_t(secret.size()), secret.data()};
    std::string dn = ServerDn(info.suffix);
    rc = ldap_sasl_bind_s(ld, dn.c_str(), LDAP_SASL_SIMPLE, &cred, nullptr, nullptr, nullptr);
  }
  sodium_memzero(secret.data(), secret.size());
  if (rc != LDAP_SUCCESS) {
    if (error) *error = std::string("the server's own login failed: ") + ldap_err2string(rc);
    if (ld) ldap_unbind_ext_s(ld, nullptr, nullptr);
    return nullptr;
  }
  return ld;
}

LDAP* TakeServerConnection(const RootInfo& info, std::string* error) {
  const std::string key = KeyOf(info);
  for (;;) {
    LDAP* ld = nullptr;
    {
      std::lock_guard<std::mutex> hold(KeptLock());
      auto& kept = KeptConnections();
      for (size_t i = kept.size(); i-- > 0;)
        if (kept[i].key == key && kept[i].pid == getpid()) {
          ld = kept[i].ld;
          kept.erase(kept.begin() + long(i));
          break;
        }
    }
    if (!ld) return ServerConnect(info, error);
    if (StillOpen(ld)) return ld;
    ldap_unbind_ext_s(ld, nullptr, nullptr);
  }
}

void GiveBackServerConnection(const RootInfo& info, LDAP* ld) {
  if (!ld) return;
  {
    std::lock_guard<std::mutex> hold(KeptLock());
    auto& kept = KeptConnections();
    // A connection of a process this one was forked from is left alone.
    kept.erase(std::remove_if(kept.begin(), kept.end(), [](const Kept& k) { return k.pid != getpid(); }), kept.end());
    if (kept.size() < kMostKept && StillOpen(ld)) {
      kept.push_back(Kept{KeyOf(info), ld, getpid()});
      return;
    }
  }
  ldap_unbind_ext_s(ld, nullptr, nullptr);
}

}  // namespace wendrel
