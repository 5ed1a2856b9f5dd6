/*
 * Indexes display objects by the grid cells their bounds touch, so rectangle and point queries
 * test only nearby objects. Each cell holds its objects in rising layer order. Insert records on
 * the object the cell range it was filed under, and Remove uses that record to take it out again.
 * The two resumable queries keep their position in the grid between calls, which is why Remove and
 * Clear also adjust that position. The grid stores plain pointers and never deletes the objects.
 */
#include <view/display.h>
#include <view/grid.h>
#include <view/units.h>

#include <algorithm>
#include <cstring>

// A cell size below 1 becomes 1, so the divisions by w_ and h_ can't divide by zero.
Grid::Grid(ObjectChild* view, int cellWidth, int cellHeight)
    : view_(view), w_(cellWidth > 0 ? cellWidth : 1), h_(cellHeight > 0 ? cellHeight : 1),
      limits_{kxview::kViewCoordMin, kxview::kViewCoordMin, kxview::kViewCoordMax, kxview::kViewCoordMax} {}

Grid::~Grid() = default;

RECT Grid::Clamped(const RECT& r) const {
  auto cl = [](LONG v, LONG lo, LONG hi) { return std::clamp(v, lo, hi); };
  return RECT{cl(r.left, limits_.left, limits_.right), cl(r.top, limits_.top, limits_.bottom),
              cl(r.right, limits_.left, limits_.right), cl(r.bottom, limits_.top, limits_.bottom)};
}

const Grid::Cell* Grid::Find(int col, int row) const {
  auto it = cells_.find(Key(col, row));
  return it == cells_.end() ? nullptr : &it->second;
}

// The object must not be filed already: the new range overwrites the old one, and Remove could no
// longer reach the earlier cells.
void Grid::Insert(DisplayObject* obj) {
  if (!obj) return;
  RECT r = Clamped(obj->m_rcBounds);
  int c0 = Col(r.left), c1 = Col(r.right), r0 = Row(r.top), r1 = Row(r.bottom);
  if (c1 < c0) std::swap(c0, c1);
  if (r1 < r0) std::swap(r0, r1);
  obj->m_gridCells = DisplayObject::GridCells{true, c0, r0, c1, r1};
  int layer = obj->GetLayer();
  for (int c = c0; c <= c1; ++c)
    for (int w = r0; w <= r1; ++w) {
      Cell& cell = cells_[Key(c, w)];
      // The new object goes ahead of others in its own layer. With layers 1, 2, 2 in the cell, a
      // new object of layer 2 lands at index 1.
      auto at = std::find_if(cell.begin(), cell.end(), [layer](DisplayObject* o) { return o->GetLayer() >= layer; });
      cell.insert(at, obj);
    }
}

void Grid::Remove(DisplayObject* obj) {
  if (!obj || !obj->m_gridCells.entered) return;
  // The recorded range is used, not the current bounds, so an object that has moved since Insert
  // is still found.
  const DisplayObject::GridCells g = obj->m_gridCells;
  for (int c = g.c0; c <= g.c1; ++c)
    for (int w = g.r0; w <= g.r1; ++w) {
      auto it = cells_.find(Key(c, w));
      if (it == cells_.end()) continue;
      Cell& cell = it->second;
      auto at = std::find(cell.begin(), cell.end(), obj);
      if (at == cell.end()) continue;
      // A walk in progress on this cell keeps its place.
      size_t pos = size_t(at - cell.begin());
      cell.erase(at);
      // The index names the next object to test. If index 2 was just returned, index is 3; erasing
      // 2 shifts the next object down to 2.
      if (walk_.active && walk_.cell == &cell && walk_.index > pos) --walk_.index;
    }
  obj->m_gridCells = DisplayObject::GridCells{};
  if (unique_.active) {
    auto& v = unique_.objects;
    for (size_t i = 0; i < v.size();)
      if (v[i] == obj) {
        v.erase(v.begin() + ptrdiff_t(i));
        if (unique_.index > i) --unique_.index;
      } else {
        ++i;
      }
  }
}

void Grid::Clear() {
  for (auto& [k, cell] : cells_)
    for (DisplayObject* o : cell) o->m_gridCells = DisplayObject::GridCells{};
  cells_.clear();
  walk_ = Walk{};
  unique_ = UniqueWalk{};
}

// Returns one hit per call; repeat with the same rect until null. A different rect restarts the
// walk, and an object spanning several cells comes back once for each.
DisplayObject* Grid::QueryRect(const RECT& r) {
  Walk& s = walk_;
  if (!s.active || memcmp(&s.rect, &r, sizeof r) != 0) {
    RECT c = Clamped(r);
    s = Walk{};
    s.active = true;
    s.rect = r;
    s.c0 = Col(c.left);
    s.c1 = Col(c.right);
    s.r0 = Row(c.top);
    s.r1 = Row(c.bottom);
    s.col = s.c0;
    s.row = s.r0;
  } else if (s.cell) {
    while (s.index < s.cell->size()) {
      DisplayObject* o = (*s.cell)[s.index++];
      if (o->IntersectsRect(r)) return o;
    }
    s.cell = nullptr;
    ++s.row;
  }
  for (; s.col <= s.c1; ++s.col, s.row = s.r0) {
    for (; s.row <= s.r1; ++s.row) {
      const Cell* cell = Find(s.col, s.row);
      if (!cell) continue;
      for (s.index = 0; s.index < cell->size();) {
        DisplayObject* o = (*cell)[s.index++];
        if (o->IntersectsRect(r)) {
          s.cell = cell;
          return o;
        }
      }
    }
  }
  s = Walk{};
  return nullptr;
}

// With per_cell set, an object is listed once for every cell it shares with the rect.
void Grid::Collect(const RECT& r, std::vector<DisplayObject*>& out, bool per_cell) {
  out.clear();
  RECT c = Clamped(r);
  int c0 = Col(c.left), c1 = Col(c.right), r0 = Row(c.top), r1 = Row(c.bottom);
  unsigned mark = ++mark_;
  if (mark == 0) {
    // The marks wrapped: forget every old one.
    for (auto& [k, cell] : cells_)
      for (DisplayObject* o : cell) o->m_queryMark = 0;
    mark = mark_ = 1;
  }
  for (int col = c0; col <= c1; ++col)
    for (int row = r0; row <= r1; ++row) {
      const Cell* cell = Find(col, row);
      if (!cell) continue;
      for (DisplayObject* o : *cell) {
        // (A cell files an object once.)
        if (per_cell) {
          if (o->IntersectsRect(r)) out.push_back(o);
          continue;
        }
        if (o->m_queryMark == mark) continue;
        // Marked before the test, so a miss isn't tested again in the next cell.
        o->m_queryMark = mark;
        if (o->IntersectsRect(r)) out.push_back(o);
      }
    }
  // (A walk of one cell is in layer order already; a sort would only cost
  // its buffer.)
  auto byLayer = [](const DisplayObject* a, const DisplayObject* b) { return a->GetLayer() < b->GetLayer(); };
  if (!std::is_sorted(out.begin(), out.end(), byLayer)) std::stable_sort(out.begin(), out.end(), byLayer);
}

// Walks a snapshot taken on the first call, so objects inserted midway don't appear until the next
// walk.
DisplayObject* Grid::QueryRectUnique(const RECT& r) {
  UniqueWalk& u = unique_;
  if (!u.active || memcmp(&u.rect, &r, sizeof r) != 0) {
    u.active = true;
    u.rect = r;
    u.index = 0;
    Collect(r, u.objects, false);
  }
  if (u.index < u.objects.size()) return u.objects[u.index++];
  u.active = false;
  u.objects.clear();
  u.index = 0;
  return nullptr;
}

// Clamping only picks the cell; the hit test uses the real point. Searching backwards gives the
// highest layer first.
DisplayObject* Grid::QueryPoint(int x, int y) const {
  int cx = std::clamp<int>(x, limits_.left, limits_.right);
  int cy = std::clamp<int>(y, limits_.top, limits_.bottom);
  const Cell* cell = Find(Col(cx), Row(cy));
  if (!cell) return nullptr;
  for (auto it = cell->rbegin(); it != cell->rend(); ++it)
    if ((*it)->ContainsPoint(x, y)) return *it;
  return nullptr;
}

std::size_t Grid::CellsWalked(const RECT& r) const {
  RECT c = Clamped(r);
  return std::size_t(Col(c.right) - Col(c.left) + 1) * std::size_t(Row(c.bottom) - Row(c.top) + 1);
}

// Counts cell boundaries crossed, so a rect within one column or row gives 0.
int Grid::CellSpan(const RECT& r) const {
  return (r.right / w_ - r.left / w_) * (r.bottom / h_ - r.top / h_);
}
