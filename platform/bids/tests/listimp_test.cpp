/*
 * Checks a pointer list and its iterator with elements whose destructors count, so that a list
 * letting go of an element can be told from one deleting it. Elements come back in the order
 * added, except those put in at the head.
 */
#include <gtest/gtest.h>

#include <bids/listimp.h>

#include <string>
#include <vector>

namespace {

struct Counted {
  explicit Counted(int* deaths) : deaths(deaths) {}
  ~Counted() { ++*deaths; }
  int* deaths;
};

TEST(TIListImp, KeepsOrderAndDeletesOnlyWhenTold) {
  int deaths = 0;
  {
    TIListImp<Counted> list;
    Counted a(&deaths), b(&deaths);
    EXPECT_FALSE(list.Add(nullptr));
    list.Add(&a);
    list.AddAtHead(&b);
    EXPECT_EQ(list.PeekHead(), &b);
    EXPECT_EQ(list.GetItemsInContainer(), 2u);
    EXPECT_TRUE(list.Detach(&b));
    EXPECT_FALSE(list.Detach(&b));
    list.Flush();  // not owning: nothing deleted
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(deaths, 0);
  }
  // The locals a and b each added one when their scope ended, so the count starts afresh for the
  // owning list.
  deaths = 0;
  {
    TIListImp<Counted> owning;
    owning.OwnsElements(true);
    owning.Add(new Counted(&deaths));
    owning.Add(new Counted(&deaths));
    owning.Detach(owning.PeekHead(), TShouldDelete::Delete);
    EXPECT_EQ(deaths, 1);
  }
  EXPECT_EQ(deaths, 2);  // the rest deleted with the list
}

TEST(TIListImp, IteratorWalksFromTheHead) {
  char a[] = "a", b[] = "b", c[] = "c";
  TIListImp<char> list;
  list.Add(a);
  list.Add(b);
  list.Add(c);
  std::string seen;
  for (TIListIteratorImp<char> it(list); it; it++) seen += it.Current();
  EXPECT_EQ(seen, "abc");
  TIListImp<char> none;
  TIListIteratorImp<char> end(none);
  EXPECT_FALSE(end);
  EXPECT_EQ(end.Current(), nullptr);
}

}  // namespace
