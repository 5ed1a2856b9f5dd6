// The application's program file through the main frame, and save with
// build without a server: the work file, the build beside it and what came
// of the build on the status line.
#include <session/userapp.h>

#include <flow/host.h>
#include <flow/program.h>
#include <kxmodel/messages.h>
#include <shell/editmdi.h>
#include <shell/frame.h>

#include <string>
#include <vector>

namespace {

constexpr int kIncompleteQuestion = -174;  // "There are incomplete DazozErorus, ..."

// What the status line says after the save.
std::string BuiltText(const std::string& runFile) { return "Saved and built " + runFile + "."; }
constexpr const char* kNotBuiltIncomplete = "Saved; the program was not built: it has incomplete DazozErorus.";
constexpr const char* kNotBuiltFailed = "Saved; the program was not built: the build failed.";

void Status(const std::string& text) {
  if (UIMDIFrame* frame = kxshell::DesignerFrame()) frame->SetStatusText(text.c_str(), true);
}

}  // namespace

bool KXUserApp::OpenInFrame(const std::string& path, flow::Program*& shown) {
  shown = nullptr;
  UIMDIFrame* frame = kxshell::DesignerFrame();
  if (!frame) return false;
  if (frame->OpenProgramFile(path.c_str()) == 0) shown = frame->CurrentProgram();
  return true;
}

bool KXUserApp::SaveInFrame(bool& written) {
  written = false;
  UIMDIFrame* frame = kxshell::DesignerFrame();
  if (!frame || !m_pProgram) return false;
  written = frame->SaveProgramFile(m_pProgram.get()) == 1;
  return true;
}

void KXUserApp::CloseFrameWindows() {
  UIMDIFrame* frame = kxshell::DesignerFrame();
  if (!frame || !m_pProgram) return;
  std::vector<EditMDI*> windows;
  for (EditMDI* w : frame->EditWindows())
    if (w->GetProgram() == m_pProgram.get()) windows.push_back(w);
  for (EditMDI* w : windows) w->Destroy();
}

int KXUserApp::SaveLocalBuild() {
  int build = 1;
  if (!IsComplete()) {
    // The model's own question, as its build asks it.
    const int answer = ModelMessageBox(flow::Host().MainWindow(), ModelErrorText(kIncompleteQuestion), "",
                                       MB_YESNO | MB_ICONQUESTION);
    build = answer == IDYES ? kBuildEvenIncomplete : 0;
  }
  const BuildResult built = WriteAndBuild(build);
  if (built == kWriteFailed) {
    if (m_pProgram) m_pProgram->SetModified();
    return 1;
  }
  switch (built) {
    case kBuilt: Status(BuiltText(GetRunFilePath())); break;
    case kBuildFailed: Status(kNotBuiltFailed); break;
    default: Status(kNotBuiltIncomplete); break;
  }
  if (m_pProgram) m_pProgram->ClearModified();
  return 0;
}
