// The drawable, hit-testable counterpart of one flow object inside one page
// view pane. The pane owns its display objects: it keeps each in one of its
// six layers and in its page grid.
#pragma once
#include <windows.h>

#include <flow/flowobject.h>

class ObjectChild;
namespace flow {
class DazozEroru;
}
using flow::UIObject;

// What a printed page moves the objects by (all zeros on screen).
struct PrintPlacement {
  int values[4];
};

// Class ids of the display classes (their isA), shared with the print view
// and the page grid.
enum DisplayClassId : int {
  kDisplayObjectId = 0,
  kDazozEroruObjectId = 308,
  kGotoBlockObjectId = 309,
  kLineSegmentObjectId = 310,
  kLineLabelObjectId = 311,
  kLineBlockObjectId = 312,
  kBranchObjectId = 313,
  kTextDObjId = 314,
};

// Mouse events a display object is told of.
enum DisplayMouseEvent : int {
  kMouseLeftDown = 1,
  kMouseRightDown = 2,
  kMouseLeftDblClk = 3,
  kMouseRightDblClk = 4,
  kMouseCtrlLeftDblClk = 7,
};

// What the goto-line router needs to know of a goto's line or label: the
// blocks the goto joins, whether it waits to be rerouted, and for a segment
// its ends in page units and whether it is the arrival segment.
struct LineFacts {
  const flow::DazozEroru* source = nullptr;
  const flow::DazozEroru* target = nullptr;
  bool pending = false;
  bool arrival = false;
  int fromX = 0, fromY = 0, toX = 0, toY = 0;
};

class DisplayObject {
 public:
  // Joins the model object's list of views; the destructor leaves it.
  DisplayObject(ObjectChild* pane, UIObject* model, const RECT& bounds);
  virtual ~DisplayObject();
  DisplayObject(const DisplayObject&) = delete;
  DisplayObject& operator=(const DisplayObject&) = delete;

  virtual int isA() const { return kDisplayObjectId; }
  const char* nameOf() const { return "QRBOBJECT"; }

  virtual int OnMouse(int x, int y, int event);
  virtual void Draw(HDC dc, const PrintPlacement* placement, const RECT* clip);
  virtual int Represents(UIObject* obj) const { return obj == m_pModel; }
  virtual int IntersectsRect(const RECT& r) const;
  virtual int ContainsPoint(int x, int y) const;
  virtual int IsBlockObject() const { return 0; }
  virtual int GetLayer() const { return 1; }
  virtual const RECT* GetAnchorRect() const { return &m_rcBounds; }
  virtual const char* GetHoverText() { return nullptr; }
  virtual const char* GetDragText() { return nullptr; }
  virtual const char* GetClickText() { return nullptr; }
  // Goto lines and labels answer what the router asks of them.
  virtual bool GetLineFacts(LineFacts&) const { return false; }

  void SetBounds(const RECT& r) { m_rcBounds = r; }
  // The print view moves objects by origin and size.
  void SetBounds(int x, int y, int width, int height) { m_rcBounds = RECT{x, y, x + width, y + height}; }
  const RECT& Bounds() const { return m_rcBounds; }
  ObjectChild* Pane() const { return m_pPane; }
  UIObject* Model() const { return m_pModel; }

  ObjectChild* m_pPane;
  UIObject* m_pModel;
  RECT m_rcBounds;

  // The page grid's bookkeeping: the cells the object was entered in (so
  // that it leaves exactly those, whatever its rectangle became) and the
  // mark of the last unique query that reported it.
  struct GridCells {
    bool entered = false;
    int c0 = 0, r0 = 0, c1 = -1, r1 = -1;
  } m_gridCells;
  unsigned m_queryMark = 0;
};

// True when the two rectangles share at least one point of area (the
// platform's rectangle intersection is not empty).
inline bool RectsMeet(const RECT& a, const RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom && a.left < a.right &&
         a.top < a.bottom && b.left < b.right && b.top < b.bottom;
}
