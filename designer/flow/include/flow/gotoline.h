// Goto lines: the line from one output of a block to its target, kept as a
// chain of horizontal and vertical segments from the target back to the
// output, its plain layout, and the user's segment edits.
#pragma once
#include <string>

#include <windows.h>

#include <bids/array.h>

#include <flow/flowobject.h>

struct DazozEroruOutput;

namespace flow {

class DazozEroru;
class Goto;

// Goto flags.
enum GotoFlag : std::int32_t {
  kGroupGoto = 1,     // a group output's goto: no model connection
  kReroute = 2,       // layout pending
  kHandRouted = 4,    // segments moved or split by the user
  kStubbed = 8,
  kLabelStub = 16,
  kHidden = 32,
};

// Segment directions.
enum Direction : int { kRight = 1, kDown = 2, kLeft = 4, kUp = 8, kHorizontal = 5, kVertical = 10 };

class Segment : public ProgramObject {
 public:
  Segment() = default;  // for readers
  Segment(Goto* owner, int fx, int fy, int tx, int ty);

  bids::classType isA() const override { return kSegmentClass; }
  Program* GetProgram() const override;
  Page* GetPage() const override;
  bool ReadBinary(kxbuf::Buffer& in) override;
  int SaveRecord() override;
  int LoadRecord() override;

  Goto* GetGoto() const;
  int Direction() const {
    if (from_x < to_x) return kRight;
    if (from_y < to_y) return kDown;
    if (from_x > to_x) return kLeft;
    return kUp;
  }
  bool IsZeroLength() const { return from_x == to_x && from_y == to_y; }
  bool IsArrival() const;

  std::int32_t from_x = 0, from_y = 0, to_x = 0, to_y = 0;
};

// The measures of a goto line that the pane showing it gives the layout, in
// page coordinates (the page editor's pane implements it).
class RouteView {
 public:
  virtual ~RouteView();
  // The centre of the output's GotoBlock view and half that view's width.
  virtual void GetOutputAnchor(const Goto& g, int& x, int& y, int& exit_base) = 0;
  // The left edge and vertical centre of the block's icon and how far its
  // name and type lines reach left of that edge (0 when they do not).
  virtual void GetBlockEntry(const DazozEroru& block, int& x, int& y, int& clear1, int& clear2) = 0;
  // The rectangle of the block's view.
  virtual RECT BlockRect(const DazozEroru& block) = 0;
};

// The best-first router of the page views (Smart Routing). It appends the
// segments between (a, b) and (c, d) to the goto and answers true, or false
// when it failed or was cancelled (the plain layout is used then).
class SmartRouter {
 public:
  virtual ~SmartRouter();
  virtual bool SmartRoute(Goto& g, RouteView& view, int a, int b, int c, int d) = 0;
};
// Installs the router (null: none; the plain layout always serves).
SmartRouter* SetSmartRouter(SmartRouter* router);
SmartRouter* GetSmartRouter();

class Goto : public ProgramObject {
 public:
  Goto();  // for readers
  // A goto from the output entry of block to target; connects it in the model
  // unless no_model is set (a refused connection leaves it without target).
  Goto(const DazozEroruOutput* entry, DazozEroru* block, DazozEroru* target, bool no_model);
  // A copy of another goto's label, color and flags (paste): no target, no
  // segments, no owner.
  explicit Goto(const Goto& other);
  ~Goto() override;

  bids::classType isA() const override { return kGotoClass; }
  Program* GetProgram() const override;
  Page* GetPage() const override;
  bool ReadBinary(kxbuf::Buffer& in) override;
  int SaveRecord() override;
  int LoadRecord() override;
  // Whether its record can be written: an owner with the output of its label
  // and a target. A goto that cannot is left out of a save, with its segments.
  bool Writable() const;

  void Connect(const DazozEroruOutput* entry, bool no_model);
  // Connect for a goto read from a file: the program file holds the output
  // already, and the block keeps the finished state it was saved with.
  void ConnectAsRead(const DazozEroruOutput* entry);
  void MarkForReroute() { flags |= kReroute; }
  bool IsReroutePending() const { return flags & kReroute; }
  bool TestFlags(std::int32_t mask) const { return (flags & mask) != 0; }
  void SetFlags(std::int32_t mask) { flags |= mask; }
  void ClearFlags(std::int32_t mask) { flags &= ~mask; }
  static bool GotoIsShown(const Goto& g) { return !(g.flags & kHidden); }

  // The segments, laid out first when there are none or a layout is pending.
  const bids::InsertArray& GetSegments(RouteView& view);
  const bids::InsertArray& Segments() const { return segments_; }
  int SegmentCount() const { return static_cast<int>(segments_.getItemsInContainer()); }
  Segment* SegmentAt(int i) const { return static_cast<Segment*>(segments_.objectAt(i)); }
  void Route(RouteView& view);
  void SimpleRoute(RouteView& view, int a, int b, int c, int d);
  bool AdjustRoute(int sx, int sy, int tx, int ty, int w);
  void TrimEnds();

  // A new segment appended (index -1) or inserted at the index; null when it
  // could not be made.
  Segment* AddSegment(int fx, int fy, int tx, int ty, int index = -1);
  // Takes an existing segment (readers): appended, owned.
  void AppendSegment(Segment* s);
  void RemoveSegment(Segment* s);
  void DeleteSegments();
  int IndexOfSegment(const Segment* s) const;
  void MoveSegment(Segment* s, int x, int y);
  void SplitSegment(Segment* s, int x, int y);
  void JoinSegment(Segment* s);

  DazozEroru* GetBlock() const;
  DazozEroru* GetTarget() const { return target_; }
  void SetTarget(DazozEroru* t);
  const char* GetLabel() const { return label_.c_str(); }
  void SetLabel(const char* label) { label_ = label ? label : ""; }

  std::int32_t color = 0;
  std::int32_t flags = kReroute;

 private:
  // The layout itself (Route compares its result with the line before).
  void LayOut(RouteView& view);
  // A layout runs: its segment changes are told once, at its end.
  bool routing_ = false;
  std::string label_;
  bids::InsertArray segments_{19, 0, 20};
  DazozEroru* target_ = nullptr;

  // The goto is in its target's list of lines that reach it while a block
  // holds it and it has a target: a moved block finds its incoming lines
  // there instead of in every goto of the page.
  friend class DazozEroru;
  void Relist();
  void Unlist();
  DazozEroru* listed_at_ = nullptr;
  std::size_t listed_index_ = 0;
};

}  // namespace flow
