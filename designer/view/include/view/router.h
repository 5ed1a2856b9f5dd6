// The goto-line router: a bounded best-first search over axis-parallel
// steps on the page that prefers lines that avoid blocks, cross few other
// lines, do not run along lines to other targets, turn seldom and stay
// short, and that joins lines leading to the same target. All of a search's
// memory comes from one pool that is reset for the next search.
#pragma once
#include <windows.h>

#include <cstddef>
#include <vector>

class Grid;
namespace flow {
class DazozEroru;
}

namespace kxview {

// The bounds of one search: the limit on expansions is twice the Manhattan
// distance, at least kRouteMinExpansions and at most kRouteMaxExpansions;
// waiting messages are looked at every kRoutePumpInterval expansions.
constexpr int kRouteMinExpansions = 250;
constexpr int kRouteMaxExpansions = 1000;
constexpr int kRoutePumpInterval = 201;
// Step lengths: coarse far from the goal, fine near it.
constexpr int kRouteFarX = 120, kRouteStepFarX = 40, kRouteStepNearX = 12;
constexpr int kRouteFarY = 60, kRouteStepFarY = 20, kRouteStepNearY = 6;
// Costs of what a line meets.
constexpr int kCostBlock = 100, kCostCrossing = 1, kCostParallel = 150, kCostTurn = 50;
// Directions of a step.
enum RouteDir : unsigned char { kDirNone = 0, kDirRight = 1, kDirDown = 2, kDirLeft = 4, kDirUp = 8 };

// What the router needs of the page view it routes on.
class RouteSpace {
 public:
  virtual ~RouteSpace() = default;
  // A page-unit rectangle in the view's logical units (the grid's).
  virtual RECT RoutePageToView(const RECT& page) const = 0;
  virtual Grid& RouteGrid() = 0;
  // Lets waiting paint and Escape through; false when Escape was pressed.
  virtual bool RoutePump() = 0;
  // Progress: a dot on the status line.
  virtual void RouteProgress() = 0;
};

struct RouteQuery {
  const flow::DazozEroru* source = nullptr;  // the block the goto leaves
  const flow::DazozEroru* target = nullptr;  // the block it leads to
  int a = 0, b = 0;                    // start, page units
  int c = 0, d = 0;                    // goal
  RECT targetRect{};                   // the target block's view, page units
};

struct RouteStep {
  int x, y;
  RouteDir dir;
};

// Why a search ended without a path.
enum class RouteEnd { kFound, kLimit, kNoWay, kCancelled, kNoMemory };

// Searches a path from (a, b) to (c, d). On success `steps` runs from the
// first step to the goal (the start point itself is not a step).
RouteEnd RouteGotoLine(const RouteQuery& q, RouteSpace& space, std::vector<RouteStep>& steps);
// Keeps one point per straight run: the end of the run.
void MergeRuns(std::vector<RouteStep>& steps);
// Gives the pool back; the next search makes a new one.
void ReleaseRouterMemory();

// The pool of a search: blocks of kPoolBlockBytes (a 16-byte header and
// kPoolCapacity bytes of room) chained behind each other; an allocation of n
// bytes takes an 8-byte header and n bytes. Freeing does nothing; Reset
// drops the overflow blocks and starts again at the first.
class RouterPool {
 public:
  static constexpr size_t kPoolHeader = 16;
  static constexpr size_t kPoolCapacity = 0x7FFF;
  static constexpr size_t kPoolBlockBytes = kPoolHeader + kPoolCapacity + 8;  // 32,783
  RouterPool();
  ~RouterPool();
  RouterPool(const RouterPool&) = delete;
  RouterPool& operator=(const RouterPool&) = delete;
  bool ok() const { return first_ != nullptr; }
  void* Allocate(size_t n);
  void Free(void*) {}
  void Reset();
  size_t BlockCount() const;

 private:
  struct Block;
  Block* NewBlock();
  Block* first_ = nullptr;
};

// Tests: how many expansions the last search made.
int LastRouteExpansions();

}  // namespace kxview
