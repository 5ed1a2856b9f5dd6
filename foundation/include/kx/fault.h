// The module's fault handler and the message argument lists it reports.
#pragma once
#include <windows.h>

#include <kx/cstring.h>
#include <kx/object.h>

// A message of the main program's string table with its inserts %1, %2 ...
// formatted by the system message formatter. Built on the caller's stack,
// one per report; the variable arguments are zero-terminated texts.
class KXArgList {
 public:
  template <class... A>
  explicit KXArgList(UINT nMsgId, const A&... texts) : KXArgList(Texts{}, nMsgId, KXFormatArg(texts)...) {}
  ~KXArgList();
  KXArgList(const KXArgList&) = delete;
  KXArgList& operator=(const KXArgList&) = delete;

  UINT GetMsgId() const { return m_nMsgId; }
  const char* GetText() const { return m_pText != nullptr ? m_pText : ""; }

 private:
  struct Texts {};
  KXArgList(Texts, UINT nMsgId, ...);
  UINT m_nMsgId;
  char* m_pText;  // allocated by the formatter
};

// Answer codes of KXFaultHandlerObj::Report, also used as default answers.
enum KXAnswer {
  KXANS_OK = 0,
  KXANS_CANCEL = 1,
  KXANS_RETRY = 2,
  KXANS_YES = 3,
  KXANS_NO = 4,
  KXANS_ABORT = 5,
  KXANS_IGNORE = 6,
};

// Severities (icons) and button sets of a report.
enum KXSeverity { KXSEV_STOP = 0, KXSEV_WARNING = 1, KXSEV_INFO = 2, KXSEV_QUESTION = 3, KXSEV_NOTE = 4 };
enum KXButtons {
  KXBTN_OK = 0,
  KXBTN_OKCANCEL = 1,
  KXBTN_RETRYCANCEL = 2,
  KXBTN_YESNO = 3,
  KXBTN_YESNOCANCEL = 4,
  KXBTN_ABORTRETRYIGNORE = 5,
};

// String ids the handler itself uses.
#define IDS_KX_APPCAPTION 8001  // "%1 - <program name>"
#define IDS_KX_PROGNAME 8002    // the program's name

class KXFaultHandlerObj : public KXObject {
 public:
  KXFaultHandlerObj();
  ~KXFaultHandlerObj() override;

  virtual void UpdateCaption();

  // Shows the message (when given) in a message box and returns the answer
  // code; with a log list also shows the log box. 0 without a message.
  int Report(int nCause, int nSeverity, int nButtons, int nDefault, KXArgList* pMsg,
             KXArgList* pLog, int nDebug, const char* pszFile, int nLine);

  void SetParent(HWND parent);  // not null (asserted)
  HWND GetParent() const { return m_Parent; }
  void SetCaption(const char* pszCaption) { m_Caption = pszCaption; }
  const char* GetCaption() const { return m_Caption; }

  // The message box style of a severity, button set and default answer.
  static UINT BoxStyle(int nSeverity, int nButtons, int nDefault);
  // The answer code of a message box result.
  static int AnswerOf(int nBoxResult);

 protected:
  HWND m_Parent;
  CString m_Caption;
};

KXFaultHandlerObj* GetFaultHandler();
void SetFaultHandler(KXFaultHandlerObj* pHandler);

// The owner of the fault handler's boxes is the active window. The window
// half installs the platform's query (GetActiveWindow); without one (null)
// the boxes have no owner.
typedef HWND (*KXActiveWindowFn)();
void KXSetActiveWindowSource(KXActiveWindowFn pfn);
