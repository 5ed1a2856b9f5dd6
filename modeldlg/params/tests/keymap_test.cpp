// Keyboard maps: the conflict questions, the assignment of keys between the
// actions of a form, and the recording options of the voice-recording form.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include <win/dlgtesthook.h>
#include <win/testhook.h>
#include <windows.h>

#include <corvala/bytes.h>

#include <kxmodel/program.h>
#include <modeldlg/keymap.h>

#include "params_fixture.h"

namespace {

constexpr const char* kKeyQuestion = "This key is used by another mask.\n Do you want to set this mask and disable old ?";
constexpr const char* kDialPadQuestion =
    "    Some of these keys are used by another mask.\n    Do you want to set new mask and disable old ?";

// Forms write straight into this zeroed buffer, and the test framework builds a new fixture for
// each test, so no keys carry over. The readers take byte offsets: D gives an unsigned 32-bit key
// mask or time, W a signed 16-bit switch or threshold.
struct KeyMapTest : paramstest::DialogTest {
  unsigned char value[64] = {};
  std::uint32_t D(int off) const { return le::Get32(value + off); }
  std::int16_t W(int off) const { return le::GetS16(value + off); }
};

// Bits follow the order 1-9, *, 0, #, so Key(4) is 0x10 for "5" and Key(11) is 0x800 for "#". The
// index must stay below 32, the width of a mask.
constexpr std::uint32_t Key(int i) { return 1u << i; }  // key-map bit

TEST_F(KeyMapTest, TakingAKeyFromAnotherActionAsksAndMovesIt) {
  le::Put32(value + 50, Key(4));  // "5" pauses
  TPlayKParm form(nullptr, "RZ_VCE_PLYVCE_KPARM", value);
  wintest::ExpectDialog("RZ_VCE_PLYVCE_KPARM", [&](HWND dlg) {
    EXPECT_EQ(Text(dlg, 608), "5");
    // The key map runs inside this press, using the script queued further down. By the next line
    // its Done has been applied to both actions' texts.
    wintest::PressButton(dlg, 404);  // keys of KeySpeedUp
    EXPECT_EQ(Text(dlg, 608), "");
    EXPECT_EQ(Text(dlg, 604), "5");
    wintest::PressButton(dlg, IDOK);
  });
  wintest::ExpectBox("Key Already Used", kKeyQuestion, IDYES);
  wintest::ExpectDialog("RZ_VCE_KEYMAP_PARM", [&](HWND dlg) {
    // Boxes are numbered 441 plus the key-map bit, so 445 is "5". Checking it raises the question,
    // because the mask at offset 50 already holds that key.
    wintest::PressButton(dlg, 441 + 4);
    EXPECT_TRUE(On(dlg, 441 + 4));
    wintest::PressButton(dlg, IDOK);
  });
  // All boxes and dialogs must be queued before this call, since it returns only after the outer
  // form and the key map opened from it have closed.
  EXPECT_EQ(form.Execute(), IDOK);
  EXPECT_EQ(D(34), Key(4));
  EXPECT_EQ(D(50), 0u);
  // The ignore set is every other key, the unused high bits included.
  EXPECT_EQ(D(0), ~Key(4));
}

TEST_F(KeyMapTest, NoToTheKeyQuestionUnchecksTheBox) {
  le::Put32(value + 50, Key(4));
  TPlayKParm form(nullptr, "RZ_VCE_PLYVCE_KPARM", value);
  wintest::ExpectDialog("RZ_VCE_PLYVCE_KPARM", [&](HWND dlg) {
    wintest::PressButton(dlg, 404);
    // The No left the box unchecked, so the Done that followed gave this action an empty mask. The
    // key stays with the action that had it.
    EXPECT_EQ(Text(dlg, 608), "5");
    EXPECT_EQ(Text(dlg, 604), "");
    wintest::PressButton(dlg, IDCANCEL);
  });
  wintest::ExpectBox("Key Already Used", kKeyQuestion, IDNO);
  wintest::ExpectDialog("RZ_VCE_KEYMAP_PARM", [&](HWND dlg) {
    wintest::PressButton(dlg, 441 + 4);
    EXPECT_FALSE(On(dlg, 441 + 4));
    wintest::PressButton(dlg, IDOK);
  });
  EXPECT_EQ(form.Execute(), IDCANCEL);
  EXPECT_EQ(D(50), Key(4));  // Cancel wrote nothing
}

TEST_F(KeyMapTest, GroupBoxAsksOnceAndNoLeavesTheKeys) {
  le::Put32(value + 24, Key(11));  // "#" stops playback
  TPlayKParm form(nullptr, "RZ_VCE_PLYVCE_KPARM", value);
  wintest::ExpectDialog("RZ_VCE_PLYVCE_KPARM", [&](HWND dlg) {
    // Each press opens the key map once and uses up one queued question and one queued script. The
    // first round is answered No, the second Yes.
    wintest::PressButton(dlg, 402);
    wintest::PressButton(dlg, 402);
    // These texts show the result of the second round: all twelve dial-pad keys went to this
    // action, so the one that held "#" shows nothing.
    EXPECT_EQ(Text(dlg, 602), "1-9,*,0,#");
    EXPECT_EQ(Text(dlg, 610), "");
    wintest::PressButton(dlg, IDCANCEL);
  });
  wintest::ExpectBox("Key Already Used", kDialPadQuestion, IDNO);
  wintest::ExpectDialog("RZ_VCE_KEYMAP_PARM", [&](HWND dlg) {
    wintest::PressButton(dlg, 441);  // key "1" is free: no question
    // The group box would take "#", which another action holds, so it asks. After No it unchecks
    // itself and checks none of its keys: "2" stays clear, while "1" stays set because it was
    // checked on its own before.
    wintest::PressButton(dlg, 469);
    EXPECT_FALSE(On(dlg, 469));
    EXPECT_TRUE(On(dlg, 441));
    EXPECT_FALSE(On(dlg, 442));
    wintest::PressButton(dlg, IDOK);
  });
  // Yes: every dial-pad key, and the single-key question is not asked for
  // the boxes the group checked.
  wintest::ExpectBox("Key Already Used", kDialPadQuestion, IDYES);
  wintest::ExpectDialog("RZ_VCE_KEYMAP_PARM", [&](HWND dlg) {
    wintest::PressButton(dlg, 469);
    // The group covers key-map bits 0 to 11 only. Box 453, bit 12, is the letter "A" and must stay
    // clear.
    for (int i = 0; i < 12; ++i) EXPECT_TRUE(On(dlg, 441 + i)) << i;
    EXPECT_FALSE(On(dlg, 441 + 12));
    wintest::PressButton(dlg, IDOK);
  });
  form.Execute();
}

TEST_F(KeyMapTest, CancellingTheMapStillSharesOutTheIgnoreSet) {
  le::Put32(value + 8, Key(0) | Key(1));  // "1","2" skip forward
  TPlayKParm form(nullptr, "RZ_VCE_PLYVCE_KPARM", value);
  wintest::ExpectDialog("RZ_VCE_PLYVCE_KPARM", [&](HWND dlg) {
    // The stored ignore set is 0, and the form shows it as it is. Opening it does not work out
    // which keys are free.
    EXPECT_EQ(Text(dlg, 601), "");
    wintest::PressButton(dlg, 403);
    // The key map was cancelled, yet the ignore set is now every key except "1" and "2", which the
    // mask at offset 8 still holds.
    EXPECT_EQ(Text(dlg, 601), "3-9,*,0,#,A-D,SK1-SK12");
    wintest::PressButton(dlg, 442);  // semi-interruptible on enables the timeout
    EXPECT_TRUE(Enabled(dlg, 612));
    wintest::TypeText(dlg, 612, "250");
    wintest::PressButton(dlg, IDOK);
  });
  wintest::ExpectDialog("RZ_VCE_KEYMAP_PARM", [&](HWND dlg) { wintest::PressButton(dlg, IDCANCEL); });
  EXPECT_EQ(form.Execute(), IDOK);
  // Bits 0 and 1 are taken, so the stored set is ~0x3, or 0xFFFFFFFC.
  EXPECT_EQ(D(0), ~(Key(0) | Key(1)));
  // This switch is stored as a 32-bit 1, with its timeout in the four bytes after it.
  EXPECT_EQ(D(16), 1u);
  EXPECT_EQ(D(20), 250u);
}

TEST_F(KeyMapTest, RefusedDoneThenCancelLeavesTheValueAsItWas) {
  le::Put32(value + 8, Key(0));
  // The copy is taken before the form exists, so it can show up a change made at any stage, the
  // refused Done included.
  unsigned char before[64];
  std::memcpy(before, value, sizeof value);
  TPlayKParm form(nullptr, "RZ_VCE_PLYVCE_KPARM", value);
  wintest::ExpectBox("", "", IDOK);
  wintest::ExpectDialog("RZ_VCE_PLYVCE_KPARM", [&](HWND dlg) {
    wintest::PressButton(dlg, 441);
    wintest::PressButton(dlg, 442);
    wintest::TypeText(dlg, 612, "-5");
    wintest::PressButton(dlg, IDOK);  // the masks and switches are written, the timeout refused
    // Done writes into the caller's buffer while the dialog is still open, so a refusal halfway
    // leaves some members already changed.
    EXPECT_EQ(le::GetS16(value + 32), 1);
    wintest::PressButton(dlg, IDCANCEL);
  });
  EXPECT_EQ(form.Execute(), IDCANCEL);
  // The switch at offset 32 had become 1, so this holds only if Cancel puts back what the refused
  // Done wrote.
  EXPECT_EQ(std::memcmp(before, value, sizeof value), 0);
  ASSERT_EQ(wintest::BoxesSeen().size(), 1u);
  EXPECT_NE(wintest::BoxesSeen()[0].text.find("Field: SemiIntTimeout"), std::string::npos);
}

TEST_F(KeyMapTest, RecordVoiceOptions) {
  struct Case {
    const char* what;
    std::int16_t threshold;
    // A threshold of 0 or 100 means no warning tone, and the field then shows 100. With 50 the
    // tone box is checked and the field can be edited.
    bool warn_on;
  } cases[] = {{"new value", 0, false}, {"threshold 100", 100, false}, {"threshold 50", 50, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one buffer and Done changes it: the first case starts with 0 at offset 20
    // and leaves 100 there.
    std::memset(value, 0, sizeof value);
    le::Put16(value + 20, c.threshold);
    TRecordSmall form(nullptr, "RZ_VCE_RECVCE_PARM", value, 0);
    wintest::ExpectDialog("RZ_VCE_RECVCE_PARM", [&](HWND dlg) {
      EXPECT_EQ(On(dlg, 444), c.warn_on);
      EXPECT_EQ(Enabled(dlg, 607), c.warn_on);
      EXPECT_EQ(Text(dlg, 607), c.warn_on ? "50" : "100");
      EXPECT_EQ(Text(dlg, 602), "0");
      EXPECT_FALSE(Enabled(dlg, 602));
      EXPECT_EQ(Text(dlg, 603), "0");
      EXPECT_FALSE(Enabled(dlg, 603));
      // Button 702 stands for a stored 0 at offset 16. The next test picks 704 and finds 2 there.
      EXPECT_TRUE(On(dlg, 702));
      wintest::PressButton(dlg, IDOK);
    });
    EXPECT_EQ(form.Execute(), IDOK);
    // With the tone off Done stores 100 even where the value held 0, so a zeroed value does not
    // come back unchanged.
    EXPECT_EQ(W(20), c.warn_on ? 50 : 100);
    EXPECT_EQ(D(28), 0u);
    EXPECT_EQ(D(34), 0u);
    EXPECT_EQ(W(16), 0);
  }
}

TEST_F(KeyMapTest, RecordVoiceSwitchesTurnTheirFieldsOnAndOff) {
  TRecordSmall form(nullptr, "RZ_VCE_RECVCE_PARM", value, 0);
  wintest::ExpectDialog("RZ_VCE_RECVCE_PARM", [&](HWND dlg) {
    wintest::PressButton(dlg, 445);  // silence termination on
    EXPECT_TRUE(On(dlg, 445));
    EXPECT_TRUE(Enabled(dlg, 602));
    wintest::TypeText(dlg, 602, "3000");
    wintest::PressButton(dlg, 444);  // warning tone on
    EXPECT_TRUE(Enabled(dlg, 607));
    wintest::TypeText(dlg, 607, "75");
    wintest::PressButton(dlg, 446);  // discard on, then off again: text stays
    wintest::TypeText(dlg, 603, "12");
    wintest::PressButton(dlg, 446);
    EXPECT_FALSE(Enabled(dlg, 603));
    // Switching the option off disables the field without clearing it, so switching it on again
    // would bring the 12 back.
    EXPECT_EQ(Text(dlg, 603), "12");
    wintest::PressButton(dlg, 704);
    wintest::PressButton(dlg, IDOK);
  });
  EXPECT_EQ(form.Execute(), IDOK);
  EXPECT_EQ(W(26), 1);
  EXPECT_EQ(D(28), 3000u);
  EXPECT_EQ(W(20), 75);
  EXPECT_EQ(W(32), 0);
  EXPECT_EQ(W(16), 2);
}

}  // namespace
