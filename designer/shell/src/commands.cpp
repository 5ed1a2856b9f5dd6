// Command states and the menus that show them.
#include <kx/kxassert.h>
#include <kxdesk_ids.h>
#include <shell/commands.h>

namespace {
// Keeps an enabled and a checked flag for each known command and shows them in the menus.
// UpdateCommandStates works the flags out from a snapshot of the designer's state; the menus'
// UpdateCommands read them back through this one shared pointer, so a handler must be set and its
// states updated before a menu is refreshed. A popup needs its handle from CreatePopup or Attach
// before Build adds items. The pointer does not own the handler.
KXCommandHandler* g_handler = nullptr;

BYTE EnabledByHandler(int id) { return g_handler ? g_handler->IsEnabled(id) : 0; }
}  // namespace

const std::vector<WORD>& KXCommandHandler::CommandIds() {
  static const std::vector<WORD> ids = {
      CM_CLOSEPROGRAM, CM_SAVEPROGRAMAS, CM_IMPORT, CM_PROPERTIES, CM_PRINTSETUP, CM_PRINTFLOW,
      CM_PRINTBLOCKDETAILS, CM_PRINTVOICEFAX, CM_VOICEITEMS, CM_FAXITEMS, CM_PALETTE, CM_FULLSCREEN,
      CM_ZOOMIN, CM_ZOOMOUT, CM_ZOOMNORMAL, CM_SETZOOM, CM_SAVEPROGRAM, CM_REMOVEIMPORT, CM_EXPORT,
      CM_UNDOEXPORT, CM_CUT, CM_COPY, CM_DELETE, CM_PASTE, CM_RENAME, CM_CREATETEXTNOTE,
      CM_BLOCKPROPERTIES, CM_REROUTELINE, CM_STUBLINE, CM_TEXTNOTEFONT, CM_PAGEUP, CM_PAGEDOWN,
      CM_PAGELEFT, CM_PAGERIGHT, CM_LINEUP, CM_LINEDOWN, CM_LINELEFT, CM_LINERIGHT, CM_SCROLLHOME,
      CM_SCROLLTOP, CM_EDITTEXTNOTE};
  return ids;
}

// The map is filled once, here. An id missing from CommandIds has no entry, so setting it does
// nothing and reading it gives 0.
KXCommandHandler::KXCommandHandler() : m_pMap(new KXMapWordToOb(10)) {
  for (WORD id : CommandIds()) m_pMap->SetAt(id, new KXCommandObj);
}

KXCommandHandler::~KXCommandHandler() {
  int pos = m_pMap->GetStartPosition();
  while (pos) {
    WORD key = 0;
    KXObject* value = nullptr;
    m_pMap->GetNextAssoc(pos, key, value);
    // The map holds bare pointers, so the objects are deleted one by one before the map itself.
    delete value;
  }
  delete m_pMap;
  // Takes the pointer back so that no menu asks a dead handler; another handler set in the
  // meantime stays in place.
  if (g_handler == this) KXCmdView::SetCmdHandler(nullptr);
}

KXCommandObj* KXCommandHandler::Find(int id) const {
  // Without this check the cast to WORD would fold large ids onto small ones: 0x10001 would find
  // the entry of command 1.
  if (id < 0 || id > 0xFFFF) return nullptr;
  KXObject* value = nullptr;
  return m_pMap->Lookup(WORD(id), value) ? static_cast<KXCommandObj*>(value) : nullptr;
}

BYTE KXCommandHandler::IsEnabled(int id) const {
  KXCommandObj* c = Find(id);
  return c ? c->m_bEnabled : 0;
}

BYTE KXCommandHandler::IsChecked(int id) const {
  KXCommandObj* c = Find(id);
  return c ? c->m_bChecked : 0;
}

void KXCommandHandler::SetEnabled(int id, BYTE value) {
  if (KXCommandObj* c = Find(id)) c->m_bEnabled = value ? 1 : 0;
}

void KXCommandHandler::SetChecked(int id, BYTE value) {
  if (KXCommandObj* c = Find(id)) c->m_bChecked = value ? 1 : 0;
}

void KXCommandHandler::UpdateCommandStates(const KXCommandContext& c) {
  // Clears all check marks first, so only the ones set below can remain from this update.
  for (WORD id : CommandIds()) SetChecked(id, 0);
  SetChecked(CM_PALETTE, c.paletteShown);
  SetChecked(CM_FULLSCREEN, c.fullScreen);

  const bool app = c.hasCurrentApp;
  // With no current application the selection counts as none, which turns off every command that
  // depends on its kind.
  const int kind = app ? c.selectionKind : 0;
  const int count = app ? c.selectionCount : 0;
  for (int id : {CM_CLOSEPROGRAM, CM_SAVEPROGRAMAS, CM_IMPORT, CM_PROPERTIES, CM_PRINTSETUP, CM_PRINTFLOW,
                 CM_PRINTBLOCKDETAILS, CM_PRINTVOICEFAX, CM_CREATETEXTNOTE, CM_VOICEITEMS, CM_FAXITEMS,
                 CM_ZOOMIN, CM_ZOOMOUT, CM_ZOOMNORMAL, CM_SETZOOM, CM_SAVEPROGRAM})
    SetEnabled(id, app);
  // Walks the ids by number, so it relies on the paging and scrolling commands lying between these
  // two. Numbers without an entry are ignored by SetEnabled.
  for (int id = CM_PAGEUP; id <= CM_SCROLLTOP; ++id) SetEnabled(id, app);
  SetEnabled(CM_PALETTE, 1);
  SetEnabled(CM_FULLSCREEN, 1);
  SetEnabled(CM_REMOVEIMPORT, app && c.importCount > 0);
  // Export and its undo are never enabled together: one needs the exported flag clear, the other
  // needs it set.
  SetEnabled(CM_EXPORT, app && c.complete && !c.exported);
  SetEnabled(CM_UNDOEXPORT, app && c.exported);
  SetEnabled(CM_CUT, kind == 1 || kind == 2);
  SetEnabled(CM_COPY, kind == 1 || kind == 2);
  SetEnabled(CM_DELETE, kind == 1 || kind == 2 || kind == 3);
  // While a text note is being edited, paste is open even with no blocks on the clipboard.
  SetEnabled(CM_PASTE, app && (!c.blockClipboardEmpty || c.editingTextNote));
  // Works on one item only: three selected items of kind 1 can be cut, copied or deleted, but not
  // renamed.
  SetEnabled(CM_RENAME, kind == 1 && count == 1);
  SetEnabled(CM_BLOCKPROPERTIES, kind == 1 && count == 1);
  SetEnabled(CM_REROUTELINE, kind == 3);
  SetEnabled(CM_STUBLINE, kind == 3);
  SetEnabled(CM_TEXTNOTEFONT, kind == 2);
  SetEnabled(CM_EDITTEXTNOTE, kind == 2 && count == 1);
}

void KXCmdView::SetCmdHandler(KXCommandHandler* handler) {
  g_handler = handler;
  // Sets the callback along with the pointer, so that enabled and checked states come from the
  // same handler, or from none.
  KXCmdInterface::SetCommandHandler(handler ? EnabledByHandler : nullptr);
}

KXCommandHandler* KXCmdView::GetCmdHandler() { return g_handler; }

BYTE KXCmdView::IsCommandChecked(int id) {
  KX_ASSERT(g_handler != nullptr);
  return g_handler ? g_handler->IsChecked(id) : 0;
}

KXMenu::~KXMenu() {
  // Windows destroys a submenu along with its parent menu, so the handle may already be dead here.
  if (m_hMenu && ::IsMenu(m_hMenu)) ::DestroyMenu(m_hMenu);
}

void KXMenu::Attach(HMENU h) {
  // Taking a second handle would lose the first one without destroying it.
  KX_ASSERT(m_hMenu == nullptr);
  m_hMenu = h;
}

// Hands the menu to the caller, who must now destroy it; the destructor then finds nothing to do.
HMENU KXMenu::Detach() {
  HMENU h = m_hMenu;
  m_hMenu = nullptr;
  return h;
}

void KXMenu::CreatePopup() { Attach(::CreatePopupMenu()); }

void KXMenu::AppendItem(UINT flags, UINT_PTR id, const char* text) {
  KX_ASSERT(::IsMenu(m_hMenu));
  ::AppendMenuA(m_hMenu, flags, id, text);
}

BOOL KXMenu::TrackPopup(UINT flags, int x, int y, HWND owner, const RECT* rect) {
  return ::TrackPopupMenu(m_hMenu, flags, x, y, 0, owner, rect);
}

void KXMenu::UpdateCommand(UINT id) {
  // Only an answer of exactly 1 enables the item; any other value greys it.
  EnableItem(id, KXCmdInterface::IsCommandEnabled(int(id)) == 1 ? MF_ENABLED : MF_GRAYED);
  CheckItem(id, KXCmdView::IsCommandChecked(int(id)) == 1 ? MF_CHECKED : MF_UNCHECKED);
}

// Leaves out the line and scroll commands that CommandIds has: their states are tracked but not
// shown in the main menu.
const std::vector<WORD>& KXMainMenu::RefreshedIds() {
  static const std::vector<WORD> ids = {
      CM_CLOSEPROGRAM, CM_SAVEPROGRAMAS, CM_IMPORT, CM_PROPERTIES, CM_PRINTSETUP, CM_PRINTFLOW,
      CM_PRINTBLOCKDETAILS, CM_PRINTVOICEFAX, CM_CREATETEXTNOTE, CM_VOICEITEMS, CM_FAXITEMS, CM_PALETTE,
      CM_FULLSCREEN, CM_ZOOMIN, CM_ZOOMOUT, CM_ZOOMNORMAL, CM_SETZOOM, CM_SAVEPROGRAM, CM_REMOVEIMPORT,
      CM_EXPORT, CM_UNDOEXPORT, CM_CUT, CM_COPY, CM_DELETE, CM_PASTE, CM_RENAME, CM_BLOCKPROPERTIES,
      CM_REROUTELINE, CM_STUBLINE, CM_TEXTNOTEFONT, CM_PAGEUP, CM_PAGEDOWN, CM_PAGELEFT, CM_PAGERIGHT,
      CM_EDITTEXTNOTE};
  return ids;
}

void KXMainMenu::UpdateCommands() {
  if (!m_hMenu) return;
  for (WORD id : RefreshedIds()) UpdateCommand(id);
}

void KXUserAppCtxtMenu::Build() {
  KX_ASSERT(m_hMenu != nullptr);
  AppendItem(MF_STRING, CM_SAVEPROGRAM, "Save");
  AppendItem(MF_SEPARATOR, 0, nullptr);
  AppendItem(MF_STRING, CM_ZOOMIN, "Zoom In");
  AppendItem(MF_STRING, CM_ZOOMOUT, "Zoom Out");
  AppendItem(MF_STRING, CM_ZOOMNORMAL, "Zoom Normal");
  AppendItem(MF_SEPARATOR, 0, nullptr);
  AppendItem(MF_STRING, CM_PASTE, "Paste");
  AppendItem(MF_SEPARATOR, 0, nullptr);
  AppendItem(MF_STRING, CM_CREATETEXTNOTE, "Create Text Note");
  AppendItem(MF_STRING, CM_EDITTEXTNOTE, "Edit Text Note");
}

void KXUserAppCtxtMenu::UpdateCommands() {
  for (UINT id : {CM_SAVEPROGRAM, CM_PASTE, CM_ZOOMIN, CM_ZOOMOUT, CM_ZOOMNORMAL, CM_EDITTEXTNOTE})
    UpdateCommand(id);
}

KXGotoMenu::KXGotoMenu(const KXBlockOutputs* block) : pPB(block) { KX_ASSERT(pPB != nullptr); }

void KXGotoMenu::Build() {
  KX_ASSERT(m_hMenu != nullptr);
  if (!pPB || !m_hMenu) return;
  const int count = int(pPB->outputs.size());
  int checked = 0;
  for (int j = 0; j < count && j < kMaxListed; ++j) {
    const KXBlockOutputs::Output& o = pPB->outputs[size_t(j)];
    // A skipped output still uses up its number: if output 0 does not apply, output 1 keeps the id
    // CM_OUTPUT_FIRST + 1, so the id always leads back to the index.
    if (!o.applicable) continue;
    AppendItem(MF_STRING | (o.stubShown ? MF_CHECKED : MF_UNCHECKED), CM_OUTPUT_FIRST + j, o.label.c_str());
    if (o.stubShown) ++checked;
  }
  if (count == 0) AppendItem(MF_STRING | MF_GRAYED, UINT_PTR(-1), "(No outputs)");
  AppendItem(MF_SEPARATOR, 0, nullptr);
  // With no outputs both numbers are 0, so this item and the next are both greyed.
  AppendItem(MF_STRING | (checked == count ? MF_GRAYED : MF_ENABLED), CM_OUTPUTS_SHOWALL, "&Show all");
  AppendItem(MF_STRING | (checked == 0 ? MF_GRAYED : MF_ENABLED), CM_OUTPUTS_HIDEALL, "&Hide all");
}

KXPBCtxtMenu::KXPBCtxtMenu(const KXBlockOutputs* block) : pPB(block) { KX_ASSERT(pPB != nullptr); }

// Build has detached the submenu's handle by now, so this frees only the wrapper and the popup is
// not destroyed twice.
KXPBCtxtMenu::~KXPBCtxtMenu() { delete m_pGotoMenu; }

void KXPBCtxtMenu::Build() {
  KX_ASSERT(m_hMenu != nullptr);
  m_pGotoMenu = new KXGotoMenu(pPB);
  m_pGotoMenu->CreatePopup();
  m_pGotoMenu->Build();
  AppendItem(MF_STRING, CM_CUT, "Cu&t");
  AppendItem(MF_STRING, CM_COPY, "&Copy");
  AppendItem(MF_STRING, CM_DELETE, "&Delete");
  AppendItem(MF_STRING, CM_RENAME, "&Rename");
  AppendItem(MF_SEPARATOR, 0, nullptr);
  // The submenu now belongs to this menu, which destroys it.
  AppendItem(MF_POPUP, UINT_PTR(m_pGotoMenu->Detach()), "Hide/Show Outputs");
  AppendItem(MF_SEPARATOR, 0, nullptr);
  AppendItem(MF_STRING | MF_DEFAULT, CM_BLOCKPROPERTIES, "P&roperties");
}

void KXPBCtxtMenu::UpdateCommands() {
  // The submenu is not refreshed here; its check marks are those of the moment Build ran.
  for (UINT id : {CM_CUT, CM_COPY, CM_DELETE, CM_RENAME, CM_BLOCKPROPERTIES}) UpdateCommand(id);
}

KXEdit::~KXEdit() {
  // The parent window may have destroyed its child already, hence the check that the handle still
  // names a window.
  if (hwnd && ::IsWindow(hwnd)) ::DestroyWindow(hwnd);
}

bool KXEdit::Create(DWORD style, const RECT& r, HWND parent) {
  // A second call keeps the existing window and ignores the new style, place and parent.
  if (!hwnd)
    hwnd = ::CreateWindowExA(0, "edit", "", style, r.left, r.top, r.right - r.left, r.bottom - r.top, parent,
                             nullptr, ::GetWindowInstance(parent), nullptr);
  return hwnd != nullptr;
}

// The window's rectangle comes in screen coordinates and is mapped, as two points, into those of
// the parent.
void KXEdit::GetRectInParent(RECT* out) {
  ::GetWindowRect(hwnd, out);
  ::MapWindowPoints(nullptr, ::GetParent(hwnd), reinterpret_cast<POINT*>(out), 2);
}
