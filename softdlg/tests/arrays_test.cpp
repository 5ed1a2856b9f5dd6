// Record arrays: working copies, commit, copies of views, sorting, lookups.
#include "support.h"

namespace softtest {
namespace {

// `set` is the array the views work on, while `owned` keeps the records alive. A test can
// therefore still inspect a record after a commit has taken it out of the set.
class Arrays : public SoftTest {
 protected:
  // The records are freed before the base class cleans up, including those no longer in the set.
  void TearDown() override {
    for (auto* r : owned) delete r;
    SoftTest::TearDown();
  }
  // A record set of records 24102 with those numbers and names.
  void Fill(std::initializer_list<std::pair<short, const char*>> rows, WORD id = 24102) {
    for (auto& row : rows) {
      auto* r = new LinkedRecord(id);
      owned.push_back(r);
      // The two record types keep number and name under different field ids. Rows for any id other
      // than 24102 go through 25301 and 25300.
      if (id == 24102) {
        KXFieldValue(24211, r).SetInt16(row.first);
        KXFieldValue(24212, r).SetText(row.second);
      } else {
        KXFieldValue(25301, r).SetInt16(row.first);
        KXFieldValue(25300, r).SetText(row.second);
      }
      // Committing here brings storage in line with the fields, so later differences come from the
      // test itself.
      EXPECT_TRUE(r->Commit());
      set.Add(r);
    }
  }
  LinkedRecord* At(int i) { return static_cast<LinkedRecord*>(set.GetAt(i)); }
  // Reads the field's memory directly, past the value KXFieldValue shows, and so tells a committed
  // change from a pending one. Works for field 24211 only.
  short Stored(KXSoftRec* r) { return *static_cast<int16_t*>(r->GetFieldMem(24211)); }
  KXObArray set;
  std::vector<KXSoftRec*> owned;
};

// A view on an empty array commits successfully, whereas a view without an array has nowhere to
// commit to and fails.
TEST_F(Arrays, AnEmptyViewCommitsNothing) {
  KXRecArray view(&set);
  EXPECT_EQ(view.GetSize(), 0);
  EXPECT_TRUE(view.CommitChanges());
  EXPECT_EQ(set.GetSize(), 0);
  KXRecArray none;
  EXPECT_NE(ErrorOf([&] { none.CommitChanges(); }).find("cannot be committed"), std::string::npos);
  EXPECT_NE(ErrorOf([&] { view.GetAt(0); }).find("record 0 of 0"), std::string::npos);
}

TEST_F(Arrays, WorkingCopiesReachTheRecordsAtCommit) {
  Fill({{1, "a"}, {2, "b"}, {3, "c"}});
  KXRecArray view(&set);
  KXSoftRec* copy = view.GetAt(1);
  EXPECT_NE(copy, At(1));
  // The working copy is made once; asking again must return the same object, or edits would be
  // lost.
  EXPECT_EQ(view.GetAt(1), copy);
  KXFieldValue(24211, copy).SetInt16(20);
  EXPECT_EQ(KXFieldValue(24211, At(1)).GetInt16(), 2);
  EXPECT_TRUE(view.CommitChanges());
  EXPECT_EQ(Stored(At(1)), 20);
  // Changing a value must neither create nor delete an object.
  EXPECT_EQ(At(0)->created + At(0)->deleted, 0);
}

TEST_F(Arrays, ARemovedRecordKeepsItsValuesAndLosesItsObject) {
  Fill({{1, "a"}, {2, "b"}});
  LinkedRecord* first = At(0);
  KXRecArray view(&set);
  // This edit lives in the working copy only. Removing the row discards it, which is why the
  // record still shows 1 at the end.
  KXFieldValue(24211, view.GetAt(0)).SetInt16(10);
  view.RemoveAt(0);
  EXPECT_EQ(view.GetSize(), 1);
  EXPECT_TRUE(view.CommitChanges());
  EXPECT_EQ(set.GetSize(), 1);
  EXPECT_EQ(set.GetAt(0), owned[1]);
  EXPECT_EQ(first->deleted, 1);
  EXPECT_EQ(Stored(first), 1);
  EXPECT_EQ(KXFieldValue(24211, first).GetInt16(), 1);
}

TEST_F(Arrays, AnAddedRecordGetsItsObjectAndItsChanges) {
  Fill({{1, "a"}});
  KXRecArray view(&set);
  KXSoftRecMem model(24102);
  KXFieldValue(24211, &model).SetInt16(5);
  int i = view.Add(model);
  EXPECT_EQ(i, 1);
  // The change is made after Add, on the view's own copy, so the 6 found later proves that commit
  // carries over more than the model's 5.
  KXFieldValue(24211, view.GetAt(1)).SetInt16(6);
  EXPECT_TRUE(view.CommitChanges());
  ASSERT_EQ(set.GetSize(), 2);
  auto* added = static_cast<LinkedRecord*>(set.GetAt(1));
  // The commit created this record, so the test hands it to `owned` for TearDown to free.
  owned.push_back(added);
  EXPECT_EQ(added->created, 1);
  EXPECT_EQ(KXFieldValue(24211, added).GetInt16(), 6);
  EXPECT_EQ(Stored(added), 0);  // it is not committed
  KXSoftRecMem plain(24103);
  EXPECT_NE(ErrorOf([&] { view.Add(plain); }).find("records of type 24103 cannot be added"), std::string::npos);
}

TEST_F(Arrays, CopiesShareTheWorkingCopiesThatExisted) {
  Fill({{1, "a"}, {2, "b"}});
  KXRecArray a(&set);
  KXSoftRec* zero = a.GetAt(0);
  KXRecArray b(a);
  EXPECT_EQ(b.GetAt(0), zero);
  KXFieldValue(24211, b.GetAt(0)).SetInt16(7);
  EXPECT_EQ(KXFieldValue(24211, a.GetAt(0)).GetInt16(), 7);
  // Row 1 had no working copy when b was made, so each view creates its own; only row 0 is shared.
  EXPECT_NE(a.GetAt(1), b.GetAt(1));
  KXSoftRecMem model(24102);
  a.Add(model);
  EXPECT_EQ(a.GetSize(), 3);
  EXPECT_EQ(b.GetSize(), 2);
  KXRecArray c;
  c = b;
  EXPECT_EQ(c.GetAt(0), zero);
  // The list of rows is separate in each view: removing from b leaves c at two, although c was
  // assigned from b.
  b.RemoveAt(1);
  EXPECT_EQ(b.GetSize(), 1);
  EXPECT_EQ(c.GetSize(), 2);
}

TEST_F(Arrays, FailuresOfTheRecordsAreReported) {
  Fill({{1, "a"}, {2, "b"}}, 22801);
  KXRecArray view(&set);
  KXFieldValue(25301, view.GetAt(0)).SetInt16(0);
  // Two failures are set up at once: an ID of 0, below the allowed 1, and a record that refuses
  // its deletion. The commit returns false, yet the removed row still leaves the set.
  At(1)->deleteResult = 0;
  view.RemoveAt(1);
  ExpectMessage("The field 'ID' must be between 1 and 3000.");
  EXPECT_FALSE(view.CommitChanges());
  EXPECT_EQ(set.GetSize(), 1);
}

TEST_F(Arrays, SortKeepsRecordIndexesApart) {
  // `order` lists record indexes by sorted position. With the values 2, 1, 2 the equal records 0
  // and 2 keep their order when ascending and swap when descending, so one order is the exact
  // reverse of the other.
  struct Case {
    int ascending;
    std::vector<int> order;
  } cases[] = {{1, {1, 0, 2}}, {0, {2, 0, 1}}};
  Fill({{2, "x"}, {1, "y"}, {2, "z"}});
  for (const Case& c : cases) {
    KXSortRecArray sorted(&set);
    sorted.Sort(24211, c.ascending);
    for (int p = 0; p < 3; ++p) EXPECT_EQ(sorted.GetSortedIndex(p), c.order[p]) << c.ascending << " " << p;
    EXPECT_EQ(KXFieldValue(24212, sorted.GetAt(0)).GetText(),
              CString(c.ascending ? "y" : "z"));
  }
  KXSortRecArray sorted(&set);
  sorted.Sort(24211, 1);
  // RemoveAt counts by record index, not by sorted position: it removes "x", although "y" is first
  // in the sorted view. GetRecord counts the same way, while GetAt follows the sorting.
  sorted.RemoveAt(0);
  EXPECT_EQ(sorted.GetRecord(0), owned[1]);
  sorted.Sort(24212, 0);
  EXPECT_STREQ(KXFieldValue(24212, sorted.GetAt(0)).GetText(), "z");
  EXPECT_STREQ(KXFieldValue(24212, sorted.GetAt(1)).GetText(), "y");
}

TEST_F(Arrays, LookupsByFieldValue) {
  Fill({{4, "Delta"}, {2, "Bravo"}, {3, "Charlie"}});
  KXSortRecArray view(&set);
  // The probe is of another record type, which shows that a lookup compares values and does not
  // need matching field ids.
  KXSoftRecMem probe(24101);
  KXFieldValue(24203, &probe).SetText("Charlie");
  KXFieldValue(24201, &probe).SetInt16(2);
  EXPECT_EQ(KXSoftRecSet::FindRecord(24212, KXFieldValue(24203, &probe), view), 2);
  EXPECT_EQ(KXSoftRecSet::FindRecord(24211, KXFieldValue(24201, &probe), view), 1);
  EXPECT_EQ(KXSoftRecSet::FindRecordByInt32(24211, 4, view), 0);
  // Text lookups are case-sensitive, and -1 means not found.
  EXPECT_EQ(KXSoftRecSet::FindRecordByText(24212, "bravo", view), -1);
  EXPECT_EQ(KXSoftRecSet::FindRecordByText(24212, "Bravo", view), 1);
  EXPECT_EQ(KXSoftRecSet::FindRecordByStringID(24211, 24231, view), -1);
  view.Sort(24211, 1);
  // Sorted by number the names run Bravo, Charlie, Delta, so Charlie is at position 1, while
  // FindRecord gave its record index 2.
  EXPECT_EQ(KXSoftRecSet::FindSortedRecord(24212, KXFieldValue(24203, &probe), view), 1);
}

}  // namespace
}  // namespace softtest
