// The View, Options, Define and Help commands.
#include <corvala/paths.h>
#include <flow/messages.h>
#include <kx/fault.h>
#include <kx/kxassert.h>
#include <kx/paths.h>
#include <kx/uihelp.h>
#include <kxdesk_ids.h>
#include <shell/dialogs.h>
#include <shell/dragwnd.h>
#include <shell/frame.h>
#include <print/flowprint.h>
#include <shell/framecmds.h>
#include <shell/globals.h>
#include <shell/palette.h>
#include <shell/session.h>
#include <shell/settings.h>
#include <shell/uiapp.h>
#include <flow/textnote.h>
#include <view/editchild.h>
#include <view/textnoteview.h>
#include <win/help.h>
#include <win/profile.h>

#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kxshell {

namespace {

// The zoom ladder has eleven steps: 35, 37, 40, 44, 49, 55, 62, 70, 79, 89 and 100 percent, where
// going up to step n adds n. The three numbers hang together, since 35 plus 2 to 11 makes 100, so
// changing one of them means working out the others.
constexpr int kZoomMin = 35, kZoomMax = 100, kZoomTopStep = 11;

// Scrolling: bar (0 vertical, 1 horizontal), direction (2 back, 3 forward),
// unit (4 line, 5 page, 6 to the start), and the key an in-place note edit
// gets instead (0: nothing happens while a note is edited).
struct ScrollRow {
  UINT id;
  int bar, direction, unit;
  UINT editKey;
};
constexpr ScrollRow kScrolls[] = {
    {CM_PAGEUP, 0, 2, 5, VK_PRIOR},   {CM_PAGEDOWN, 0, 3, 5, VK_NEXT}, {CM_PAGELEFT, 1, 2, 5, 0},
    {CM_PAGERIGHT, 1, 3, 5, 0},       {CM_LINEUP, 0, 2, 4, VK_UP},     {CM_LINEDOWN, 0, 3, 4, VK_DOWN},
    {CM_LINELEFT, 1, 2, 4, VK_LEFT},  {CM_LINERIGHT, 1, 3, 4, VK_RIGHT},
};

void ScrollOne(EditChild* v, int bar, int direction, int unit) {
  v->ScrollBy(bar, direction, unit);
  v->ScrollTo(bar == 0 ? v->GetVScrollPos() : v->GetHScrollPos(), bar == 1);
}

bool IsHostLabelChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-'; }

// A host name (letters, digits, '-' in dot-separated labels, no label
// starting or ending with '-') with an optional ":port" of 1 to 65535.
bool IsHostAndPort(const std::string& s) {
  const size_t colon = s.find(':');
  const std::string host = s.substr(0, colon);
  if (host.empty() || host.size() > 253) return false;
  size_t start = 0;
  for (;;) {
    const size_t dot = host.find('.', start);
    // Labels are cut at the dots, the last one running to the end. An empty label fails, so both
    // "a..b" and "a." are refused.
    const std::string label = host.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    for (char c : label)
      if (!IsHostLabelChar(c)) return false;
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  if (colon == std::string::npos) return true;
  const std::string port = s.substr(colon + 1);
  // At most five digits keep the value at 99999 or less, so the sum cannot overflow; 70000 passes
  // here and fails the range test at the end.
  if (port.empty() || port.size() > 5) return false;
  long value = 0;
  for (char c : port) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return value >= 1 && value <= 65535;
}

std::string HelpFile(const char* name) {
  char dir[MAX_PATH] = {};
  GetHelpDir(dir);
  return std::string(dir) + name;
}

}  // namespace

// From 55 percent at step 6 this gives 55 + 7 = 62 at step 7. From the top, 100 + 12 passes the
// limit and is brought back to 100 at step 11.
Zoom ZoomIn(int percent, int step) {
  Zoom z{percent + step + 1, step + 1};
  if (z.percent > kZoomMax) z = {kZoomMax, kZoomTopStep};
  return z;
}

// The reverse of ZoomIn: 62 at step 7 goes to 55 at step 6, and 35 at step 1 would give 34 and so
// stays where it is.
Zoom ZoomOut(int percent, int step) {
  Zoom z{percent - step, step - 1};
  if (z.percent < kZoomMin) z = {kZoomMin, 1};
  return z;
}

void CmZoom(CommandTarget& t, UINT id) {
  const bool named = id == CM_ZOOMNORMAL || id == CM_SETZOOM;
  if (!PageCommandGuard(t, named ? 34 : 33, id != CM_ZOOMNORMAL)) return;
  EditChild* v = t.view;
  Zoom z{v->GetZoom(), v->GetZoomStep()};
  switch (id) {
    case CM_ZOOMIN: {
      // A percentage from the scale dialog is stored with step 0, from which a step up would be a
      // single percent. NormalizeZoom supplies the step to go on from, and it runs before GetZoom
      // is read so that both belong to the same state.
      const int s = v->NormalizeZoom();
      z = ZoomIn(v->GetZoom(), s);
      break;
    }
    case CM_ZOOMOUT: {
      const int s = v->NormalizeZoom();
      z = ZoomOut(v->GetZoom(), s);
      break;
    }
    case CM_ZOOMNORMAL: z = {kZoomMax, kZoomTopStep}; break;
    case CM_SETZOOM: {
      int percent = v->GetZoom();
      TScaleDialog dlg(t.frame, &percent);
      if (dlg.Execute() != IDOK) {
        // The palette's icons are made again all the same.
        if (t.frame) t.frame->RescalePaletteIcons(v->GetZoom());
        return;
      }
      z = {percent, 0};
      break;
    }
    default: return;
  }
  v->SetZoom(z.percent, z.step);
  // The zoom is read back from the view, so the program and the palette icons follow what the view
  // took rather than what was asked for.
  KeepZoom(t.program, v->GetZoom());
  if (t.frame) t.frame->RescalePaletteIcons(v->GetZoom());
}

void CmScroll(CommandTarget& t, UINT id) {
  if (!PageCommandGuard(t)) return;
  EditChild* v = t.view;
  HWND edit = nullptr;
  if (flow::KXTextUI* note = v->EditedNote()) edit = kxview::NoteEditWindow(note->Base());
  for (const ScrollRow& r : kScrolls)
    if (r.id == id) {
      if (edit) {
        // The note's edit control gets a key press and release in place of the page scrolling. The
        // release carries the usual flag bits of a key going up and a repeat count of 1.
        if (r.editKey) {
          ::SendMessageA(edit, WM_KEYDOWN, r.editKey, 0);
          ::SendMessageA(edit, WM_KEYUP, r.editKey, LPARAM(0xC0000001));
        }
        return;
      }
      ScrollOne(v, r.bar, r.direction, r.unit);
      return;
    }
  if (id == CM_SCROLLHOME) {
    if (edit) {
      ::SendMessageA(edit, WM_KEYDOWN, VK_HOME, 0);
      ::SendMessageA(edit, WM_KEYUP, VK_HOME, LPARAM(0xC0000001));
      return;
    }
    ScrollOne(v, 0, 2, 6);
    ScrollOne(v, 1, 2, 6);
  } else if (id == CM_SCROLLTOP && !edit) {
    ScrollOne(v, 0, 2, 6);
  }
}

std::string OnlineDocumentationAddress(const std::string& sessionTitle) {
  // The server is the part before the first space, or the whole title when it has none:
  // "alpha:8080 bravo" gives "alpha:8080". A title that fails the check gives an empty string,
  // which CmHelpCommand reports as failure.
  const std::string server = sessionTitle.substr(0, sessionTitle.find(' '));
  const std::string host = server.empty() ? "localhost" : server;
  if (!IsHostAndPort(host)) return {};
  return "http://" + host + "/wdmgr/wdaa/en-us/default.asp";
}

bool StartProgram(const std::vector<std::string>& argv) {
  if (argv.empty() || argv.front().empty()) return false;
  std::vector<char*> args;
  // execvp takes non-const pointers but does not change the text. The strings belong to argv,
  // which outlives the call, and the list is built before the fork.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // Started in a grandchild so that nothing is left to wait for; the
  // program gets exactly these arguments, no shell reads them.
  int ready[2];
  // The pipe tells whether the exec worked. Its ends close on exec, so a started program makes the
  // read below return 0 bytes, while a failed exec sends one byte first.
  if (::pipe2(ready, O_CLOEXEC) != 0) return false;
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(ready[0]);
    ::close(ready[1]);
    return false;
  }
  if (child == 0) {
    ::setsid();
    const pid_t grandchild = ::fork();
    if (grandchild == 0) {
      ::execvp(args[0], args.data());
      const char failed = 1;
      (void)!::write(ready[1], &failed, 1);
      ::_exit(127);
    }
    ::_exit(grandchild < 0 ? 1 : 0);
  }
  ::close(ready[1]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  char failed = 0;
  ssize_t got;
  // A read sees the end of a pipe once no write end is open, which is why the parent has closed
  // its own above.
  while ((got = ::read(ready[0], &failed, 1)) < 0 && errno == EINTR) {
  }
  ::close(ready[0]);
  // Success needs both answers: the child's exit code 0 says that the second fork worked, and no
  // byte from the pipe says that the exec did.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 && got == 0;
}

std::string TutorialProgram(const std::string& helpDir) {
  char drive[MAX_PATH] = {}, dir[MAX_PATH] = {};
  // _splitpath takes what follows the last slash as a file name, so the directory has to end in
  // one to be kept whole.
  _splitpath(helpDir.c_str(), drive, dir, nullptr, nullptr);
  return winpath::ToLocal((std::string(drive) + dir + "crvtutor.EXE").c_str());
}

void CmPageGrid(CommandTarget& t) {
  UIApp* app = UIApp::Current();
  if (!t.frame || !app) return;
  // The menu's check mark is the state that is toggled, and the option follows it for the settings
  // file. Turning the grid on needs a printer; without one both stay off and the user is warned.
  if (t.frame->IsMenuCommandChecked(CM_PAGEGRID)) {
    t.frame->CheckMenuCommand(CM_PAGEGRID, MF_UNCHECKED);
    app->SetOption(kOptPrintGrid, false);
  } else if (print::GetPrinterDC(t.frame->HWindow)) {
    // The print layer's printer (its default one until the user sets one up).
    t.frame->CheckMenuCommand(CM_PAGEGRID, MF_CHECKED);
    app->SetOption(kOptPrintGrid, true);
  } else {
    KXArgList msg(8051);
    if (KXFaultHandlerObj* h = GetFaultHandler())
      h->Report(1, KXSEV_WARNING, KXBTN_OK, KXANS_OK, &msg, nullptr, 0, __FILE__, __LINE__);
  }
  RecalcAllWindows();
  RebuildAllWindows();
}

void CmPrintSetup(CommandTarget& t) {
  if (!t.frame) return;
  print::ShowPrintSetup(t.frame->HWindow);
  RecalcAllWindows();
  // The page grid of the active page view takes the new printer's page.
  if (t.view) {
    t.view->AskPrinterAgain();
    t.view->BuildDisplayObjects();
  }
}

void CmPalette(CommandTarget& t) {
  KX_ASSERT(t.frame != nullptr);
  KXTabPaletteMgr* manager = t.frame ? t.frame->PaletteManager() : nullptr;
  KX_ASSERT(manager != nullptr);
  if (!manager) return;
  if (manager->IsOpen()) {
    manager->DestroyPalette();
  } else {
    manager->CreatePalette();
    if (PaletteMDI* palette = t.frame->BlockPalette()) palette->FillPaletteTabs();
  }
  ::SendMessageA(t.frame->HWindow, UM_RELAYOUT, 0, 0);
  if (UIApp* app = UIApp::Current()) app->RefreshCommands();
}

void CmFullScreen(CommandTarget& t) {
  if (!t.frame || !t.frame->Companion()) return;
  t.frame->Companion()->ToggleFullScreen();
  if (UIApp* app = UIApp::Current()) app->RefreshCommands();
}

void CmDefaultNoteFont(CommandTarget& t) {
  Fonts* fonts = NamedFonts();
  FontObject* current = fonts ? fonts->Find("default_textnotes") : nullptr;
  if (!current) return;
  FontObject* chosen = current->Choose(t.frame ? t.frame->HWindow : nullptr);
  if (!chosen) return;
  fonts->Add(chosen, 1);
  RecalcAllWindows();
  RebuildAllWindows();
}

int CmHelpCommand(CommandTarget& t, UINT id) {
  HWND owner = t.frame ? t.frame->HWindow : nullptr;
  switch (id) {
    // WinHelpA returns non-zero for success, the reverse of this method's 0 for success and 1 for
    // failure.
    case CM_HELPTOPICS: return ::WinHelpA(owner, HelpFile("kxdesk.hlp").c_str(), HELP_FINDER, 0) ? 0 : 1;
    case CM_HELPONCORVALA:
      return ::WinHelpA(owner, HelpFile(kDesignerHelp).c_str(), HELP_CONTEXT, 10020) ? 0 : 1;
    case CM_USINGHELP: return ::WinHelpA(owner, HelpFile(kDesignerHelp).c_str(), HELP_HELPONHELP, 0) ? 0 : 1;
    case CM_TUTORIAL: {
      char dir[MAX_PATH] = {};
      GetHelpDir(dir);
      const std::string program = TutorialProgram(dir);
      struct stat st {};
      if (program.empty() || ::stat(program.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 1;
      return StartProgram({program, "", ""}) ? 0 : 1;
    }
    case CM_ONLINEDOCS: {
      const std::string address = OnlineDocumentationAddress(t.session ? t.session->GetSessionTitle() : "");
      if (address.empty()) return 1;
      return StartProgram({"xdg-open", address}) ? 0 : 1;
    }
    case CM_ABOUT: {
      TAboutDialog dlg(t.frame);
      dlg.Execute();
      return 0;
    }
    default: return 1;
  }
}

}  // namespace kxshell
