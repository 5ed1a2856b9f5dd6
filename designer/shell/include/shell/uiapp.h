// The designer's application object: its options and levels, the resource
// modules, the session, the main frame and the start-up and shutdown order.
#pragma once
#include <owl/module.h>
#include <owl/splash.h>

#include <shell/commands.h>
#include <shell/frame.h>
#include <shell/session.h>
#include <shell/settings.h>

#include <array>
#include <functional>
#include <memory>
#include <string>

class UIMDIClientWindow;

class UIApp : public TApplication {
 public:
  // What the program gives the application object: the session (the local
  // session until the session manager exists) and the status line pane.
  struct Parts {
    std::function<std::unique_ptr<KXSession>(UIApp&)> makeSession;
    UIStatusPaneMaker makeStatusLine;
  };

  // The command line as the program received it, with its hidden fields
  // already filled from the launch channel.
  UIApp(const char* name, const kxshell::CommandLine& line, Parts parts, TSplashWindow* splash = nullptr);
  ~UIApp() override;

  // Start-up; 0 when the main window runs, else the exit status.
  virtual int InitInstance();
  void InitMainWindow() override;
  // InitInstance, then the message loop; the exit status.
  int Run() override;

  static UIApp* Current();

  bool IsOptionOn(DWORD bits) const { return (m_Settings.options & bits) != 0; }
  void SetOption(DWORD bits, bool on);
  DWORD TestDiagLevel(DWORD bits) const { return m_Settings.diagMask & bits; }
  void SetDiagLevel(DWORD mask) { m_Settings.diagMask = mask; }
  int GetLogLevel() const { return m_Settings.logLevel; }
  void SetLogLevel(int level) { m_Settings.logLevel = level; }
  bool IsLogLevel(int level) const { return m_Settings.logLevel == level; }
  int GetLogInterval() const { return m_Settings.logInterval; }
  UIMDIFrame* GetMainFrame() const;
  KXSession* Session() const { return m_pSession.get(); }
  HINSTANCE BitmapModule() const { return m_hBitmapModule; }
  TModule* DialogModule() const { return m_pDialogModule.get(); }

  // Recomputes the command states and shows them on the menu bar and the
  // tool bar.
  void RefreshCommands();
  KXCommandHandler& Commands() { return m_Commands; }

 private:
  void Progress(int percent);
  void ApplyPlacement();
  static bool SameStates(const KXCommandContext& a, const KXCommandContext& b);

  kxshell::Settings m_Settings;
  kxshell::CommandLine m_Line;
  Parts m_Parts;
  TSplashWindow* m_pSplash;
  HINSTANCE m_hBitmapModule = nullptr;
  std::unique_ptr<TModule> m_pBitmapModule;
  std::unique_ptr<TModule> m_pDialogModule;
  std::unique_ptr<KXSession> m_pSession;
  KXCommandHandler m_Commands;
  std::unique_ptr<KXMainMenu> m_pMainMenu;
  TMDIClient* m_pClient = nullptr;
  bool m_bStarted = false;
  KXCommandContext m_ShownStates;
  bool m_bStatesShown = false;
};
