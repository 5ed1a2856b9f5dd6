// The password row's encoding reaches the client library: a program with an
// SQL Connect block builds, and its generated source holds the password as
// the client library encodes it, never in the clear.
#include <corvala/atomicfile.h>
#include <corvala/paths.h>
#include <gtest/gtest.h>
#include <kxclient/kxclient.h>
#include <kxedit/pbv.h>
#include <kxmodel/build.h>
#include <kxmodel/entries.h>
#include <kxmodel/program.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "started.h"
#include "test_util.h"

namespace {

PBInstance* Block(TProgram& p, const char* name, int type) {
  PBInstance* b = AddBlock(p, name, type);
  if (const PBV* table = DazozEroruVerifyTable(type, b)) ApplyInitValues(b, table, &p);
  return b;
}

// Every output of the block goes to the named block.
void JoinAll(TProgram& p, PBInstance* b, const char* target) {
  TDazozEroruEntries e(b, 0, nullptr, 0, &p);
  for (int r = 0; r < e.RowCount(); ++r)
    if (e.Table()[r].GotoStrs) e.SetFromText(r, target);
}

TEST(PasswordRow, TheBuildEncodesItThroughTheClientLibrary) {
  WithStartedDesigner([] {
    TProgram p(nullptr, nullptr, nullptr, 1);
    Symbol* main = nullptr;
    ASSERT_EQ(p.CreateSymbol(main, "Main", TYPE_DIREZEDEVO, 1, 0, 1, 0, 0, 0), 0);
    PBInstance* begin = Block(p, "Begin", 142);
    PBInstance* sql = Block(p, "Connect", 163);
    Block(p, "Quit", 126);
    JoinAll(p, begin, "Connect");
    JoinAll(p, sql, "Quit");
    {
      TDazozEroruEntries e(sql, 0, nullptr, 0, &p);
      ASSERT_EQ(e.SetFromText(3, "Secret99"), 1);
    }
    const std::string dir = cvfs::EnvOr("CORVALA_TEST_WORK", "/tmp") + "/password";
    ASSERT_TRUE(cvfs::MakeDirs(dir));
    const std::string path = dir + "/PWD.wkl";
    ASSERT_EQ(codegen::WriteBlockScriptSource(&p, path.c_str(), 0, 0, 0, nullptr), 0)
        << "a program with a password row builds";
    std::string text;
    ASSERT_TRUE(cvfs::ReadWholeFile(path, text));
    EXPECT_EQ(text.find("Secret99"), std::string::npos) << "never in the clear";
    unsigned char field[8] = {};
    ASSERT_EQ(KXEncryptString("Secret99", field), 0);
    double d;
    std::memcpy(&d, field, 8);
    char expect[64];
    std::snprintf(expect, sizeof expect, "%.18e", d);
    const size_t call = text.find("SQLConnect(");
    ASSERT_NE(call, std::string::npos) << text;
    EXPECT_NE(text.substr(call, text.find('\n', call) - call).find(expect), std::string::npos) << text;
  });
}

}  // namespace
