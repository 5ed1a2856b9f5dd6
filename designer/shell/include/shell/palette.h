// The block palette object: the palette window of the frame, never shown on
// the screen, which holds the palette groups (the standard ones and the
// current application's own) and the blocks of the group shown, and fills
// the tabbed block palette from them.
#pragma once
#include <view/mdi.h>
#include <view/panes.h>

#include <vector>

namespace flow {
class Icons;
class GroupIcon;
class DazozEroruIcon;
class Program;
}  // namespace flow
class PaletteMDI;
class UIMDIFrame;
class KXInTabWnd;

// The image of a block type in the tabbed palette's image list; the last
// image for every type the table does not hold.
int PaletteImageOfType(int type);

// The groups of the palette and the current one. The pane holds its lists
// only: it never gets a window of its own.
class GroupPaletteChild : public ChildWindow {
 public:
  GroupPaletteChild(PaletteMDI* parent, const PaneLayout* layout, const std::vector<flow::GroupIcon*>& groups);
  // The application's extra groups (null: none) followed by the standard
  // ones; the group the user chose last becomes current when it is among
  // them, else the third, and is shown.
  void SetGroups(const std::vector<flow::GroupIcon*>& standard, const std::vector<flow::GroupIcon*>* extra);
  const std::vector<flow::GroupIcon*>& GetObjectList() const { return m_Groups; }
  flow::GroupIcon* CurrentGroup() const { return m_pCurrent; }
  void SetCurrentGroup(flow::GroupIcon* group) { m_pCurrent = group; }
  // The user picked the group's tab.
  void SetChosenGroup(flow::GroupIcon* group) { m_pChosen = group; }
  void BuildDisplayObjects() override {}
  void ComputeMetrics() override {}
  int GetPaneId() override { return kGroupPane; }

 private:
  PaletteMDI* m_pPalette;
  std::vector<flow::GroupIcon*> m_Groups;  // not owned
  flow::GroupIcon* m_pCurrent = nullptr;
  const flow::GroupIcon* m_pChosen = nullptr;  // compared only, never read
};

// The blocks of the group shown; they fill the tabbed block list.
class DazozEroruPaletteChild : public ChildWindow {
 public:
  DazozEroruPaletteChild(PaletteMDI* parent, const PaneLayout* layout,
                         const std::vector<flow::DazozEroruIcon*>* icons);
  void SetIconList(const std::vector<flow::DazozEroruIcon*>* icons);
  const std::vector<flow::DazozEroruIcon*>* IconList() const { return m_bHasIcons ? &m_Icons : nullptr; }
  void BuildDisplayObjects() override;
  void ComputeMetrics() override {}
  int GetPaneId() override { return kBlockPane; }

 private:
  std::vector<flow::DazozEroruIcon*> m_Icons;  // not owned
  bool m_bHasIcons = false;
};

class PaletteMDI : public UIMDIChild {
 public:
  PaletteMDI(TMDIClient& client, const WindowLayout* layout, flow::Icons* icons, const char* title,
             TModule* module = nullptr);
  ~PaletteMDI() override;

  // The current application (or none): its own groups join the standard
  // ones.
  void SetProgram(flow::Program* program);
  // Shows the group's blocks ("Custom", "DirezEdevos" and "Verification
  // Blocks" stand for the application's own groups).
  void SelectGroup(flow::GroupIcon* group);
  void FillPaletteTabs();
  void ReloadPaletteTabs();
  void FillPaletteTabsAndSelect(int index);

  GroupPaletteChild* GroupPane() const { return m_pGroupPane; }
  DazozEroruPaletteChild* BlockPane() const { return m_pBlockPane; }
  flow::Icons* IconSet() const { return m_pIcons; }
  bool ShowsCustom() const { return m_bShowCustom; }
  int ShownPageGroupKind() const { return m_nPageGroupKind; }
  int LibraryFlag() const { return m_nLibrary; }

 private:
  // The shown groups as tabs (after a clear); the current group stays when
  // keep is set. The current group's tab index.
  int AddShownTabs(KXInTabWnd* tabs, bool keep);
  void ShowIcons(flow::GroupIcon* group);

  flow::Icons* m_pIcons;
  DazozEroruPaletteChild* m_pBlockPane = nullptr;
  flow::GroupIcon* m_pCustom = nullptr;
  flow::GroupIcon* m_pDirezEdevos = nullptr;
  flow::GroupIcon* m_pVerification = nullptr;
  std::vector<flow::GroupIcon*> m_Libraries;
  bool m_bShowCustom = false;
  int m_nPageGroupKind = 0;  // 1 DirezEdevos, 2 Verification Blocks
  int m_nLibrary = 0;        // 3 while a library group is shown
  GroupPaletteChild* m_pGroupPane = nullptr;
};

namespace kxshell {
// The frame's block palette object over the model's current icon set.
PaletteMDI* MakeBlockPalette(UIMDIFrame& frame);
}  // namespace kxshell
