// Array: slots of objects indexed from a lower bound to an upper bound that
// grows by its delta when an add runs past it (an array with delta 0 does not
// grow). An empty slot holds no object. InsertArray adds insertion at an index
// that moves the later entries up, and removal that closes the gap again, so
// that its entries stay in one run from the lower bound.
#pragma once
#include <cstddef>
#include <vector>

#include <bids/object.h>

namespace bids {

class Array {
 public:
  // Slots lower..upper; growth in steps of delta.
  explicit Array(int upper, int lower = 0, int delta = 0)
      : lower_(lower), upper_(upper < lower ? lower - 1 : upper), delta_(delta < 0 ? 0 : delta),
        last_(lower - 1), slots_(static_cast<std::size_t>(upper_ - lower_ + 1), nullptr) {}
  Array(const Array&) = delete;
  Array& operator=(const Array&) = delete;
  virtual ~Array() { flush(DeleteType::DefDelete); }

  // Puts the object in the first empty slot after the last used one, growing
  // the array past its upper bound. False for a null object or when an array
  // that does not grow is full.
  bool add(Object* obj) {
    if (!obj) return false;
    int at = last_;
    while (++at <= upper_ && slot(at)) {
    }
    if (at > upper_ && !reallocate(at - lower_ + 1)) return false;
    slot(at) = obj;
    last_ = at;
    ++count_;
    return true;
  }
  // Stores the object at the index (growing when it lies past the upper
  // bound); an object already there is dropped as detach would.
  bool addAt(Object* obj, int index, DeleteType dt = DeleteType::NoDelete) {
    if (!obj || index < lower_) return false;
    if (index > upper_ && !reallocate(index - lower_ + 1)) return false;
    if (Object* old = slot(index)) {
      --count_;
      if (deletes(dt)) delete old;
    }
    slot(index) = obj;
    ++count_;
    if (index > last_) last_ = index;
    return true;
  }
  // Empties the slot that holds this very object. False when absent.
  virtual bool detach(Object* obj, DeleteType dt = DeleteType::NoDelete) {
    const int i = find(obj);
    if (i < lower_) return false;
    return detachAt(i, dt);
  }
  virtual bool detachAt(int index, DeleteType dt = DeleteType::NoDelete) {
    if (index < lower_ || index > upper_ || !slot(index)) return false;
    Object* obj = slot(index);
    slot(index) = nullptr;
    --count_;
    if (deletes(dt)) delete obj;
    return true;
  }
  void flush(DeleteType dt = DeleteType::DefDelete) {
    const bool del = deletes(dt);
    for (Object*& p : slots_) {
      if (del) delete p;
      p = nullptr;
    }
    count_ = 0;
    last_ = lower_ - 1;
  }
  // The index of this very object, or lowerBound() - 1.
  int find(const Object* obj) const {
    for (int i = lower_; i <= last_; ++i)
      if (slot(i) == obj && obj) return i;
    return lower_ - 1;
  }
  // The object at the index, or null (also outside the bounds).
  Object* objectAt(int index) const {
    return index < lower_ || index > upper_ ? nullptr : slot(index);
  }
  Object* operator[](int index) const { return objectAt(index); }

  int lowerBound() const { return lower_; }
  int upperBound() const { return upper_; }
  int lastElementIndex() const { return last_; }
  int delta() const { return delta_; }
  std::size_t arraySize() const { return slots_.size(); }
  std::size_t getItemsInContainer() const { return count_; }
  bool isEmpty() const { return count_ == 0; }
  void ownsElements(bool owns) { owns_ = owns; }
  bool ownsElements() const { return owns_; }

 protected:
  Object*& slot(int i) { return slots_[static_cast<std::size_t>(i - lower_)]; }
  Object* slot(int i) const { return slots_[static_cast<std::size_t>(i - lower_)]; }
  bool deletes(DeleteType dt) const {
    return dt == DeleteType::Delete || (dt == DeleteType::DefDelete && owns_);
  }
  // Grows to at least size slots, rounded up to a whole number of deltas.
  bool reallocate(int size) {
    if (delta_ == 0) return false;
    const int want = (size + delta_ - 1) / delta_ * delta_;
    if (want <= static_cast<int>(slots_.size())) return true;
    slots_.resize(static_cast<std::size_t>(want), nullptr);
    upper_ = lower_ + want - 1;
    return true;
  }

  int lower_;
  int upper_;
  int delta_;
  int last_;
  std::size_t count_ = 0;
  bool owns_ = false;
  std::vector<Object*> slots_;
};

class InsertArray : public Array {
 public:
  using Array::Array;

  // Inserts at the index: the last used index moves on past every filled
  // slot to the first empty one (growing past the upper bound), the entries
  // from the index on move up by one place and the object takes the index.
  // An index past the run appends.
  bool insertAt(Object* obj, int index) {
    if (!obj) return false;
    int at = last_;
    while (++at <= upper_ && slot(at)) {
    }
    if (at > upper_ && !reallocate(at - lower_ + 1)) return false;
    if (index < lower_) index = lower_;
    if (index > at) index = at;
    for (int i = at; i > index; --i) slot(i) = slot(i - 1);
    slot(index) = obj;
    last_ = at;
    ++count_;
    return true;
  }
  // Removal closes the gap: the later entries move down by one place.
  bool detachAt(int index, DeleteType dt = DeleteType::NoDelete) override {
    if (index < lower_ || index > last_ || !slot(index)) return false;
    Object* obj = slot(index);
    for (int i = index; i < last_; ++i) slot(i) = slot(i + 1);
    slot(last_) = nullptr;
    --last_;
    --count_;
    if (deletes(dt)) delete obj;
    return true;
  }
  bool detach(Object* obj, DeleteType dt = DeleteType::NoDelete) override {
    const int i = find(obj);
    if (i < lower_) return false;
    return detachAt(i, dt);
  }
};

}  // namespace bids
