// The block palette's windows: the palette frame that floats above the main
// frame or is docked as a strip at the left of its client area, the tabbed
// list of block icons inside it, the manager that makes, docks, floats and
// sizes them, and the main frame's companion with its drag service (a block
// icon dragged from the list onto a page window) and its full-screen switch.
#pragma once
#include <windows.h>

#include <kx/listtab.h>
#include <kx/wnd.h>

#include <string>

class KXMainFrame;
class KXPaletteManager;
class ObjectChild;

// One list entry of the tabbed palette, passed by pointer in
// UM_PALETTE_ADDITEM.
class KXPalettePBItem {
 public:
  KXPalettePBItem(const char* name, int image, void* data) : m_strName(name ? name : ""), m_nImage(image), m_pData(data) {}
  virtual ~KXPalettePBItem() = default;
  const char* GetName() const { return m_strName.c_str(); }
  int GetNameLength() const { return int(m_strName.size()); }
  int GetImage() const { return m_nImage; }
  void* GetData() const { return m_pData; }

  std::string m_strName;
  int m_nImage;
  void* m_pData;  // the block's DazozEroruIcon
};

// A plain child window of its own class inside the palette frame.
class KXInnerWnd : public KXWnd {
 public:
  KXInnerWnd() = default;
  ~KXInnerWnd() override;
  BOOL Create(const RECT& r, KXWnd* parent);
};

// The tabbed block list: one tab per palette group, the group's blocks as
// large icons below; an icon dragged from it goes to the page under the
// cursor.
class KXInTabWnd : public KXInnerWnd, public KXGDIRez {
 public:
  static constexpr UINT kTabId = 999;
  static constexpr UINT kListId = 997;

  KXInTabWnd() = default;
  ~KXInTabWnd() override;

  LRESULT OnCreate(LPCREATESTRUCT pcs) override;
  void OnSize(UINT type, int cx, int cy) override;
  BOOL DestroyWindow() override;
  void OnClose() override;
  void OnPaletteAddItem(LPARAM lParam) override;
  void OnPaletteClearItems() override;
  void OnPaletteAddTab(WPARAM wParam, LPARAM lParam) override;
  void OnPaletteSelectTab(WPARAM wParam) override;
  void OnPaletteClear() override;
  void OnTabSelChange() override;
  void OnBeginDrag(LPNMHDR pnmh) override;
  void OnMouseMove(UINT keys, int x, int y) override;
  void OnLButtonUp(UINT keys, int x, int y) override;

  void BeginImageListChange();
  void EndImageListChange();
  // The list takes the palette's icons, made after the window it lies in.
  void UsePaletteImages();
  int GetCurrentTab();
  void SetDragging(BOOL on) { m_bDragging = on; }
  BOOL IsDragging() const { return m_bDragging; }

  HWND TabHandle() const { return m_pTab ? m_pTab->m_hWnd : nullptr; }
  HWND ListHandle() const { return m_pList ? m_pList->m_hWnd : nullptr; }
  int TabCount();
  int ItemCount();
  // The tab's text and the list item's text and data (tests, the drag).
  std::string TabText(int index);
  void* TabData(int index);
  std::string ItemText(int index);
  void* ItemData(int index);
  int ItemImage(int index);

 private:
  // The list view's place: the tab control's display area, one pixel wider
  // at the left and one lower at the top.
  RECT ListRect();
  void PlaceTab(int width, int height);

  KXTabCtrl* m_pTab = nullptr;
  KXListCtrl* m_pList = nullptr;
  BOOL m_bDragging = FALSE;
  int m_nItems = 0;
  int m_nTabs = 0;
  BOOL m_bPlaceholder = FALSE;
  HIMAGELIST m_hDragImage = nullptr;
};

// The palette frame.
class KXDragWnd : public KXWnd {
 public:
  explicit KXDragWnd(KXPaletteManager* manager) : m_pManager(manager) {}
  ~KXDragWnd() override;
  BOOL Create(const char* title, int x, int y, int width, int height, HWND parent, BOOL floating);
  // Where the inner window goes, in client coordinates.
  RECT InnerRect();

  void OnClose() override;
  void OnLButtonDown(UINT keys, int x, int y) override;
  void OnLButtonDblClk(UINT keys, int x, int y) override;
  LRESULT OnNcHitTest(int x, int y) override;
  void OnPaint() override;
  void OnSize(UINT type, int cx, int cy) override;

  static constexpr int kGrip = 5;
  static constexpr int kFloatBorder = 4;

 private:
  KXPaletteManager* m_pManager;
  BOOL m_bFloating = FALSE;
};

// Makes, docks, floats, sizes and destroys the palette frame and its inner
// window. The palette's state and places are kept in the [Palette] section
// of the settings.
class KXPaletteManager {
 public:
  explicit KXPaletteManager(KXMainFrame* frame);
  virtual ~KXPaletteManager();
  KXPaletteManager(const KXPaletteManager&) = delete;
  KXPaletteManager& operator=(const KXPaletteManager&) = delete;
  virtual KXInnerWnd* CreateInnerWnd();

  void CreatePalette();
  void DestroyPalette();
  void RecreatePalette();
  void ToggleDocked();
  void TrackMove();
  void OnPaletteSized(int width, int height);
  void FitToFrame(int width, int height);
  void OnFrameClose();

  bool IsOpen() const { return m_pPalette != nullptr; }
  bool IsFloating() const { return m_bFloating; }
  void SetFloating(bool on) { m_bFloating = on; }
  bool IsTracking() const { return m_bTracking; }
  KXDragWnd* Palette() const { return m_pPalette; }
  KXInnerWnd* InnerWnd() const { return m_pInnerWnd; }
  const char* ClassName();
  POINT FloatingPos() const { return m_ptFloat; }
  SIZE FloatingSize() const { return m_szFloat; }
  int DockedWidth() const { return m_nDockedWidth; }
  int DockedHeight() const { return m_nDockedHeight; }

  // The [Palette] settings: the floating flag, the floating place and size
  // and the docked width.
  void ReadSettings();
  void WriteSettings() const;

  static constexpr int kFloatX = 300, kFloatY = 300, kFloatWidth = 526, kFloatHeight = 244;
  static constexpr int kDockedWidth = 213;

 protected:
  // The MDI client's rectangle in the main frame's client coordinates.
  RECT MDIClientRect() const;
  void Relayout() const;
  void PlaceInner();
  // Moves the outline to the rectangle (the last one erased first).
  void DrawOutline(const RECT& r);
  // Three nested focus frames: drawn twice, they are gone.
  void DrawFrames(const RECT& r);

  KXMainFrame* m_pMainFrame;
  KXDragWnd* m_pPalette = nullptr;
  KXInnerWnd* m_pInnerWnd = nullptr;
  std::string m_strClass;
  bool m_bTracking = false;
  KXDC* m_pDragDC = nullptr;
  RECT m_rcOutline{0, 0, 0, 0};
  bool m_bNoOutline = true;
  int m_nGrabX = 0, m_nGrabY = 0;
  bool m_bFloating = false;
  bool m_bMoveFloating = false;
  POINT m_ptFloat{kFloatX, kFloatY};
  POINT m_ptDocked{0, 0};
  SIZE m_szFloat{kFloatWidth, kFloatHeight};
  int m_nDockedWidth = kDockedWidth;
  int m_nDockedHeight = 200;
};

// The manager of the designer: its inner window is the tabbed block list.
class KXTabPaletteMgr : public KXPaletteManager {
 public:
  using KXPaletteManager::KXPaletteManager;
  KXInnerWnd* CreateInnerWnd() override { return new KXInTabWnd; }
  KXInTabWnd* TabWnd() const { return static_cast<KXInTabWnd*>(m_pInnerWnd); }
};

// The main frame window's companion: the palette manager, the drag service
// and the full-screen switch.
class KXMainFrame : public KXWnd {
 public:
  KXMainFrame() = default;
  ~KXMainFrame() override;

  // The frame and its MDI client (given at set-up).
  void Attach(HWND frame, HWND mdiClient) {
    m_hWnd = frame;
    m_hWndMDIClient = mdiClient;
  }
  KXInTabWnd* GetInTabWnd() const;

  // The drag with an image (mode 1): from the tabbed list or a page view.
  void BeginDrag(HIMAGELIST image, int x, int y, void* data, const POINT* hotSpot, int mode);
  void DragMove(UINT keys, int x, int y, ObjectChild* fallbackPane);
  void EndDrag(int x, int y, BOOL quiet);
  HWND DragSourceChild() const { return m_hDragChild; }
  POINT LastDragPoint() const { return m_ptLastDrag; }

  void ToggleFullScreen();
  BOOL IsFullScreen() const { return m_bFullScreen; }
  const RECT& FullScreenRect() const { return m_rcFullScreen; }

  HWND m_hWndMDIClient = nullptr;
  KXPaletteManager* m_pPaletteManager = nullptr;

 private:
  int m_nDragMode = 0;
  void* m_pDragData = nullptr;
  HWND m_hDragChild = nullptr;
  POINT m_ptLastDrag{0, 0};
  POINT m_ptHotSpot{0, 0};
  SIZE m_szDragImage{0, 0};
  BOOL m_bFullScreen = FALSE;
  WINDOWPLACEMENT m_wpSaved{};
  RECT m_rcFullScreen{0, 0, 0, 0};
};

// The resized block icons' image list the tabbed list shows (the global
// one, rebuilt at a new zoom).
KXImageList* PaletteImageList();
