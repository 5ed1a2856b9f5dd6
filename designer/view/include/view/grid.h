// The page grid: a spatial index of a page view's display objects in cells
// of 240 by 120 logical units. Each occupied cell keeps the objects that
// touch it in ascending order of their layers, so that point hits find the
// topmost object from the end and rectangle walks report drawing order.
#pragma once
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <utility>
#include <unordered_map>
#include <vector>

class DisplayObject;
class ObjectChild;

class Grid {
 public:
  Grid(ObjectChild* view, int cellWidth, int cellHeight);
  ~Grid();
  Grid(const Grid&) = delete;
  Grid& operator=(const Grid&) = delete;

  // Enters the object in every cell of its rectangle (clamped to the grid's
  // limits), at the first position whose object's layer is not below its
  // own; it is not checked for being there already.
  void Insert(DisplayObject* obj);
  // Takes the object out of the cells it was entered in.
  void Remove(DisplayObject* obj);
  void Clear();

  // One object a call, each once for every cell it shares with the
  // rectangle, then null; a call with another rectangle starts over.
  DisplayObject* QueryRect(const RECT& r);
  // One object a call, each once, in layer order, then null.
  DisplayObject* QueryRectUnique(const RECT& r);
  // The topmost object of the point's cell that contains the point.
  DisplayObject* QueryPoint(int x, int y) const;
  // (right/w - left/w) x (bottom/h - top/h).
  int CellSpan(const RECT& r) const;
  // The cells a rectangle walk of r visits (r clamped to the limits).
  std::size_t CellsWalked(const RECT& r) const;

  // Calls fn once for every object that meets the rectangle, in ascending
  // layer order (objects of one layer in the order of the cells' walk). It
  // does not disturb the two query walks.
  template <class Fn>
  void ForEachInRect(const RECT& r, Fn&& fn) {
    // A call from inside fn gets a list of its own.
    std::vector<DisplayObject*> list = std::move(scratch_);
    Collect(r, list, false);
    for (DisplayObject* o : list) fn(o);
    list.clear();
    scratch_ = std::move(list);
  }
  // The same, each object once for every cell it shares with the
  // rectangle (what the router counts).
  template <class Fn>
  void ForEachInRectPerCell(const RECT& r, Fn&& fn) {
    std::vector<DisplayObject*> list = std::move(scratch_);
    Collect(r, list, true);
    for (DisplayObject* o : list) fn(o);
    list.clear();
    scratch_ = std::move(list);
  }

  // The cells that insertion may use: rectangles are clamped to these
  // limits (logical units), so that one damaged rectangle cannot make the
  // grid walk millions of cells.
  void SetLimits(const RECT& limits) { limits_ = limits; }
  const RECT& Limits() const { return limits_; }
  int CellWidth() const { return w_; }
  int CellHeight() const { return h_; }
  ObjectChild* View() const { return view_; }
  size_t CellCount() const { return cells_.size(); }

 private:
  using Cell = std::vector<DisplayObject*>;
  static uint64_t Key(int col, int row) { return (uint64_t(uint32_t(row)) << 32) | uint32_t(col); }
  int Col(int x) const { return x / w_; }
  int Row(int y) const { return y / h_; }
  RECT Clamped(const RECT& r) const;
  const Cell* Find(int col, int row) const;
  void Collect(const RECT& r, std::vector<DisplayObject*>& out, bool per_cell);

  ObjectChild* view_;
  int w_, h_;
  RECT limits_;
  std::unordered_map<uint64_t, Cell> cells_;
  std::vector<DisplayObject*> scratch_;
  unsigned mark_ = 0;

  // The saved walks of QueryRect and QueryRectUnique (one of each at a time).
  struct Walk {
    bool active = false;
    RECT rect{};
    int c0 = 0, c1 = 0, r0 = 0, r1 = 0, col = 0, row = 0;
    const Cell* cell = nullptr;
    size_t index = 0;
  } walk_;
  struct UniqueWalk {
    bool active = false;
    RECT rect{};
    std::vector<DisplayObject*> objects;
    size_t index = 0;
  } unique_;
};
