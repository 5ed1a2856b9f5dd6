// What the shell asks of the designer's session manager: the server session
// started from the command line, the open applications as the command
// states see them, and the services the soft dialogs use. The local session
// below stands in until the session manager that keeps applications on the
// server is built; it is what the program wires at start-up.
#pragma once
#include <shell/cmdline.h>
#include <shell/commands.h>
#include <kx/fault.h>
#include <softdlg/host_stub.h>

#include <string>

class KXSession {
 public:
  virtual ~KXSession() = default;
  // Starts the client library's session: 0, or the client library's status
  // (already reported to the user).
  virtual int InitSession(const kxshell::CommandLine& line, int logLevel, int logInterval) = 0;
  // Ends it: non-zero when the client library failed.
  virtual int TermSession() = 0;
  virtual bool IsLocalMode() const = 0;
  // 1 in local mode or when the server's version is at least "1.06.04".
  virtual int CheckServerVersion() const = 0;
  // "name (Wendrel Server Version v)", or the system name alone.
  virtual std::string GetSessionTitle() const = 0;
  virtual std::string GetServerVersion() const = 0;
  // Offers to restore left-behind work files (not in local mode).
  virtual void RecoverApplications() = 0;
  // What the command states read of the session and the active application.
  virtual void FillCommandContext(KXCommandContext& c) = 0;
  // The host the soft dialogs are initialised with.
  virtual KXSoftHost* GetSoftHost() = 0;
  // The File menu's application commands: New, Open (with a recent-list
  // text, or asking), Save, Save As, Delete. 0 done, 1 failed (reported),
  // -1 nothing done; a session without applications does nothing.
  virtual int RunFileCommand(UINT /*id*/, const char* /*entry*/) { return -1; }
  // The commands on the current application's items and reports (Define
  // Voice/Fax Items, Print Block Details, Print Voice/Fax Items): 0 done, 1
  // failed, -1 nothing done; -2 when the session has no such command.
  virtual int RunSessionCommand(UINT /*id*/) { return -2; }
  // Pastes the clipboard's imported applications and used lists into the
  // current application, before the blocks that use them are pasted.
  virtual void PasteClipboardLinks() {}
  // The auto-save timer's tick: 0 handled, -1 nothing to save.
  virtual int OnAutoSaveTimer() { return -1; }
};

// The session without a session manager of applications: it starts and ends
// the client library's session, keeps the server's title and version, has no
// open applications and no clipboard, and runs the soft dialogs for real.
// It is also the module's fault handler.
class KXLocalSession : public KXFaultHandlerObj, public KXSession, public KXSoftHostStub {
 public:
  // module: the designer's module (resources); mainWindow: the frame's
  // handle, asked when needed.
  KXLocalSession(HINSTANCE module, HWND (*mainWindow)());
  int InitSession(const kxshell::CommandLine& line, int logLevel, int logInterval) override;
  int TermSession() override;
  bool IsLocalMode() const override { return m_bLocalMode; }
  int CheckServerVersion() const override;
  std::string GetSessionTitle() const override { return m_title; }
  std::string GetServerVersion() const override { return m_version; }
  void RecoverApplications() override {}
  void FillCommandContext(KXCommandContext& c) override;
  KXSoftHost* GetSoftHost() override { return this; }

  // KXSoftHost
  HINSTANCE GetModuleInstance() override { return m_hModule; }
  BOOL IsLocalMode() override { return m_bLocalMode; }
  HWND GetMainWindow() override { return m_mainWindow ? m_mainWindow() : nullptr; }
  int RunSoftDlg(WORD wDialogID, KXSoftRec* pRec, WORD wHelpID) override;
  int RunPropertySheet(WORD wSheetID, KXSoftRec* pRec) override;
  void ShowHelp(WORD wHelpID) override;

 private:
  HINSTANCE m_hModule;
  HWND (*m_mainWindow)();
  bool m_bLocalMode = true;
  bool m_bStarted = false;
  std::string m_title;
  std::string m_version;
};
