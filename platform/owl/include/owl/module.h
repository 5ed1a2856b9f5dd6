// Modules (a program or library and its resources) and the application.
#pragma once
#include <windows.h>

#include <string>

class TWindow;

class TModule {
 public:
  // A module over a loaded program or library (inst null: the main program).
  TModule(const char* name, HINSTANCE inst);
  virtual ~TModule() = default;
  TModule(const TModule&) = delete;
  TModule& operator=(const TModule&) = delete;

  HINSTANCE GetInstance() const { return Instance; }
  const char* GetName() const { return Name.c_str(); }
  // False when the module has no instance (construction failed).
  bool Status() const { return Instance != nullptr; }

  HMENU LoadMenu(LPCSTR name) const { return ::LoadMenuA(Instance, name); }
  HACCEL LoadAccelerators(LPCSTR name) const { return ::LoadAcceleratorsA(Instance, name); }
  int LoadString(UINT id, char* buf, int n) const { return ::LoadStringA(Instance, id, buf, n); }

  // The window object kept for a handle (made by this framework), or null.
  static TWindow* GetWindowPtr(HWND h);

 protected:
  std::string Name;
  HINSTANCE Instance;
};

class TApplication : public TModule {
 public:
  explicit TApplication(const char* name = nullptr);
  ~TApplication() override;
  static TApplication* Current() { return current_; }

  // Creates the main window and runs the message loop until WM_QUIT.
  virtual void InitMainWindow() {}
  virtual int Run();
  int MessageLoop();
  void SetMainWindow(TWindow* w) { MainWindow = w; }
  TWindow* GetMainWindow() const { return MainWindow; }
  // Offers a message to the windows from its target up to the top (their
  // PreProcessMsg, accelerators and dialog keys); true when one used it.
  static bool ProcessAppMsg(MSG& msg);

 protected:
  TWindow* MainWindow = nullptr;

 private:
  static TApplication* current_;
};
