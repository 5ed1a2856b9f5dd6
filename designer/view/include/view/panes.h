// The panes of the designer's document windows: the base of every pane
// (ChildWindow), the scroll bar and divider panes, and the main frame's
// status line, to which the page views and the router write.
#pragma once
#include <windows.h>

#include <owl/window.h>

#include <flow/messages.h>

#include <kx/named.h>
#include <kx/uihelp.h>

#include <string>

namespace flow {
class Page;
class UIObject;
}  // namespace flow
using flow::UIObject;

// Drawing flags: bit 0x10 means the pane draws on the printer.
constexpr LRESULT kDrawOnPrinter = 0x10;

// Pane ids of the layout table.
enum PaneId : WORD {
  kGroupPane = 258,
  kBlockPane = 259,
  kPagePane = 260,
  kHScrollPane = 261,
  kVScrollPane = 262,
  kDividerPane = 263,
};

class ScrollBar;
struct DragRecord;
class BandList;

class ChildWindow : public TWindow {
 public:
  // A child window placed at (x, y, w, h) of its parent by its layout entry.
  ChildWindow(TWindow* parent, const PaneLayout* layout, int x, int y, int w, int h);
  ~ChildWindow() override;

  virtual void SetScrollBar(ScrollBar*, bool /*vertical*/) {}
  virtual void ScrollTo(int /*position*/, bool /*horizontal*/) {}
  virtual void BuildDisplayObjects();
  virtual void Rebuild() {}
  virtual void UpdateObject(UIObject*, int /*action*/, int /*detail*/) {}
  virtual void EnsureVisible(UIObject*, int /*select*/) {}
  virtual void ComputeMetrics() {}
  virtual int GetDragMode(DragRecord*, int, int) { return 0; }
  virtual void OnDragMove(DragRecord*) {}
  virtual void OnDragEnd(DragRecord*, int) {}
  virtual void DropAt(DragRecord*, int, int) {}
  virtual void OutlineAt(DragRecord*, BandList*, int, int) {}
  virtual flow::Page* GetPage() { return nullptr; }
  virtual FontObject* GetFont();
  virtual int GetPaneId() = 0;
  // The answer to UM_GETDRAWFLAGS.
  virtual LRESULT DrawFlags() { return 4; }

  const PaneLayout* Layout() const { return m_pLayout; }
  LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;

 protected:
  const PaneLayout* m_pLayout;
};

class ScrollBar : public ChildWindow {
 public:
  ScrollBar(TWindow* parent, const PaneLayout* layout, bool vertical, int x, int y, int w, int h);
  void SetupWindow() override;
  int GetPaneId() override { return m_pLayout ? int(m_pLayout->id) : int(kHScrollPane); }
  void SetScrollRange(int minimum, int maximum, int lineStep, int pageStep);
  int GetPos() const;
  void SetPos(int pos);
  int GetMax() const;
  int GetPageStep() const;  // the scroll bar's page, in its units
  bool IsVertical() const { return m_bVertical; }
  HWND Control() const { return m_hCtl; }
  // The pane it serves (found at set-up) or one set directly.
  void Serve(ChildWindow* pane);
  LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;

 private:
  ChildWindow* m_pPane = nullptr;
  HWND m_hCtl = nullptr;
  bool m_bVertical;
  int m_nLast = -1;
};

class Divider : public ChildWindow {
 public:
  Divider(TWindow* parent, const PaneLayout* layout, int x, int y, int w, int h);
  int GetPaneId() override { return kDividerPane; }
};

// The main frame's status line. The router and the page editor write to the
// one that exists (Current); texts of a higher level win over lower ones,
// and level 3 (urgent) holds for four seconds.
class StatusLineChild : public TWindow {
 public:
  explicit StatusLineChild(TWindow* parent);
  ~StatusLineChild() override;
  static StatusLineChild* Current();

  void SetText(int level, const char* text, bool updateNow);
  void AppendText(int level, const char* text, bool updateNow);
  void Show(bool on);
  bool IsShown() const { return m_bShown; }
  // Takes its strip from the bottom of the rectangle when shown.
  void Layout(RECT& r);
  int Level() const { return m_nLevel; }
  // Drops the level to 0 (the router's reset when it is done).
  void ResetLevel() { m_nLevel = 0; }
  const char* Text() const { return m_szText.c_str(); }
  int LineHeight();

  const char* GetClassName() override { return "STATUSLINE"; }
  void GetWindowClass(WNDCLASSA& wc) override;
  LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;

 private:
  void Paint();
  bool m_bShown = false;
  int m_nLevel = 0;
  std::string m_szText = "Initializing...";
};
