// Exceptions that carry a string-table id, the source file and the line.
// Thrown by value, caught by reference; each copy starts unshown.
#pragma once
#include <kx/cstring.h>

class KXException {
 public:
  KXException(int nDescr, CString fileName, int nLine);
  KXException(const KXException& other);
  KXException& operator=(const KXException&) = delete;
  virtual ~KXException();

  // "Error# <id>", the id's text and the source position.
  virtual CString& GetErrorMessage(CString& rText) const;
  // Shows the text once in a message box titled "Exception".
  void ShowMessage();

  int GetDescr() const { return m_nDescr; }
  const CString& GetFileName() const { return m_FileName; }
  int GetLine() const { return m_nLine; }
  BOOL IsMsgShown() const { return m_bMsgShown; }

 protected:
  int m_nDescr;
  CString m_FileName;
  int m_nLine;
  BOOL m_bMsgShown;
};

// Thrown after an allocation failed.
class KXXMem : public KXException {
 public:
  KXXMem(int nDescr, CString fileName, int nLine);
  KXXMem(const KXXMem& other);
};

// A failure described by a free text; its id is 0.
class KXXSystem : public KXException {
 public:
  KXXSystem(CString message, CString fileName, int nLine);
  KXXSystem(const KXXSystem& other);
  CString& GetErrorMessage(CString& rText) const override;
  const CString& GetMessage() const { return m_Message; }

 private:
  CString m_Message;
};
