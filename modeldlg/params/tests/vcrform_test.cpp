// The record-edit parameters form: the termination grid, the switches that
// depend on each other, and the key definitions kept in working copies.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <win/dlgtesthook.h>
#include <win/testhook.h>
#include <windows.h>

#include <corvala/bytes.h>

#include <kxmodel/program.h>
#include <modeldlg/structdef.h>
#include <modeldlg/vcrform.h>

#include "params_fixture.h"

namespace {

// Runs the record-edit dialogs against a raw 146-byte record and checks what they leave in it. A
// test seeds bytes in value, builds the form on it and hands ExpectDialog a script, which runs
// while Execute shows the dialog; afterwards D and W read the record back by offset. Scripts
// therefore have to be set before Execute. The play-keys runner is static and shared between
// tests, so the fixture keeps the wired one and puts it back in TearDown.
struct VcrTest : paramstest::DialogTest {
  unsigned char value[146] = {};
  // A new fixture object is built per test, so this is read before the test body can set a runner
  // of its own.
  TVCRForm::PlayKeysRunner wired = TVCRForm::GetPlayKeysRunner();  // the library's own
  void TearDown() override {
    TVCRForm::SetPlayKeysRunner(wired);
    DialogTest::TearDown();
  }
  // Offsets such as 70 and 134 are not multiples of four, so fields are read through byte helpers
  // rather than a cast pointer.
  std::uint32_t D(int off) const { return le::Get32(value + off); }
  std::int16_t W(int off) const { return le::GetS16(value + off); }
};

// The tests below address the record by bare numbers; a changed layout shows up here by member
// name. MaskListen at 32 and MaskIgnoreMenu at 52 leave room for four masks between them, at 36,
// 40, 44 and 48.
TEST_F(VcrTest, TheOffsetsUsedAreThoseOfTheDefinition) {
  const StructDef* def = made->FindStructDefByName("RecEditParm");
  ASSERT_NE(def, nullptr);
  const struct {
    const char* member;
    int offset;
  } cases[] = {{"MaskTop", 4},       {"MaskTerm", 24},     {"MaskIgnoreRec", 28}, {"MaskListen", 32},
               {"MaskIgnoreMenu", 52}, {"TermMask", 56},   {"SkipFwd1", 60},      {"SkipType2", 78},
               {"ToneBefRec", 80},   {"MinRecordType", 126}, {"TalkDownTone", 128}, {"WarningTone", 138}};
  for (const auto& c : cases) EXPECT_EQ(StructDefMemberOffset(def, c.member, nullptr, made), c.offset) << c.member;
}

TEST_F(VcrTest, EveryKeyTerminatingOpensAsTerminateAndSaveAndCancelPutsItBack) {
  // Opening already rewrites the record: the mask moves from offset 56 to 134 as 0x1FFFF, the
  // sixteen key bits plus 0x10000. Cancel has to restore both fields, including the bits above
  // 0x1FFFF.
  le::Put32(value + 56, 0xFFFFF);
  TVCRForm form(nullptr, "DIALOG_VCRPARM", value, 0);
  wintest::ExpectDialog("DIALOG_VCRPARM", [&](HWND dlg) {
    for (int k = 0; k < 16; ++k) {
      EXPECT_TRUE(On(dlg, 642 + k)) << k;
      EXPECT_TRUE(On(dlg, 589 + k)) << k;
      EXPECT_FALSE(Enabled(dlg, 589 + k)) << k;
    }
    EXPECT_TRUE(On(dlg, 605));
    EXPECT_EQ(D(134), 0x1FFFFu);
    EXPECT_EQ(D(56), 0u);
    wintest::PressButton(dlg, IDCANCEL);
  });
  EXPECT_EQ(form.Execute(), IDCANCEL);
  EXPECT_EQ(D(56), 0xFFFFFu);
  EXPECT_EQ(D(134), 0u);
}

TEST_F(VcrTest, NewValueIgnoresEveryKey) {
  TVCRForm form(nullptr, "DIALOG_VCRPARM", value, 0);
  wintest::ExpectDialog("DIALOG_VCRPARM", [&](HWND dlg) {
    for (int k = 0; k < 16; ++k) EXPECT_TRUE(On(dlg, 610 + k)) << k;
    EXPECT_TRUE(On(dlg, 401));
    // Index 11 stands for bit 12, 0x1000. The key leaves the ignore mask, 0x1FFFF becoming
    // 0x1EFFF, and enters the terminator mask as 0x1000 plus 0x10000.
    wintest::PressButton(dlg, 626 + 11);  // "#" terminates
    EXPECT_FALSE(On(dlg, 610 + 11));
    wintest::PressButton(dlg, IDOK);
  });
  EXPECT_EQ(form.Execute(), IDOK);
  EXPECT_EQ(D(130), 0x1FFFFu & ~0x1000u);
  EXPECT_EQ(D(56), 0x11000u);
  EXPECT_EQ(D(134), 0u);
  EXPECT_EQ(W(126), 0);
}

TEST_F(VcrTest, TalkDownToneTurnsSilenceTerminationOff) {
  le::Put16(value + 86, 1);     // TermOnSilence
  le::Put32(value + 88, 500);   // TrmSilenceTime
  TVCRForm form(nullptr, "DIALOG_VCRPARM", value, 0);
  wintest::ExpectDialog("DIALOG_VCRPARM", [&](HWND dlg) {
    EXPECT_FALSE(Enabled(dlg, 586));
    EXPECT_EQ(Text(dlg, 549), "500");
    wintest::PressButton(dlg, 583);  // silence off: talk-down may be chosen
    EXPECT_TRUE(Enabled(dlg, 586));
    wintest::PressButton(dlg, 583);  // on again
    wintest::PressButton(dlg, 583);
    // 700 differs from the seeded 500, so the "0" expected below can come from neither the record
    // nor the typing; choosing talk-down must reset the field.
    wintest::TypeText(dlg, 549, "700");
    wintest::PressButton(dlg, 586);
    EXPECT_FALSE(On(dlg, 583));
    EXPECT_FALSE(Enabled(dlg, 583));
    EXPECT_FALSE(Enabled(dlg, 585));
    EXPECT_EQ(Text(dlg, 549), "0");
    wintest::PressButton(dlg, IDOK);
  });
  EXPECT_EQ(form.Execute(), IDOK);
  EXPECT_EQ(W(86), 0);
  EXPECT_EQ(D(88), 0u);
  EXPECT_EQ(W(128), 1);
}

TEST_F(VcrTest, MenuKeysReachTheValueOnlyThroughDoneAndLeaveTheTerminatorMask) {
  le::Put32(value + 56, 0x11000);  // "#" terminates
  le::Put32(value + 60, 1234);     // SkipFwd1
  le::Put32(value + 64, 5678);     // SkipBkwd1
  le::Put32(value + 36, 0x10002);  // "1" accepts
  // Both passes share one record, and the cancelled pass comes first: after a confirmed one,
  // offset 48 would already hold 0x10004 and prove nothing.
  for (int done : {0, 1}) {
    SCOPED_TRACE(done);
    TVCRForm form(nullptr, "DIALOG_VCRPARM", value, 0);
    wintest::ExpectDialog("DIALOG_VCRPARM", [&](HWND dlg) {
      wintest::PressButton(dlg, 608);
      wintest::PressButton(dlg, done ? IDOK : IDCANCEL);
    });
    wintest::ExpectDialog("DIALOG_VCRPARM1", [&](HWND dlg) {
      char caption[80] = {};
      GetWindowTextA(dlg, caption, sizeof caption);
      EXPECT_STREQ(caption, "Key Definitions for Use in Record Menu");
      EXPECT_TRUE(On(dlg, 401 + 16 + 0));
      // Rows are sixteen controls wide, so row 4, column 1 is control 466. Row 4 belongs to the
      // mask at 32 + 4 * 4 = 48, and "2" sets 0x10004 there.
      wintest::PressButton(dlg, 401 + 16 * 4 + 1);  // "2" aborts
      wintest::PressButton(dlg, IDOK);
    });
    form.Execute();
    EXPECT_EQ(D(48), done ? 0x10004u : 0u);
    EXPECT_EQ(D(36), 0x10002u);
    EXPECT_EQ(D(56), 0x11000u);
    EXPECT_EQ(D(60), 1234u);
    EXPECT_EQ(D(64), 5678u);
  }
}

TEST_F(VcrTest, MenuKeyFormKeepsOnlyTheCheckedRows) {
  // The last three entries have no checked row and start non-zero, so the zero expected at the end
  // shows that they are overwritten on OK.
  std::uint32_t masks[9] = {0x10002, 0x10002, 0, 0, 0, 0, 7, 8, 9};  // "1" listens and accepts
  Parm1Form form(nullptr, "DIALOG_VCRPARM1", masks);
  wintest::ExpectDialog("DIALOG_VCRPARM1", [&](HWND dlg) {
    EXPECT_TRUE(On(dlg, 401));
    EXPECT_TRUE(On(dlg, 417));
    wintest::PressButton(dlg, 417);  // a click leaves one row for the key
    EXPECT_FALSE(On(dlg, 401));
    wintest::PressButton(dlg, IDOK);
  });
  EXPECT_EQ(form.Execute(), IDOK);
  EXPECT_EQ(masks[0], 0u);
  EXPECT_EQ(masks[1], 0x10002u);
  EXPECT_EQ(masks[6] | masks[7] | masks[8], 0u);
}

// The runner lambda captures nothing, so it hands its view of the record to the test through this
// buffer.
unsigned char g_seen[kPlayKeyRecordSize];
TEST_F(VcrTest, PlayKeysEditTheRecordOfTheValue) {
  le::Put32(value + 28, 0x10400);  // MaskIgnoreRec "0"
  le::Put32(value + 4, 0x10002);   // MaskTop "1"
  le::Put32(value + 70, 99);       // SkipFwd2
  TVCRForm::SetPlayKeysRunner([](TWindow*, unsigned char* record) {
    // The copy is taken before the writes below, so g_seen shows what the form passed in. In this
    // record MaskIgnoreRec moves from 28 to 0, MaskTop and MaskTerm keep 4 and 24, and the skip
    // fields sit 32 lower: 70 becomes 38, 78 becomes 46.
    std::memcpy(g_seen, record, kPlayKeyRecordSize);
    le::Put32(record + 24, 0x11000);  // MaskTerm "#"
    le::Put16(record + 46, 1);        // SkipType2
    return 1;
  });
  TVCRForm form(nullptr, "DIALOG_VCRPARM", value, 0);
  wintest::ExpectDialog("DIALOG_VCRPARM", [&](HWND dlg) {
    wintest::PressButton(dlg, 609);
    wintest::PressButton(dlg, IDOK);
  });
  EXPECT_EQ(form.Execute(), IDOK);
  EXPECT_EQ(le::Get32(g_seen + 0), 0x10400u);
  EXPECT_EQ(le::Get32(g_seen + 4), 0x10002u);
  EXPECT_EQ(le::Get32(g_seen + 38), 99u);
  EXPECT_EQ(D(24), 0x11000u);
  EXPECT_EQ(W(78), 1);
  EXPECT_EQ(D(70), 99u);
}

}  // namespace
