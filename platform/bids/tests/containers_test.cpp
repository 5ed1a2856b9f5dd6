// The container classes as the flow objects use them: lists add at the head,
// arrays grow by their delta, insert arrays move entries up and close gaps,
// B-trees keep their order.
#include <gtest/gtest.h>

#include <bids/array.h>
#include <bids/btree.h>
#include <bids/list.h>

#include <string>
#include <vector>

namespace {

// Every Item has class id 1, so the casts in isEqual and isLessThan hold as long as a container
// holds Items only. Equality and order look at v alone, which makes two Items with the same number
// equal although their addresses differ.
struct Item : bids::Sortable {
  Item(int v, int* deaths = nullptr) : v(v), deaths(deaths) {}
  ~Item() override {
    // A null counter leaves the death uncounted, which suits Items whose end doesn't matter to the
    // test.
    if (deaths) ++*deaths;
  }
  bids::classType isA() const override { return 1; }
  const char* nameOf() const override { return "Item"; }
  bids::hashValueType hashValue() const override { return 0; }
  int isEqual(const bids::Object& o) const override { return v == static_cast<const Item&>(o).v; }
  int isLessThan(const bids::Object& o) const override { return v < static_cast<const Item&>(o).v; }
  void printOn(std::ostream&) const override {}
  int v;
  int* deaths;
};

std::vector<int> Values(const bids::List& l) {
  std::vector<int> out;
  for (bids::List::Iterator it(l); it; it++) out.push_back(static_cast<Item*>(it.current())->v);
  return out;
}

// The last index is inclusive, and an empty slot shows as -1, which no test uses as an Item's
// value.
std::vector<int> Values(const bids::Array& a) {
  std::vector<int> out;
  for (int i = a.lowerBound(); i <= a.lastElementIndex(); ++i)
    out.push_back(a[i] ? static_cast<Item*>(a[i])->v : -1);
  return out;
}

TEST(List, AddsAtTheHeadAndDeletesOnlyWhatItOwns) {
  int deaths = 0;
  {
    bids::List l;
    l.ownsElements(true);
    auto* a = new Item(1, &deaths);
    l.add(a);
    l.add(new Item(2, &deaths));
    l.add(new Item(3, &deaths));
    EXPECT_EQ(Values(l), (std::vector<int>{3, 2, 1}));
    // Detach without a delete type leaves the element alive even in an owning list, so the test
    // has to delete it by hand.
    EXPECT_TRUE(l.detach(a));
    EXPECT_FALSE(l.detach(a));
    EXPECT_EQ(deaths, 0);
    delete a;
    // Found by value, not by address; like has no counter and so never disturbs deaths.
    Item like(2);
    EXPECT_NE(l.findMember(like), nullptr);
    // Detaching the element under the iterator leaves the walk intact.
    for (bids::List::Iterator it(l); it;) l.detach(it++, bids::DeleteType::DefDelete);
    EXPECT_TRUE(l.isEmpty());
    // One death is the manual delete, two come from DefDelete, which deletes because the list owns
    // its elements.
    EXPECT_EQ(deaths, 3);
    l.add(new Item(4, &deaths));
  }
  EXPECT_EQ(deaths, 4);
  bids::List notowning;
  // A local must never be deleted by the list. Its own destructor raises deaths only after the
  // last check.
  Item stays(5, &deaths);
  notowning.add(&stays);
  notowning.flush();
  EXPECT_EQ(deaths, 4);
}

TEST(Array, GrowsByItsDeltaAndAnArrayWithoutDeltaIsFull) {
  bids::Array a(1, 0, 3);
  a.ownsElements(true);
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(a.add(new Item(i)));
  // Two slots (0 to 1) holding four elements end at 6, a multiple of the delta 3, and not at 2 + 3
  // = 5.
  EXPECT_EQ(a.arraySize(), 6u);
  EXPECT_EQ(a.upperBound(), 5);
  a.detachAt(1, bids::DeleteType::DefDelete);
  EXPECT_EQ(Values(a), (std::vector<int>{0, -1, 2, 3}));  // a plain array keeps the hole
  EXPECT_EQ(a.getItemsInContainer(), 3u);

  bids::Array fixed(1, 0, 0);
  Item x(1), y(2), z(3);
  EXPECT_TRUE(fixed.add(&x));
  EXPECT_TRUE(fixed.add(&y));
  EXPECT_FALSE(fixed.add(&z));
  bids::Array lower(12, 10, 2);
  EXPECT_TRUE(lower.add(&x));
  EXPECT_EQ(lower.find(&x), 10);
  // A miss is reported as the lower bound minus one, here 10 - 1 = 9, so a fixed -1 is no general
  // test for it.
  EXPECT_EQ(lower.find(&y), 9);
}

TEST(InsertArray, InsertsAtAnIndexAndClosesGaps) {
  int deaths = 0;
  bids::InsertArray a(2, 0, 2);
  a.ownsElements(true);
  a.add(new Item(1, &deaths));
  a.add(new Item(3, &deaths));
  a.insertAt(new Item(2, &deaths), 1);
  EXPECT_EQ(Values(a), (std::vector<int>{1, 2, 3}));
  a.insertAt(new Item(0, &deaths), 0);  // past the upper bound: grows by the delta
  EXPECT_EQ(Values(a), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(a.arraySize(), 4u);
  a.insertAt(new Item(9, &deaths), 99);  // beyond the run: appended
  EXPECT_EQ(Values(a), (std::vector<int>{0, 1, 2, 3, 9}));
  EXPECT_EQ(a.arraySize(), 6u);
  // Unlike the plain array, this one leaves no hole: the later entries move down by one.
  a.detachAt(0, bids::DeleteType::DefDelete);
  EXPECT_EQ(Values(a), (std::vector<int>{1, 2, 3, 9}));
  EXPECT_EQ(deaths, 1);
  // Lands at index 4, right behind the 9, so the append position moved down too.
  a.add(new Item(10, &deaths));
  EXPECT_EQ(Values(a), (std::vector<int>{1, 2, 3, 9, 10}));
  EXPECT_EQ(a.getItemsInContainer(), 5u);
}

TEST(Btree, KeepsOrderAndFindsByEquality) {
  bids::Btree t(8);
  t.ownsElements(true);
  EXPECT_EQ(t.order(), 8);
  for (int v : {5, 1, 9, 3, 7}) t.add(new Item(v));
  auto* dup = new Item(3);
  t.add(dup);
  std::vector<int> walk;
  t.forEach([&](bids::Sortable& s) { walk.push_back(static_cast<Item&>(s).v); });
  EXPECT_EQ(walk, (std::vector<int>{1, 3, 3, 5, 7, 9}));
  Item three(3), four(4);
  EXPECT_NE(t.findMember(three), dup);  // the first one added keeps its place
  EXPECT_EQ(t.findMember(four), nullptr);
  // Two stored elements equal 3, yet only one may leave: six were added and five remain.
  EXPECT_TRUE(t.detach(dup, bids::DeleteType::DefDelete));
  EXPECT_EQ(t.getItemsInContainer(), 5u);
}

}  // namespace
