// selvo: the 8-byte password field of the server's records. Eight bytes are
// too few to hold a password reversibly, so the field is a keyed check value:
// libsodium's crypto_shorthash (SipHash-2-4) of the password text under the
// server's key. The server compares check values and never sees the
// password; a field cannot be turned back into the password.
//
// The key is the file selvo.key in the server root: 32 hex digits (16 bytes)
// and a line end, made by the server at init (mode 0600). The root is
// $CORVALA_SERVER_ROOT, else the path in $XDG_CONFIG_HOME/corvala/server-root.
// There is no built-in key: without a readable key the encryption fails.
#pragma once

// Status values of Selvo_PwdEncrypt.
enum : short {
  SELVO_OK = 0,
  SELVO_BAD_ARGUMENT = 1,  // a null text, field or status
  SELVO_NO_ROOT = 2,       // no server root is set
  SELVO_NO_KEY = 3,        // the key file cannot be read
  SELVO_BAD_KEY = 4,       // the key file does not hold 32 hex digits
  SELVO_CRYPTO = 5,        // the hash library failed to start
};

extern "C" {
// Fills the 8 bytes at `field` with the check value of `text` (a
// zero-terminated 8-bit text) and sets *status to SELVO_OK; on failure the
// field is left as it was and *status says why.
void Selvo_PwdEncrypt(const char* text, unsigned char* field, short* status);
}
