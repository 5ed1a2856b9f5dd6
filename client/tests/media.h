// Real WAV and TIFF files for the import tests.
#pragma once
#include <string>

namespace kxtest {
bool WriteWav(const std::string& path);   // 0.1 s of a tone, 8 kHz, 16-bit mono
bool WriteTiff(const std::string& path);  // one bilevel page of 64 by 32
}
