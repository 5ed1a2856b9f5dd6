// Windows-1252 text: the one conversion between the system's 8-bit text and
// Unicode. The five bytes Windows-1252 leaves unassigned (0x81, 0x8D, 0x8F,
// 0x90, 0x9D) map to the C1 control characters of the same value and back,
// as Windows does, so every byte survives a round trip.
#pragma once
#include <string>
#include <string_view>

namespace cp1252 {

char32_t ToUnicode(unsigned char byte);
// The byte for a code point, or -1 when Windows-1252 has none.
int FromUnicode(char32_t cp);

// Whole texts. FromUtf8 writes `fallback` for a code point without a byte
// and for an invalid UTF-8 sequence, and sets *lossy when it did.
std::string ToUtf8(std::string_view text);
std::string FromUtf8(std::string_view utf8, char fallback = '?', bool* lossy = nullptr);

// Case mapping of Windows-1252 letters (A-Z, the Latin-1 letters, Š, Œ, Ž
// and Ÿ); other bytes map to themselves.
unsigned char ToLower(unsigned char byte);
unsigned char ToUpper(unsigned char byte);
bool IEquals(std::string_view a, std::string_view b);

}  // namespace cp1252
