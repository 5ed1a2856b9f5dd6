/*
 * Finds a route of horizontal and vertical steps between two points by a best-first search over
 * partial paths. RouteGotoLine takes the least open path and extends it in up to four directions;
 * Search::Extend counts the blocks and lines each step meets and turns the totals into the path's
 * value. Paths and steps live in a pool emptied at the start of each search, and the heap and
 * point table hold bare pointers into it. All three are shared globals, so one search must end
 * before another starts. MergeRuns reduces a finished route to its corners.
 */
#include <view/display.h>
#include <view/grid.h>
#include <view/router.h>

#include <kx/uihelp.h>

#include <algorithm>
#include <cstring>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

namespace kxview {

// --- the pool ---------------------------------------------------------------

struct RouterPool::Block {
  Block* current;  // kept in the first block: where allocations come from
  Block* next;
  size_t used;
  size_t capacity;
  alignas(8) unsigned char room[kPoolCapacity + 8];
};

RouterPool::Block* RouterPool::NewBlock() {
  auto* b = static_cast<Block*>(std::malloc(sizeof(Block)));
  if (!b) {
    // The user is told here, so callers just pass the null on; a pool without a first block
    // returns null from Allocate.
    MessageBoxF("Error allocating memory.", "", MB_ICONEXCLAMATION);
    return nullptr;
  }
  b->current = b;
  b->next = nullptr;
  b->used = 0;
  b->capacity = kPoolCapacity;
  return b;
}

RouterPool::RouterPool() { first_ = NewBlock(); }

RouterPool::~RouterPool() {
  for (Block* b = first_; b;) {
    Block* n = b->next;
    std::free(b);
    b = n;
  }
}

// Keeps the first block, so a small search needs no new malloc. Everything handed out before
// becomes invalid and no destructor runs, so the pool suits objects that need none, such as Path
// and PathSeg.
void RouterPool::Reset() {
  if (!first_) return;
  for (Block* b = first_->next; b;) {
    Block* n = b->next;
    std::free(b);
    b = n;
  }
  first_->next = nullptr;
  first_->used = 0;
  first_->current = first_;
}

void* RouterPool::Allocate(size_t n) {
  if (!first_) return nullptr;
  // Rounding to 8 keeps each result 8-aligned, and the header takes 8 bytes more: a request of 20
  // becomes 24 and uses 32.
  n = (n + 7) & ~size_t(7);
  Block* cur = first_->current;
  ptrdiff_t room = ptrdiff_t(cur->capacity) - ptrdiff_t(cur->used) - 8;
  if (room < 0) room = 0;
  // A request that would fill the block exactly also moves on to a new one, and the old tail stays
  // unused until Reset. One that would not fit an empty block, header included, gives null.
  if (n >= size_t(room)) {
    if (n + 8 > kPoolCapacity) return nullptr;
    Block* b = NewBlock();
    if (!b) return nullptr;
    cur->next = b;
    first_->current = cur = b;
  }
  unsigned char* at = cur->room + cur->used;
  uint32_t header[2] = {uint32_t(n), 1};
  memcpy(at, header, sizeof header);
  cur->used += n + 8;
  return at + 8;
}

size_t RouterPool::BlockCount() const {
  size_t k = 0;
  for (Block* b = first_; b; b = b->next) ++k;
  return k;
}

namespace {

RouterPool* g_pool = nullptr;
int g_lastExpansions = 0;

// --- paths ------------------------------------------------------------------

struct PathSeg {
  // Steps link back toward the start, and paths that branch from a common part share it. A step
  // may therefore change only while a single path holds it, as in Extend.
  PathSeg* prev;
  int x, y;
  RouteDir dir;
};

// Intersections, parallels, turns and distance add up along the path, while the estimate is
// replaced at each step.
struct Path {
  int pbIntersect = 0, parallels = 0, gotoIntersect = 0, turns = 0, distance = 0;
  int estimate = 0, value = 0;
  int id = 0, stepCount = 0, state = 0;
  PathSeg* head = nullptr;
  Path* nextAtPoint = nullptr;  // the next path kept at the same point
  bool open = false;  // in the open set (paths taken out stay in the heap, marked)
};

// The paths kept at each point the search reached, in the order they came:
// an open-addressed table whose slots belong to the search that stamped
// them, so that a new search starts without clearing or freeing anything.
class PointTable {
 public:
  struct Entry {
    uint64_t key;
    uint32_t stamp;
    Path* first;
    Path* last;
  };
  void Start() {
    if (slots_.empty()) slots_.resize(kInitialSlots);
    // Raising the stamp empties the table at once, because Find and Get take a slot with another
    // stamp as free. Stamp 0 is kept for slots not yet used.
    if (++stamp_ == 0) {
      // The stamps wrapped: every slot is free again.
      for (Entry& e : slots_) e.stamp = 0;
      stamp_ = 1;
    }
    used_ = 0;
  }
  // Probing ends at a free slot, and there is one because Get keeps the table at most half full.
  Entry* Find(uint64_t key) {
    for (size_t i = Home(key);; i = (i + 1) & (slots_.size() - 1)) {
      Entry& e = slots_[i];
      if (e.stamp != stamp_) return nullptr;
      if (e.key == key) return &e;
    }
  }
  Entry& Get(uint64_t key) {
    // With 4096 slots the 2049th entry doubles the table. Growing moves the entries, so a
    // reference from Get holds only until the next Get.
    if (2 * (used_ + 1) > slots_.size()) Grow();
    for (size_t i = Home(key);; i = (i + 1) & (slots_.size() - 1)) {
      Entry& e = slots_[i];
      if (e.stamp != stamp_) {
        e = Entry{key, stamp_, nullptr, nullptr};
        ++used_;
        return e;
      }
      if (e.key == key) return e;
    }
  }
 private:
  static constexpr size_t kInitialSlots = 4096;
  // The mask needs a size that is a power of two, which doubling from kInitialSlots keeps.
  size_t Home(uint64_t key) const { return size_t((key * 0x9E3779B97F4A7C15ull) >> 40) & (slots_.size() - 1); }
  void Grow() {
    std::vector<Entry> old(slots_.size() * 2, Entry{0, 0, nullptr, nullptr});
    old.swap(slots_);
    const uint32_t stamp = stamp_;
    used_ = 0;
    // Entries of earlier searches are dropped here. The table is now twice as large and refilled
    // from 0, so Get does not grow again inside this loop.
    for (const Entry& e : old)
      if (e.stamp == stamp) {
        Entry& n = Get(e.key);
        n.first = e.first;
        n.last = e.last;
      }
  }
  std::vector<Entry> slots_;
  uint32_t stamp_ = 0;
  size_t used_ = 0;
};

// The open set's heap and the points' table, kept from search to search
// with the pool.
std::vector<Path*>* g_heap = nullptr;
PointTable* g_points = nullptr;

bool Horizontal(RouteDir d) { return (d & (kDirRight | kDirLeft)) != 0; }

RouteDir Opposite(RouteDir d) {
  switch (d) {
    case kDirRight: return kDirLeft;
    case kDirLeft: return kDirRight;
    case kDirUp: return kDirDown;
    case kDirDown: return kDirUp;
    default: return kDirNone;
  }
}

// A segment's direction: right when from x < to x, else down when from y <
// to y, else left when from x > to x, else up (also for no length).
RouteDir SegmentDir(const LineFacts& f) {
  if (f.fromX < f.toX) return kDirRight;
  if (f.fromY < f.toY) return kDirDown;
  if (f.fromX > f.toX) return kDirLeft;
  return kDirUp;
}

struct Search {
  const RouteQuery& q;
  RouteSpace& space;
  RECT r;  // the target rectangle, 4 larger on every side
  int nextId = 1;

  Search(const RouteQuery& query, RouteSpace& s) : q(query), space(s) {
    r = RECT{q.targetRect.left - 4, q.targetRect.top - 4, q.targetRect.right + 4, q.targetRect.bottom + 4};
  }

  POINT PointOf(const Path* p) const { return p->head ? POINT{p->head->x, p->head->y} : POINT{q.a, q.b}; }
  int Dist(const Path* p) const {
    POINT pt = PointOf(p);
    return std::abs(q.c - pt.x) + std::abs(q.d - pt.y);
  }
  // The order of the open set: smaller Value first, then nearer the goal,
  // then the older id.
  bool Less(const Path* a, const Path* b) const {
    if (a->value != b->value) return a->value < b->value;
    int da = Dist(a), db = Dist(b);
    if (da != db) return da < db;
    // Ids are not unique, since a path that goes straight on keeps its parent's id. Two paths can
    // thus tie fully, and offer then keeps both.
    return a->id < b->id;
  }

  // Plain distance plus penalties for a poor heading. With the goal at (100, 50), a path at (40,
  // 20) heading right gets 60 + 30 + 50 = 140, and one at (40, 50) gets 60. At the goal itself the
  // result is 0.
  int Estimate(int x, int y, RouteDir dir) const {
    const int c = q.c, d = q.d;
    int h = std::abs(c - x) + std::abs(d - y);
    // Adds a detour for a point right of the goal and between the top and bottom of the enlarged
    // target. Bounds 100 and 160 with y 120 add 20 to the nearer edge and 30 for half the height,
    // then 50 or 100 by heading.
    if (x > c && r.top < y && y < r.bottom) {
      h += std::min<int>(y - r.top, r.bottom - y) + (r.bottom - r.top) / 2;
      h += (dir == kDirUp || dir == kDirDown) ? 50 : 100;
    }
    bool past = false, onLine = false;
    switch (dir) {
      case kDirRight: onLine = y == d; past = x > c; break;
      case kDirDown: onLine = x == c; past = y > d; break;
      case kDirLeft: onLine = y == d; past = x < c; break;
      case kDirUp: onLine = x == c; past = y < d; break;
      default: return h;
    }
    if (onLine)
      h += past ? 50 : 0;
    else
      h += past ? 100 : 50;
    return h;
  }

  // Adds the step to (x, y) and counts what it meets.
  bool Extend(Path* p, int x, int y, RouteDir dir) {
    void* mem = g_pool->Allocate(sizeof(PathSeg));
    if (!mem) {
      MessageBoxF("Out of memory while routing goto.  Goto line may be drawn incompletely.", "",
                  MB_ICONEXCLAMATION);
      return false;
    }
    PathSeg* prevSeg = p->head;
    POINT from = PointOf(p);
    auto* s = new (mem) PathSeg{prevSeg, x, y, dir};
    p->head = s;
    ++p->stepCount;
    p->state = 0;

    bool horizontal = Horizontal(dir);
    bool joined = false;
    int blocks = 0, parallels = 0, crossings = 0;
    // Joining a line changes the step's rectangle, so the counts start again in a second pass. The
    // joined flag lets this happen once, which limits the loop to two passes.
    for (bool again = true; again;) {
      again = false;
      blocks = parallels = crossings = 0;
      const int px = from.x, py = from.y, qx = s->x, qy = s->y;
      RECT step;
      // A band 2 units to each side of the step, its corners in order for each direction: (10, 50)
      // to (18, 50) gives 10, 48, 18, 52.
      switch (dir) {
        case kDirRight: step = RECT{px, py - 2, qx, qy + 2}; break;
        case kDirDown: step = RECT{px - 2, py, qx + 2, qy}; break;
        case kDirLeft: step = RECT{qx, qy - 2, px, py + 2}; break;
        default: step = RECT{qx - 2, qy, px + 2, py}; break;
      }
      space.RouteGrid().ForEachInRectPerCell(space.RoutePageToView(step), [&](DisplayObject* o) {
        if (again) return;
        switch (o->isA()) {
          case kDazozEroruObjectId:
          case kGotoBlockObjectId:
          case kBranchObjectId: ++blocks; break;
          case kLineLabelObjectId: {
            LineFacts f;
            if (!o->GetLineFacts(f) || f.pending) break;
            // A label of the same source is no obstacle to a horizontal step, but it counts
            // against a vertical one.
            if (f.source == q.source && horizontal) break;
            ++blocks;
            break;
          }
          case kLineSegmentObjectId: {
            LineFacts f;
            if (!o->GetLineFacts(f) || f.pending) break;
            RouteDir sd = SegmentDir(f);
            bool along = Horizontal(sd) == horizontal;
            bool sameTarget = f.target && f.target == q.target;
            if (along) {
              // A line to the same target running the same way is shared: the step's end moves to
              // the segment's end, along its own axis so that it stays straight. A step from 100
              // to 108 on a segment ending at 200 then ends at 200. Arrival segments, and more
              // such lines after a join, cost nothing.
              if (sameTarget && sd == dir) {
                if (joined || f.arrival) break;
                if (horizontal)
                  s->x = f.toX;
                else
                  s->y = f.toY;
                joined = true;
                again = true;
                break;
              }
              // This also counts a line to the same target that runs the opposite way, whereas
              // crossing a line to the same target is free.
              ++parallels;
            } else if (!sameTarget) {
              ++crossings;
            }
            break;
          }
          default: break;
        }
      });
    }
    // The first step has no predecessor and makes no turn. The distance below is measured to the
    // step's final end, after a join.
    if (prevSeg && prevSeg->dir != dir) ++p->turns;
    p->distance += std::abs(s->x - from.x) + std::abs(s->y - from.y);
    p->estimate = Estimate(s->x, s->y, dir);
    p->pbIntersect += blocks;
    p->gotoIntersect += crossings;
    p->parallels += parallels;
    p->value = p->pbIntersect * kCostBlock + p->gotoIntersect * kCostCrossing + p->parallels * kCostParallel +
               p->turns * kCostTurn + p->distance + p->estimate;
    return true;
  }
};

// The casts to 32 bits keep a negative x out of the upper half: (-1, 2) becomes
// 0x00000002FFFFFFFF.
uint64_t PointKey(POINT p) { return (uint64_t(uint32_t(p.y)) << 32) | uint32_t(p.x); }

}  // namespace

// The heap and the table point into the pool, so the three go together. The next search builds
// them anew.
void ReleaseRouterMemory() {
  delete g_pool;
  g_pool = nullptr;
  delete g_heap;
  g_heap = nullptr;
  delete g_points;
  g_points = nullptr;
}

int LastRouteExpansions() { return g_lastExpansions; }

// On kFound, steps runs from start to goal without the start point itself; on another result it is
// empty. Equal start and goal give kFound with no steps.
RouteEnd RouteGotoLine(const RouteQuery& q, RouteSpace& space, std::vector<RouteStep>& steps) {
  steps.clear();
  g_lastExpansions = 0;
  if (g_pool) {
    g_pool->Reset();
  } else {
    g_pool = new RouterPool;
    if (!g_pool->ok()) {
      ReleaseRouterMemory();
      return RouteEnd::kNoMemory;
    }
  }
  if (!g_heap) g_heap = new std::vector<Path*>;
  if (!g_points) g_points = new PointTable;
  Search s(q, space);
  // The open set: a binary heap whose top is the least path.
  auto later = [&s](const Path* a, const Path* b) { return s.Less(b, a); };
  std::vector<Path*>& heap = *g_heap;
  heap.clear();
  auto push = [&](Path* p) {
    heap.push_back(p);
    std::push_heap(heap.begin(), heap.end(), later);
  };
  auto pop = [&]() {
    std::pop_heap(heap.begin(), heap.end(), later);
    heap.pop_back();
  };
  PointTable& visited = *g_points;
  visited.Start();
  // Counts open paths alone. Replaced ones stay in the heap until they reach its top, so its size
  // can be larger.
  size_t openCount = 0;

  // From (0, 0) to (300, 200) this is 1000 before the two bounds apply.
  const int limit = std::clamp(2 * (std::abs(q.a - q.c) + std::abs(q.b - q.d)), kRouteMinExpansions,
                               kRouteMaxExpansions);
  void* mem = g_pool->Allocate(sizeof(Path));
  if (!mem) return RouteEnd::kNoMemory;
  Path* start = new (mem) Path;
  start->id = s.nextId;  // 1
  start->open = true;
  push(start);
  ++openCount;
  {
    PointTable::Entry& e = visited.Get(PointKey(POINT{q.a, q.b}));
    e.first = e.last = start;
  }

  // An expanded path leaves its point, so a later path arriving there is accepted whatever its
  // value; the iteration limit bounds such repeats.
  auto removeFromEntry = [&](Path* p) {
    PointTable::Entry* e = visited.Find(PointKey(s.PointOf(p)));
    if (!e) return;
    Path* before = nullptr;
    for (Path* k = e->first; k; before = k, k = k->nextAtPoint)
      if (k == p) {
        (before ? before->nextAtPoint : e->first) = k->nextAtPoint;
        if (e->last == k) e->last = before;
        break;
      }
  };
  auto offer = [&](Path* p) {
    PointTable::Entry& entry = visited.Get(PointKey(s.PointOf(p)));
    // Paths kept at one point tie with each other, so comparing with the first is enough. A better
    // path replaces them all, and a tie is appended.
    if (!entry.first || s.Less(p, entry.first)) {
      for (Path* old = entry.first; old; old = old->nextAtPoint)
        if (old->open) {
          old->open = false;
          --openCount;
        }
      entry.first = entry.last = nullptr;
    } else if (s.Less(entry.first, p)) {
      return;  // discarded
    }
    p->nextAtPoint = nullptr;
    (entry.last ? entry.last->nextAtPoint : entry.first) = p;
    entry.last = p;
    p->open = true;
    push(p);
    ++openCount;
  };

  int lastPump = 0;
  for (int i = 0;; ++i) {
    if (i > limit) return RouteEnd::kLimit;
    if (i == 0 || i - lastPump >= kRoutePumpInterval) {
      lastPump = i;
      if (!space.RoutePump()) return RouteEnd::kCancelled;
      space.RouteProgress();
    }
    while (!heap.empty() && !heap.front()->open) pop();
    if (heap.empty() || openCount == 0) return RouteEnd::kNoWay;
    Path* p = heap.front();
    pop();
    p->open = false;
    --openCount;
    removeFromEntry(p);
    g_lastExpansions = i + 1;
    POINT at = s.PointOf(p);
    if (at.x == q.c && at.y == q.d) {
      for (PathSeg* g = p->head; g; g = g->prev) steps.push_back(RouteStep{g->x, g->y, g->dir});
      std::reverse(steps.begin(), steps.end());
      return RouteEnd::kFound;
    }
    const RouteDir headDir = p->head ? p->head->dir : kDirNone;
    // This order decides ties: new ids are given out in it, and the lower id wins.
    for (RouteDir dir : {kDirUp, kDirDown, kDirRight, kDirLeft}) {
      if (headDir != kDirNone && dir == Opposite(headDir)) continue;
      int nx = at.x, ny = at.y;
      if (Horizontal(dir)) {
        int len = std::abs(q.c - at.x) >= kRouteFarX ? kRouteStepFarX : kRouteStepNearX;
        nx = at.x + (dir == kDirRight ? len : -len);
        // Without this a step could jump over the goal, which is tested for equality. With length
        // 8, going right from 100 toward 113 reaches 108, only 5 short, so the step ends at 113.
        if (std::abs(q.c - nx) < len) nx = q.c;
      } else {
        int len = std::abs(q.d - at.y) >= kRouteFarY ? kRouteStepFarY : kRouteStepNearY;
        ny = at.y + (dir == kDirDown ? len : -len);
        if (std::abs(q.d - ny) < len) ny = q.d;
      }
      void* m = g_pool->Allocate(sizeof(Path));
      if (!m) {
        MessageBoxF("Out of memory while routing goto.  Goto line may be drawn incompletely.", "",
                    MB_ICONEXCLAMATION);
        return RouteEnd::kNoMemory;
      }
      // The copy shares the steps of p and goes on from its totals. The list link describes p's
      // place at its point and must not come along.
      Path* n = new (m) Path(*p);
      n->open = false;
      n->nextAtPoint = nullptr;
      n->id = (headDir != kDirNone && dir == headDir) ? p->id : ++s.nextId;
      n->state = 0;
      if (!s.Extend(n, nx, ny, dir)) return RouteEnd::kNoMemory;
      offer(n);
    }
    p->state = 4;  // all four directions produced
  }
}

// Keeps the end of each run: right to (8, 0), right to (16, 0) and down to (16, 10) leave (16, 0)
// and (16, 10).
void MergeRuns(std::vector<RouteStep>& steps) {
  if (steps.empty()) return;
  // From the head back: a step in the direction of the step kept after it
  // is part of that run and goes.
  std::vector<RouteStep> kept;
  kept.push_back(steps.back());
  for (size_t i = steps.size() - 1; i-- > 0;)
    if (steps[i].dir != kept.back().dir) kept.push_back(steps[i]);
  std::reverse(kept.begin(), kept.end());
  steps = std::move(kept);
}

}  // namespace kxview
