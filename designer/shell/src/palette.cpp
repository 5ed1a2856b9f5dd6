// The block palette object and its two panes.
#include <flow/host.h>
#include <flow/icons.h>
#include <flow/messages.h>
#include <flow/program.h>
#include <kx/uihelp.h>
#include <shell/dragwnd.h>
#include <shell/editmdi.h>
#include <shell/frame.h>
#include <shell/palette.h>

#include <algorithm>
#include <cstring>

namespace {

// Fills the tab window of the designer frame's companion with icon groups as tabs and the chosen
// group's blocks as items. A program handed to SetProgram supplies its own groups, and the group
// pane joins them to the standard ones and calls back into the palette to pick a group and rebuild
// the tabs. SelectGroup then decides whose icons the block pane sends. All drawing goes through
// UM_PALETTE messages to the window found here. When the frame, its companion or a live tab window
// is missing, this gives null and the callers quietly do nothing.
KXInTabWnd* TabWnd() {
  UIMDIFrame* frame = kxshell::DesignerFrame();
  KXMainFrame* companion = frame ? frame->Companion() : nullptr;
  KXInTabWnd* tabs = companion ? companion->GetInTabWnd() : nullptr;
  return tabs && ::IsWindow(tabs->m_hWnd) ? tabs : nullptr;
}

bool IsNamed(const flow::GroupIcon* g, const char* name) {
  return g && g->GetName() && std::strcmp(g->GetName(), name) == 0;
}

}  // namespace

// Image 25 belongs to type 289 and is also the answer for a type not in the table: 397 gives 6,
// 500 gives 25.
int PaletteImageOfType(int type) {
  static const struct {
    int type, image;
  } table[] = {{393, 0},  {394, 1},  {395, 4},  {396, 5},  {397, 6},  {398, 10}, {399, 8},  {400, 15}, {401, 2},
               {402, 13}, {403, 17}, {404, 12}, {405, 20}, {406, 21}, {407, 22}, {408, 16}, {409, 11}, {410, 3},
               {411, 14}, {412, 7},  {413, 9},  {414, 18}, {415, 23}, {416, 24}, {142, 19}, {289, 25}};
  for (const auto& row : table)
    if (row.type == type) return row.image;
  return 25;
}

// ---------------------------------------------------------------- group pane

GroupPaletteChild::GroupPaletteChild(PaletteMDI* parent, const PaneLayout* layout,
                                     const std::vector<flow::GroupIcon*>& groups)
    : ChildWindow(parent, layout, 0, 0, 0, 0), m_pPalette(parent), m_Groups(groups) {}

// Runs inside PaletteMDI::SetProgram and calls back into the palette, so the palette's own group
// pointers must be set before it is called.
void GroupPaletteChild::SetGroups(const std::vector<flow::GroupIcon*>& standard,
                                  const std::vector<flow::GroupIcon*>* extra) {
  // The group the user chose stays chosen when it is still offered (a new
  // or pasted-into application's groups replace only its own).
  const flow::GroupIcon* chosen = m_pChosen;
  m_pCurrent = nullptr;
  m_Groups.clear();
  if (extra) m_Groups.insert(m_Groups.end(), extra->begin(), extra->end());
  // The extra groups go in ahead of the standard ones, and the default index 2 below counts over
  // the joined list.
  m_Groups.insert(m_Groups.end(), standard.begin(), standard.end());
  BuildDisplayObjects();
  // The earlier choice is compared by address only and never read through, so it may belong to a
  // program that is no longer shown.
  for (flow::GroupIcon* g : m_Groups)
    if (chosen && g == chosen) m_pCurrent = g;
  // The standard palette has at least three groups; a shorter list (no
  // icon set) shows its first group, if any.
  if (!m_pCurrent)
    m_pCurrent = m_Groups.size() >= 3 ? m_Groups[2] : (m_Groups.empty() ? nullptr : m_Groups.front());
  // The group has to be selected before the tabs are reloaded, because the reload keeps the group
  // pane's current group and selects its tab. A null group empties the block pane.
  m_pPalette->SelectGroup(m_pCurrent);
  m_pPalette->ReloadPaletteTabs();
}

// ---------------------------------------------------------------- block pane

DazozEroruPaletteChild::DazozEroruPaletteChild(PaletteMDI* parent, const PaneLayout* layout,
                                               const std::vector<flow::DazozEroruIcon*>* icons)
    : ChildWindow(parent, layout, 0, 0, 0, 0) {
  if (icons) {
    m_Icons = *icons;
    m_bHasIcons = true;
  }
}

// The vector is copied, so a caller may pass a local one as ShowIcons does; the icons themselves
// are only pointed to. Null means no list and leaves the pane empty.
void DazozEroruPaletteChild::SetIconList(const std::vector<flow::DazozEroruIcon*>* icons) {
  m_Icons = icons ? *icons : std::vector<flow::DazozEroruIcon*>{};
  m_bHasIcons = icons != nullptr;
  BuildDisplayObjects();
}

void DazozEroruPaletteChild::BuildDisplayObjects() {
  KXInTabWnd* tabs = TabWnd();
  if (!tabs) return;  // the palette frame is closed
  // Old items go first, so a null list still leaves a cleared pane.
  tabs->SendMessage(UM_PALETTE_CLEARITEMS);
  if (!m_bHasIcons) return;
  for (flow::DazozEroruIcon* icon : m_Icons) {
    if (!icon) continue;
    const int type = icon->GetType();
    // A block of type 409 shows the name from its info when it has one, others their label. A null
    // or empty text falls back to the icon's name.
    const char* text = type == 409 && icon->GetInfo() ? icon->GetInfo()->Name : icon->GetLabel();
    if (!text || !*text) text = icon->GetName();
    KXPalettePBItem item(text, PaletteImageOfType(type), icon);
    // SendMessage returns only after the window has handled the item, so the address of this local
    // is good for the whole call. A posted message would arrive after the item is gone.
    tabs->SendMessage(UM_PALETTE_ADDITEM, 0, LPARAM(&item));
  }
}

// ---------------------------------------------------------------- palette object

PaletteMDI::PaletteMDI(TMDIClient& client, const WindowLayout* layout, flow::Icons* icons, const char* title,
                       TModule* module)
    : UIMDIChild(client, layout, title, module), m_pIcons(icons) {
  const std::vector<flow::GroupIcon*> groups = icons ? icons->Groups() : std::vector<flow::GroupIcon*>{};
  // A null layout makes no panes, and at most the first five entries are looked at.
  for (int i = 0; layout && i < layout->paneCount && i < 5; ++i) {
    const PaneLayout* p = &layout->panes[i];
    if (p->id == kGroupPane) {
      // A failed allocation is reported and the palette lives on without that pane, which is why
      // the other methods test both pane pointers.
      m_pGroupPane = new (std::nothrow) GroupPaletteChild(this, p, groups);
      if (!m_pGroupPane) MessageBoxId(30, "", MB_ICONEXCLAMATION, int(p->id));
      else AddPane(m_pGroupPane);
    } else if (p->id == kBlockPane) {
      m_pBlockPane = new (std::nothrow) DazozEroruPaletteChild(this, p, nullptr);
      if (!m_pBlockPane) MessageBoxId(30, "", MB_ICONEXCLAMATION, int(p->id));
      else AddPane(m_pBlockPane);
    }
  }
}

PaletteMDI::~PaletteMDI() {
  if (UIMDIFrame* frame = kxshell::DesignerFrame()) frame->RemovePaletteWindow(this);
}

void PaletteMDI::SetProgram(flow::Program* program) {
  const std::vector<flow::GroupIcon*> standard = m_pIcons ? m_pIcons->Groups() : std::vector<flow::GroupIcon*>{};
  if (program) {
    // These are set before SetGroups, since its call to SelectGroup reads them to find the icons
    // to show.
    m_pCustom = program->CustomGroup();
    m_pDirezEdevos = program->DirezEdevoGroup();
    m_pVerification = program->VerificationGroup();
    m_Libraries = program->LibraryGroups();
    if (m_pGroupPane) m_pGroupPane->SetGroups(standard, &m_Libraries);
  } else {
    m_pCustom = m_pDirezEdevos = m_pVerification = nullptr;
    m_Libraries.clear();
    if (m_pGroupPane) m_pGroupPane->SetGroups(standard, nullptr);
  }
  if (!m_pBlockPane) return;
  // With a group pane, SelectGroup has already shown the icons. Without one, the flags of the last
  // selection still stand, and this is what moves the block pane on to the new program's groups.
  if (m_bShowCustom) ShowIcons(m_pCustom);
  else if (m_nPageGroupKind == 1) ShowIcons(m_pDirezEdevos);
  else if (m_nPageGroupKind == 2) ShowIcons(m_pVerification);
}

void PaletteMDI::ShowIcons(flow::GroupIcon* group) {
  if (!m_pBlockPane) return;
  if (!group) {
    m_pBlockPane->SetIconList(nullptr);
    return;
  }
  const std::vector<flow::DazozEroruIcon*> icons = group->IconsInGroup();
  m_pBlockPane->SetIconList(&icons);
}

// The groups with the three fixed names only stand in for the program's own: the group pane keeps
// the named group as current while the block pane shows the program's icons, or nothing when there
// is no program. A null group empties the block pane and leaves the current group alone.
void PaletteMDI::SelectGroup(flow::GroupIcon* group) {
  m_bShowCustom = false;
  m_nPageGroupKind = 0;
  m_nLibrary = 0;
  flow::GroupIcon* shown = group;
  if (IsNamed(group, "Custom")) {
    m_bShowCustom = true;
    shown = m_pCustom;
  } else if (IsNamed(group, "DirezEdevos")) {
    m_nPageGroupKind = 1;
    shown = m_pDirezEdevos;
  } else if (IsNamed(group, "Verification Blocks")) {
    m_nPageGroupKind = 2;
    shown = m_pVerification;
  } else if (group && group->GetName() && std::strstr(group->GetName(), ".RLL")) {
    m_nLibrary = 3;
  }
  if (m_pGroupPane && group) m_pGroupPane->SetCurrentGroup(group);
  ShowIcons(shown);
}

// Adds a tab for each group that is shown and returns the position of the current one. With keep
// false, or no current group, the first shown group becomes current.
int PaletteMDI::AddShownTabs(KXInTabWnd* tabs, bool keep) {
  if (!m_pGroupPane) return 0;
  flow::GroupIcon* current = keep ? m_pGroupPane->CurrentGroup() : nullptr;
  int index = 0, currentIndex = -1;
  for (flow::GroupIcon* g : m_pGroupPane->GetObjectList()) {
    if (!g || !g->IsShown()) continue;
    tabs->SendMessage(UM_PALETTE_ADDTAB, WPARAM(g->GetName()), LPARAM(g));
    if (!current) current = g;
    if (g == current && currentIndex < 0) currentIndex = index;
    // Hidden groups do not count: with A hidden and B and C shown, C has index 1, which is the
    // number the tab window knows it by.
    ++index;
  }
  m_pGroupPane->SetCurrentGroup(current);
  return currentIndex < 0 ? 0 : currentIndex;
}

// Adds to the tabs already there without clearing them, makes the first shown group current and
// tells the main frame about it.
void PaletteMDI::FillPaletteTabs() {
  KXInTabWnd* tabs = TabWnd();
  if (!tabs) return;
  if (m_pGroupPane) m_pGroupPane->SetCurrentGroup(nullptr);
  AddShownTabs(tabs, false);
  tabs->SendMessage(UM_PALETTE_SELECTTAB, 0);
  UIMDIFrame* frame = kxshell::DesignerFrame();
  if (frame && frame->HWindow && m_pGroupPane && m_pGroupPane->CurrentGroup())
    ::SendMessageA(frame->HWindow, UM_SELECTGROUP, 0, LPARAM(m_pGroupPane->CurrentGroup()));
  tabs->Invalidate();
}

void PaletteMDI::ReloadPaletteTabs() {
  KXInTabWnd* tabs = TabWnd();
  if (!tabs) return;
  tabs->SendMessage(UM_PALETTE_CLEAR);
  const int index = AddShownTabs(tabs, true);
  tabs->SendMessage(UM_PALETTE_SELECTTAB, WPARAM(index));
  UIMDIFrame* frame = kxshell::DesignerFrame();
  if (frame && frame->HWindow && m_pGroupPane && m_pGroupPane->CurrentGroup())
    ::SendMessageA(frame->HWindow, UM_SELECTGROUP, 0, LPARAM(m_pGroupPane->CurrentGroup()));
  tabs->Invalidate();
}

// The caller's index wins over the kept group's own position, so the tab window's change handler
// is run directly to act on the new selection.
void PaletteMDI::FillPaletteTabsAndSelect(int index) {
  KXInTabWnd* tabs = TabWnd();
  if (!tabs) return;
  tabs->SendMessage(UM_PALETTE_CLEAR);
  AddShownTabs(tabs, true);
  tabs->SendMessage(UM_PALETTE_SELECTTAB, WPARAM(index));
  tabs->OnTabSelChange();
}

PaletteMDI* kxshell::MakeBlockPalette(UIMDIFrame& frame) {
  return frame.CreatePaletteWindow(flow::Host().CurrentIcons(), true);
}
