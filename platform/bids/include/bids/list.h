// List: a singly linked list of objects that adds at its head, so that a walk
// yields the newest element first. A list that owns its elements deletes them
// when they are flushed or detached with DefDelete, and when it is destroyed.
#pragma once
#include <cstddef>
#include <vector>

#include <bids/object.h>

namespace bids {

class List {
  struct Node {
    Object* obj;
    Node* next;
  };

 public:
  List() = default;
  List(const List&) = delete;
  List& operator=(const List&) = delete;
  virtual ~List() { flush(DeleteType::DefDelete); }

  // Adds at the head; a null object is not added.
  void add(Object* obj) {
    if (!obj) return;
    Node* n = new Node{obj, head_};
    head_ = n;
    ++count_;
  }
  // Takes the first node that holds this very object out of the list (it is
  // deleted when the list owns it and dt is DefDelete, or dt is Delete).
  // False when the object is not in the list.
  bool detach(Object* obj, DeleteType dt = DeleteType::NoDelete) {
    for (Node** at = &head_; *at; at = &(*at)->next) {
      if ((*at)->obj != obj) continue;
      Node* n = *at;
      *at = n->next;
      --count_;
      delete n;
      if (deletes(dt)) delete obj;
      return true;
    }
    return false;
  }
  void flush(DeleteType dt = DeleteType::DefDelete) {
    Node* n = head_;
    head_ = nullptr;
    count_ = 0;
    const bool del = deletes(dt);
    while (n) {
      Node* next = n->next;
      if (del) delete n->obj;
      delete n;
      n = next;
    }
  }
  // The element of this very address, or null.
  bool hasMember(const Object* obj) const {
    for (Node* n = head_; n; n = n->next)
      if (n->obj == obj) return true;
    return false;
  }
  // The first element equal to the given one (same class, isEqual), or null.
  Object* findMember(const Object& like) const {
    for (Node* n = head_; n; n = n->next)
      if (*n->obj == like) return n->obj;
    return nullptr;
  }
  Object* peekHead() const { return head_ ? head_->obj : nullptr; }
  std::size_t getItemsInContainer() const { return count_; }
  bool isEmpty() const { return count_ == 0; }
  void ownsElements(bool owns) { owns_ = owns; }
  bool ownsElements() const { return owns_; }

  // Walks the list from the head. The element under the iterator may be
  // detached before the iterator moves on (the next node is taken first).
  class Iterator {
   public:
    explicit Iterator(const List& l) : list_(&l), at_(l.head_) {}
    explicit operator bool() const { return at_ != nullptr; }
    Object* current() const { return at_ ? at_->obj : nullptr; }
    Object* operator++(int) {
      Object* o = current();
      if (at_) at_ = at_->next;
      return o;
    }
    void restart() { at_ = list_->head_; }

   private:
    const List* list_;
    const Node* at_;
  };

  // The elements, head first, as T (every element must be a T).
  template <class T>
  std::vector<T*> itemsAs() const {
    std::vector<T*> out;
    out.reserve(count_);
    for (Node* n = head_; n; n = n->next) out.push_back(static_cast<T*>(n->obj));
    return out;
  }

 private:
  bool deletes(DeleteType dt) const {
    return dt == DeleteType::Delete || (dt == DeleteType::DefDelete && owns_);
  }
  Node* head_ = nullptr;
  std::size_t count_ = 0;
  bool owns_ = false;
};

}  // namespace bids
