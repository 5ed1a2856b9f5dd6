#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <win/msgbox.h>
#include <win/testhook.h>

#include <kxmodel/program.h>

#include "qrb_custom.h"
#include "test_util.h"

namespace {

struct CustomTypes : ::testing::Test {
  ProgramFixture f;
  TProgram& p = *f.program;
  void SetUp() override {
    wintest::Reset();
    AddVariable(p, "Counter", 3);
    p.CreateStructDef("Order", 0, 0, 0);
    ASSERT_EQ(AddCustomDazozEroruType(&p.CustomTypes, "Existing", &p), 0);
  }
  void TearDown() override {
    SetEditorWindowMaker(nullptr);
    EXPECT_EQ(wintest::Verify(), "");
  }
};

TEST_F(CustomTypes, AddChecksTheNameAndPutsNewTypesFirst) {
  struct Case {
    const char* name;
    int code;
  } const cases[] = {
      {"Fifteen_chars15", 0},     {"Sixteen_chars_16", -148}, {"1abc", -103},
      {"has space", -103},        {"", -103},                 {"while", -149},
      {"__x", -149},              {"Counter", -168},          {"Order", -167},
      {"Existing", -171},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int before = CountCustomDazozEroruTypes(p.CustomTypes);
    EXPECT_EQ(AddCustomDazozEroruType(&p.CustomTypes, c.name, &p), c.code);
    EXPECT_EQ(CountCustomDazozEroruTypes(p.CustomTypes), before + (c.code == 0 ? 1 : 0));
    if (c.code == 0) {
      EXPECT_STREQ(p.CustomTypes->Name, c.name);
      EXPECT_EQ(p.CustomTypes->UseCount, 0);
      EXPECT_EQ(p.CustomTypes->Code, nullptr);
    }
  }
}

TEST_F(CustomTypes, TypesInUseCannotBeRemovedWhereverTheyStandInTheList) {
  ASSERT_EQ(AddCustomDazozEroruType(&p.CustomTypes, "Second", &p), 0);
  ASSERT_EQ(AddCustomDazozEroruType(&p.CustomTypes, "Third", &p), 0);
  // Third is first in the list, Existing last.
  for (const char* name : {"Third", "Existing"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(AddCustomTypeUse(p.CustomTypes, name), 0);
    EXPECT_EQ(RemoveCustomDazozEroruType(&p.CustomTypes, name), -170);
    EXPECT_NE(FindCustomDazozEroruType(p.CustomTypes, name), nullptr);
    EXPECT_EQ(ReleaseCustomTypeUse(p.CustomTypes, name), 0);
    EXPECT_EQ(RemoveCustomDazozEroruType(&p.CustomTypes, name), 0);
    EXPECT_EQ(FindCustomDazozEroruType(p.CustomTypes, name), nullptr);
  }
  EXPECT_EQ(RemoveCustomDazozEroruType(&p.CustomTypes, "Nowhere"), -1);
  EXPECT_EQ(AddCustomTypeUse(p.CustomTypes, "Nowhere"), -1);
  EXPECT_EQ(ReleaseCustomTypeUse(p.CustomTypes, "Nowhere"), -1);
  // Names are compared exactly.
  EXPECT_EQ(FindCustomDazozEroruType(p.CustomTypes, "second"), nullptr);
  ASSERT_NE(FindCustomDazozEroruType(p.CustomTypes, "Second"), nullptr);
  // A release below zero stays at zero.
  EXPECT_EQ(ReleaseCustomTypeUse(p.CustomTypes, "Second"), 0);
  EXPECT_EQ(FindCustomDazozEroruType(p.CustomTypes, "Second")->UseCount, 0);
}

TEST_F(CustomTypes, CodeLongerThanItsStoredLengthIsRefusedAndTheOldCodeKept) {
  CustomDazozEroruType* t = p.CustomTypes;
  ASSERT_EQ(SetCustomTypeCode(t, "play greeting;", nullptr), 0);
  ASSERT_STREQ(t->Code, "play greeting;");
  std::string fits(kCustomCodeMax, 'x');
  EXPECT_EQ(SetCustomTypeCode(t, fits.c_str(), nullptr), 0);
  EXPECT_EQ(std::strlen(t->Code), kCustomCodeMax);
  ASSERT_EQ(SetCustomTypeCode(t, "short", nullptr), 0);
  std::string too_long(kCustomCodeMax + 1, 'x');
  wintest::ExpectBox("Corvala", kCustomCodeTooLong, IDOK);
  EXPECT_EQ(SetCustomTypeCode(t, too_long.c_str(), nullptr), -1);
  EXPECT_STREQ(t->Code, "short");
  EXPECT_EQ(SetCustomTypeCode(t, "", nullptr), 0);
  EXPECT_EQ(t->Code, nullptr);
}

// An editor window maker that records what it was given.
struct MadeEditor {
  std::string caption;
  char** buffer = nullptr;
  int line = -1;
  bool succeed = true;
} g_made;

int FakeMaker(HWND, const char* caption, char** buffer, std::int32_t*, void** window, int line) {
  g_made.caption = caption;
  g_made.buffer = buffer;
  g_made.line = line;
  *window = &g_made;
  return g_made.succeed ? 1 : 0;
}

TEST_F(CustomTypes, EditorsOpenOnTheProgramsTextsOrReportOutOfMemory) {
  g_made = {};
  SetCustomTypeBeingEdited(p.CustomTypes);
  // No window maker: the editor cannot be made.
  wintest::ExpectBox("Corvala", "Out of memory", IDOK);
  EXPECT_EQ(OpenCustomDazozEroruEditor(&p, 0), 0);
  EXPECT_EQ(p.CustomEditorOpen, 0);

  SetEditorWindowMaker(FakeMaker);
  EXPECT_EQ(OpenCustomDazozEroruEditor(&p, 7), 1);
  EXPECT_EQ(p.CustomEditorOpen, 1);
  EXPECT_EQ(g_made.caption, "Custom DazozEroru / Existing");
  EXPECT_EQ(g_made.buffer, &p.CustomTypes->Code);
  EXPECT_EQ(g_made.line, 7);

  EXPECT_EQ(OpenDllEditor(&p, 0), 1);
  EXPECT_EQ(g_made.caption, "DLL Function Definitions");
  EXPECT_EQ(g_made.buffer, &p.DllText);
  EXPECT_EQ(p.DllEditor, &g_made);
  EXPECT_EQ(p.DllEditorOpen, 1);

  // Removing the type being edited forgets it.
  ASSERT_EQ(RemoveCustomDazozEroruType(&p.CustomTypes, "Existing"), 0);
  EXPECT_EQ(CustomTypeBeingEdited(), nullptr);
  EXPECT_EQ(OpenCustomDazozEroruEditor(&p, 0), 0);
}

}  // namespace
