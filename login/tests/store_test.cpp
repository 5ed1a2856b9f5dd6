// The systems store and the version floor comparison.
#include <gtest/gtest.h>
#include <kxinfostructs/kxinfostructs.h>

#include <corvala/atomicfile.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "serverconn.h"

namespace {

// Checks that systems put in a repository come back unchanged from its file, and what happens to
// records, lines and whole files that cannot be used. The tests open a repository, change it with
// Set and DeleteByName, save it with Write, then open another on the same path to see what was
// really stored. That path is shared by the tests, so the fixture clears it before and after each
// one, along with the files set aside beside it. Two tests at the end need no file: they cover the
// comparison of records and of dotted version numbers.
class Store : public ::testing::Test {
 protected:
  void SetUp() override { Clean(); }
  void TearDown() override { Clean(); }
  static std::string StorePath() { return CSystemsRepository(CSystemInfo::kCorvala).Path(); }
  // The file and whatever was set aside beside it.
  static void Clean() {
    std::string p = StorePath();
    // The star stands outside the quotes so that the shell expands it and takes -2 and later
    // copies too. The -r is needed because one test puts a folder at this path, and -f accepts
    // that there may be nothing to remove.
    std::system(("rm -rf '" + p + "' '" + p + "'.unreadable*").c_str());
  }
  static std::string Read(const std::string& path) {
    std::string text;
    EXPECT_TRUE(cvfs::ReadWholeFile(path, text)) << path;
    return text;
  }
  static std::vector<std::string> Names(const CSystemsRepository& store) {
    std::vector<std::string> names;
    // The lambda captures nothing, so the vector travels through the first argument and comes back
    // as d.
    store.ForEach(&names, [](void* d, const CSystemInfo& s, void*) {
      static_cast<std::vector<std::string>*>(d)->push_back(s.m_name);
    }, nullptr);
    return names;
  }
  // The texts hold the characters the file format itself uses: a tab parts the fields, a backslash
  // starts an escape and a line break ends the record. A save that wrote them as they are would
  // not read back as one equal record.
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
    // The inner block ends this repository before the next one opens, so what is read below comes
    // from the file and not from this object.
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
  // Neither the order of the Set calls nor byte order gives this list: Lab was set first, and 'L'
  // sorts before 'a' in ASCII. The order disregards case.
  EXPECT_EQ(order, (std::vector<std::string>{"annex", "Lab"}));
}

TEST_F(Store, SetReplacesByNameAndDeleteRemoves) {
  CSystemsRepository store(CSystemInfo::kCorvala);
  CSystemInfo s = System("Lab");
  ASSERT_TRUE(store.Set(s));
  // Same name, other address: the second Set must overwrite the record, so the count below stays
  // 1.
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
  CSystemInfo nul = System("");
  // The length 5 counts L, a, b, the NUL and x. Without it the string would end at the NUL and
  // become plain "Lab", a good name that Set accepts.
  nul.m_name = std::string("Lab\0x", 5);  // would clash with "Lab" in every C text
  const Case cases[] = {{"no name", noName}, {"slash", slash}, {"dots", dots},
                        {"port", port},      {"level", level}, {"NUL", nul}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new repository for each case, so that the error text checked below cannot be left over
    // from the case before.
    CSystemsRepository store(CSystemInfo::kCorvala);
    EXPECT_FALSE(store.Set(c.record));
    EXPECT_FALSE(store.GetLastErrorText().empty());
  }
}

TEST_F(Store, DamagedLinesAreSkippedAndReported) {
  std::string path = CSystemsRepository(CSystemInfo::kCorvala).Path();
  // A good line has nine fields parted by tabs, the last two being the SSL level and the port.
  // Short has two fields, 99999 is above the highest port 65535, and \q is no known escape. The
  // header and the first record end in CR LF and the others in LF: both are read.
  ASSERT_TRUE(cvfs::WriteFileAtomic(path,
                                    "CorvalaSystems 1\r\n"
                                    "Good\t10.0.0.1\t1\t\t\t\t\t0\t636\r\n"
                                    "Short\t10.0.0.2\n"
                                    "BadPort\t10.0.0.3\t1\t\t\t\t\t0\t99999\n"
                                    "BadEscape\t10.0.0.4\\q\t1\t\t\t\t\t0\t636\n"
                                    "good\t10.0.0.5\t1\t\t\t\t\t0\t636\n"));
  CSystemsRepository store(CSystemInfo::kCorvala);
  // Damaged lines do not make the load fail: Loaded stays true and the error text tells of them.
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

// Files of another version, with a byte-order mark, or no file at all but a
// folder: none is read, and none is overwritten by the next save.
TEST_F(Store, AFileItCannotReadIsSetAsideNotOverwritten) {
  struct Case {
    const char* what;
    std::string content;  // empty: a folder stands in the file's place
  };
  // The first two files hold well-formed records under a header that is not accepted. The empty
  // list expected below shows that such a file is refused as a whole, not line by line.
  const Case cases[] = {
      {"a newer version", "CorvalaSystems 2\nOne\th1\t1\t\t\t\t\t0\t636\nTwo\th2\t1\t\t\t\t\t0\t636\n"},
      {"a byte-order mark", "\xEF\xBB\xBF" "CorvalaSystems 1\nOne\th1\t1\t\t\t\t\t0\t636\nTwo\th2\t1\t\t\t\t\t0\t636\n"},
      {"no header", "not a systems file\n"},
      {"a folder", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case needs an empty place, as a copy set aside by the case before would push this one
    // to the name ending in -2.
    Clean();
    std::string path = StorePath();
    if (c.content.empty())
      ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
    else
      ASSERT_TRUE(cvfs::WriteFileAtomic(path, c.content));
    {
      CSystemsRepository store(CSystemInfo::kCorvala);
      EXPECT_FALSE(store.Loaded());
      EXPECT_NE(store.GetLastErrorText().find(path), std::string::npos) << store.GetLastErrorText();
      EXPECT_TRUE(Names(store).empty());
      ASSERT_TRUE(store.Set(System("Lab")));
      ASSERT_TRUE(store.Write()) << store.GetLastErrorText();
      EXPECT_NE(store.GetLastErrorText().find("kept as " + path + ".unreadable"), std::string::npos)
          << "the save says where the old file went: " << store.GetLastErrorText();
      ASSERT_TRUE(store.Set(System("Annex")));
      ASSERT_TRUE(store.Write());
      EXPECT_EQ(store.GetLastErrorText(), "") << "the file is set aside once";
    }
    if (!c.content.empty()) {
      EXPECT_EQ(Read(path + ".unreadable"), c.content) << "kept byte for byte";
    }
    struct stat st;
    // The second Write above replaced a file this repository had saved itself, so nothing more may
    // have been set aside.
    EXPECT_EQ(::stat((path + ".unreadable-2").c_str(), &st), -1);
    CSystemsRepository again(CSystemInfo::kCorvala);
    EXPECT_TRUE(again.Loaded()) << again.GetLastErrorText();
    EXPECT_EQ(Names(again), (std::vector<std::string>{"Annex", "Lab"}));
  }
  // A second unreadable file goes beside the first, which stays as it was.
  Clean();
  std::string path = StorePath();
  // Each round puts an unreadable file in place and saves over it without any system. The second
  // round finds .unreadable taken and has to use .unreadable-2.
  for (const char* content : {"CorvalaSystems 2\n", "CorvalaSystems 3\n"}) {
    ASSERT_TRUE(cvfs::WriteFileAtomic(path, content));
    CSystemsRepository store(CSystemInfo::kCorvala);
    ASSERT_TRUE(store.Write());
  }
  EXPECT_EQ(Read(path + ".unreadable"), "CorvalaSystems 2\n");
  EXPECT_EQ(Read(path + ".unreadable-2"), "CorvalaSystems 3\n");
}

// Every line that holds no usable system is reported by its number, kept
// through a save byte for byte (but its line end), and reported again when
// the file is read next; names read are checked as Set checks them.
TEST_F(Store, SkippedLinesAreEachReportedAndKept) {
  // The first two texts need their lengths because of the NUL: 3 characters of name, a tab, 4 of
  // host, a tab, the 1, five tabs, the 0, a tab and 636 make 20. The second has a host one longer,
  // so 21.
  const std::string lines[] = {
      std::string("a\0b\thost\t1\t\t\t\t\t0\t636", 20),   // 2: NUL in the name
      std::string("a\0c\thost2\t1\t\t\t\t\t0\t636", 21),  // 3: would clash with line 2
      "../../../../etc\thost3\t1\t\t\t\t\t0\t636",       // 4: not a name
      "Good\thost4\t1\t\t\t\t\t0\t636",                  // 5: read
      "good\thost5\t1\t\t\t\t\t0\t636",                  // 6: the same name again
      "Bad\thost6\t3\t\t\t\t\t0\t636",                   // 7: no such connection type
      "Tab\\x\thost7\t1\t\t\t\t\t0\t636",                // 8: no such escape
      "Trail\thost8\t1\t\t\t\t\t0\t636\t",               // 9: ten fields
      "Cr\\r\thost9\t1\t\t\t\t\t0\t000636",              // 10: a control character in the name
      "Short\t10.0.0.2",                                 // 11: two fields
  };
  std::string file = "CorvalaSystems 1\r\n";
  for (const std::string& l : lines) file += l + "\r\n";
  std::string path = StorePath();
  ASSERT_TRUE(cvfs::WriteFileAtomic(path, file));
  const std::vector<int> skipped = {2, 3, 4, 6, 7, 8, 9, 10, 11};
  {
    CSystemsRepository store(CSystemInfo::kCorvala);
    EXPECT_TRUE(store.Loaded());
    EXPECT_EQ(store.SkippedLines(), skipped);
    for (int n : skipped)
      EXPECT_NE(store.GetLastErrorText().find("line " + std::to_string(n) + " was skipped"), std::string::npos)
          << "line " << n << " in: " << store.GetLastErrorText();
    EXPECT_EQ(Names(store), (std::vector<std::string>{"Good"}));
    CSystemInfo s;
    EXPECT_FALSE(store.GetByName("a", s)) << "no name is read up to a NUL";
    ASSERT_TRUE(store.Set(System("North")));
    ASSERT_TRUE(store.DeleteByName("GOOD"));
    ASSERT_TRUE(store.Write()) << store.GetLastErrorText();
  }
  std::string written = Read(path);
  for (size_t i = 0; i < std::size(lines); ++i) {
    if (i != 3) {
      // The line breaks on both sides demand the whole line, with nothing added or cut. They also
      // show that the CR LF it was read with is now a bare LF.
      EXPECT_NE(written.find("\n" + lines[i] + "\n"), std::string::npos) << "line " << i + 2 << " kept";
    }
  }
  // This search minds case, so the kept line that starts with "good" does not match.
  EXPECT_EQ(written.find("Good\t"), std::string::npos) << "the deleted system is gone";
  // Read again, the lines are skipped again, but for the second "good": with
  // the first one deleted it no longer clashes.
  CSystemsRepository again(CSystemInfo::kCorvala);
  EXPECT_EQ(again.SkippedLines().size(), skipped.size() - 1);
  EXPECT_EQ(Names(again), (std::vector<std::string>{"good", "North"}));
  CSystemInfo s;
  ASSERT_TRUE(again.GetByName("north", s));
  EXPECT_FALSE(s != System("North"));
}

TEST_F(Store, FinishCheckAllowsNewNamesAndTheEditedSystem) {
  CSystemsRepository store(CSystemInfo::kCorvala);
  ASSERT_TRUE(store.Set(System("Lab")));
  ASSERT_TRUE(store.Set(System("Annex")));
  CSystemInfo fresh = System("North");
  EXPECT_TRUE(CSystemsRepository::IsNotExist(&store, &fresh));
  CSystemInfo clash = System("lab");
  EXPECT_FALSE(CSystemsRepository::IsNotExist(&store, &clash)) << "a new system may not take a stored name";
  // The record is fetched, not built with System: the check sees it as an edit of the stored Lab,
  // while the built "lab" above counts as new and is refused.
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
  // Going back to a copy of a before each change makes every comparison rest on one field alone.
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
