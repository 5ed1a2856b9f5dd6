// The systems store and the version floor comparison.
#include <gtest/gtest.h>
#include <kxinfostructs/kxinfostructs.h>

#include <corvala/atomicfile.h>

#include <cstdio>

#include "serverconn.h"

namespace {

class Store : public ::testing::Test {
 protected:
  void SetUp() override { std::remove(CSystemsRepository(CSystemInfo::kCorvala).Path().c_str()); }
  void TearDown() override { std::remove(CSystemsRepository(CSystemInfo::kCorvala).Path().c_str()); }
  static CSystemInfo System(const char* name) {
    CSystemInfo s;
    s.m_name = name;
    s.m_serverAddress = "10.1.2.3";
    s.m_connectionType = CSystemInfo::kDialUp;
    s.m_contact = "Ops\tdesk";
    s.m_location = "Hall \\B";
    s.m_comments = "line one\r\nline two";
    s.m_phonebookEntry = "Office";
    s.m_sslLevel = 2;
    s.m_sslPort = 1636;
    return s;
  }
};

TEST_F(Store, KeepsEveryFieldAcrossOpens) {
  {
    CSystemsRepository store(CSystemInfo::kCorvala);
    ASSERT_TRUE(store.Set(System("Lab")));
    ASSERT_TRUE(store.Set(System("annex")));
    ASSERT_TRUE(store.Write()) << store.GetLastErrorText();
  }
  CSystemsRepository again(CSystemInfo::kCorvala);
  CSystemInfo got;
  ASSERT_TRUE(again.GetByName("LAB", got)) << "names are found without regard to case";
  EXPECT_FALSE(got != System("Lab"));
  std::vector<std::string> order;
  again.ForEach(&order, [](void* d, const CSystemInfo& s, void*) {
    static_cast<std::vector<std::string>*>(d)->push_back(s.m_name);
  }, nullptr);
  EXPECT_EQ(order, (std::vector<std::string>{"annex", "Lab"}));
}

TEST_F(Store, SetReplacesByNameAndDeleteRemoves) {
  CSystemsRepository store(CSystemInfo::kCorvala);
  CSystemInfo s = System("Lab");
  ASSERT_TRUE(store.Set(s));
  s.m_serverAddress = "10.9.9.9";
  ASSERT_TRUE(store.Set(s));
  int count = 0;
  store.ForEach(&count, [](void* d, const CSystemInfo&, void*) { ++*static_cast<int*>(d); }, nullptr);
  EXPECT_EQ(count, 1);
  EXPECT_TRUE(store.DeleteByName("lab"));
  EXPECT_FALSE(store.DeleteByName("lab"));
  EXPECT_FALSE(store.GetLastErrorText().empty());
}

TEST_F(Store, RefusesRecordsThatCannotBeKept) {
  struct Case {
    const char* what;
    CSystemInfo record;
  };
  CSystemInfo noName = System("");
  CSystemInfo slash = System("a/b");
  CSystemInfo dots = System("..");
  CSystemInfo port = System("Lab");
  port.m_sslPort = 70000;
  CSystemInfo level = System("Lab");
  level.m_sslLevel = 3;
  const Case cases[] = {{"no name", noName}, {"slash", slash}, {"dots", dots}, {"port", port}, {"level", level}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CSystemsRepository store(CSystemInfo::kCorvala);
    EXPECT_FALSE(store.Set(c.record));
    EXPECT_FALSE(store.GetLastErrorText().empty());
  }
}

TEST_F(Store, DamagedLinesAreSkippedAndReported) {
  std::string path = CSystemsRepository(CSystemInfo::kCorvala).Path();
  ASSERT_TRUE(cvfs::WriteFileAtomic(path,
                                    "CorvalaSystems 1\r\n"
                                    "Good\t10.0.0.1\t1\t\t\t\t\t0\t636\r\n"
                                    "Short\t10.0.0.2\n"
                                    "BadPort\t10.0.0.3\t1\t\t\t\t\t0\t99999\n"
                                    "BadEscape\t10.0.0.4\\q\t1\t\t\t\t\t0\t636\n"
                                    "good\t10.0.0.5\t1\t\t\t\t\t0\t636\n"));
  CSystemsRepository store(CSystemInfo::kCorvala);
  EXPECT_TRUE(store.Loaded());
  EXPECT_FALSE(store.GetLastErrorText().empty());
  CSystemInfo s;
  EXPECT_TRUE(store.GetByName("Good", s));
  EXPECT_EQ(s.m_serverAddress, "10.0.0.1") << "a second line of the same name is not taken";
  EXPECT_FALSE(store.GetByName("Short", s));
  EXPECT_FALSE(store.GetByName("BadPort", s));
  EXPECT_FALSE(store.GetByName("BadEscape", s));

  ASSERT_TRUE(cvfs::WriteFileAtomic(path, "not a systems file\n"));
  CSystemsRepository other(CSystemInfo::kCorvala);
  EXPECT_FALSE(other.GetByName("Good", s));
  EXPECT_FALSE(other.GetLastErrorText().empty());
}

TEST_F(Store, FinishCheckAllowsNewNamesAndTheEditedSystem) {
  CSystemsRepository store(CSystemInfo::kCorvala);
  ASSERT_TRUE(store.Set(System("Lab")));
  ASSERT_TRUE(store.Set(System("Annex")));
  CSystemInfo fresh = System("North");
  EXPECT_TRUE(CSystemsRepository::IsNotExist(&store, &fresh));
  CSystemInfo clash = System("lab");
  EXPECT_FALSE(CSystemsRepository::IsNotExist(&store, &clash)) << "a new system may not take a stored name";
  CSystemInfo edited;
  ASSERT_TRUE(store.GetByName("Lab", edited));
  edited.m_comments = "changed";
  EXPECT_TRUE(CSystemsRepository::IsNotExist(&store, &edited)) << "an edit may keep its own name";
  edited.m_name = "Annex";
  EXPECT_FALSE(CSystemsRepository::IsNotExist(&store, &edited)) << "a rename may not take another's name";
  EXPECT_FALSE(CSystemsRepository::IsNotExist(nullptr, &edited));
}

TEST(SystemInfo, EmptyAndDifferent) {
  CSystemInfo a;
  EXPECT_TRUE(a.IsEmpty());
  CSystemInfo b = a;
  EXPECT_FALSE(a != b);
  b.m_sslPort = 1;
  EXPECT_TRUE(a != b);
  b = a;
  b.m_phonebookEntry = "x";
  EXPECT_TRUE(a != b);
  b = a;
  b.m_serverAddress = "h";
  EXPECT_FALSE(b.IsEmpty());
}

TEST(VersionFloor, ComparesDottedNumbers) {
  struct Case {
    const char* version;
    bool accepted;
  };
  const Case cases[] = {
      {"02.50.00.00", true},  {"02.49.99.99", false}, {"05.00.32.04", true}, {"2.50", true},
      {"02.100.00.00", true},  // text order would refuse it
      {"10.0.0.0", true},     {"1.99.99.99", false},  {"", false},           {"abc", false},
      {"02..50", false},      {"-3.0", false},        {"02.50.00.00.01", true},
  };
  for (const Case& c : cases) EXPECT_EQ(VersionAtLeast(c.version, "02.50.00.00"), c.accepted) << c.version;
}

}  // namespace
