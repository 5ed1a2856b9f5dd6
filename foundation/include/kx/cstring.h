// CString: the 8-bit, reference-counted text string with copy on write.
//
// Copies share one buffer; a writer first takes a private copy. A buffer can
// be locked to one string (nRefs -1), which then never shares it. Every empty
// string points at this deliverable's one static empty block.
#pragma once
#include <cstdarg>
#include <cstdint>
#include <windows.h>

struct CStringData {
  int32_t nRefs;         // sharers; -1 locked
  int32_t nDataLength;   // characters in use, without the terminator
  int32_t nAllocLength;  // capacity, without the terminator
  char* data() { return reinterpret_cast<char*>(this + 1); }
};

// The shared empty block of this deliverable (nRefs -1, length 0, text "").
extern CStringData* const afxDataNil;

class CString;
template <class T>
const T& KXFormatArg(const T& v);
const char* KXFormatArg(const CString& s);

class CString {
 public:
  CString();
  CString(const CString& src);
  CString(const char* psz);  // a value below 0x10000 is a string-table id
  CString(char ch, int nRepeat = 1);
  CString(const char* pch, int nLength);
  CString(const wchar_t* psz);
  ~CString();

  int GetLength() const { return GetData()->nDataLength; }
  BOOL IsEmpty() const { return GetData()->nDataLength == 0; }
  operator const char*() const { return m_pchData; }
  CStringData* GetData() const { return reinterpret_cast<CStringData*>(m_pchData) - 1; }
  int GetAllocLength() const { return GetData()->nAllocLength; }
  char GetAt(int nIndex) const;
  char operator[](int nIndex) const { return GetAt(nIndex); }
  void SetAt(int nIndex, char ch);

  const CString& operator=(const CString& src);
  const CString& operator=(const char* psz);
  const CString& operator=(char ch);
  const CString& operator=(const wchar_t* psz);

  const CString& operator+=(const char* psz);
  const CString& operator+=(char ch);
  const CString& operator+=(const CString& src);

  friend CString operator+(const CString& a, const CString& b);
  friend CString operator+(const CString& a, const char* b);
  friend CString operator+(const char* a, const CString& b);
  friend CString operator+(const CString& a, char b);
  friend CString operator+(char a, const CString& b);

  int Compare(const char* psz) const;        // lstrcmpA
  int CompareNoCase(const char* psz) const;  // lstrcmpiA

  CString Mid(int nFirst, int nCount) const;
  CString Mid(int nFirst) const;
  CString Left(int nCount) const;
  CString Right(int nCount) const;
  CString SpanIncluding(const char* pszCharSet) const;
  CString SpanExcluding(const char* pszCharSet) const;

  int Find(char ch) const;
  int Find(const char* pszSub) const;
  int ReverseFind(char ch) const;
  int FindOneOf(const char* pszCharSet) const;

  void MakeUpper();
  void MakeLower();
  void MakeReverse();
  void TrimLeft();
  void TrimRight();
  void AnsiToOem();
  void OemToAnsi();

  char* GetBuffer(int nMinBufLength);
  void ReleaseBuffer(int nNewLength = -1);
  char* GetBufferSetLength(int nNewLength);
  void FreeExtra();
  char* LockBuffer();
  void UnlockBuffer();
  void Empty();

  // Loads the text of nID from the main program's string table; TRUE when
  // the text is not empty. A missing id gives the empty text.
  BOOL LoadStringA(UINT nID);

  // printf-style. The buffer is sized from the format before formatting;
  // output that would not fit it leaves the string empty and returns FALSE.
  // A CString argument is passed as its characters.
  template <class... A>
  BOOL Format(const char* pszFormat, const A&... args) {
    return FormatText(pszFormat, KXFormatArg(args)...);
  }
  template <class... A>
  BOOL Format(UINT nFormatID, const A&... args) {
    return FormatId(nFormatID, KXFormatArg(args)...);
  }
  BOOL FormatV(const char* pszFormat, va_list args);
  // The system message formatter, inserts %1, %2 ... taken as text pointers.
  template <class... A>
  void FormatMessage(const char* pszFormat, const A&... args) {
    FormatMessageText(pszFormat, KXFormatArg(args)...);
  }
  template <class... A>
  void FormatMessage(UINT nFormatID, const A&... args) {
    FormatMessageId(nFormatID, KXFormatArg(args)...);
  }

  BOOL FormatText(const char* pszFormat, ...);
  BOOL FormatId(UINT nFormatID, ...);
  void FormatMessageText(const char* pszFormat, ...);
  void FormatMessageId(UINT nFormatID, ...);

 private:
  char* m_pchData;

  void Init();
  void AllocBuffer(int nLen);
  void Release();
  static void Release(CStringData* pData);
  void AllocCopy(CString& dest, int nCopyLen, int nCopyIndex, int nExtraLen) const;
  void AssignCopy(int nSrcLen, const char* pszSrc);
  void ConcatCopy(int nSrc1Len, const char* pszSrc1, int nSrc2Len, const char* pszSrc2);
  void ConcatInPlace(int nSrcLen, const char* pszSrc);
  void CopyBeforeWrite();
  void AllocBeforeWrite(int nLen);
  void FormatMessageV(const char* pszFormat, va_list* args);
};

// Arguments of the variable-argument formatters: a CString goes as its
// characters, anything else unchanged.
template <class T>
inline const T& KXFormatArg(const T& v) {
  return v;
}
inline const char* KXFormatArg(const CString& s) { return s; }

inline bool operator==(const CString& a, const CString& b) { return a.Compare(b) == 0; }
inline bool operator==(const CString& a, const char* b) { return a.Compare(b) == 0; }
inline bool operator==(const char* a, const CString& b) { return b.Compare(a) == 0; }
inline bool operator!=(const CString& a, const CString& b) { return a.Compare(b) != 0; }
inline bool operator!=(const CString& a, const char* b) { return a.Compare(b) != 0; }
inline bool operator!=(const char* a, const CString& b) { return b.Compare(a) != 0; }
inline bool operator<(const CString& a, const CString& b) { return a.Compare(b) < 0; }
inline bool operator<(const CString& a, const char* b) { return a.Compare(b) < 0; }
inline bool operator<(const char* a, const CString& b) { return b.Compare(a) > 0; }
inline bool operator>(const CString& a, const CString& b) { return a.Compare(b) > 0; }
inline bool operator>(const CString& a, const char* b) { return a.Compare(b) > 0; }
inline bool operator>(const char* a, const CString& b) { return b.Compare(a) < 0; }
inline bool operator<=(const CString& a, const CString& b) { return a.Compare(b) <= 0; }
inline bool operator<=(const CString& a, const char* b) { return a.Compare(b) <= 0; }
inline bool operator<=(const char* a, const CString& b) { return b.Compare(a) >= 0; }
inline bool operator>=(const CString& a, const CString& b) { return a.Compare(b) >= 0; }
inline bool operator>=(const CString& a, const char* b) { return a.Compare(b) >= 0; }
inline bool operator>=(const char* a, const CString& b) { return b.Compare(a) <= 0; }

// Arrays of strings constructed, destroyed and copied in place.
void ConstructElements(CString* pElements, int nCount);
void DestructElements(CString* pElements, int nCount);
void CopyElements(CString* pDest, const CString* pSrc, int nCount);

// The nIndex-th piece (0-based) of pszFull between chSep separators. FALSE
// with rString untouched for a null text; FALSE with rString emptied when
// there are fewer pieces.
BOOL ExtractSubString(CString& rString, const char* pszFull, int nIndex, char chSep);

// hash = hash * 33 + character, from 0, unsigned 32-bit.
UINT HashKey(const char* key);

// Conversions with the system ANSI code page. Into a buffer of nCount
// bytes/characters: converts the whole source and its terminator, writes a
// zero at the last converted position, returns the count written (at most
// nCount). By pointer: a null source gives null; the target is first emptied.
int KXWideToAnsi(char* pszOut, const wchar_t* pszIn, int nCount);
int KXAnsiToWide(wchar_t* pszOut, const char* pszIn, int nCount);
char* KXWideToAnsiPtr(char* pszOut, const wchar_t* pszIn, int nCount);
wchar_t* KXAnsiToWidePtr(wchar_t* pszOut, const char* pszIn, int nCount);
