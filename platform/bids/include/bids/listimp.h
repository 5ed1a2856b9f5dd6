// Indirect lists: a list of pointers to items it does not own unless told to
// delete them when flushed. Items keep the order they were added in.
#pragma once
#include <algorithm>
#include <cstddef>
#include <vector>

// Whether Flush and Detach delete the items they drop.
struct TShouldDelete {
  enum DeleteType { NoDelete, DefDelete, Delete };
};

template <class T>
class TIListIteratorImp;

template <class T>
class TIListImp {
 public:
  TIListImp() = default;
  TIListImp(const TIListImp&) = delete;
  TIListImp& operator=(const TIListImp&) = delete;
  ~TIListImp() { Flush(owns_ ? TShouldDelete::Delete : TShouldDelete::NoDelete); }

  // Adds at the end; false for a null item.
  bool Add(T* item) {
    if (!item) return false;
    items_.push_back(item);
    return true;
  }
  // Adds at the front.
  bool AddAtHead(T* item) {
    if (!item) return false;
    items_.insert(items_.begin(), item);
    return true;
  }
  // Drops the first entry that points to item; deletes it when asked.
  bool Detach(T* item, TShouldDelete::DeleteType dt = TShouldDelete::NoDelete) {
    auto it = std::find(items_.begin(), items_.end(), item);
    if (it == items_.end()) return false;
    items_.erase(it);
    if (Deletes(dt)) delete item;
    return true;
  }
  void Flush(TShouldDelete::DeleteType dt = TShouldDelete::DefDelete) {
    if (Deletes(dt))
      for (T* p : items_) delete p;
    items_.clear();
  }
  T* PeekHead() const { return items_.empty() ? nullptr : items_.front(); }
  T* Find(const T* item) const {
    auto it = std::find(items_.begin(), items_.end(), item);
    return it == items_.end() ? nullptr : *it;
  }
  unsigned GetItemsInContainer() const { return static_cast<unsigned>(items_.size()); }
  bool IsEmpty() const { return items_.empty(); }
  template <class F>
  void ForEach(F f) const {
    for (T* p : items_) f(*p);
  }
  // With OwnsElements(true), DefDelete (and destruction) delete the items.
  void OwnsElements(bool owns) { owns_ = owns; }
  bool OwnsElements() const { return owns_; }

 private:
  friend class TIListIteratorImp<T>;
  bool Deletes(TShouldDelete::DeleteType dt) const {
    return dt == TShouldDelete::Delete || (dt == TShouldDelete::DefDelete && owns_);
  }
  std::vector<T*> items_;
  bool owns_ = false;
};

// Walks a list from its head: `while (it) { T* p = it.Current(); ++it; }`.
template <class T>
class TIListIteratorImp {
 public:
  explicit TIListIteratorImp(const TIListImp<T>& list) : list_(list) {}
  operator bool() const { return at_ < list_.items_.size(); }
  T* Current() const { return *this ? list_.items_[at_] : nullptr; }
  T* operator++(int) {
    T* p = Current();
    if (*this) ++at_;
    return p;
  }
  T* operator++() {
    if (*this) ++at_;
    return Current();
  }
  void Restart() { at_ = 0; }

 private:
  const TIListImp<T>& list_;
  std::size_t at_ = 0;
};
