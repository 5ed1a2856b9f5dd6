// Btree: an ordered collection of sortable objects, in the order of their
// isLessThan; equal objects keep the order they were added in. The order
// given at construction is the branching factor the tree is tuned for; the
// lookups and the walk do not depend on it.
#pragma once
#include <cstddef>
#include <set>
#include <vector>

#include <bids/object.h>

namespace bids {

class Btree {
 public:
  explicit Btree(int order = 3) : order_(order < 3 ? 3 : order) {}
  Btree(const Btree&) = delete;
  Btree& operator=(const Btree&) = delete;
  virtual ~Btree() { flush(DeleteType::DefDelete); }

  bool add(Sortable* obj) {
    if (!obj) return false;
    items_.insert(obj);
    return true;
  }
  // The first object equal to the given one in the tree's order, or null.
  Sortable* findMember(const Sortable& like) const {
    auto it = items_.lower_bound(&like);
    if (it == items_.end() || like.isLessThan(**it)) return nullptr;
    return const_cast<Sortable*>(*it);
  }
  bool hasMember(const Sortable& like) const { return findMember(like) != nullptr; }
  // Takes this very object out of the tree. False when absent.
  bool detach(Sortable* obj, DeleteType dt = DeleteType::NoDelete) {
    if (!obj) return false;
    auto [lo, hi] = items_.equal_range(obj);
    for (auto it = lo; it != hi; ++it) {
      if (*it != obj) continue;
      items_.erase(it);
      if (deletes(dt)) delete obj;
      return true;
    }
    return false;
  }
  void flush(DeleteType dt = DeleteType::DefDelete) {
    if (deletes(dt))
      for (const Sortable* p : items_) delete p;
    items_.clear();
  }
  std::size_t getItemsInContainer() const { return items_.size(); }
  bool isEmpty() const { return items_.empty(); }
  int order() const { return order_; }
  void ownsElements(bool owns) { owns_ = owns; }
  bool ownsElements() const { return owns_; }

  // The objects in order.
  template <class F>
  void forEach(F f) const {
    for (const Sortable* p : items_) f(*const_cast<Sortable*>(p));
  }

 private:
  struct Less {
    bool operator()(const Sortable* a, const Sortable* b) const { return a->isLessThan(*b); }
  };
  bool deletes(DeleteType dt) const {
    return dt == DeleteType::Delete || (dt == DeleteType::DefDelete && owns_);
  }
  int order_;
  bool owns_ = false;
  std::multiset<const Sortable*, Less> items_;
};

}  // namespace bids
