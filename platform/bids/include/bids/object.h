// The object classes of the container library: the root Object every stored
// element derives from, and Sortable, an object with an order. Containers
// hold pointers to objects; an empty slot holds no object (a null pointer,
// the library's null object).
#pragma once
#include <cstdint>
#include <iosfwd>

namespace bids {

using classType = std::uint16_t;
using hashValueType = std::uint16_t;

class Object {
 public:
  Object() = default;
  Object(const Object&) = default;
  Object& operator=(const Object&) = default;
  virtual ~Object() = default;

  // The class id of the element.
  virtual classType isA() const = 0;
  virtual const char* nameOf() const = 0;
  virtual hashValueType hashValue() const = 0;
  // Whether the other object equals this one; containers call it only with
  // objects of the same class id.
  virtual int isEqual(const Object& other) const = 0;
  virtual void printOn(std::ostream& out) const = 0;

  virtual int isSortable() const { return 0; }

  // Equality as containers see it: the same class and isEqual.
  friend bool operator==(const Object& a, const Object& b) { return a.isA() == b.isA() && a.isEqual(b); }
};

class Sortable : public Object {
 public:
  // Whether this object orders before the other (of the same class).
  virtual int isLessThan(const Object& other) const = 0;
  int isSortable() const override { return 1; }
};

// What a container does with the elements it drops.
enum class DeleteType { NoDelete, DefDelete, Delete };

}  // namespace bids
