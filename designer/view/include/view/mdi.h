// The MDI client of the main frame and the base of its document windows: a
// document window divides itself into panes by its layout record, keeps
// them placed when resized and fans the frame's requests out to them.
#pragma once
#include <windows.h>

#include <owl/mdi.h>

#include <kx/uihelp.h>

#include <typeinfo>
#include <vector>

#include <view/panes.h>

class UIMDIClient : public TMDIClient {
 public:
  explicit UIMDIClient(TModule* module = nullptr) : TMDIClient(module) {}
  bool Find(TEventInfo& ev) override;
};

class UIMDIChild : public TMDIChild {
 public:
  // A document window placed by its layout record against the MDI client;
  // makes its scroll-bar and divider panes (the derived window makes the
  // others).
  UIMDIChild(TMDIClient& client, const WindowLayout* layout, const char* title, TModule* module = nullptr);
  ~UIMDIChild() override;

  void SetupWindow() override;
  const char* GetClassName() override { return "UIMDI"; }
  void GetWindowClass(WNDCLASSA& wc) override;
  LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;
  void EvSize(UINT sizeType, const TSize& size) override;

  virtual void RebuildPanes();
  virtual void NotifyPanes(UIObject* object, int action, int detail);
  virtual void ScrollPanesTo(UIObject* object, int select);
  virtual void RecalcPaneMetrics();

  ChildWindow* FindPaneByType(const std::type_info& cls);
  template <class T>
  T* FindPane() {
    return static_cast<T*>(FindPaneByType(typeid(T)));
  }
  std::vector<ChildWindow*> Panes() const;
  const WindowLayout* Layout() const { return m_pLayout; }
  // Where a pane of this window goes for the current size.
  void PaneRect(const PaneLayout* pane, int& x, int& y, int& w, int& h) const;
  // Every open document window, oldest first.
  static const std::vector<UIMDIChild*>& OpenWindows();

 protected:
  // Adds a pane the derived window made.
  void AddPane(ChildWindow* pane) { m_panes.push_back(pane); }
  // Deletes every pane now (their views leave the flow objects while those
  // still live).
  void DeletePanes();
  const WindowLayout* m_pLayout;
  KXWindowAttr m_size{};

 private:
  std::vector<ChildWindow*> m_panes;
};
