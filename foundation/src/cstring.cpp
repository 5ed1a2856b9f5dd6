/*
 * Implements a reference-counted string whose m_pchData points at the text just behind a
 * CStringData header holding the count, the text length and the room. A count above 1 means
 * shared, 1 means owned, and -1 means locked, though the static nil block carries -1 too. Copies
 * share a counted block, so code that changes text first goes through CopyBeforeWrite,
 * AllocBeforeWrite or GetBuffer to get a block of its own. After writing through a raw pointer,
 * ReleaseBuffer must set the length again. The end of the file holds array helpers, substring
 * extraction, a hash and ANSI/wide conversion.
 */
#include <kx/cstring.h>

#include <climits>
#include <cstring>
#include <new>

#include <kx/kxassert.h>

namespace {

// The empty block: header and a one-character text, never freed or counted.
struct NilBlock {
  CStringData hdr;
  char text[4];
};
// The count of -1 is also the mark of a locked block, so a test for a lock has to rule this block
// out with IsNil. Both lengths are 0, so any request for room allocates a real block.
NilBlock g_nil = {{-1, 0, 0}, {0, 0, 0, 0}};

char* NilChars() { return g_nil.text; }

bool IsNil(const CStringData* p) { return p == &g_nil.hdr; }

int SafeStrlen(const char* psz) { return psz == nullptr ? 0 : lstrlenA(psz); }

// Covers tab, line feed, vertical tab, form feed, carriage return and space, whatever the locale.
bool IsWhite(unsigned char c) { return (c >= 9 && c <= 13) || c == 32; }

}  // namespace

CStringData* const afxDataNil = &g_nil.hdr;

// ---------------------------------------------------------------------------
// Blocks

void CString::Init() { m_pchData = NilChars(); }

// Does not release the block held before; the caller must have released it or kept a pointer to
// it. The new block has count 1 and both lengths set to nLen, but only the terminator is written,
// so the caller fills the text. A zero or refused length leaves the nil block.
void CString::AllocBuffer(int nLen) {
  KX_ASSERT(nLen >= 0);
  KX_ASSERT(nLen < INT_MAX - 1);
  if (nLen <= 0 || nLen >= INT_MAX - 1) {
    Init();
    return;
  }
  // One byte beyond the text is for the terminator: nLen 5 takes the header plus 6 bytes, and the
  // '\0' goes to index 5.
  void* raw = ::operator new(sizeof(CStringData) + static_cast<size_t>(nLen) + 1);
  CStringData* pData = static_cast<CStringData*>(raw);
  pData->nRefs = 1;
  pData->nDataLength = nLen;
  pData->nAllocLength = nLen;
  pData->data()[nLen] = '\0';
  m_pchData = pData->data();
}

// Drops one reference and leaves m_pchData alone, so the caller must point the string elsewhere. A
// locked block goes from -1 to -2, which is why the test is <= 0 and not == 0.
void CString::Release(CStringData* pData) {
  if (IsNil(pData)) return;
  KX_ASSERT(pData->nRefs != 0);
  if (InterlockedDecrement(reinterpret_cast<LONG volatile*>(&pData->nRefs)) <= 0)
    ::operator delete(pData);
}

void CString::Release() {
  Release(GetData());
  Init();
}

// Only a count above 1 leads to a copy. An owned block, a locked one and the nil block stay as
// they are, so a caller must still not write characters into nil.
void CString::CopyBeforeWrite() {
  CStringData* pData = GetData();
  if (pData->nRefs > 1) {
    Release(pData);
    AllocBuffer(pData->nDataLength);
    memcpy(m_pchData, pData->data(), static_cast<size_t>(pData->nDataLength) + 1);
  }
  KX_ASSERT(GetData()->nRefs <= 1);
}

// A locked block belongs to one string until UnlockBuffer: when it has to
// be replaced by a larger one, the new block is locked in its turn.
void CString::AllocBeforeWrite(int nLen) {
  // The old text is not carried over when the block is replaced, so the caller has to write both
  // text and length afterwards.
  CStringData* pData = GetData();
  if (pData->nRefs > 1 || nLen > pData->nAllocLength) {
    // Read before Release, which may free the header.
    bool wasLocked = pData->nRefs == -1 && !IsNil(pData);
    Release();
    AllocBuffer(nLen);
    if (wasLocked && !IsNil(GetData())) GetData()->nRefs = -1;
  }
}

// Overwrites dest's pointer without releasing it, so dest must be a fresh, empty string. Its
// length becomes nCopyLen + nExtraLen, and the extra part is left for the caller to fill.
void CString::AllocCopy(CString& dest, int nCopyLen, int nCopyIndex, int nExtraLen) const {
  int nNewLen = nCopyLen + nExtraLen;
  if (nNewLen == 0) {
    dest.Init();
    return;
  }
  dest.AllocBuffer(nNewLen);
  if (nCopyLen > 0) memcpy(dest.m_pchData, m_pchData + nCopyIndex, static_cast<size_t>(nCopyLen));
}

void CString::AssignCopy(int nSrcLen, const char* pszSrc) {
  // The source may lie inside this string's own block: copy it first.
  if (nSrcLen > 0 && pszSrc >= m_pchData && pszSrc <= m_pchData + GetData()->nAllocLength) {
    // The copy has a block of its own, so the nested call finds no overlap and takes the ordinary
    // path. Without it, AllocBeforeWrite could free the source before it is read.
    CString tmp(pszSrc, nSrcLen);
    AssignCopy(tmp.GetLength(), tmp.m_pchData);
    return;
  }
  // An unshared block large enough is written in place, also with no text.
  AllocBeforeWrite(nSrcLen);
  // Nil here means that there was nothing to store or that the length was refused; the shared
  // static block must not be written.
  if (IsNil(GetData())) return;
  if (nSrcLen > 0) memcpy(m_pchData, pszSrc, static_cast<size_t>(nSrcLen));
  GetData()->nDataLength = nSrcLen;
  m_pchData[nSrcLen] = '\0';
}

// Builds the joined text in a new block without releasing the current one, so it is called on
// fresh strings.
void CString::ConcatCopy(int nSrc1Len, const char* pszSrc1, int nSrc2Len, const char* pszSrc2) {
  // Added in 64 bits so the sum cannot wrap: 1500000000 + 1000000000 is seen as 2500000000 and
  // refused, which leaves the string nil.
  long long nNewLen = static_cast<long long>(nSrc1Len) + nSrc2Len;
  KX_ASSERT(nNewLen < INT_MAX - 1);
  if (nNewLen <= 0 || nNewLen >= INT_MAX - 1) {
    Init();
    return;
  }
  AllocBuffer(static_cast<int>(nNewLen));
  if (nSrc1Len > 0) memcpy(m_pchData, pszSrc1, static_cast<size_t>(nSrc1Len));
  if (nSrc2Len > 0) memcpy(m_pchData + nSrc1Len, pszSrc2, static_cast<size_t>(nSrc2Len));
}

void CString::ConcatInPlace(int nSrcLen, const char* pszSrc) {
  if (nSrcLen == 0) return;
  CStringData* pData = GetData();
  // Blocks are made without spare room: "abc" in a block of 3 plus "de" needs 5, so a new block of
  // exactly 5 is made.
  if (pData->nRefs > 1 || pData->nDataLength + static_cast<long long>(nSrcLen) > pData->nAllocLength) {
    // The old block is read by ConcatCopy, so it is released afterwards.
    CString grown;
    grown.ConcatCopy(pData->nDataLength, m_pchData, nSrcLen, pszSrc);
    // The source is not empty here, so an empty result means the sum was refused; the string keeps
    // its old text.
    if (grown.IsEmpty()) return;
    bool wasLocked = pData->nRefs == -1 && !IsNil(pData);
    Release(pData);
    m_pchData = grown.m_pchData;
    // The block now belongs to this string. Without this, the destructor of grown would release it
    // as well.
    grown.Init();
    if (wasLocked) GetData()->nRefs = -1;
  } else {
    // There is room in an unshared block, so the text is added behind the old end; memmove allows
    // a source within this same block.
    memmove(m_pchData + pData->nDataLength, pszSrc, static_cast<size_t>(nSrcLen));
    pData->nDataLength += nSrcLen;
    m_pchData[pData->nDataLength] = '\0';
  }
}

// ---------------------------------------------------------------------------
// Construction and assignment

CString::CString() { Init(); }

CString::CString(const CString& src) {
  CStringData* pSrc = src.GetData();
  KX_ASSERT(pSrc->nRefs != 0);
  // A counted block is shared. A locked one is duplicated, because its owner may be writing
  // through the pointer from LockBuffer; nil takes the same branch and gives nil.
  if (pSrc->nRefs >= 0) {
    m_pchData = src.m_pchData;
    InterlockedIncrement(reinterpret_cast<LONG volatile*>(&pSrc->nRefs));
  } else {
    Init();
    AssignCopy(pSrc->nDataLength, src.m_pchData);
  }
}

CString::CString(const char* psz) {
  Init();
  // Here, unlike in assignment, a pointer value that fits in 16 bits is a string-table id and
  // loads that string.
  if (psz != nullptr && IS_INTRESOURCE(psz)) {
    LoadStringA(LOWORD(reinterpret_cast<ULONG_PTR>(psz)));
    return;
  }
  int nLen = SafeStrlen(psz);
  if (nLen != 0) {
    AllocBuffer(nLen);
    memcpy(m_pchData, psz, static_cast<size_t>(nLen));
  }
}

CString::CString(char ch, int nRepeat) {
  Init();
  if (nRepeat >= 1) {
    AllocBuffer(nRepeat);
    // The length comes from the block and not from nRepeat: after a refused size the nil block has
    // length 0 and nothing is written.
    memset(m_pchData, ch, static_cast<size_t>(GetData()->nDataLength));
  }
}

// pch needs no terminator, and zero bytes within nLength are copied like others. A null pointer or
// a length below 1 gives an empty string.
CString::CString(const char* pch, int nLength) {
  Init();
  if (nLength > 0 && pch != nullptr) {
    AllocBuffer(nLength);
    memcpy(m_pchData, pch, static_cast<size_t>(GetData()->nDataLength));
  }
}

CString::CString(const wchar_t* psz) {
  // The assignment reads the current block through GetData, so the pointer must be valid first.
  Init();
  *this = psz;
}

CString::~CString() { Release(GetData()); }

const CString& CString::operator=(const CString& src) {
  // Covers self-assignment and two strings that already share a block; going on would release and
  // count the same block again.
  if (m_pchData == src.m_pchData) return *this;
  CStringData* pOwn = GetData();
  CStringData* pSrc = src.GetData();
  // When either side is locked the text is copied: a locked target keeps its own block if it is
  // large enough, and a locked source must not gain a second owner. A nil source comes here too
  // and just sets the length to 0.
  if ((pOwn->nRefs < 0 && !IsNil(pOwn)) || pSrc->nRefs < 0) {
    AssignCopy(pSrc->nDataLength, src.m_pchData);
  } else {
    Release();
    m_pchData = src.m_pchData;
    InterlockedIncrement(reinterpret_cast<LONG volatile*>(&pSrc->nRefs));
  }
  return *this;
}

const CString& CString::operator=(const char* psz) {
  // Never a string-table id: a small value is taken as no text.
  if (psz != nullptr && IS_INTRESOURCE(psz)) psz = nullptr;
  AssignCopy(SafeStrlen(psz), psz);
  return *this;
}

const CString& CString::operator=(char ch) {
  AssignCopy(1, &ch);
  return *this;
}

// Null or empty text clears the string; a text too long for the int range leaves it unchanged.
const CString& CString::operator=(const wchar_t* psz) {
  int nWide = psz == nullptr ? 0 : static_cast<int>(wcslen(psz));
  if (nWide == 0) {
    AssignCopy(0, nullptr);
    return *this;
  }
  // Allows two bytes for each wide character: "abc" reserves 6 plus the terminator, and
  // ReleaseBuffer then cuts the length to the 3 bytes written.
  long long nBytes = static_cast<long long>(nWide) * 2;
  KX_ASSERT(nBytes < INT_MAX - 1);
  if (nBytes >= INT_MAX - 1) return *this;
  AllocBeforeWrite(static_cast<int>(nBytes));
  if (IsNil(GetData())) return *this;
  KXWideToAnsi(m_pchData, psz, static_cast<int>(nBytes) + 1);
  ReleaseBuffer(-1);
  return *this;
}

// ---------------------------------------------------------------------------
// Concatenation

CString operator+(const CString& a, const CString& b) {
  // ConcatCopy does not release what it overwrites, so the result is built in a new string.
  CString s;
  s.ConcatCopy(a.GetLength(), a.m_pchData, b.GetLength(), b.m_pchData);
  return s;
}

CString operator+(const CString& a, const char* b) {
  // A null pointer counts as an empty text through SafeStrlen.
  CString s;
  s.ConcatCopy(a.GetLength(), a.m_pchData, SafeStrlen(b), b);
  return s;
}

CString operator+(const char* a, const CString& b) {
  CString s;
  s.ConcatCopy(SafeStrlen(a), a, b.GetLength(), b.m_pchData);
  return s;
}

CString operator+(const CString& a, char b) {
  CString s;
  s.ConcatCopy(a.GetLength(), a.m_pchData, 1, &b);
  return s;
}

CString operator+(char a, const CString& b) {
  CString s;
  s.ConcatCopy(1, &a, b.GetLength(), b.m_pchData);
  return s;
}

const CString& CString::operator+=(const char* psz) {
  if (psz != nullptr && IS_INTRESOURCE(psz)) psz = nullptr;
  ConcatInPlace(SafeStrlen(psz), psz);
  return *this;
}

const CString& CString::operator+=(char ch) {
  ConcatInPlace(1, &ch);
  return *this;
}

const CString& CString::operator+=(const CString& src) {
  if (src.m_pchData == m_pchData) {
    // Both strings use one block, also when src is this string. The separate copy keeps the source
    // apart from the block that is changed.
    CString copy(src.m_pchData, src.GetLength());
    ConcatInPlace(copy.GetLength(), copy.m_pchData);
  } else {
    ConcatInPlace(src.GetLength(), src.m_pchData);
  }
  return *this;
}

// ---------------------------------------------------------------------------
// Access and comparison

char CString::GetAt(int nIndex) const {
  KX_ASSERT(nIndex >= 0 && nIndex < GetLength());
  // An index equal to the length is refused too, although the terminator stands there.
  if (nIndex < 0 || nIndex >= GetLength()) return '\0';
  return m_pchData[nIndex];
}

void CString::SetAt(int nIndex, char ch) {
  KX_ASSERT(nIndex >= 0 && nIndex < GetLength());
  if (nIndex < 0 || nIndex >= GetLength()) return;
  // Comes after the index check, so a refused call does not split a shared block.
  CopyBeforeWrite();
  m_pchData[nIndex] = ch;
}

// lstrcmpA orders by the user's locale and not by byte value, so results can differ from strcmp.
int CString::Compare(const char* psz) const { return lstrcmpA(m_pchData, psz); }

int CString::CompareNoCase(const char* psz) const { return lstrcmpiA(m_pchData, psz); }

// ---------------------------------------------------------------------------
// Substrings and search

CString CString::Mid(int nFirst) const {
  if (nFirst < 0) nFirst = 0;
  // A start beyond the end makes the count negative, which the other overload turns into 0, giving
  // an empty string.
  return Mid(nFirst, GetLength() - nFirst);
}

CString CString::Mid(int nFirst, int nCount) const {
  if (nFirst < 0) nFirst = 0;
  if (nCount < 0) nCount = 0;
  int nLen = GetLength();
  if (nFirst > nLen) nFirst = nLen;
  // Summed in 64 bits so that a huge count cannot wrap. For "hello", Mid(3, 10) has 13 > 5, so the
  // count becomes 2 and the result is "lo".
  if (static_cast<long long>(nFirst) + nCount > nLen) nCount = nLen - nFirst;
  CString dest;
  AllocCopy(dest, nCount, nFirst, 0);
  return dest;
}

CString CString::Left(int nCount) const {
  if (nCount < 0) nCount = 0;
  if (nCount > GetLength()) nCount = GetLength();
  CString dest;
  AllocCopy(dest, nCount, 0, 0);
  return dest;
}

CString CString::Right(int nCount) const {
  if (nCount < 0) nCount = 0;
  int nLen = GetLength();
  if (nCount > nLen) nCount = nLen;
  CString dest;
  // For "hello" and a count of 2 the copy starts at index 3 and gives "lo".
  AllocCopy(dest, nCount, nLen - nCount, 0);
  return dest;
}

// Returns the leading run of characters found in the set; a null set matches nothing and gives an
// empty string.
CString CString::SpanIncluding(const char* pszCharSet) const {
  if (pszCharSet == nullptr) return CString();
  return Left(static_cast<int>(strspn(m_pchData, pszCharSet)));
}

// Returns the text before the first character of the set: "key=val" with "=" stops at 3 and gives
// "key". A null set stops nowhere, so the whole string comes back.
CString CString::SpanExcluding(const char* pszCharSet) const {
  if (pszCharSet == nullptr) return *this;
  return Left(static_cast<int>(strcspn(m_pchData, pszCharSet)));
}

int CString::Find(char ch) const {
  const char* p = strchr(m_pchData, ch);
  // strchr also finds the terminator, so a search for '\0' is answered with -1 explicitly.
  return (p == nullptr || ch == '\0') ? -1 : static_cast<int>(p - m_pchData);
}

// An empty pszSub is found at index 0; a null one gives -1.
int CString::Find(const char* pszSub) const {
  if (pszSub == nullptr) return -1;
  const char* p = strstr(m_pchData, pszSub);
  return p == nullptr ? -1 : static_cast<int>(p - m_pchData);
}

int CString::ReverseFind(char ch) const {
  const char* p = strrchr(m_pchData, ch);
  return (p == nullptr || ch == '\0') ? -1 : static_cast<int>(p - m_pchData);
}

int CString::FindOneOf(const char* pszCharSet) const {
  if (pszCharSet == nullptr) return -1;
  const char* p = strpbrk(m_pchData, pszCharSet);
  return p == nullptr ? -1 : static_cast<int>(p - m_pchData);
}

// ---------------------------------------------------------------------------
// In-place changes

void CString::MakeUpper() {
  CopyBeforeWrite();
  if (GetLength() > 0) CharUpperBuffA(m_pchData, static_cast<DWORD>(GetLength()));
}

void CString::MakeLower() {
  CopyBeforeWrite();
  if (GetLength() > 0) CharLowerBuffA(m_pchData, static_cast<DWORD>(GetLength()));
}

void CString::MakeReverse() {
  CopyBeforeWrite();
  int n = GetLength();
  // Swaps from both ends inwards; with an odd length the middle byte stays in place.
  for (int i = 0, j = n - 1; i < j; ++i, --j) {
    char c = m_pchData[i];
    m_pchData[i] = m_pchData[j];
    m_pchData[j] = c;
  }
}

void CString::TrimRight() {
  CopyBeforeWrite();
  // Start of the white run being scanned, or null after a non-white character. For "ab c  " the
  // run at 2 is dropped at 'c' and the one at 4 remains, so the text is cut to length 4. On an
  // empty string it stays null and nil is not written.
  char* pLast = nullptr;
  char* p = m_pchData;
  while (*p != '\0') {
    if (IsWhite(static_cast<unsigned char>(*p))) {
      if (pLast == nullptr) pLast = p;
    } else {
      pLast = nullptr;
    }
    ++p;
  }
  if (pLast != nullptr) {
    *pLast = '\0';
    GetData()->nDataLength = static_cast<int>(pLast - m_pchData);
  }
}

void CString::TrimLeft() {
  CopyBeforeWrite();
  const char* p = m_pchData;
  while (IsWhite(static_cast<unsigned char>(*p))) ++p;
  if (p != m_pchData) {
    int nDataLength = GetLength() - static_cast<int>(p - m_pchData);
    // The extra byte moves the terminator along: "  ab" has its text at offset 2, so 3 bytes move
    // and the length becomes 2.
    memmove(m_pchData, p, static_cast<size_t>(nDataLength) + 1);
    GetData()->nDataLength = nDataLength;
  }
}

void CString::AnsiToOem() {
  CopyBeforeWrite();
  if (GetLength() > 0) CharToOemBuffA(m_pchData, m_pchData, static_cast<DWORD>(GetLength()));
}

void CString::OemToAnsi() {
  CopyBeforeWrite();
  if (GetLength() > 0) OemToCharBuffA(m_pchData, m_pchData, static_cast<DWORD>(GetLength()));
}

// ---------------------------------------------------------------------------
// Direct buffer access

char* CString::GetBuffer(int nMinBufLength) {
  KX_ASSERT(nMinBufLength >= 0);
  if (nMinBufLength < 0) nMinBufLength = 0;
  CStringData* pData = GetData();
  // An unshared block with enough room is handed out as it is, keeping its text. Callers that
  // write through the pointer must call ReleaseBuffer, since the length is not updated by itself.
  if (pData->nRefs > 1 || nMinBufLength > pData->nAllocLength) {
    int nOldLen = pData->nDataLength;
    // Never less than the old text, which is copied into the new block below.
    int nNew = nMinBufLength < nOldLen ? nOldLen : nMinBufLength;
    bool wasLocked = pData->nRefs == -1 && !IsNil(pData);
    AllocBuffer(nNew);
    // Happens when both lengths are 0 or the size was refused. The old reference is dropped and
    // the returned nil text must not be written.
    if (IsNil(GetData())) {
      Release(pData);
      return m_pchData;
    }
    memcpy(m_pchData, pData->data(), static_cast<size_t>(nOldLen) + 1);
    // AllocBuffer set the length to the full room, so the old text's length is put back.
    GetData()->nDataLength = nOldLen;
    Release(pData);
    if (wasLocked) GetData()->nRefs = -1;
  }
  return m_pchData;
}

void CString::ReleaseBuffer(int nNewLength) {
  CopyBeforeWrite();
  if (IsNil(GetData())) return;
  // -1 asks for the length up to the first '\0', which therefore must lie within the block.
  if (nNewLength == -1) nNewLength = static_cast<int>(strlen(m_pchData));
  KX_ASSERT(nNewLength >= 0 && nNewLength <= GetData()->nAllocLength);
  if (nNewLength < 0) nNewLength = 0;
  // The terminator is written at the new length, so the length is held to the room allocated.
  if (nNewLength > GetData()->nAllocLength) nNewLength = GetData()->nAllocLength;
  GetData()->nDataLength = nNewLength;
  m_pchData[nNewLength] = '\0';
}

char* CString::GetBufferSetLength(int nNewLength) {
  KX_ASSERT(nNewLength >= 0);
  if (nNewLength < 0) nNewLength = 0;
  // Makes the block unshared and large enough before the length is set; when growing, the
  // characters behind the old text are left for the caller to fill.
  GetBuffer(nNewLength);
  if (!IsNil(GetData())) {
    GetData()->nDataLength = nNewLength;
    m_pchData[nNewLength] = '\0';
  }
  return m_pchData;
}

void CString::FreeExtra() {
  CStringData* pData = GetData();
  if (pData->nDataLength != pData->nAllocLength) {
    // Needs no nil test: the nil block has equal lengths and does not get here.
    bool wasLocked = pData->nRefs == -1;
    // Made with room for exactly the text, and before the old block is released.
    CString copy(m_pchData, pData->nDataLength);
    Release(pData);
    m_pchData = copy.m_pchData;
    // Gives up the block just taken over, so that it is not released twice.
    copy.Init();
    if (wasLocked && !IsNil(GetData())) GetData()->nRefs = -1;
  }
}

char* CString::LockBuffer() {
  // Gets an unshared block first, since the mark replaces the count and would lose other owners.
  char* psz = GetBuffer(0);
  if (!IsNil(GetData())) GetData()->nRefs = -1;
  return psz;
}

void CString::UnlockBuffer() {
  KX_ASSERT(GetData()->nRefs == -1);
  if (!IsNil(GetData()) && GetData()->nRefs == -1) GetData()->nRefs = 1;
}

void CString::Empty() {
  CStringData* pData = GetData();
  // A locked string keeps its block, so a pointer from LockBuffer stays valid; otherwise the
  // reference is dropped.
  if (pData->nRefs < 0 && !IsNil(pData)) {
    pData->nDataLength = 0;
    m_pchData[0] = '\0';
  } else {
    Release();
  }
}

// ---------------------------------------------------------------------------
// String table

BOOL CString::LoadStringA(UINT nID) {
  // String ids are 16-bit; a larger value would name no block but a text.
  if (nID > 0xFFFF) {
    Empty();
    return FALSE;
  }
  // Strings are stored in blocks of 16, numbered from 1: id 37 gives 37 >> 4 = 2 and so block 3.
  // Finding the block does not prove that the string exists.
  HRSRC hRes = FindResourceA(nullptr, MAKEINTRESOURCEA((nID >> 4) + 1), RT_STRING);
  if (hRes == nullptr) {
    Empty();
    return FALSE;
  }
  char buf[256];
  int n = ::LoadStringA(nullptr, nID, buf, 256);
  // A cut text fills the buffer and returns 255, leaving 1. Up to 253 characters are accepted
  // here; 254 or 255 go on to the larger buffers.
  if (256 - n > 2) {
    *this = buf;
    return n > 0;
  }
  for (int size = 512;; size += 256) {
    // The terminator's byte comes on top of the request, so size bytes may be written.
    char* p = GetBuffer(size - 1);
    n = ::LoadStringA(nullptr, nID, p, size);
    if (size - n > 2) break;
  }
  ReleaseBuffer(-1);
  // An empty entry also returns FALSE, as its length is 0.
  return n > 0;
}

// ---------------------------------------------------------------------------
// Arrays and helpers

void ConstructElements(CString* pElements, int nCount) {
  // Placement new, because the elements are raw memory; assigning to them before this would read a
  // garbage pointer.
  for (int i = 0; i < nCount; ++i) new (&pElements[i]) CString;
}

// Only runs the destructors; the array's memory stays with the caller.
void DestructElements(CString* pElements, int nCount) {
  for (int i = 0; i < nCount; ++i) pElements[i].~CString();
}

void CopyElements(CString* pDest, const CString* pSrc, int nCount) {
  for (int i = 0; i < nCount; ++i) pDest[i] = pSrc[i];
}

// nIndex counts from 0: "a,b,c" with 1 skips one separator and gives "b". Too few separators empty
// rString and return FALSE; a null pszFull leaves it untouched.
BOOL ExtractSubString(CString& rString, const char* pszFull, int nIndex, char chSep) {
  if (pszFull == nullptr) return FALSE;
  while (nIndex-- > 0) {
    pszFull = strchr(pszFull, chSep);
    if (pszFull == nullptr) {
      rString.Empty();
      return FALSE;
    }
    ++pszFull;
  }
  const char* pEnd = strchr(pszFull, chSep);
  int nLen = pEnd == nullptr ? lstrlenA(pszFull) : static_cast<int>(pEnd - pszFull);
  // The temporary copies the part before rString changes, so pszFull may point into rString's own
  // text.
  rString = CString(pszFull, nLen);
  return TRUE;
}

// Each step multiplies by 33 and adds the byte, wrapping in unsigned arithmetic: "ab" gives 97 *
// 33 + 98 = 3299. Null and empty keys both give 0.
UINT HashKey(const char* key) {
  UINT nHash = 0;
  if (key == nullptr) return 0;
  while (*key != '\0') nHash = (nHash << 5) + nHash + static_cast<unsigned char>(*key++);
  return nHash;
}

// Returns the bytes written with the terminator, or 0 when the arguments allow no conversion.
int KXWideToAnsi(char* pszOut, const wchar_t* pszIn, int nCount) {
  if (nCount == 0 && pszOut != nullptr) return 0;
  if (pszOut == nullptr || pszIn == nullptr || nCount < 0) return 0;
  int n = WideCharToMultiByte(CP_ACP, 0, pszIn, -1, pszOut, nCount, nullptr, nullptr);
  if (n == 0) {
    // Too small a buffer: convert what fits and cut there.
    int nIn = static_cast<int>(wcslen(pszIn));
    // Leaves a byte for the terminator: "abcdef" with nCount 4 takes 3 characters and returns 4.
    // If those still do not fit as ANSI bytes, n is 0 and the output is an empty text.
    int nTake = nIn < nCount ? nIn : nCount - 1;
    n = nTake > 0 ? WideCharToMultiByte(CP_ACP, 0, pszIn, nTake, pszOut, nCount, nullptr, nullptr)
                  : 0;
    pszOut[n < nCount ? n : nCount - 1] = '\0';
    return n < nCount ? n + 1 : nCount;
  }
  pszOut[n - 1] = '\0';
  return n;
}

// Mirrors KXWideToAnsi, with nCount counted in wide characters and the terminator included in the
// result.
int KXAnsiToWide(wchar_t* pszOut, const char* pszIn, int nCount) {
  if (nCount == 0 && pszOut != nullptr) return 0;
  if (pszOut == nullptr || pszIn == nullptr || nCount < 0) return 0;
  int n = MultiByteToWideChar(CP_ACP, 0, pszIn, -1, pszOut, nCount);
  if (n == 0) {
    int nIn = lstrlenA(pszIn);
    int nTake = nIn < nCount ? nIn : nCount - 1;
    n = nTake > 0 ? MultiByteToWideChar(CP_ACP, 0, pszIn, nTake, pszOut, nCount) : 0;
    pszOut[n < nCount ? n : nCount - 1] = L'\0';
    return n < nCount ? n + 1 : nCount;
  }
  pszOut[n - 1] = L'\0';
  return n;
}

char* KXWideToAnsiPtr(char* pszOut, const wchar_t* pszIn, int nCount) {
  if (pszIn == nullptr) return nullptr;
  KX_ASSERT(pszOut != nullptr && nCount > 0);
  if (pszOut == nullptr || nCount <= 0) return nullptr;
  // Ends the output first, so the returned buffer holds a valid text even when nothing is
  // converted.
  pszOut[0] = '\0';
  int n = KXWideToAnsi(pszOut, pszIn, nCount);
  KX_ASSERT(n > 0);
  return pszOut;
}

wchar_t* KXAnsiToWidePtr(wchar_t* pszOut, const char* pszIn, int nCount) {
  if (pszIn == nullptr) return nullptr;
  KX_ASSERT(pszOut != nullptr && nCount > 0);
  if (pszOut == nullptr || nCount <= 0) return nullptr;
  pszOut[0] = L'\0';
  int n = KXAnsiToWide(pszOut, pszIn, nCount);
  KX_ASSERT(n > 0);
  return pszOut;
}
