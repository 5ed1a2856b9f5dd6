// The session manager's parts around the applications: the item session
// and the clipboard's host over it, and the commands on the current
// application's items and reports.
#include <session/winapp.h>

#include <clip/cliphost.h>
#include <kxdesk_ids.h>
#include <print/report.h>
#include <shell/editmdi.h>
#include <shell/frame.h>

#include "report_lists.h"

void KXWinApp::WireParts() {
  clip::SetClipHost(&m_Items.ClipHost());
  // The blocks a paste of items renumbers are those of the frame's clipboard.
  if (UIMDIFrame* frame = kxshell::DesignerFrame()) m_Items.SetClipboardProgram(frame->Clipboard());
}

void KXWinApp::UnwireParts() {
  // The item lists go before the applications they were read from.
  for (const auto& app : m_UserApps) m_Items.Forget(app.get());
  if (clip::IsClipHostWired() && &clip::Services() == &m_Items.ClipHost()) clip::SetClipHost(nullptr);
  m_Items.SetClipboardProgram(nullptr);
}

namespace {

bool PrintReport(KXWinApp& session, KXUserApp& app, UINT id) {
  const flow::Program* program = app.GetProgram();
  if (!program) return false;
  const print::ReportApp which{app.Name(), app.Id()};
  std::vector<print::ReportItem> voice, fax;
  kxsession::ReportItems(session, app, voice, fax);
  UIMDIFrame* frame = kxshell::DesignerFrame();
  const HWND owner = frame ? frame->HWindow : nullptr;
  if (id == CM_PRINTVOICEFAX) return print::PrintVoiceFaxItems(which, voice, fax, owner);
  return print::PrintBlockDetails(*program, which, kxsession::ReportValueLists(session, voice, fax), owner);
}

}  // namespace

void KXWinApp::PasteClipboardLinks() {
  KXUserApp* app = CurrentUserApp();
  if (!app) return;
  m_LinksClipboard.PasteImports(app->Links());
  m_LinksClipboard.PasteResPermLists(app->Links());
}

int KXWinApp::RunSessionCommand(UINT id) {
  if (id != CM_VOICEITEMS && id != CM_FAXITEMS && id != CM_PRINTBLOCKDETAILS && id != CM_PRINTVOICEFAX) return -2;
  // Without an application the frame's page-command guard answers.
  KXUserApp* app = CurrentUserApp();
  if (!app) return -2;
  Busy busy(*this);
  int result;
  switch (id) {
    case CM_VOICEITEMS: result = m_Items.DefineVoiceItems(); break;
    case CM_FAXITEMS: result = m_Items.DefineFaxItems(); break;
    default: result = PrintReport(*this, *app, id) ? 0 : 1; break;
  }
  kxshell::RefreshDesignerCommands();
  return result;
}
