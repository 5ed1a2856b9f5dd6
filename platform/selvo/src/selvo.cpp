// The keyed 8-byte password check value.
#include <selvo.h>

#include <corvala/atomicfile.h>
#include <corvala/paths.h>

#include <sodium.h>

#include <cstring>
#include <string>

namespace {

constexpr size_t kKeyHexDigits = 2 * crypto_shorthash_KEYBYTES;

// An environment root wins over the configuration file; an unreadable or empty file gives an empty
// string, which ReadKey reports as SELVO_NO_ROOT.
std::string ServerRoot() {
  std::string root = cvfs::EnvOr("CORVALA_SERVER_ROOT", "");
  if (!root.empty()) return root;
  std::string text;
  if (!cvfs::ReadWholeFile(winpath::ConfigDir() + "/server-root", text)) return "";
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

short ReadKey(unsigned char key[crypto_shorthash_KEYBYTES]) {
  std::string root = ServerRoot();
  if (root.empty()) return SELVO_NO_ROOT;
  std::string text;
  if (!cvfs::ReadWholeFile(root + "/selvo.key", text)) return SELVO_NO_KEY;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  size_t len = 0;
  const char* end = nullptr;
  // Because end is passed, sodium_hex2bin can return 0 after stopping at a non-hex character, so
  // length and end are checked too: 30 good digits followed by ZZ give len 15 and end at offset
  // 30.
  bool ok = text.size() == kKeyHexDigits &&
            sodium_hex2bin(key, crypto_shorthash_KEYBYTES, text.data(), text.size(), nullptr, &len, &end) == 0 &&
            len == crypto_shorthash_KEYBYTES && end == text.data() + text.size();
  sodium_memzero(text.data(), text.size());
  return ok ? SELVO_OK : SELVO_BAD_KEY;
}

}  // namespace

extern "C" void Selvo_PwdEncrypt(const char* text, unsigned char* field, short* status) {
  if (!status) return;
  if (!text || !field) {
    *status = SELVO_BAD_ARGUMENT;
    return;
  }
  // sodium_init returns 1 when the library is already initialised, so only a negative result is a
  // failure.
  if (sodium_init() < 0) {
    *status = SELVO_CRYPTO;
    return;
  }
  unsigned char key[crypto_shorthash_KEYBYTES];
  short r = ReadKey(key);
  if (r == SELVO_OK) {
    unsigned char out[crypto_shorthash_BYTES];
    crypto_shorthash(out, reinterpret_cast<const unsigned char*>(text), std::strlen(text), key);
    std::memcpy(field, out, sizeof out);
  }
  // Wiped on failure as well, since a rejected key file may have filled part of the buffer.
  sodium_memzero(key, sizeof key);
  *status = r;
}
