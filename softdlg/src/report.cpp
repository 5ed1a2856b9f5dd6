/*
 * Builds a warning from a message id and up to three texts and hands it to the fault handler,
 * returning the handler's answer, or 0 if there is no handler.
 */
#include "report.h"

#include <kx/fault.h>

#include <vector>

int KXSoftReport(UINT nID, std::initializer_list<CString> inserts) {
  KXFaultHandlerObj* handler = GetFaultHandler();
  if (handler == nullptr) return 0;
  std::vector<CString> a(inserts);
  // Padding to three lets the cases below read their inserts without a bounds test; a fourth
  // insert is cut off here.
  a.resize(3);
  CString probe;
  if (!probe.LoadStringA(nID)) {
    // A message id without a text still gives a readable warning.
    CString text;
    text.Format("Message %u", nID);
    KXArgList msg(8072, text);
    return handler->Report(0x40000, KXSEV_WARNING, KXBTN_OK, 0, &msg, nullptr, 0, __FILE__, __LINE__);
  }
  // The count comes from inserts because a now holds three entries, blank ones included.
  switch (inserts.size()) {
    case 0: {
      KXArgList msg(nID);
      return handler->Report(0x40000, KXSEV_WARNING, KXBTN_OK, 0, &msg, nullptr, 0, __FILE__, __LINE__);
    }
    case 1: {
      KXArgList msg(nID, a[0]);
      return handler->Report(0x40000, KXSEV_WARNING, KXBTN_OK, 0, &msg, nullptr, 0, __FILE__, __LINE__);
    }
    case 2: {
      KXArgList msg(nID, a[0], a[1]);
      return handler->Report(0x40000, KXSEV_WARNING, KXBTN_OK, 0, &msg, nullptr, 0, __FILE__, __LINE__);
    }
    default: {
      KXArgList msg(nID, a[0], a[1], a[2]);
      return handler->Report(0x40000, KXSEV_WARNING, KXBTN_OK, 0, &msg, nullptr, 0, __FILE__, __LINE__);
    }
  }
}
