// Text services for 8-bit Windows-1252 text: comparison, length, case and
// OEM conversion, code-page conversion, message formatting and the bounded
// printf, plus the interlocked counters.
//
// Comparison order of lstrcmpA and lstrcmpiA ("word sort"). Two texts are
// compared in up to four passes; a later pass only decides when every earlier
// pass found the texts equal:
//   1. Primary: the texts with every hyphen '-' and apostrophe '\'' (and the
//      soft hyphen 0xAD) removed, each remaining character reduced to its
//      primary weight. Primary weights rank, lowest first:
//        control characters (1..31, 127 and the unused 0x81 0x8D 0x8F 0x90 0x9D),
//        then blank and punctuation and symbols in character-code order
//        (space ! " # $ % & ( ) * , . / : ; ? @ [ \ ] ^ _ ` { | } ~ and the
//        8-bit symbols 0x80..0xBF that are not letters),
//        then the digits 0..9 (the superscripts 1, 2, 3 with their digit, after it),
//        then the letters a..z; an accented letter has the weight of its base
//        letter (a: a-grave ... a-ring, c: c-cedilla, e: e-grave ..., n: n-tilde,
//        o: o-grave ... o-slash, s: s-caron, u, y: y-acute y-diaeresis,
//        z: z-caron); the ligatures ae and oe sort as a and o, sharp s as s, thorn as t,
//        eth as d; upper and lower case have the same weight.
//      A shorter text that is a prefix of the other sorts first.
//   2. Accents: character by character, the plain letter before its accented
//      forms (in character-code order of the lower-case forms).
//   3. Case (lstrcmpA only): character by character, lower case before upper
//      case.
//   4. Hyphens and apostrophes: the full texts are walked together; at the
//      first place where they differ the text with a hyphen or apostrophe
//      there sorts after ("coop" < "co-op"), two of them by code (apostrophe
//      before hyphen: "co'op" < "co-op"), and a text that ends first sorts
//      first. Texts that differ only there are still ordered.
// lstrcmpiA runs passes 1, 2 and 4 with both texts lower-cased; texts that
// differ only in case compare equal. The result is negative, 0 or positive
// (always -1, 0 or 1). A null pointer sorts before every text, two null
// pointers are equal.
#pragma once
#include <cstdarg>
#include <win/types.h>

int lstrcmpA(LPCSTR lpString1, LPCSTR lpString2);
int lstrcmpiA(LPCSTR lpString1, LPCSTR lpString2);
#define lstrcmp lstrcmpA
#define lstrcmpi lstrcmpiA
int lstrlenA(LPCSTR lpString);  // 0 for a null pointer
#define lstrlen lstrlenA
LPSTR lstrcpyA(LPSTR lpString1, LPCSTR lpString2);
// Copies at most iMaxLength - 1 characters and always terminates.
LPSTR lstrcpynA(LPSTR lpString1, LPCSTR lpString2, int iMaxLength);
LPSTR lstrcatA(LPSTR lpString1, LPCSTR lpString2);
#define lstrcpy lstrcpyA
#define lstrcpyn lstrcpynA
#define lstrcat lstrcatA

// Case conversion in place for a text (returns it); a value below 0x10000
// given as the pointer is one character, converted and returned the same way.
LPSTR CharUpperA(LPSTR lpsz);
LPSTR CharLowerA(LPSTR lpsz);
DWORD CharUpperBuffA(LPSTR lpsz, DWORD cchLength);
DWORD CharLowerBuffA(LPSTR lpsz, DWORD cchLength);
BOOL IsCharAlphaA(CHAR ch);
BOOL IsCharAlphaNumericA(CHAR ch);
BOOL IsCharUpperA(CHAR ch);
BOOL IsCharLowerA(CHAR ch);
#define CharUpper CharUpperA
#define CharLower CharLowerA

// Windows-1252 <-> OEM code page 850. Source and destination may be the same
// buffer. Characters without an equivalent become '?' (OEM) or '_' (ANSI).
BOOL CharToOemA(LPCSTR pSrc, LPSTR pDst);
BOOL OemToCharA(LPCSTR pSrc, LPSTR pDst);
BOOL CharToOemBuffA(LPCSTR lpszSrc, LPSTR lpszDst, DWORD cchDstLength);
BOOL OemToCharBuffA(LPCSTR lpszSrc, LPSTR lpszDst, DWORD cchDstLength);

#define CP_ACP 0
#define CP_OEMCP 1
#define CP_1252 1252
#define CP_UTF8 65001
#define MB_PRECOMPOSED 0x00000001
#define MB_ERR_INVALID_CHARS 0x00000008
#define WC_NO_BEST_FIT_CHARS 0x00000400

// Code pages CP_ACP (= 1252) and CP_UTF8. WCHAR is wchar_t (32 bits here):
// UTF-16 surrogates are not produced, one WCHAR holds one code point.
// cbMultiByte / cchWideChar of -1 include the terminating zero. With a zero
// output size the needed size is returned; too small an output gives 0 and
// ERROR_INSUFFICIENT_BUFFER.
int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                        LPWSTR lpWideCharStr, int cchWideChar);
int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                        LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar,
                        LPBOOL lpUsedDefaultChar);

#define FORMAT_MESSAGE_ALLOCATE_BUFFER 0x00000100
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200
#define FORMAT_MESSAGE_FROM_STRING 0x00000400
#define FORMAT_MESSAGE_FROM_HMODULE 0x00000800
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000
#define FORMAT_MESSAGE_ARGUMENT_ARRAY 0x00002000
#define FORMAT_MESSAGE_MAX_WIDTH_MASK 0x000000FF
#define LANG_NEUTRAL 0x00
#define SUBLANG_NEUTRAL 0x00
#define SUBLANG_DEFAULT 0x01
#define MAKELANGID(p, s) ((((WORD)(s)) << 10) | (WORD)(p))

// FormatMessageA from a string (FORMAT_MESSAGE_FROM_STRING; FROM_SYSTEM gives
// a short English text for the error codes of <win/errors.h>).
// Inserts %1..%99, each with an optional printf format "!fmt!" (default
// "!s!"); "%%" is '%', "%n" a line break (CR LF), "%r" a CR, "%t" a tab,
// "%0" ends the output without a line break, "%." '.', "%!" '!', "% " a
// blank. Line breaks of the text are kept, or become blanks with the width
// FORMAT_MESSAGE_MAX_WIDTH_MASK; other widths are not applied. With
// FORMAT_MESSAGE_ARGUMENT_ARRAY, Arguments is a DWORD_PTR* array in place of
// a va_list*: a text insert is a pointer, a number insert the value.
// With FORMAT_MESSAGE_ALLOCATE_BUFFER, lpBuffer is really an LPSTR* that
// receives a LocalAlloc'ed buffer (free it with LocalFree); nSize is then the
// least size to allocate. Otherwise nSize bounds the output including the
// zero; too small gives 0 and ERROR_INSUFFICIENT_BUFFER. An insert beyond the
// arguments given (only known for an argument array) or a bad "!fmt!" gives 0
// and ERROR_INVALID_PARAMETER. Returns the characters written without the zero.
DWORD FormatMessageA(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId,
                     LPSTR lpBuffer, DWORD nSize, va_list* Arguments);
// The argument-array form with a known count: inserts beyond nArgs are refused.
DWORD FormatMessageArrayA(DWORD dwFlags, LPCSTR lpSource, LPSTR lpBuffer, DWORD nSize,
                          const DWORD_PTR* args, DWORD nArgs);

#define LMEM_FIXED 0x0000
#define LMEM_ZEROINIT 0x0040
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)
#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_ZEROINIT 0x0040
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)
HLOCAL LocalAlloc(UINT uFlags, SIZE_T uBytes);
HLOCAL LocalFree(HLOCAL hMem);  // null on success
// Global memory: a moveable block is never moved, so Lock returns the block.
HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes);
LPVOID GlobalLock(HGLOBAL hMem);
BOOL GlobalUnlock(HGLOBAL hMem);
HGLOBAL GlobalFree(HGLOBAL hMem);
SIZE_T GlobalSize(HGLOBAL hMem);

// printf with the Windows subset: %[-][#][0][width][.precision][l|h]
// c d i u x X s and %%; no floating point; never writes more than 1024
// characters including the zero (the Windows limit) and always terminates.
// Returns the characters written without the zero.
int wsprintfA(LPSTR lpOut, LPCSTR lpFmt, ...);
int wvsprintfA(LPSTR lpOut, LPCSTR lpFmt, va_list arglist);
// Bounded form: writes at most cchOut characters including the zero.
int wnsprintfA(LPSTR lpOut, int cchOut, LPCSTR lpFmt, ...);
int wvnsprintfA(LPSTR lpOut, int cchOut, LPCSTR lpFmt, va_list arglist);
#define wsprintf wsprintfA
#define wvsprintf wvsprintfA

LONG InterlockedIncrement(LONG volatile* Addend);
LONG InterlockedDecrement(LONG volatile* Addend);
LONG InterlockedExchange(LONG volatile* Target, LONG Value);
