// The display classes of a page: blocks, their branch lines and output
// stubs, goto segments, segment joints and goto labels.
#pragma once
#include <windows.h>

#include <vector>

#include <view/display.h>

namespace flow {
class DazozEroru;
class GotoBlock;
class Goto;
class Segment;
class KXTextUI;
}  // namespace flow

class EditChild;

// The view of a block, in the base's layer 1. Its bounds enclose three stacked parts, name, icon
// and type, which Layout places; it replaces both hit tests of the base, so a hit need not follow
// the plain bounds.
class DazozEroruObject : public DisplayObject {
 public:
  DazozEroruObject(ObjectChild* pane, flow::DazozEroru* block, const RECT& bounds);
  int isA() const override { return kDazozEroruObjectId; }
  int OnMouse(int x, int y, int event) override;
  void Draw(HDC dc, const PrintPlacement* placement, const RECT* clip) override;
  int IntersectsRect(const RECT& r) const override;
  int ContainsPoint(int x, int y) const override;
  int IsBlockObject() const override { return 1; }
  // The anchor is the icon alone, not the whole bounds. The pointer leads into this object, so it
  // ends with the object and its contents change when Layout runs again.
  const RECT* GetAnchorRect() const override { return &m_rcIcon; }
  const char* GetHoverText() override;
  const char* GetDragText() override { return "Moving..."; }
  const char* GetClickText() override {
    return "Drag Block to new location or double click to edit properties.";
  }
  // Lays the name, icon and type rectangles out from the bounds' top.
  void Layout(HDC dc);
  flow::DazozEroru* Block() const;
  const RECT& NameRect() const { return m_rcName; }
  const RECT& IconRect() const { return m_rcIcon; }
  const RECT& TypeRect() const { return m_rcType; }

 private:
  // Zeros until they are laid out. SetBounds changes only the base's rectangle, so these do not
  // follow it by themselves.
  RECT m_rcName{}, m_rcIcon{}, m_rcType{};
};

// Lines from one start point to several ends, built from the bounds, start and ends that
// EditChild::LayoutBranches fills in. It shares the block's layer 1 but does not count as a block
// object.
class BranchObject : public DisplayObject {
 public:
  BranchObject(ObjectChild* pane, flow::DazozEroru* block, const RECT& bounds, POINT start,
               const std::vector<POINT>& ends);
  int isA() const override { return kBranchObjectId; }
  void Draw(HDC dc, const PrintPlacement* placement, const RECT* clip) override;
  // No point ever hits the branch lines, so a click on them is left to other objects. The
  // rectangle test stays the base's.
  int ContainsPoint(int, int) const override { return 0; }
  POINT Start() const { return m_ptStart; }
  const std::vector<POINT>& Ends() const { return m_ends; }

 private:
  POINT m_ptStart;
  std::vector<POINT> m_ends;
};

// The view of one output stub, which also keeps the block it was given. The shape carries meaning:
// bounds 10 wide and 10 high make IsSquare true, 20 by 10 make it false, so a change of the bounds
// must keep the proportions.
class GotoBlockObject : public DisplayObject {
 public:
  GotoBlockObject(ObjectChild* pane, flow::GotoBlock* stub, const RECT& bounds, flow::DazozEroru* block);
  ~GotoBlockObject() override;
  int isA() const override { return kGotoBlockObjectId; }
  // Returns 0 for every event, although the stub still offers hover and click texts.
  int OnMouse(int, int, int) override { return 0; }
  void Draw(HDC dc, const PrintPlacement* placement, const RECT* clip) override;
  int Represents(UIObject* obj) const override;
  // The highest of the layers used here, shared with the segment joints: notes are in 0, blocks
  // and branches in 1, labels in 3, segments in 4.
  int GetLayer() const override { return 5; }
  const char* GetHoverText() override;
  const char* GetClickText() override { return "Select Block to connect to."; }
  flow::GotoBlock* Stub() const;
  // Square stubs stand for blocks of fewer than two outputs.
  bool IsSquare() const { return m_rcBounds.right - m_rcBounds.left == m_rcBounds.bottom - m_rcBounds.top; }

 private:
  flow::DazozEroru* m_pBlock;
};

// One straight piece of a goto line. It holds the goto beside its segment, and answers the
// router's questions through GetLineFacts.
class LineSegmentObject : public DisplayObject {
 public:
  LineSegmentObject(ObjectChild* pane, flow::Segment* seg, const RECT& bounds, bool horizontal);
  ~LineSegmentObject() override;
  int isA() const override { return kLineSegmentObjectId; }
  int OnMouse(int x, int y, int event) override;
  void Draw(HDC dc, const PrintPlacement* placement, const RECT* clip) override;
  int Represents(UIObject* obj) const override;
  int GetLayer() const override { return 4; }
  const char* GetHoverText() override;
  const char* GetDragText() override { return "Manually rerouting line..."; }
  const char* GetClickText() override;
  bool GetLineFacts(LineFacts& f) const override;
  flow::Segment* Seg() const;
  flow::Goto* GotoLine() const { return m_pGoto; }
  // Answers from the flag given at construction; it is not worked out from the bounds, so new
  // bounds leave it unchanged.
  bool IsHorizontal() const { return m_bHorizontal; }

 private:
  flow::Goto* m_pGoto;
  bool m_bHorizontal;
};

// The joint at a segment, made from the segment but keeping only the goto as a member of its own.
// It does not override GetLineFacts, so the router gets false from it, and it has no drag text.
class LineBlockObject : public DisplayObject {
 public:
  LineBlockObject(ObjectChild* pane, flow::Segment* seg, const RECT& bounds);
  ~LineBlockObject() override;
  int isA() const override { return kLineBlockObjectId; }
  int OnMouse(int x, int y, int event) override;
  void Draw(HDC dc, const PrintPlacement* placement, const RECT* clip) override;
  int Represents(UIObject* obj) const override;
  int GetLayer() const override { return 5; }
  const char* GetHoverText() override;
  const char* GetClickText() override;
  flow::Goto* GotoLine() const { return m_pGoto; }

 private:
  flow::Goto* m_pGoto;
};

// The label of a goto. It is built from the goto itself, so unlike segments and joints it stores
// no extra goto pointer and keeps the base's Represents, which matches the model alone.
class LineLabelObject : public DisplayObject {
 public:
  LineLabelObject(ObjectChild* pane, flow::Goto* g, const RECT& bounds);
  int isA() const override { return kLineLabelObjectId; }
  int OnMouse(int, int, int) override { return 0; }
  void Draw(HDC dc, const PrintPlacement* placement, const RECT* clip) override;
  int GetLayer() const override { return 3; }
  // The label belongs to the whole line, so the end points and the arrival mark in LineFacts are
  // meant for segments, not for it.
  bool GetLineFacts(LineFacts& f) const override;
};

// The view of a text note, under the blocks.
class KXTextDObj : public DisplayObject {
 public:
  KXTextDObj(ObjectChild* pane, flow::KXTextUI* note, const RECT& bounds);
  int isA() const override { return kTextDObjId; }
  int OnMouse(int x, int y, int event) override;
  void Draw(HDC dc, const PrintPlacement* placement, const RECT* clip) override;
  // Layer 0 is the lowest of the pane's six.
  int GetLayer() const override { return 0; }
  const char* GetHoverText() override;
  const char* GetDragText() override { return "Moving..."; }
  const char* GetClickText() override { return "Drag Text Note to new location or double click to modify text."; }
  flow::KXTextUI* Note() const;
};

// Status-line texts the display objects share.
namespace kxview {
// The block's description up to its first carriage return, at most 127
// characters; empty without one.
const char* BlockHoverText(const char* description);
// A note's text on one line: tabs, line feeds and the character before each
// line feed become blanks.
const char* NoteHoverText(const char* text);
}  // namespace kxview
