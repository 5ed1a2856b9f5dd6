/*
 * Raises formatted soft errors, and reads a resource or a block of bytes lent by the caller as
 * 16-bit words with a position that GetNextToken advances.
 */
#include <softdlg/softbase.h>

#include <corvala/bytes.h>

#include <cstdarg>
#include <cstdio>

// Text beyond 511 characters is cut to fit the buffer; control leaves only by the throw.
void KXSoftFail(const char* file, int line, const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  throw KXSoftError(CString(text), file, line);
}

KXResNav::KXResNav(WORD wID, HINSTANCE hModule) : m_wID(wID), m_hModule(hModule) {
  HRSRC hInfo = FindResourceA(hModule, MAKEINTRESOURCEA(wID), RT_RCDATA);
  if (hInfo == nullptr) throw KXException(IDS_SOFT_CANNOT_LOAD, __FILE__, __LINE__);
  m_hResData = LoadResource(hModule, hInfo);
  if (m_hResData == nullptr) throw KXException(IDS_SOFT_CANNOT_LOAD, __FILE__, __LINE__);
  m_pFirst = static_cast<const unsigned char*>(LockResource(m_hResData));
  if (m_pFirst == nullptr) {
    // The destructor does not run for an object whose constructor throws, so the handle is
    // released here.
    FreeResource(m_hResData);
    m_hResData = nullptr;
    throw KXException(IDS_SOFT_CANNOT_LOAD, __FILE__, __LINE__);
  }
  m_nSize = SizeofResource(hModule, hInfo);
}

KXResNav::KXResNav(const unsigned char* pBytes, DWORD nBytes) : m_pFirst(pBytes), m_nSize(pBytes ? nBytes : 0) {}

KXResNav::~KXResNav() {
  if (m_hResData != nullptr) FreeResource(m_hResData);
}

// An odd last byte is ignored: 5 bytes hold words 0 and 1, and index 2 reads as 0.
WORD KXResNav::WordAt(DWORD i) const {
  if (i >= m_nSize / 2) return 0;
  return le::Get16(m_pFirst + 2 * static_cast<size_t>(i));
}

WORD KXResNav::GetCurrentToken() const { return WordAt(m_nCurrent); }

WORD KXResNav::GetNextToken() {
  // At the last word the position stays put, so 0 may mean the end or a stored zero.
  if (m_nCurrent + 1 >= m_nSize / 2) return 0;
  ++m_nCurrent;
  return WordAt(m_nCurrent);
}

WORD KXResNav::PeekNextToken() const { return WordAt(m_nCurrent + 1); }
