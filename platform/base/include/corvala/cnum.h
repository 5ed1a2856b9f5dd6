// Numbers in the C locale, whatever the process locale: the one conversion
// between numbers and text for every file, setting and source the system
// reads or writes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace cnum {

// Whole-text parsers: true only when all of `text` is the number (no blanks,
// no trailing characters) and it fits. Integers take an optional sign; base
// 16 also takes a leading "0x"/"0X".
bool ParseInt(std::string_view text, long long& out, int base = 10);
bool ParseUInt(std::string_view text, unsigned long long& out, int base = 10);
// Decimal or scientific form with an optional sign ("1.5", "-2e3", ".5",
// "5."); "inf" and "nan" are refused.
bool ParseDouble(std::string_view text, double& out);

// Prefix scanners in the manner of strtol/strtod: skip leading blanks (space,
// tab, CR, LF, VT, FF), read the longest number at the front and return the
// count of characters used from `text`, or 0 when no number starts there
// (`out` is then 0). An integer that does not fit is clamped and sets
// *overflow. ScanDouble reads the forms ParseDouble takes.
std::size_t ScanInt(std::string_view text, long long& out, int base = 10, bool* overflow = nullptr);
std::size_t ScanDouble(std::string_view text, double& out);

// Formatting. FormatFixed is printf's "%.*f"; FormatShortest the shortest
// text that reads back to the same double; FormatGeneral printf's "%.*g".
std::string FormatInt(long long v);
std::string FormatUInt(unsigned long long v, int base = 10, bool upper = false);
std::string FormatFixed(double v, int precision = 6);
std::string FormatShortest(double v);
std::string FormatGeneral(double v, int precision = 6);

}  // namespace cnum
