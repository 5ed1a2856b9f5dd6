/*
 * Formats messages from the string table, shows them in message boxes and returns the user's
 * choice as a KXANS code. KXArgList builds the text in its constructor and owns it;
 * KXFaultHandlerObj::Report shows one such text, may show a second as a log entry, and translates
 * codes through BoxStyle and AnswerOf. The current handler and the source of the owner window are
 * process-wide pointers set from outside.
 */
#include <kx/fault.h>

#include <cstdarg>
#include <string>

#include <kx/kxassert.h>

namespace {
// Only the pointer is kept and nothing here deletes it, so the handler must outlive its
// registration.
KXFaultHandlerObj* g_faultHandler = nullptr;
KXActiveWindowFn g_activeWindow = nullptr;

// Without a registered source the boxes have no owner window.
HWND ActiveWindow() { return g_activeWindow != nullptr ? g_activeWindow() : nullptr; }
}  // namespace

void KXSetActiveWindowSource(KXActiveWindowFn pfn) { g_activeWindow = pfn; }

KXFaultHandlerObj* GetFaultHandler() { return g_faultHandler; }

void SetFaultHandler(KXFaultHandlerObj* pHandler) { g_faultHandler = pHandler; }

// ---------------------------------------------------------------------------
// KXArgList

KXArgList::KXArgList(Texts, UINT nMsgId, ...) : m_nMsgId(nMsgId), m_pText(nullptr) {
  CString format;
  BOOL found = format.LoadStringA(nMsgId);
  KX_ASSERT(found);
  if (!found) {
    // Never a blank box: name the missing message.
    format.Format("Message %u", nMsgId);
  }
  va_list args;
  va_start(args, nMsgId);
  // With ALLOCATE_BUFFER the function stores the address of a new buffer in m_pText, hence the
  // cast of its address. The destructor frees it with LocalFree. The variable arguments must match
  // the inserts in the loaded format.
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ALLOCATE_BUFFER, format, 0,
                           0, reinterpret_cast<LPSTR>(&m_pText), 0, &args);
  va_end(args);
  if (n == 0 && m_pText != nullptr) {
    LocalFree(m_pText);
    m_pText = nullptr;
  }
}

KXArgList::~KXArgList() {
  if (m_pText != nullptr) LocalFree(m_pText);
}

// ---------------------------------------------------------------------------
// KXFaultHandlerObj

KXFaultHandlerObj::KXFaultHandlerObj() : m_Parent(nullptr) {}

KXFaultHandlerObj::~KXFaultHandlerObj() = default;

void KXFaultHandlerObj::SetParent(HWND parent) {
  KX_ASSERT(parent != nullptr);
  m_Parent = parent;
}

void KXFaultHandlerObj::UpdateCaption() { m_Caption.LoadStringA(IDS_KX_PROGNAME); }

// A warning with yes/no buttons and default KXANS_NO gives MB_ICONEXCLAMATION | MB_YESNO |
// MB_DEFBUTTON2. A default that is not among the buttons selects the first one.
UINT KXFaultHandlerObj::BoxStyle(int nSeverity, int nButtons, int nDefault) {
  UINT style = 0;
  switch (nSeverity) {
    case KXSEV_STOP: style = MB_ICONHAND; break;
    case KXSEV_WARNING: style = MB_ICONEXCLAMATION; break;
    case KXSEV_INFO: style = MB_ICONINFORMATION; break;
    case KXSEV_QUESTION: style = MB_ICONQUESTION; break;
    case KXSEV_NOTE: style = MB_ICONINFORMATION; break;
    default:
      KX_ASSERT(nSeverity >= 0 && nSeverity <= 4);
      // An unknown severity or button set falls back to a plain stop box with OK, dropping what
      // was chosen so far.
      return MB_ICONHAND | MB_OK;
  }
  switch (nButtons) {
    case KXBTN_OK:
      style |= MB_OK;
      break;
    case KXBTN_OKCANCEL:
      style |= MB_OKCANCEL | (nDefault == KXANS_CANCEL ? MB_DEFBUTTON2 : MB_DEFBUTTON1);
      break;
    case KXBTN_RETRYCANCEL:
      style |= MB_RETRYCANCEL | (nDefault == KXANS_CANCEL ? MB_DEFBUTTON2 : MB_DEFBUTTON1);
      break;
    case KXBTN_YESNO:
      style |= MB_YESNO | (nDefault == KXANS_NO ? MB_DEFBUTTON2 : MB_DEFBUTTON1);
      break;
    case KXBTN_YESNOCANCEL:
      style |= MB_YESNOCANCEL | (nDefault == KXANS_NO       ? MB_DEFBUTTON2
                                 : nDefault == KXANS_CANCEL ? MB_DEFBUTTON3
                                                            : MB_DEFBUTTON1);
      break;
    case KXBTN_ABORTRETRYIGNORE:
      style |= MB_ABORTRETRYIGNORE | (nDefault == KXANS_RETRY    ? MB_DEFBUTTON2
                                      : nDefault == KXANS_IGNORE ? MB_DEFBUTTON3
                                                                 : MB_DEFBUTTON1);
      break;
    default:
      KX_ASSERT(nButtons >= 0 && nButtons <= 5);
      return MB_ICONHAND | MB_OK;
  }
  return style;
}

int KXFaultHandlerObj::AnswerOf(int nBoxResult) {
  switch (nBoxResult) {
    case IDOK: return KXANS_OK;
    case IDCANCEL: return KXANS_CANCEL;
    case IDRETRY: return KXANS_RETRY;
    case IDYES: return KXANS_YES;
    case IDNO: return KXANS_NO;
    case IDABORT: return KXANS_ABORT;
    case IDIGNORE: return KXANS_IGNORE;
    // Also reached with 0, which the box call returns when it fails; the answer is then KXANS_OK.
    default:
      KX_ASSERT(!"unknown message box result");
      return KXANS_OK;
  }
}

int KXFaultHandlerObj::Report(int nCause, int nSeverity, int nButtons, int nDefault,
                              KXArgList* pMsg, KXArgList* pLog, int nDebug, const char* pszFile,
                              int nLine) {
  UpdateCaption();
  // Stands as the answer when there is no pMsg and so no box to ask.
  int answer = KXANS_OK;
  if (pMsg != nullptr) {
    CString text = pMsg->GetText();
    UINT style = BoxStyle(nSeverity, nButtons, nDefault);
    // Compares the icon bits alone, since the style also holds button and default bits.
    if ((style & MB_ICONMASK) == MB_ICONHAND) MessageBeep(MB_ICONHAND);
    int result = MessageBoxExA(ActiveWindow(), text, m_Caption, style, MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL));
    answer = AnswerOf(result);
  }
  if (pLog != nullptr) {
    // These strings must live until the format call is done, because inserts holds only pointers
    // to their characters.
    std::string cause = std::to_string(nCause);
    std::string severity = std::to_string(nSeverity);
    std::string action = std::to_string(answer);
    std::string line = std::to_string(nLine);
    // The order must match %1 to %6 in the format below; the fourth is the answer from the box
    // above.
    DWORD_PTR inserts[6] = {
        reinterpret_cast<DWORD_PTR>(cause.c_str()),    reinterpret_cast<DWORD_PTR>(severity.c_str()),
        reinterpret_cast<DWORD_PTR>(pLog->GetText()),  reinterpret_cast<DWORD_PTR>(action.c_str()),
        reinterpret_cast<DWORD_PTR>(pszFile != nullptr ? pszFile : ""),
        reinterpret_cast<DWORD_PTR>(line.c_str())};
    char* pText = nullptr;
    DWORD n = FormatMessageArrayA(
        FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_ARGUMENT_ARRAY,
        "Cause:\t%1\nSeverity:\t%2\nLog:\t%3\nAction:\t%4\nFile:\t%5\nLine:\t%6",
        reinterpret_cast<LPSTR>(&pText), 0, inserts, 6);
    MessageBoxA(ActiveWindow(), n != 0 && pText != nullptr ? pText : "", "Output Log Message",
                MB_ICONHAND | MB_SYSTEMMODAL);
    // The text was allocated by the format call and is freed once the box has closed.
    if (pText != nullptr) LocalFree(pText);
  }
  return answer;
}
