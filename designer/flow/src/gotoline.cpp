/*
 * Keeps the lines between blocks: their connection in the model, their entry in the target's
 * incoming list, and their horizontal and vertical segments. Segments run from output to target
 * but are stored the other way round: index 0 arrives at the target and the last one leaves the
 * output. GetSegments lays a line out on demand, through Route and LayOut, with either the
 * installed smart router or SimpleRoute. Moving or splitting a segment marks the line as
 * hand-routed, and later layouts then try to adjust it before building it anew.
 */
#include <flow/gotoline.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <vector>

#include <kx/uihelp.h>

#include <flow/dazozeroru.h>
#include <flow/host.h>
#include <flow/program.h>

#include "messages.h"

namespace flow {

namespace {
SmartRouter* g_router = nullptr;
constexpr int kWaitCursor = 32514;
constexpr int kSmartRoutingOption = 1;

// A zero-length segment also counts as vertical.
bool IsVertical(const Segment& s) { return s.from_x == s.to_x; }
}  // namespace

RouteView::~RouteView() = default;
SmartRouter::~SmartRouter() = default;

// Hands back the previous router and deletes nothing, so ownership stays with the caller. With a
// null router, lines are laid out by SimpleRoute.
SmartRouter* SetSmartRouter(SmartRouter* router) {
  SmartRouter* old = g_router;
  g_router = router;
  return old;
}
SmartRouter* GetSmartRouter() { return g_router; }

// ---- Segment ----

Segment::Segment(Goto* owner, int fx, int fy, int tx, int ty)
    : ProgramObject(owner), from_x(fx), from_y(fy), to_x(tx), to_y(ty) {}

Goto* Segment::GetGoto() const { return static_cast<Goto*>(owner_); }
Program* Segment::GetProgram() const { return owner_ ? owner_->GetProgram() : nullptr; }
Page* Segment::GetPage() const { return owner_ ? owner_->GetPage() : nullptr; }
bool Segment::IsArrival() const { return GetGoto() && GetGoto()->IndexOfSegment(this) == 0; }

// ---- Goto ----

Goto::Goto() { segments_.ownsElements(true); }

// A failed model connection shows up only as a null target, which MakeGoto checks. The goto is not
// yet in its block's list, so it is not listed at the target here either.
Goto::Goto(const DazozEroruOutput* entry, DazozEroru* block, DazozEroru* target, bool no_model) : Goto() {
  owner_ = block;
  target_ = target;
  SetLabel(entry ? entry->Label : nullptr);
  Connect(entry, no_model);
}

// Copies only label, colour and flags. The copy has no owner, target or segments, so destroying it
// does not touch the model.
Goto::Goto(const Goto& other) : Goto() {
  label_ = other.label_;
  color = other.color;
  flags = other.flags;
}

// Leaves the target's incoming list before anything else, so that no pointer to this goto remains
// there. Group gotos are left out below because Connect never creates a model connection for them.
Goto::~Goto() {
  Unlist();
  Program* p = GetProgram();
  // A goto read for an output its block no longer has ("Obsolete") keeps its
  // target but was never connected in the model.
  if (target_ && p && p->PeekId() != -1 && !(flags & kGroupGoto) && GetBlock() && label_ != "Obsolete")
    qrbDeleteGoto(GetBlock()->GetModelHandle(), label_.c_str());
  segments_.flush(bids::DeleteType::Delete);
}

DazozEroru* Goto::GetBlock() const { return static_cast<DazozEroru*>(owner_); }
Program* Goto::GetProgram() const { return owner_ ? owner_->GetProgram() : nullptr; }
Page* Goto::GetPage() const { return owner_ ? owner_->GetPage() : nullptr; }

// A group output only gets its flag; the model knows just the member outputs. For others, an
// unknown output, a missing target or a refusal by the model clears the target.
void Goto::Connect(const DazozEroruOutput* entry, bool no_model) {
  if (!entry) return;
  if (entry->Flags & kGroupOutput) {
    flags |= kGroupGoto;
    return;
  }
  DazozEroru* block = GetBlock();
  if (no_model || !block) return;
  const int index = block->OutputIndexOf(entry);
  if (index < 0 || !target_ ||
      qrbCreateGoto(block->GetModelHandle(), target_->GetModelHandle(), index) != 0)
    SetTarget(nullptr);
}

void Goto::SetTarget(DazozEroru* t) {
  target_ = t;
  Relist();
}

// Brings the target's incoming_ list in line with the present state: the goto is listed only if it
// has a target and its block really holds it. Call it after a change to either; repeated calls do
// no harm.
void Goto::Relist() {
  DazozEroru* block = GetBlock();
  DazozEroru* want = target_ && block && block->HasGoto(this) ? target_ : nullptr;
  if (want == listed_at_) return;
  Unlist();
  if (!want) return;
  listed_at_ = want;
  listed_index_ = want->incoming_.size();
  want->incoming_.push_back(this);
}

// Removes in constant time by moving the last entry into the free slot. From {A, B, C}, removing A
// gives {C, B}, and C's stored index becomes 0. The order of incoming_ therefore means nothing,
// and each listed_index_ must match its slot.
void Goto::Unlist() {
  if (!listed_at_) return;
  std::vector<Goto*>& list = listed_at_->incoming_;
  Goto* last = list.back();
  list[listed_index_] = last;
  last->listed_index_ = listed_index_;
  list.pop_back();
  listed_at_ = nullptr;
}

// Connecting while reading must not alter the block's finished state, so it is noted before and
// put back after.
void Goto::ConnectAsRead(const DazozEroruOutput* entry) {
  DazozEroru* block = GetBlock();
  qrbHandleType model = block ? block->GetModelHandle() : nullptr;
  const int finished = model ? qrbIsDazozEroruFinished(model) : 0;
  Connect(entry, false);
  if (model && target_) qrbSDOSetIconFinished(model, finished);
}

// Layout is lazy: a line is routed when its segments are first asked for or a reroute is pending.
// The array stays owned by the goto, and its segments may be replaced by the next layout.
const bids::InsertArray& Goto::GetSegments(RouteView& view) {
  if (segments_.isEmpty() || IsReroutePending()) Route(view);
  return segments_;
}

void Goto::DeleteSegments() { segments_.flush(bids::DeleteType::Delete); }

// Index -1 appends, which means nearer the output. While Route is running, the program is not
// marked modified here; Route decides that from the result.
Segment* Goto::AddSegment(int fx, int fy, int tx, int ty, int index) {
  auto* s = new (std::nothrow) Segment(this, fx, fy, tx, ty);
  const bool added = s && (index == -1 ? segments_.add(s) : segments_.insertAt(s, index));
  if (!added) {
    delete s;
    ShowFlowMessage(kMsgSegmentMemory, MB_ICONEXCLAMATION);
    return nullptr;
  }
  if (!routing_) SetModified();
  return s;
}

void Goto::AppendSegment(Segment* s) {
  if (!s) return;
  s->SetOwner(this);
  if (!segments_.add(s)) delete s;
}

void Goto::RemoveSegment(Segment* s) {
  if (segments_.detach(s, bids::DeleteType::Delete) && !routing_) SetModified();
}

int Goto::IndexOfSegment(const Segment* s) const {
  const int i = segments_.find(s);
  return i < segments_.lowerBound() ? -1 : i;
}

namespace {
struct SegmentEnds {
  std::int32_t fx, fy, tx, ty;
  bool operator==(const SegmentEnds&) const = default;
};
// Takes the coordinates rather than the segment pointers, since a layout deletes the segments it
// replaces.
std::vector<SegmentEnds> EndsOf(const Goto& g) {
  std::vector<SegmentEnds> out;
  out.reserve(static_cast<std::size_t>(g.SegmentCount()));
  for (int i = 0; i < g.SegmentCount(); ++i) {
    const Segment* s = g.SegmentAt(i);
    out.push_back({s->from_x, s->from_y, s->to_x, s->to_y});
  }
  return out;
}
}  // namespace

// A layout that gives the segments the goto had changes nothing: the
// program is marked modified only when the line or its hand-routed flag
// differ afterwards.
void Goto::Route(RouteView& view) {
  // The old value of routing_ is restored rather than set to false, so a nested call does not end
  // the outer one's suppression early.
  const std::vector<SegmentEnds> before = EndsOf(*this);
  const std::int32_t hand = flags & kHandRouted;
  const bool was_routing = routing_;
  routing_ = true;
  LayOut(view);
  routing_ = was_routing;
  if ((flags & kHandRouted) != hand || EndsOf(*this) != before) SetModified();
}

// Builds the line from the target backwards: arrival piece, middle part, exit piece. A line
// without a shown output or a target ends up with no segments. A successful AdjustRoute returns
// early and so keeps the hand-routed flag; the other layouts clear it.
void Goto::LayOut(RouteView& view) {
  flags &= ~kReroute;
  DazozEroru* block = GetBlock();
  if (!block || !block->IsOutputShown(label_.c_str()) || !target_) {
    DeleteSegments();
    return;
  }
  int sx = 0, sy = 0, w = 0, tx = 0, ty = 0, c1 = 0, c2 = 0;
  view.GetOutputAnchor(*this, sx, sy, w);
  view.GetBlockEntry(*target_, tx, ty, c1, c2);
  int lead = std::max(c1, c2) + 8;
  // A stub is a single piece of w + 18 units to the right of the output; it never reaches the
  // target.
  if (flags & (kStubbed | kLabelStub)) {
    DeleteSegments();
    AddSegment(sx, sy, sx + w + 18, sy);
  } else {
    // A false result may leave the segments partly removed, so the full layout below must begin by
    // deleting them.
    if ((flags & kHandRouted) && AdjustRoute(sx, sy, tx, ty, w)) return;
    DeleteSegments();
    const int dy = std::abs(ty - sy);
    // A lone output close to its target gets a shorter exit. With w = 6, sx = 100, tx = 125 and dy
    // = 10, e is 10 instead of 16, which leaves more of the narrow gap for the middle part.
    const int e = (block->CountShownOutputs() == 1 && dy < 24 && sx < tx && tx - sx < 32) ? w + 4 : w + 10;
    if (lead <= 10 || (dy < 32 && sx < tx && tx - sx < 96)) lead = 10;
    AddSegment(tx - lead, ty, tx, ty);
    ChangeCursor(3, 0, kWaitCursor);
    SmartRouter* router = g_router;
    const bool smart = Host().IsOptionOn(kSmartRoutingOption) && router &&
                       router->SmartRoute(*this, view, sx + e, sy, tx - lead, ty);
    if (!smart) SimpleRoute(view, sx + e, sy, tx - lead, ty);
    if (e != 0) {
      AddSegment(sx, sy, sx + e, sy);
      TrimEnds();
    }
  }
  flags &= ~kHandRouted;
  ChangeCursor(2, 0, kWaitCursor);
}

// Joins (a, b), the end of the exit piece, to (c, d), the start of the arrival piece. Pieces are
// appended from the target side, as the storage order demands. From (100, 50) to (200, 120) the
// line turns at m = 150: across, down, across.
void Goto::SimpleRoute(RouteView& view, int a, int b, int c, int d) {
  if (a <= c) {
    const int m = a + (c - a) / 2;
    AddSegment(m, d, c, d);
    AddSegment(m, b, m, d);
    AddSegment(a, b, m, b);
    return;
  }
  const RECT S = GetBlock() ? view.BlockRect(*GetBlock()) : RECT{};
  const RECT T = target_ ? view.BlockRect(*target_) : RECT{};
  int y;
  // For a line running back to the left, the crossing lies midway between the blocks if at least a
  // small gap separates them: with S.bottom = 100 and T.top = 160, y is 130. Otherwise it passes
  // 10 below the lower of the two.
  if (S.bottom + 10 <= T.top)
    y = S.bottom + (T.top - S.bottom) / 2;
  else if (T.bottom + 10 < S.top)
    y = T.bottom + (S.top - T.bottom) / 2;
  else
    y = std::max(S.bottom, T.bottom) + 10;
  AddSegment(c, y, c, d);
  AddSegment(a, y, c, y);
  AddSegment(a, b, a, y);
}

// Removes doubling back at both ends. If the arrival runs 190 to 200 and the piece before it runs
// 195 to 190 on the same height, the arrival becomes 195 to 200 and that piece goes. The exit is
// treated likewise, after the count is read again because the first step may have removed a
// segment.
void Goto::TrimEnds() {
  if (SegmentCount() < 2) return;
  Segment* arrival = SegmentAt(0);
  Segment* s1 = SegmentAt(1);
  const int alo = std::min(arrival->from_x, arrival->to_x), ahi = std::max(arrival->from_x, arrival->to_x);
  if (s1->from_y == arrival->from_y && s1->from_x > alo && s1->from_x < ahi) {
    arrival->from_x = s1->from_x;
    arrival->from_y = s1->from_y;
    segments_.detachAt(1, bids::DeleteType::Delete);
  }
  const int n = SegmentCount();
  if (n < 2) return;
  Segment* exit = SegmentAt(n - 1);
  Segment* before = SegmentAt(n - 2);
  const int elo = std::min(exit->from_x, exit->to_x), ehi = std::max(exit->from_x, exit->to_x);
  if (before->to_y == exit->from_y && before->to_x > elo && before->to_x < ehi) {
    exit->to_x = before->to_x;
    exit->to_y = before->to_y;
    segments_.detachAt(n - 2, bids::DeleteType::Delete);
  }
}

bool Goto::AdjustRoute(int sx, int sy, int tx, int ty, int w) {
  const int n = SegmentCount();
  if (n == 0) return false;
  // The stored line still has its old ends: h is where it left the output, g where it reached the
  // target. Comparing them with the new anchors tells which end moved.
  const int hx = SegmentAt(n - 1)->from_x, hy = SegmentAt(n - 1)->from_y;
  const int gx = SegmentAt(0)->to_x, gy = SegmentAt(0)->to_y;
  const bool output_moved = sx != hx || sy != hy;
  const bool target_moved = tx != gx || ty != gy;
  if (output_moved && target_moved) {
    const int dx = sx - hx, dy = sy - hy;
    for (int i = 0; i < n; ++i) {
      Segment* s = SegmentAt(i);
      s->from_x += dx;
      s->to_x += dx;
      s->from_y += dy;
      s->to_y += dy;
    }
    return true;
  }
  // A line that has changed sides is not worth keeping. If it ran from 100 to 300 and the target
  // now lies at 80, the result is false and a full layout follows.
  if (!(flags & kHandRouted) || (gx < hx && sx < tx) || (hx < gx && tx < sx)) return false;
  if (!output_moved && !target_moved) return true;
  const int e = sx + w + 4;
  const int m = tx - 10;
  // True if x lies strictly between e and m in the direction the segment runs, so the piece can be
  // cut or stretched to the bend without turning round.
  auto between = [&](const Segment& s, int x) {
    return s.from_x < s.to_x ? (x < m && e < x) : (m < x && x < e);
  };
  if (target_moved) {
    Segment* stop = nullptr;
    bool first = true;
    // Strips pieces from the target end until one can carry the new ending: a vertical at or left
    // of m, or a horizontal that can be made to end at m. The old arrival may not serve as that
    // horizontal, hence first.
    while (SegmentCount() > 0) {
      Segment* s = SegmentAt(0);
      if (IsVertical(*s) && s->from_x <= m) {
        stop = s;
        break;
      }
      if (!first && !IsVertical(*s) && between(*s, s->from_x)) {
        s->to_x = m;
        stop = s;
        break;
      }
      first = false;
      segments_.detachAt(0, bids::DeleteType::Delete);
    }
    if (!stop) return false;
    // With a kept vertical at x = 200 and the target now at (300, 80), the vertical is stretched
    // to y = 80 and a new arrival runs from 200 to 300. A kept horizontal first needs a new
    // vertical at its end.
    if (IsVertical(*stop)) {
      stop->to_y = ty;
    } else {
      auto* v = new (std::nothrow) Segment(this, stop->to_x, stop->to_y, stop->to_x, ty);
      if (!v || !segments_.insertAt(v, 0)) {
        delete v;
        return false;
      }
    }
    const Segment* head = SegmentAt(0);
    auto* arrival = new (std::nothrow) Segment(this, head->to_x, ty, tx, ty);
    if (!arrival || !segments_.insertAt(arrival, 0)) {
      delete arrival;
      return false;
    }
    return true;
  }
  Segment* stop = nullptr;
  bool first = true;
  // The mirror image for a moved output: pieces are stripped from the end of the array until a
  // vertical at or right of e, or a horizontal that can start at e, is found.
  while (SegmentCount() > 0) {
    Segment* s = SegmentAt(SegmentCount() - 1);
    if (IsVertical(*s) && s->from_x >= e) {
      stop = s;
      break;
    }
    if (!first && !IsVertical(*s) && between(*s, s->to_x)) {
      s->from_x = e;
      stop = s;
      break;
    }
    first = false;
    segments_.detachAt(SegmentCount() - 1, bids::DeleteType::Delete);
  }
  if (!stop) return false;
  if (IsVertical(*stop)) {
    stop->from_y = sy;
  } else {
    auto* v = new (std::nothrow) Segment(this, stop->from_x, sy, stop->from_x, stop->from_y);
    if (!v || !segments_.add(v)) {
      delete v;
      return false;
    }
  }
  // The new exit goes last and meets the first kept piece at its x, on the output's height.
  const Segment* tail = SegmentAt(SegmentCount() - 1);
  auto* exit = new (std::nothrow) Segment(this, sx, sy, tail->from_x, sy);
  if (!exit || !segments_.add(exit)) {
    delete exit;
    return false;
  }
  return true;
}

// Moves a segment only across its own direction: a vertical one takes x and ignores y, a
// horizontal one the reverse. The neighbours are stretched or a connecting piece is added, so the
// line stays unbroken.
void Goto::MoveSegment(Segment* s, int x, int y) {
  const int i = IndexOfSegment(s);
  if (i < 0) return;
  const int n = SegmentCount();
  // The end pieces are tied to the blocks. Refusing them also guarantees that both neighbours used
  // below exist.
  if (i == 0 || i == n - 1) {
    ShowStatusMessage("Can not move first or last segments in a goto line.", TRUE);
    return;
  }
  const bool vertical = IsVertical(*s);
  const int ofx = s->from_x, ofy = s->from_y, otx = s->to_x, oty = s->to_y;
  int nfx, nfy, ntx, nty;
  if (vertical) {
    nfx = ntx = x;
    nfy = ofy;
    nty = oty;
  } else {
    nfy = nty = y;
    nfx = ofx;
    ntx = otx;
  }
  // The neighbour nearer the output.
  Segment* next = SegmentAt(i + 1);
  // A neighbour at right angles just has its end moved along. A parallel one cannot follow, so a
  // short piece from the old end to the new one is put between. Inserting at i + 1 leaves i and i
  // - 1 valid for the other side, which is why the output side comes first.
  if (IsVertical(*next) == vertical)
    AddSegment(ofx, ofy, nfx, nfy, i + 1);
  else {
    next->to_x = nfx;
    next->to_y = nfy;
  }
  // The neighbour nearer the target.
  Segment* prev = SegmentAt(i - 1);
  if (IsVertical(*prev) == vertical)
    AddSegment(ntx, nty, otx, oty, i);
  else {
    prev->from_x = ntx;
    prev->from_y = nty;
  }
  s->from_x = nfx;
  s->from_y = nfy;
  s->to_x = ntx;
  s->to_y = nty;
  // Without this flag the next layout would discard the user's shape.
  flags |= kHandRouted;
  SetModified();
}

// The split point is placed on the segment: for a vertical one at x = 150, a click at (153, 70)
// splits at (150, 70). s is deleted, so the caller must not use it afterwards; its coordinates are
// read before that.
void Goto::SplitSegment(Segment* s, int x, int y) {
  const int i = IndexOfSegment(s);
  if (i < 0) return;
  const int px = IsVertical(*s) ? s->from_x : x;
  const int py = IsVertical(*s) ? y : s->from_y;
  const int fx = s->from_x, fy = s->from_y, tx = s->to_x, ty = s->to_y;
  segments_.detachAt(i, bids::DeleteType::Delete);
  // Both halves go in at i, and the second insertion pushes the first to i + 1, which gives the
  // target-first order.
  AddSegment(fx, fy, px, py, i);  // nearer the output
  AddSegment(px, py, tx, ty, i);  // nearer the target
  flags |= kHandRouted;
}

// Joins s with its neighbour on the target side; s survives and takes over that neighbour's end.
// Zero-length pieces in between are removed on the way, and i is lowered with each so that it
// still points at s. For the arrival segment there is nothing to join, and a neighbour in another
// direction only brings a status message.
void Goto::JoinSegment(Segment* s) {
  int i = IndexOfSegment(s);
  if (i < 0) return;
  while (i > 0) {
    Segment* t = SegmentAt(i - 1);
    if (t->IsZeroLength()) {
      segments_.detachAt(i - 1, bids::DeleteType::Delete);
      --i;
      SetModified();
      continue;
    }
    if (t->Direction() == s->Direction()) {
      s->to_x = t->to_x;
      s->to_y = t->to_y;
      segments_.detachAt(i - 1, bids::DeleteType::Delete);
      SetModified();
      return;
    }
    ShowStatusMessage("Segments must be in same direction and aligned before they can be joined.", TRUE);
    return;
  }
}

}  // namespace flow
