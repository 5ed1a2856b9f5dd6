/*
 * Carries an error's string-table id or message, with its source file and line, and turns them
 * into text for a message box. KXXSystem has a message of its own and passes id 0 to the base.
 */
#include <kx/except.h>

#include <kx/kxassert.h>

KXException::KXException(int nDescr, CString fileName, int nLine)
    : m_nDescr(nDescr), m_FileName(fileName), m_nLine(nLine), m_bMsgShown(FALSE) {
  KX_ASSERT(!m_FileName.IsEmpty());
  KX_ASSERT(m_nLine != 0);
}

KXException::KXException(const KXException& other)
    : m_nDescr(other.m_nDescr),
      m_FileName(other.m_FileName),
      m_nLine(other.m_nLine),
      m_bMsgShown(FALSE) {
  KX_ASSERT(!other.m_FileName.IsEmpty());
  KX_ASSERT(other.m_nLine != 0);
}

KXException::~KXException() = default;

// An id of 0 (the out-of-memory throwers often have none) gives the same
// layout with an empty description.
CString& KXException::GetErrorMessage(CString& rText) const {
  CString descr;
  // An id without a string leaves descr empty, so the rest of the layout still appears.
  if (m_nDescr != 0) descr.LoadStringA(static_cast<UINT>(m_nDescr));
  CString head;
  head.Format("Error# %d\n", m_nDescr);
  CString line;
  line.Format("%d", m_nLine);
  rText = head + descr + "\n\nDEBUG info:\n\n" + "   File: \"" + m_FileName + "\"\n" +
          "   Line: " + line;
  return rText;
}

void KXException::ShowMessage() {
  // Each exception object is meant to be shown once; the flag is set after the box closes.
  KX_ASSERT(!m_bMsgShown);
  CString text;
  GetErrorMessage(text);
  MessageBoxA(nullptr, text, "Exception", MB_OK);
  m_bMsgShown = TRUE;
}

KXXMem::KXXMem(int nDescr, CString fileName, int nLine) : KXException(nDescr, fileName, nLine) {}

KXXMem::KXXMem(const KXXMem& other) : KXException(other) {}

KXXSystem::KXXSystem(CString message, CString fileName, int nLine)
    : KXException(0, fileName, nLine), m_Message(message) {}

KXXSystem::KXXSystem(const KXXSystem& other) : KXException(other), m_Message(other.m_Message) {}

// Replaces the base layout: the stored message stands where the error number and description would
// be.
CString& KXXSystem::GetErrorMessage(CString& rText) const {
  CString line;
  line.Format("%d", m_nLine);
  rText = m_Message + "\"\n\nFile: \"" + m_FileName + "\"\nLine: " + line;
  return rText;
}
