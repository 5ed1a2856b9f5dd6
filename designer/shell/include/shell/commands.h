// The designer's command states and the menus that show them: one table of
// enabled and checked flags, recomputed from the session and the active
// application window, read by the menu bar, the tool bar and the context
// menus of a page window.
#pragma once
#include <windows.h>

#include <kx/object.h>
#include <kx/uihost.h>

#include <string>
#include <vector>

// The state of one command.
class KXCommandObj : public KXObject {
 public:
  BYTE m_bEnabled = 0;
  BYTE m_bChecked = 0;
};

// What the command states are computed from.
struct KXCommandContext {
  bool paletteShown = false;
  bool fullScreen = false;
  // The application of the active page window; the rest is read only when
  // there is one.
  bool hasCurrentApp = false;
  bool complete = false;
  bool exported = false;
  int importCount = 0;
  int selectionKind = 0;  // 1 DazozEroru, 2 text note, 3 goto line, 0 none
  int selectionCount = 0;
  bool editingTextNote = false;
  bool blockClipboardEmpty = true;
};

class KXCommandHandler : public KXObject {
 public:
  // The commands whose state depends on the session, in table order.
  static const std::vector<WORD>& CommandIds();

  KXCommandHandler();
  ~KXCommandHandler() override;
  KXCommandHandler(const KXCommandHandler&) = delete;
  KXCommandHandler& operator=(const KXCommandHandler&) = delete;

  // 0 for an id outside the table.
  BYTE IsEnabled(int id) const;
  BYTE IsChecked(int id) const;
  // Ignored for an id outside the table.
  void SetEnabled(int id, BYTE value);
  void SetChecked(int id, BYTE value);
  // Recomputes every flag.
  void UpdateCommandStates(const KXCommandContext& c);

 private:
  KXCommandObj* Find(int id) const;
  KXMapWordToOb* m_pMap;
};

// The views of the command states read the one handler.
class KXCmdView : public KXCmdInterface {
 public:
  static void SetCmdHandler(KXCommandHandler* handler);
  static KXCommandHandler* GetCmdHandler();
  static BYTE IsCommandChecked(int id);
};

// A menu handle, destroyed with the wrapper unless it was detached.
class KXMenu {
 public:
  KXMenu() = default;
  ~KXMenu();
  KXMenu(const KXMenu&) = delete;
  KXMenu& operator=(const KXMenu&) = delete;
  void Attach(HMENU h);
  HMENU Detach();
  HMENU GetHandle() const { return m_hMenu; }
  void CreatePopup();
  void AppendItem(UINT flags, UINT_PTR id, const char* text);
  void CheckItem(UINT id, UINT flags) { ::CheckMenuItem(m_hMenu, id, flags | MF_BYCOMMAND); }
  void EnableItem(UINT id, UINT flags) { ::EnableMenuItem(m_hMenu, id, flags | MF_BYCOMMAND); }
  BOOL TrackPopup(UINT flags, int x, int y, HWND owner, const RECT* rect = nullptr);

 protected:
  // Greys and checks the item by the handler's flags.
  void UpdateCommand(UINT id);
  HMENU m_hMenu = nullptr;
};

// The menu bar: refreshes the items of the commands in the table.
class KXMainMenu : public KXCmdView, public KXMenu {
 public:
  static const std::vector<WORD>& RefreshedIds();
  void UpdateCommands() override;
};

// The context menu of a page (a text note or the empty page).
class KXUserAppCtxtMenu : public KXMenu, public KXCmdView {
 public:
  void Build();
  void UpdateCommands() override;
};

// A block's outputs as its menus list them.
struct KXBlockOutputs {
  struct Output {
    std::string label;
    bool stubShown = false;   // its goto stub (GotoBlock) is shown
    bool applicable = true;   // the model's answer has 0x1000 set
  };
  std::vector<Output> outputs;
};

// The outputs popup of one block: an item a listed output (id 4096 + its
// index), then Show all and Hide all. Outputs past the 28th are not listed:
// their ids would meet Show all, Hide all and the commands after them.
class KXGotoMenu : public KXMenu {
 public:
  static constexpr int kMaxListed = 28;
  explicit KXGotoMenu(const KXBlockOutputs* pPB);
  virtual ~KXGotoMenu() = default;
  void Build();

 private:
  const KXBlockOutputs* pPB;
};

// The context menu of one block.
class KXPBCtxtMenu : public KXMenu, public KXCmdView {
 public:
  explicit KXPBCtxtMenu(const KXBlockOutputs* pPB);
  ~KXPBCtxtMenu() override;
  void Build();
  void UpdateCommands() override;

 private:
  const KXBlockOutputs* pPB;
  KXGotoMenu* m_pGotoMenu = nullptr;
};

// A child edit control made on demand, destroyed with the wrapper.
class KXEdit {
 public:
  virtual ~KXEdit();
  bool Create(DWORD style, const RECT& r, HWND parent);
  void SetText(const char* text) { ::SetWindowTextA(hwnd, text); }
  int GetText(char* buf, int size) { return ::GetWindowTextA(hwnd, buf, size); }
  int GetTextLength() { return ::GetWindowTextLengthA(hwnd); }
  void LimitText(int limit) { ::SendMessageA(hwnd, EM_LIMITTEXT, WPARAM(limit), 0); }
  void SetFont(HFONT font, BOOL redraw) { ::SendMessageA(hwnd, WM_SETFONT, WPARAM(font), redraw); }
  void GetRectInParent(RECT* out);
  HWND hwnd = nullptr;
};
