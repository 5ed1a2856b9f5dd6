/*
 * Pins down the behaviour of the pointer and word arrays, the queue, the word-keyed map, the base
 * object and the packed clip record. The containers hold borrowed pointers, so the tests use local
 * objects and look at them again afterwards. Misuse is checked by opening a ScopedExpectAssert and
 * counting the asserts it has seen; calls that should raise none come before it, or after the
 * count is taken.
 */
#include <gtest/gtest.h>
#include <kx/object.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>
#include <deque>
#include <vector>

#include "test_support.h"

namespace {

struct Item : KXObject {
  explicit Item(int v) : value(v) {}
  int value;
};

// A null element becomes 0, so test items use other numbers. The cast needs an array that holds
// nothing but Item objects.
std::vector<int> Values(const KXObArray& a) {
  std::vector<int> v;
  for (int i = 0; i < a.GetSize(); ++i)
    v.push_back(a.GetAt(i) == nullptr ? 0 : static_cast<Item*>(a.GetAt(i))->value);
  return v;
}

TEST(KXObArrayTest, GrowsByTheShortfallRoundedToTwo) {
  std::deque<Item> items;  // elements never move
  for (int i = 1; i <= 14; ++i) items.emplace_back(i);
  KXObArray a;
  EXPECT_EQ(a.GetCapacity(), 11);
  struct Step {
    int size;
    int capacity;
  };
  // The array starts with room for 11. The 12th element is one short, rounded up to two, giving
  // 13; the 14th again lacks one, giving 15.
  const Step steps[] = {{11, 11}, {12, 13}, {13, 13}, {14, 15}};
  // Carries over between steps, so a step's size is the total reached and not the number to add.
  int added = 0;
  for (const Step& s : steps) {
    while (added < s.size) EXPECT_NE(a.Add(&items[static_cast<size_t>(added++)]), 0);
    EXPECT_EQ(a.GetSize(), s.size);
    EXPECT_EQ(a.GetCapacity(), s.capacity) << "after " << s.size << " elements";
  }
  // Inserting far past the end grows to hold the index; the gap is null.
  KXObArray b;
  // Index 20 needs 21 places, 10 more than the first 11. Ten is already even, so the capacity is
  // exactly 21.
  EXPECT_NE(b.InsertAt(20, &items[0]), 0);
  EXPECT_EQ(b.GetCapacity(), 21);
  EXPECT_EQ(b.GetSize(), 21);
  EXPECT_EQ(b.GetAt(5), nullptr);
}

// Long arrays grow by half their size, not by the step: appending 200,000
// elements reallocates a few dozen times (a fixed step of 2 would reallocate
// 100,000 times, copying everything each time), and the spare room stays
// within a half.
TEST(KXObArrayTest, LongArraysGrowGeometrically) {
  KXObject item;
  KXObArray a;
  KXWordArray w;
  int grows = 0, wordGrows = 0;
  for (int i = 0; i < 200000; ++i) {
    int before = a.GetCapacity(), wordBefore = w.GetCapacity();
    ASSERT_NE(a.Add(&item), 0);
    w.Add(static_cast<WORD>(i));
    grows += a.GetCapacity() != before;
    wordGrows += w.GetCapacity() != wordBefore;
    // The 17 covers short arrays, which still grow by the small step. For longer ones the limit is
    // one and a half times the size plus 2, so 1000 elements may have room for at most 1502.
    ASSERT_LE(a.GetCapacity(), std::max(17, a.GetSize() + a.GetSize() / 2 + 2)) << "after " << a.GetSize();
  }
  EXPECT_LT(grows, 100);
  EXPECT_EQ(wordGrows, grows) << "both arrays grow by one rule";
  // The value is cut to 16 bits on both sides: 199999 is stored as 3391.
  EXPECT_EQ(w.GetAt(199999), static_cast<WORD>(199999));
  EXPECT_EQ(a.GetAt(199999), &item);
}

TEST(KXObArrayTest, InsertAndRemove) {
  Item a(1), b(2), c(3), d(4), e(5), x(9);
  struct Case {
    const char* what;
    void (*change)(KXObArray&, Item&);
    std::vector<int> expected;
  };
  const Case cases[] = {
      {"remove two from index 2", [](KXObArray& arr, Item&) { arr.RemoveAt(2, 2); }, {1, 2, 5}},
      {"remove the first", [](KXObArray& arr, Item&) { arr.RemoveAt(0, 1); }, {2, 3, 4, 5}},
      {"remove the last", [](KXObArray& arr, Item&) { arr.RemoveAt(4, 1); }, {1, 2, 3, 4}},
      {"insert at the size appends", [](KXObArray& arr, Item& it) { arr.InsertAt(5, &it); },
       {1, 2, 3, 4, 5, 9}},
      {"insert in the middle", [](KXObArray& arr, Item& it) { arr.InsertAt(1, &it); },
       {1, 9, 2, 3, 4, 5}},
      {"insert three copies", [](KXObArray& arr, Item& it) { arr.InsertAt(0, &it, 3); },
       {9, 9, 9, 1, 2, 3, 4, 5}},
      {"replace", [](KXObArray& arr, Item& it) { arr.SetAt(2, &it); }, {1, 2, 9, 4, 5}},
      {"remove all", [](KXObArray& arr, Item&) { arr.RemoveAll(); }, {}},
  };
  // A fresh array of 1 to 5 is built for each case, so no case depends on the one before.
  for (const Case& cs : cases) {
    KXObArray arr;
    for (Item* it : {&a, &b, &c, &d, &e}) arr.Add(it);
    cs.change(arr, x);
    EXPECT_EQ(Values(arr), cs.expected) << cs.what;
  }
  // The elements are never deleted by the array.
  EXPECT_EQ(a.value + e.value, 6);
}

TEST(KXObArrayTest, BadIndexesAreRefused) {
  Item a(1), b(2);
  KXObArray arr;
  arr.Add(&a);
  arr.Add(&b);
  // From here to the end of the test asserts are expected. The six calls that follow raise one
  // each, and they must also leave the array as it was, which the later comparison with 1 and 2
  // shows.
  ftest::ScopedExpectAssert expect;
  EXPECT_EQ(arr.GetAt(2), nullptr);
  EXPECT_EQ(arr.GetAt(-1), nullptr);
  EXPECT_EQ(arr.SetAt(2, &a), nullptr);
  arr.RemoveAt(1, 2);  // runs past the end
  arr.RemoveAt(0, 0);
  arr.InsertAt(0, &a, 0);
  EXPECT_EQ(expect.Seen().size(), 6u);
  // Holding this index would take INT_MAX + 1 places, more than an int can count. The insert must
  // return 0 and change nothing.
  EXPECT_EQ(arr.InsertAt(INT_MAX, &a), 0);  // cannot grow that far: refused
  EXPECT_EQ(Values(arr), (std::vector<int>{1, 2}));
  KXWordArray words;
  EXPECT_EQ(words.InsertAt(INT_MAX, 7), 0);
  EXPECT_EQ(words.GetSize(), 0);
}

TEST(KXObQueueTest, FirstInFirstOut) {
  Item a(1), b(2), c(3);
  KXObQueue q;
  EXPECT_TRUE(q.IsEmpty());
  q.AddTail(&a);
  q.AddTail(&b);
  EXPECT_EQ(q.RemoveHead(), &a);
  // Adding after a removal checks that the order holds once the head has moved on.
  q.AddTail(&c);
  EXPECT_EQ(q.GetSize(), 2);
  EXPECT_EQ(q.RemoveHead(), &b);
  EXPECT_FALSE(q.IsEmpty());
  EXPECT_EQ(q.RemoveHead(), &c);
  EXPECT_TRUE(q.IsEmpty());
  ftest::ScopedExpectAssert expect;
  EXPECT_EQ(q.RemoveHead(), nullptr);
  EXPECT_EQ(expect.Seen().size(), 1u);
  EXPECT_TRUE(q.IsEmpty());
}

TEST(KXWordArrayTest, GrowthInsertAndRemove) {
  KXWordArray w;
  for (int i = 0; i < 12; ++i) w.Add(static_cast<WORD>(i * 10));
  EXPECT_EQ(w.GetCapacity(), 13);
  // Takes out 20, 30 and 40, so 50 moves down to index 2 and nine values are left.
  w.RemoveAt(2, 3);
  EXPECT_EQ(w.GetSize(), 9);
  EXPECT_EQ(w.GetAt(2), 50);
  // Two copies of 7 go in front, which pushes the old first value, 0, to index 2.
  w.InsertAt(0, 7, 2);
  EXPECT_EQ(w.GetAt(0), 7);
  EXPECT_EQ(w.GetAt(1), 7);
  EXPECT_EQ(w.GetAt(2), 0);
  w.SetAt(0, 65535);
  EXPECT_EQ(w.GetAt(0), 65535);
  // Past the end: the array grows to the index first, the gap holds 0.
  KXWordArray gap;
  gap.Add(1);
  gap.InsertAt(4, 9);
  EXPECT_EQ(gap.GetSize(), 5);
  for (int i = 1; i < 4; ++i) EXPECT_EQ(gap.GetAt(i), 0);
  EXPECT_EQ(gap.GetAt(4), 9);
  ftest::ScopedExpectAssert expect;
  // Index 5 is one past the last element. Reading gives 0 and writing does nothing visible here,
  // with one assert for each.
  EXPECT_EQ(gap.GetAt(5), 0);
  gap.SetAt(5, 1);
  EXPECT_EQ(expect.Seen().size(), 2u);
}

TEST(KXMapWordToObTest, SetLookupRemoveAndWalk) {
  Item a(1), b(2), c(3), d(4);
  KXMapWordToOb map(17);
  EXPECT_TRUE(map.IsEmpty());
  EXPECT_EQ(map.GetStartPosition(), 0);
  map.SetAt(10, &a);
  map.SetAt(20, &b);
  map.SetAt(30, &c);
  map.SetAt(10, &d);  // replaces the value and keeps the key's place
  EXPECT_EQ(map.GetCount(), 3);

  KXObject* v = nullptr;
  EXPECT_TRUE(map.Lookup(10, v));
  EXPECT_EQ(v, &d);
  EXPECT_FALSE(map.Lookup(11, v));
  EXPECT_EQ(v, &d);  // untouched

  // 65535 and -1 as 16-bit keys are the same key.
  map.SetAt(static_cast<WORD>(-1), &a);
  EXPECT_TRUE(map.Lookup(65535, v));
  EXPECT_EQ(v, &a);
  EXPECT_TRUE(map.RemoveKey(65535));
  EXPECT_FALSE(map.RemoveKey(65535));

  struct Seen {
    int position;
    WORD key;
    KXObject* value;
  };
  std::vector<Seen> walk;
  int pos = map.GetStartPosition();
  while (pos != 0) {
    // GetNextAssoc moves pos on, so the place of the entry being read is kept first. Position 0
    // means the end, which is why places count from 1.
    int at = pos;
    WORD key = 0;
    KXObject* val = nullptr;
    map.GetNextAssoc(pos, key, val);
    walk.push_back({at, key, val});
  }
  ASSERT_EQ(walk.size(), 3u);
  // Key 10 is still first although its value was replaced last.
  const Seen expected[] = {{1, 10, &d}, {2, 20, &b}, {3, 30, &c}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(walk[i].position, expected[i].position);
    EXPECT_EQ(walk[i].key, expected[i].key);
    EXPECT_EQ(walk[i].value, expected[i].value);
  }
  map.RemoveAll();
  EXPECT_TRUE(map.IsEmpty());
  EXPECT_EQ(a.value + b.value + c.value + d.value, 10);  // values are never deleted
  ftest::ScopedExpectAssert expect;
  int zero = 0;
  WORD key = 0;
  KXObject* val = nullptr;
  // Asking for an entry at position 0 is a misuse and raises an assert.
  map.GetNextAssoc(zero, key, val);
  EXPECT_EQ(expect.Seen().size(), 1u);
}

TEST(KXObjectTest, CopyAndCompareAreProgrammingErrors) {
  KXTestObject t(CString("kept"));
  EXPECT_STREQ(t.GetString(), "kept");
  ftest::ScopedExpectAssert expect;
  KXObject a;
  KXObject b(a);
  // Two different objects compare equal here; the assert, not the result, tells the caller of the
  // mistake. The copy above raises the other one.
  EXPECT_TRUE(a == b);
  EXPECT_EQ(expect.Seen().size(), 2u);
}

TEST(TClipInfoTest, LayoutConstructionAndEquality) {
  // The members leave no gaps: 128 for the name, five of 2 bytes up to 138, 128 for the new name
  // up to 266, three of 4 bytes up to 278, and 1 for the flag. Any padding would shift these
  // offsets.
  EXPECT_EQ(sizeof(TClipInfo), 279u);
  EXPECT_EQ(offsetof(TClipInfo, Kind), 128u);
  EXPECT_EQ(offsetof(TClipInfo, PageLocal), 130u);
  EXPECT_EQ(offsetof(TClipInfo, Dependent), 132u);
  EXPECT_EQ(offsetof(TClipInfo, Skip), 134u);
  EXPECT_EQ(offsetof(TClipInfo, UseExisting), 136u);
  EXPECT_EQ(offsetof(TClipInfo, NewName), 138u);
  EXPECT_EQ(offsetof(TClipInfo, Scope), 266u);
  EXPECT_EQ(offsetof(TClipInfo, Reserved), 270u);
  EXPECT_EQ(offsetof(TClipInfo, SentenceNumber), 274u);
  EXPECT_EQ(offsetof(TClipInfo, Flag), 278u);

  TClipInfo t("Name", 3, 1, nullptr, 5, 2, -1);
  EXPECT_STREQ(t.Name, "Name");
  EXPECT_STREQ(t.NewName, "");
  // The plus makes a plain copy of the value. EXPECT_EQ takes its arguments by reference, which
  // can't be bound to a misaligned packed member.
  EXPECT_EQ(+t.Kind, 3);
  EXPECT_EQ(+t.Dependent, 1);
  EXPECT_EQ(+t.Skip, 0);
  EXPECT_EQ(+t.UseExisting, 0);
  EXPECT_EQ(+t.Flag, 0);
  EXPECT_EQ(+t.SentenceNumber, 5);
  EXPECT_EQ(+t.Scope, 2);
  std::string longName(200, 'n');
  TClipInfo cut(longName.c_str(), 1, 0, longName.c_str(), -1, -1, -1);
  // The 200 letters are cut to 127, which leaves the last of the 128 bytes for the ending zero.
  EXPECT_EQ(strlen(cut.Name), 127u);
  EXPECT_EQ(strlen(cut.NewName), 127u);

  struct Case {
    int sentence;
    int scopeA;
    int scopeB;
    const char* nameB;
    bool equal;
  };
  // With sentence 0 or -1 on the left, scopes 1 and 2 still compare equal; with sentence 1 they
  // don't. The sentence numbers themselves may differ, as 1 against -1 with scope 4 on both sides
  // shows. Names must match by case too.
  const Case cases[] = {
      {0, 1, 2, "v", true},   {-1, 1, 2, "v", true}, {1, 1, 2, "v", false},
      {1, 4, 4, "v", true},   {0, 1, 1, "V", false}, {1, 1, 1, "w", false},
  };
  for (const Case& c : cases) {
    TClipInfo left("v", 3, 0, "", c.sentence, c.scopeA, -1);
    TClipInfo right(c.nameB, 3, 0, "", -1, c.scopeB, -1);
    EXPECT_EQ(left == right, c.equal) << c.sentence << " " << c.scopeA << " " << c.scopeB << " "
                                      << c.nameB;
  }
}

}  // namespace
