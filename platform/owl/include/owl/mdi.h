// The MDI frame, its client window and its child frames.
#pragma once
#include <owl/window.h>

enum : UINT {
  CM_CASCADECHILDREN = 24361,
  CM_TILECHILDREN = 24362,
  CM_TILECHILDRENHORIZ = 24363,
  CM_ARRANGEICONS = 24364,
  CM_CLOSECHILDREN = 24365,
  CM_CREATECHILD = 24366,
};
// The id of the first child in the window menu.
constexpr UINT IDW_FIRSTMDICHILD = 0xFF00;

class TMDIChild;

class TMDIClient : public TWindow {
 public:
  explicit TMDIClient(TModule* module = nullptr);
  const char* GetClassName() override { return WC_MDICLIENTA; }
  bool Create() override;
  bool Find(TEventInfo& ev) override;
  TMDIChild* GetActiveMDIChild();
  void CascadeChildren() { SendMessage(WM_MDICASCADE); }
  void TileChildren(int how = MDITILE_VERTICAL) { SendMessage(WM_MDITILE, WPARAM(how)); }
  void ArrangeIcons() { SendMessage(WM_MDIICONARRANGE); }
  // Asks every child; closes them all when each agrees.
  bool CloseChildren();
  // Makes a child: InitChild, then its window.
  virtual TMDIChild* CreateChild();
  virtual TMDIChild* InitChild();

 private:
  friend class TMDIFrame;
  HMENU windowMenu_ = nullptr;
};

class TMDIChild : public TFrameWindow {
 public:
  TMDIChild(TMDIClient& parent, const char* title = nullptr, TWindow* client = nullptr, bool shrinkToClient = false,
            TModule* module = nullptr);
  bool Create() override;
  void Destroy(int retVal = 0) override;
  LRESULT DefProc(UINT msg, WPARAM wp, LPARAM lp) override { return ::DefMDIChildProcA(HWindow, msg, wp, lp); }
  const char* GetClassName() override { return "OwlMDIChild"; }
};

class TMDIFrame : public TFrameWindow {
 public:
  TMDIFrame(const char* title, LPCSTR menuResId, TMDIClient& client, TModule* module = nullptr);
  void SetupWindow() override;
  bool PreProcessMsg(MSG& msg) override;
  LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;
  LRESULT DefProc(UINT msg, WPARAM wp, LPARAM lp) override;
  const char* GetClassName() override { return "OwlMDIFrame"; }
  TMDIClient* GetClientWindow() const { return client_; }

 private:
  TMDIClient* client_;
  std::string menuName_;
};

// An MDI frame with decorations (tool strips, status lines) along its edges:
// each takes its height (top, bottom) or width (left, right) from the usable
// client area in the order inserted, hidden ones take none, and the MDI
// client fills what is left.
class TDecoratedMDIFrame : public TMDIFrame {
 public:
  enum TLocation { Top, Bottom, Left, Right };
  TDecoratedMDIFrame(const char* title, LPCSTR menuResId, TMDIClient& client, TModule* module = nullptr)
      : TMDIFrame(title, menuResId, client, module) {}
  // The decoration becomes a child of the frame (made with it, or at once
  // when the frame exists).
  void Insert(TWindow& decoration, TLocation where = Top);
  void SetupWindow() override;
  void EvSize(UINT sizeType, const TSize& size) override;
  // Places the decorations and the client again (after one is shown or hidden).
  void Layout();
  // The client's area: the usable client rectangle less the decorations.
  TRect GetClientArea();

 private:
  struct Decoration {
    TWindow* window;
    TLocation where;
  };
  std::vector<Decoration> decorations_;
};