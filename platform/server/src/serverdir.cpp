#include "serverdir.h"

#include "util.h"

#include <sodium.h>

namespace wendrel {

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

}  // namespace wendrel
