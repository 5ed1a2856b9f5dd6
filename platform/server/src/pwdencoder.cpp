// "Wendrel.PwdEncoder": a password's encoded form, a keyed one-way value
// (BLAKE2b under the server's key) in 32 hex digits. It identifies a password
// without revealing it and cannot be used to log in.
#include <server/serverroot.h>
#include <server/wendrel.h>

#include "bean_internal.h"
#include "util.h"

#include <sodium.h>

namespace wendrel {
namespace {

class PwdEncoder : public ComObject<PwdEncoder, IPwdEncoder> {
 public:
  bool Supports(REFIID riid) const { return riid == IID_IPwdEncoder; }
  HRESULT Encode(BSTR password, BSTR* encoded) override {
    if (!encoded) return E_POINTER;
    *encoded = nullptr;
    if (sodium_init() < 0) return ComSetError(E_FAIL, L"Wendrel.PwdEncoder", L"1#libsodium could not start");
    unsigned char key[16], out[16];
    std::string why;
    if (!ReadShortHashKey(key, &why))
      return ComSetError(E_FAIL, L"Wendrel.PwdEncoder", (L"2#" + util::Wide(why)).c_str());
    std::string pw = util::Utf8(password);
    crypto_generichash(out, sizeof out, reinterpret_cast<const unsigned char*>(pw.data()), pw.size(), key, sizeof key);
    sodium_memzero(key, sizeof key);
    sodium_memzero(pw.data(), pw.size());
    char hex[33];
    sodium_bin2hex(hex, sizeof hex, out, sizeof out);
    *encoded = util::Bstr(hex);
    return S_OK;
  }
};

}  // namespace

HRESULT CreatePwdEncoder(REFIID riid, void** ppv) { return PwdEncoder::CreateInstance(riid, ppv); }

}  // namespace wendrel
