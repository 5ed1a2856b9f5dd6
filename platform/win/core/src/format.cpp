// FormatMessageA, the wsprintf family and the local and global heaps.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <win/errors.h>
#include <win/text.h>

#include "internal.h"

namespace {

// A printf conversion limited to what the Windows formatters accept: flags
// "-+ #0", a width, a precision, the sizes h l ll I64 I32 and one of
// c d i u o x X s p. Builds the C format in *cfmt; false when not valid.
struct Conversion {
  // Ready for snprintf with the size already translated: "08lX" is stored as "%08llX".
  std::string cfmt;
  char conv = 0;
  bool wide = false;  // 64-bit integer
};

// s holds the n characters after the '%', conversion letter included. Flags, width, precision and
// size are taken in this order, and exactly one letter must remain; a '*' width is therefore
// refused.
bool ParseConversion(const char* s, size_t n, Conversion& out, bool allowOctal) {
  size_t i = 0;
  std::string flags, width, prec, size;
  while (i < n && std::strchr("-+ #0", s[i])) flags += s[i++];
  while (i < n && s[i] >= '0' && s[i] <= '9') width += s[i++];
  if (i < n && s[i] == '.') {
    prec += s[i++];
    while (i < n && s[i] >= '0' && s[i] <= '9') prec += s[i++];
  }
  // prec includes its dot, so both limits allow four digits, up to 9999.
  if (width.size() > 4 || prec.size() > 5) return false;  // keeps widths sane
  if (i + 1 < n + 1 && i < n) {
    if (s[i] == 'h') { ++i; }
    else if (i + 1 < n && s[i] == 'l' && s[i + 1] == 'l') { i += 2; out.wide = true; }
    else if (s[i] == 'l') { ++i; }
    else if (i + 2 < n && s[i] == 'I' && s[i + 1] == '6' && s[i + 2] == '4') { i += 3; out.wide = true; }
    else if (i + 2 < n && s[i] == 'I' && s[i + 1] == '3' && s[i + 2] == '2') { i += 3; }
  }
  // Refuses an empty text and anything behind the letter: "5d" passes, "5dx" does not.
  if (i + 1 != n) return false;
  char c = s[i];
  if (!std::strchr(allowOctal ? "cdiuoxXsp" : "cdiuxXsp", c)) return false;
  out.conv = c;
  out.cfmt = "%" + flags + width + prec;
  // Integers are always formatted as long long, because AppendFormatted widens each of them to
  // that type; the two must change together.
  if (c == 's' || c == 'c' || c == 'p') out.cfmt += c;
  else out.cfmt += std::string("ll") + c;
  return true;
}

// value is one argument slot, and the conversion letter decides whether it is read as a text
// pointer, a character or a number.
void AppendFormatted(std::string& out, const Conversion& sp, uintptr_t value) {
  char buf[4200];
  int n;
  if (sp.conv == 's') {
    const char* text = reinterpret_cast<const char*>(value);
    n = std::snprintf(buf, sizeof buf, sp.cfmt.c_str(), text ? text : "(null)");
    if (n >= static_cast<int>(sizeof buf)) {  // a long text: no width can matter
      out += text ? text : "(null)";
      return;
    }
  } else if (sp.conv == 'c') {
    // The step through unsigned char keeps 8-bit characters from becoming negative.
    n = std::snprintf(buf, sizeof buf, sp.cfmt.c_str(), static_cast<int>(static_cast<unsigned char>(value)));
  } else if (sp.conv == 'p') {
    n = std::snprintf(buf, sizeof buf, sp.cfmt.c_str(), reinterpret_cast<void*>(value));
  } else if (sp.conv == 'd' || sp.conv == 'i') {
    // Without wide only the low 32 bits count and their sign is extended: 0xFFFFFFFF prints as -1
    // here, as 4294967295 in the unsigned branch.
    long long v = sp.wide ? static_cast<long long>(value) : static_cast<long long>(static_cast<int32_t>(value));
    n = std::snprintf(buf, sizeof buf, sp.cfmt.c_str(), v);
  } else {
    unsigned long long v = sp.wide ? static_cast<unsigned long long>(value)
                                   : static_cast<unsigned long long>(static_cast<uint32_t>(value));
    n = std::snprintf(buf, sizeof buf, sp.cfmt.c_str(), v);
  }
  // snprintf returns the length it wanted, not what it wrote: a number with width 9999 is cut to
  // the 4199 characters in buf. A negative n, an error, adds nothing.
  if (n > 0) out.append(buf, static_cast<size_t>(std::min(n, static_cast<int>(sizeof buf) - 1)));
}

struct Insert {
  int number;
  Conversion conv;
};

// Formats `fmt` with inserts fetched by `arg(number)`; false on a bad insert.
template <class ArgFn>
bool FormatInserts(const char* fmt, bool ignoreInserts, unsigned width, ArgFn arg, std::string& out) {
  // Each branch moves p itself, because the sequences differ in length. Inserted text goes
  // straight to out and is not scanned again, so a '%' in an argument has no effect.
  for (const char* p = fmt; *p;) {
    char c = *p;
    if (c == '\r' || c == '\n') {
      if (width == FORMAT_MESSAGE_MAX_WIDTH_MASK) {
        // Skips the CR so that a CR LF pair gives one blank, not two.
        if (c == '\r' && p[1] == '\n') ++p;
        out += ' ';
      } else {
        out += c;
      }
      ++p;
      continue;
    }
    if (c != '%') { out += c; ++p; continue; }
    char d = p[1];
    if (d == 0) { out += '%'; break; }
    // Only the '%' is copied here and the next round takes the character after it, so "%1" and
    // "%n" stay in the output as written.
    if (ignoreInserts) {
      out += c;
      ++p;
      continue;
    }
    if (d >= '1' && d <= '9') {
      int number = d - '0';
      p += 2;
      // At most two digits belong to the number: "%123" is insert 12 followed by the text "3".
      if (*p >= '0' && *p <= '9') number = number * 10 + (*p++ - '0');
      Conversion sp;
      if (*p == '!') {
        // The text between the marks goes to the parser: "%1!08lX!" passes "08lX". A missing
        // second mark makes the whole message fail.
        const char* end = std::strchr(p + 1, '!');
        if (!end || !ParseConversion(p + 1, static_cast<size_t>(end - p - 1), sp, true)) return false;
        p = end + 1;
      } else {
        ParseConversion("s", 1, sp, true);
      }
      uintptr_t value;
      if (!arg(number, value)) return false;
      AppendFormatted(out, sp, value);
      continue;
    }
    p += 2;
    switch (d) {
      // Ends the whole output, so text and inserts behind it are not looked at.
      case '0': return true;  // end, no line break
      case 'n': out += "\r\n"; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'b': out += ' '; break;
      default: out += d; break;  // %% %. %! "% "
    }
  }
  return true;
}

// Tells how many va_list slots FormatCommon has to read. It must read numbers just as
// FormatInserts does: "%2 %1" gives 2, "%%1" gives 0.
int MaxInsert(const char* fmt) {
  int best = 0;
  for (const char* p = fmt; *p; ++p) {
    if (*p != '%') continue;
    char d = p[1];
    if (d == 0) break;
    if (d >= '1' && d <= '9') {
      int number = d - '0';
      if (p[2] >= '0' && p[2] <= '9') number = number * 10 + (p[2] - '0');
      if (number > best) best = number;
    }
    ++p;  // skip the escaped character ("%%" included)
  }
  return best;
}

// Gives constant text that nobody frees, or null for an unlisted code, which FormatCommon turns
// into an error.
const char* SystemText(DWORD code) {
  switch (code) {
    case ERROR_SUCCESS: return "The operation completed successfully.";
    case ERROR_FILE_NOT_FOUND: return "The system cannot find the file specified.";
    case ERROR_PATH_NOT_FOUND: return "The system cannot find the path specified.";
    case ERROR_ACCESS_DENIED: return "Access is denied.";
    case ERROR_INVALID_HANDLE: return "The handle is invalid.";
    case ERROR_NOT_ENOUGH_MEMORY: return "Not enough memory resources are available to process this command.";
    case ERROR_NO_MORE_FILES: return "There are no more files.";
    case ERROR_FILE_EXISTS: return "The file exists.";
    case ERROR_INVALID_PARAMETER: return "The parameter is incorrect.";
    case ERROR_DISK_FULL: return "There is not enough space on the disk.";
    case ERROR_INSUFFICIENT_BUFFER: return "The data area passed to a system call is too small.";
    case ERROR_INVALID_NAME: return "The filename, directory name, or volume label syntax is incorrect.";
    case ERROR_MOD_NOT_FOUND: return "The specified module could not be found.";
    case ERROR_ALREADY_EXISTS: return "Cannot create a file when that file already exists.";
    case ERROR_MORE_DATA: return "More data is available.";
    case ERROR_NO_MORE_ITEMS: return "No more data is available.";
    default: return nullptr;
  }
}

DWORD Deliver(const std::string& text, DWORD flags, LPSTR buffer, DWORD size) {
  if (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
    if (!buffer) { SetLastError(ERROR_INVALID_PARAMETER); return 0; }
    // size is a minimum here, not a limit: a text of 5 characters with size 100 gets 100 bytes,
    // with size 0 it gets 6.
    size_t n = std::max<size_t>(text.size() + 1, size);
    char* mem = static_cast<char*>(LocalAlloc(LPTR, n));
    if (!mem) { SetLastError(ERROR_NOT_ENOUGH_MEMORY); return 0; }
    std::memcpy(mem, text.c_str(), text.size() + 1);
    *reinterpret_cast<LPSTR*>(buffer) = mem;
    return static_cast<DWORD>(text.size());
  }
  if (!buffer || text.size() + 1 > size) {
    // Leaves an empty text rather than old content when the result does not fit.
    if (buffer && size > 0) buffer[0] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return static_cast<DWORD>(text.size());
}

// Common path of both public functions: choose the text, prepare access to the arguments, expand
// into a string and deliver it. Arguments come from array if it is set, else from va; a negative
// count means that the array's length is unknown.
DWORD FormatCommon(DWORD flags, LPCVOID source, DWORD messageId, LPSTR buffer, DWORD size,
                   va_list* va, const DWORD_PTR* array, long count) {
  const char* fmt = nullptr;
  if (flags & FORMAT_MESSAGE_FROM_STRING) {
    fmt = static_cast<const char*>(source);
  } else if (flags & FORMAT_MESSAGE_FROM_SYSTEM) {
    fmt = SystemText(messageId);
    if (!fmt) { SetLastError(317 /* ERROR_MR_MID_NOT_FOUND */); return 0; }
  } else {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return 0;
  }
  if (!fmt) { SetLastError(ERROR_INVALID_PARAMETER); return 0; }
  bool ignore = (flags & FORMAT_MESSAGE_IGNORE_INSERTS) != 0;
  std::vector<uintptr_t> args;
  if (!ignore && !array && va) {
    // Arguments of a va_list are taken in order, one pointer-sized slot each.
    int n = MaxInsert(fmt);
    va_list copy;
    // Reading from a copy leaves the caller's va_list where it was.
    va_copy(copy, *va);
    // All slots are read beforehand because a va_list only runs forward, while a text may use "%2"
    // before "%1" or repeat an insert.
    for (int i = 0; i < n; ++i) args.push_back(va_arg(copy, uintptr_t));
    va_end(copy);
    count = n;
  }
  auto arg = [&](int number, uintptr_t& value) {
    if (array) {
      // With an unknown count there is no check, so the caller's array must cover the highest
      // insert number in the text.
      if (count >= 0 && number > count) return false;
      value = array[number - 1];
      return true;
    }
    // Also refuses every insert when no argument list was given, since args is then empty.
    if (number > static_cast<int>(args.size())) return false;
    value = args[static_cast<size_t>(number - 1)];
    return true;
  };
  std::string out;
  if (!FormatInserts(fmt, ignore, flags & FORMAT_MESSAGE_MAX_WIDTH_MASK, arg, out)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return Deliver(out, flags, buffer, size);
}

}  // namespace

DWORD FormatMessageA(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPSTR buffer,
                     DWORD size, va_list* arguments) {
  // With this flag the va_list pointer really points to an array of slots, hence the cast; -1 says
  // that its length is not known.
  if (flags & FORMAT_MESSAGE_ARGUMENT_ARRAY)
    return FormatCommon(flags, source, messageId, buffer, size, nullptr,
                        reinterpret_cast<const DWORD_PTR*>(arguments), -1);
  return FormatCommon(flags, source, messageId, buffer, size, arguments, nullptr, 0);
}

DWORD FormatMessageArrayA(DWORD flags, LPCSTR source, LPSTR buffer, DWORD size,
                          const DWORD_PTR* args, DWORD nArgs) {
  // Stands in for a null args so that the array path is still taken; it has one slot, so nArgs
  // must then not exceed 1.
  static const DWORD_PTR none[1] = {0};
  return FormatCommon(flags | FORMAT_MESSAGE_ARGUMENT_ARRAY, source, 0, buffer, size, nullptr,
                      args ? args : none, static_cast<long>(nArgs));
}

// --- wsprintf ---------------------------------------------------------------

int wvnsprintfA(LPSTR out, int cch, LPCSTR fmt, va_list ap) {
  if (!out || cch <= 0) return 0;
  if (!fmt) { out[0] = 0; return 0; }
  std::string s;
  va_list args;
  // Works on a copy, so the caller's list is not advanced and still needs its own va_end.
  va_copy(args, ap);
  // Stops once cch characters are collected, as the rest would be cut off anyway; later arguments
  // are then not read.
  for (const char* p = fmt; *p && s.size() < static_cast<size_t>(cch);) {
    if (*p != '%') { s += *p++; continue; }
    if (p[1] == '%') { s += '%'; p += 2; continue; }
    // q looks for the conversion letter within 16 characters, so a stray '%' does not search the
    // whole text. For "%5d" it stops at the d, and q - p = 2 passes "5d" to the parser.
    const char* q = p + 1;
    while (*q && !std::strchr("cdiuxXsp", *q) && q - p < 16) ++q;
    Conversion sp;
    if (!*q || !ParseConversion(p + 1, static_cast<size_t>(q - p), sp, false)) {
      // Copies just the '%' and uses up no argument, so the conversions after it still get theirs.
      s += *p++;  // not a conversion: copied as it stands
      continue;
    }
    uintptr_t value;
    // Each type read must have the size the caller passed, or all later arguments shift.
    // Characters and shorts arrive promoted to int.
    if (sp.conv == 's' || sp.conv == 'p') value = reinterpret_cast<uintptr_t>(va_arg(args, const void*));
    else if (sp.wide) value = static_cast<uintptr_t>(va_arg(args, long long));
    else value = static_cast<uintptr_t>(static_cast<uint32_t>(va_arg(args, int)));
    AppendFormatted(s, sp, value);
    p = q + 1;
  }
  va_end(args);
  // Keeps one place for the zero: with cch 5, "abcdef" is cut to "abcd" and 4 is returned.
  size_t n = std::min(s.size(), static_cast<size_t>(cch - 1));
  std::memcpy(out, s.data(), n);
  out[n] = 0;
  return static_cast<int>(n);
}

int wnsprintfA(LPSTR out, int cch, LPCSTR fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int n = wvnsprintfA(out, cch, fmt, ap);
  va_end(ap);
  return n;
}

int wvsprintfA(LPSTR out, LPCSTR fmt, va_list ap) { return wvnsprintfA(out, 1024, fmt, ap); }

int wsprintfA(LPSTR out, LPCSTR fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int n = wvnsprintfA(out, 1024, fmt, ap);
  va_end(ap);
  return n;
}

// --- local and global memory -------------------------------------------------

namespace {
// Blocks carry their size in front so that GlobalSize can answer.
struct BlockHeader {
  // The size the caller asked for, without this header.
  size_t size;
  // Holds kMagic while the block is allocated; Free clears it.
  size_t magic;
};
constexpr size_t kMagic = 0x4B584D454D424C4BULL;
// Of the flags only the zero-fill bit counts, and it has the same value for local and global
// memory. The caller gets the address just behind the header.
void* Alloc(UINT flags, size_t n) {
  auto* h = static_cast<BlockHeader*>((flags & LMEM_ZEROINIT) ? std::calloc(1, sizeof(BlockHeader) + n)
                                                            : std::malloc(sizeof(BlockHeader) + n));
  if (!h) { SetLastError(ERROR_NOT_ENOUGH_MEMORY); return nullptr; }
  h->size = n;
  h->magic = kMagic;
  return h + 1;
}
// Steps back from the caller's pointer to the header. It reads the bytes in front of p, so p must
// be a block start returned by Alloc, not a place inside a block.
BlockHeader* Header(void* p) {
  if (!p) return nullptr;
  BlockHeader* h = static_cast<BlockHeader*>(p) - 1;
  return h->magic == kMagic ? h : nullptr;
}
// Returns null on success and for a null pointer, and gives p back when the mark does not match,
// so a non-null result means failure.
void* Free(void* p) {
  if (!p) return nullptr;
  BlockHeader* h = Header(p);
  if (!h) { SetLastError(ERROR_INVALID_HANDLE); return p; }
  h->magic = 0;
  std::free(h);
  return nullptr;
}
}  // namespace

HLOCAL LocalAlloc(UINT flags, SIZE_T n) { return Alloc(flags, n); }
// Local and global blocks share one heap and one header, so either free function and GlobalSize
// work on both.
HLOCAL LocalFree(HLOCAL p) { return Free(p); }
HGLOBAL GlobalAlloc(UINT flags, SIZE_T n) { return Alloc(flags, n); }
// The handle is the block's address itself, so locking changes nothing and keeps no count.
LPVOID GlobalLock(HGLOBAL p) { return p; }
BOOL GlobalUnlock(HGLOBAL) { return FALSE; }
HGLOBAL GlobalFree(HGLOBAL p) { return Free(p); }
SIZE_T GlobalSize(HGLOBAL p) {
  BlockHeader* h = Header(p);
  // 0 stands for a null pointer or a wrong mark, but also for a block allocated with size 0.
  return h ? h->size : 0;
}
