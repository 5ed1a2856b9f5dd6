// The tool box along the top of the main frame: bitmap buttons laid out
// from a layout record, kept in step with the command states by its tool bar.
#pragma once
#include <owl/window.h>

#include <kx/bitbutton.h>

#include <vector>

namespace kxshell {

struct ToolBoxEntry {
  WORD kind;  // 266 bitmap button, 267 separator
  WORD id;
  LONG title;
  WORD width, height;
};
struct ToolBoxLayout {
  WORD stripHeight;
  WORD spacing;  // also the left margin
  WORD top;      // of the buttons
  std::vector<ToolBoxEntry> entries;
};
inline constexpr WORD kToolButton = 266;
inline constexpr WORD kToolSeparator = 267;

// The main frame's tool box: New, Open, Save; Print Flow and the zooms; the
// clipboard; Delete and Block Properties; the line stub and the text note;
// Help.
const ToolBoxLayout& MainToolBox();

}  // namespace kxshell

class IconBoxChild : public TWindow {
 public:
  // Registers its tool bar as the session's; the buttons are made with the
  // window.
  IconBoxChild(TWindow* frame, const kxshell::ToolBoxLayout& layout);
  ~IconBoxChild() override;
  const char* GetClassName() override { return "ICONBOX"; }
  void GetWindowClass(WNDCLASSA& wc) override;
  void SetupWindow() override;
  LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;

  void Show(bool on);
  bool IsShown() const { return m_bShown; }
  // Takes its strip from the top of the rectangle when shown.
  void Layout(RECT& r);
  KXToolBar& ToolBar() { return m_ToolBar; }
  // The buttons made, in order, with their image indexes.
  const std::vector<std::pair<WORD, LONG>>& Buttons() const { return m_Buttons; }

  // The session's tool bar (the one refreshed with the command states).
  static KXToolBar* SessionToolBar();

 private:
  void Paint();
  const kxshell::ToolBoxLayout& m_Layout;
  bool m_bShown = false;
  KXToolBar m_ToolBar;
  std::vector<std::pair<WORD, LONG>> m_Buttons;
};
