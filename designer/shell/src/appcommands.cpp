// The File menu's application commands on the session manager kxdesk runs.
#include <shell/appsession.h>

#include <kx/fault.h>
#include <kxdesk_ids.h>
#include <shell/frame.h>
#include <shell/palette.h>
#include <shell/recent.h>
#include <shell/uiapp.h>

namespace {

// An OK box of the string table through the module's fault handler.
void Tell(UINT msgId) {
  KXArgList msg(msgId);
  if (KXFaultHandlerObj* h = GetFaultHandler())
    h->Report(0, KXSEV_WARNING, KXBTN_OK, KXANS_OK, &msg, nullptr, 0, __FILE__, __LINE__);
}

}  // namespace

void KXDeskSession::AddRecentEntry(const std::string& entry) {
  if (UIMDIFrame* frame = kxshell::DesignerFrame())
    if (!entry.empty()) frame->AddRecentProgram(entry.c_str());
}

void KXDeskSession::RefreshCommands() {
  if (UIApp* app = UIApp::Current()) app->RefreshCommands();
}

bool KXDeskSession::ConfirmDeletes() const {
  UIApp* app = UIApp::Current();
  return !app || app->IsOptionOn(0x80);  // "Confirm PB Deletes"
}

int KXDeskSession::RunFileCommand(UINT id, const char* entry) {
  switch (id) {
    case CM_NEWPROGRAM: return KXWinApp::NewApplication();
    case CM_SAVEPROGRAMAS: return KXWinApp::SaveApplicationAs();
    case CM_DELETEAPP: return DeleteApplications();
    case CM_LOCKS: return ShowLocks();
    case CM_EXPORT: return ExportApplication();
    case CM_UNDOEXPORT: return KXWinApp::UndoExport();
    case CM_PROPERTIES: return KXWinApp::EditApplicationProperties();
    case CM_AUTOSAVEOPTIONS: return KXWinApp::EditAutoSaveOptions();
    case CM_IMPORT:
    case CM_REMOVEIMPORT: {
      const int result = id == CM_IMPORT ? ImportApplications() : RemoveImports();
      // The palette's library group shows the imports as they are now.
      UIMDIFrame* frame = kxshell::DesignerFrame();
      if (KXUserApp* app = CurrentUserApp(); frame && app && frame->BlockPalette())
        frame->BlockPalette()->SetProgram(app->GetProgram());
      return result;
    }
    case CM_OPENPROGRAM: {
      // A recent-list text names the application; without one the choice
      // is the Open dialog's.
      if (!entry) return KXWinApp::OpenApplication(nullptr);
      std::string name;
      int appId = 0, volume = 0;
      if (!kxshell::RecentList::ParseEntry(entry, name, appId, volume)) return 1;
      if (FindUserAppByName(name)) {
        // Already open here: its window comes to the front.
        if (UIMDIFrame* frame = kxshell::DesignerFrame())
          if (KXUserApp* app = FindUserAppByName(name)) frame->ShowApplication(app->GetProgram());
        return 0;
      }
      return OpenApplicationWindow(name, appId, volume) ? 0 : 1;
    }
    case CM_SAVEPROGRAM: {
      KXUserApp* app = CurrentUserApp();
      if (!app) {
        Tell(8008);
        return -1;
      }
      if (app->IsExported() && !app->IsComplete()) {
        Tell(8023);
        return -1;
      }
      return KXWinApp::SaveApplication(*app, 1);
    }
    default: return -1;
  }
}
