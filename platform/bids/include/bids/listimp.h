// Indirect lists: a list of pointers to items it does not own unless told to
// delete them when flushed. Items keep the order they were added in. The
// item type may stay incomplete until OwnsElements(true) is called: only
// then is its destructor needed, and only a list that owns its elements
// deletes (Flush and Detach with Delete or DefDelete).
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
  ~TIListImp() { Flush(TShouldDelete::DefDelete); }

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
    if (Deletes(dt)) deleter_(item);
    return true;
  }
  void Flush(TShouldDelete::DeleteType dt = TShouldDelete::DefDelete) {
    if (Deletes(dt))
      for (T* p : items_) deleter_(p);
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
  void OwnsElements(bool owns) {
    owns_ = owns;
    if (owns) deleter_ = &DeleteItem;
  }
  bool OwnsElements() const { return owns_; }

 private:
  friend class TIListIteratorImp<T>;
  bool Deletes(TShouldDelete::DeleteType dt) const {
    return owns_ && deleter_ && dt != TShouldDelete::NoDelete;
  }
  static void DeleteItem(T* p) { delete p; }
  std::vector<T*> items_;
  bool owns_ = false;
  void (*deleter_)(T*) = nullptr;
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
