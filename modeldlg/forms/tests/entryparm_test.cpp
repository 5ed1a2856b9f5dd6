// The voice-entry and voice-menu parameter forms on value buffers.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>
#include <cstring>
#include <memory>
#include <string>

#include <corvala/bytes.h>

#include <win/dlgtesthook.h>
#include <win/testhook.h>
#include <win/user.h>

#include <kxmodel/messages.h>
#include <modeldlg/entryparm.h>

#include "../../../model/tests/test_util.h"
#include "form_checks.h"

namespace {

using formtest::ControlText;

// Each test starts with cleared window and dialog scripts and an active program. TearDown drops
// the active program before the fixture member that owns it is destroyed, then fails the test if a
// hook still reports a problem, such as a dialog that was expected but did not open.
struct EntryParams : ::testing::Test {
  ProgramFixture fixture;
  void SetUp() override {
    wintest::Reset();
    wintest::ResetDialogs();
    SetActiveProgram(fixture.program);
  }
  void TearDown() override {
    SetActiveProgram(nullptr);
    EXPECT_EQ(wintest::Verify(), "");
    EXPECT_EQ(wintest::VerifyDialogs(), "");
  }
  // Builds the form for an entry type over the caller's buffer, so what Done stores can be read
  // from that buffer afterwards. Returns Execute's result, or 0 when no form was made.
  int Run(int type, unsigned char* value, wintest::DialogFiller fill) {
    std::unique_ptr<TGenericForm> form(MakeEntryParamForm(type, nullptr, value));
    EXPECT_NE(form, nullptr);
    // EXPECT_NE records a failure but does not leave the function, so the null form has to be
    // caught here before Execute.
    if (!form) return 0;
    // The script must be registered before Execute, which opens the dialog. It runs inside that
    // call, so capturing the type and the filler by reference is enough.
    wintest::ExpectDialog(FindEntryParamForm(type)->Resource, [&](HWND dlg) {
      EXPECT_EQ(formtest::LayoutProblems(dlg), "") << type;
      fill(dlg);
    });
    return form->Execute();
  }
  // True for BST_CHECKED alone; an indeterminate box counts as not checked.
  static bool Checked(HWND dlg, int id) { return SendMessageA(GetDlgItem(dlg, id), BM_GETCHECK, 0, 0) == BST_CHECKED; }
};

TEST_F(EntryParams, OtherAndMenuKeypadBitsAreStoredOnDoneOnly) {
  struct Case {
    int type;
    std::uint32_t value;
    std::vector<int> checked;
    // Button 441 + n stands for bit n. 0x25 has bits 0, 2 and 5 set: the first two check 441 and
    // 443, bit 5 has no button and is gone after Done, which leaves 0x05. For type 23 only bit 0
    // survives, so 2 becomes 0.
    std::uint32_t stored;
  } cases[] = {{11, 0x25, {441, 443}, 0x05}, {25, 0x1F, {441, 442, 443, 444, 445}, 0x1F},
               {23, 2, {}, 0}, {23, 1, {441}, 1}};
  for (const Case& c : cases) {
    unsigned char value[4];
    le::Put32(value, c.value);
    EXPECT_EQ(Run(c.type, value,
                  [&](HWND dlg) {
                    for (int id = 441; id <= 445; ++id) {
                      const bool want = std::find(c.checked.begin(), c.checked.end(), id) != c.checked.end();
                      // The cases share one id range, and an id the opened form lacks is passed
                      // over.
                      if (GetDlgItem(dlg, id)) {
                        EXPECT_EQ(Checked(dlg, id), want) << c.type << " " << id;
                      }
                    }
                    wintest::PressButton(dlg, IDOK);
                  }),
              IDOK);
    EXPECT_EQ(le::Get32(value), c.stored) << c.type;
    // Cancel after a change leaves the value.
    const std::uint32_t before = le::Get32(value);
    // Button 441 belongs to bit 0, so a form that stored on Cancel would be caught, for example by
    // 0x05 turning into 0x04.
    Run(c.type, value, [](HWND dlg) {
      wintest::PressButton(dlg, 441);
      wintest::PressButton(dlg, IDCANCEL);
    });
    EXPECT_EQ(le::Get32(value), before);
  }
}

TEST_F(EntryParams, KeyboardEntryKeepsItsMasksUntilAMapIsEdited) {
  unsigned char value[TEntryKParm::kValueSize] = {};
  const std::uint32_t masks[8] = {0x1, 0x6, 0x4, 0, 0x8, 0, 0, 0x10};  // 1 and 2 overlap on bit 2
  // Seven masks lie four bytes apart from 0 to 24, but the eighth is at 34, because a 16-bit word
  // at 30 comes before it. The offsets can't be computed as 4 * k.
  const int offsets[8] = {0, 4, 8, 12, 16, 20, 24, 34};
  for (int k = 0; k < 8; ++k) le::Put32(value + offsets[k], masks[k]);
  le::Put16(value + 30, 1);
  EXPECT_EQ(Run(9, value,
                [&](HWND dlg) {
                  // Fields 602 and 603 show the masks at offsets 4 and 8 as they are stored,
                  // overlap included.
                  EXPECT_EQ(ControlText(GetDlgItem(dlg, 602)), FormatKeyMask(0x6));
                  EXPECT_EQ(ControlText(GetDlgItem(dlg, 603)), FormatKeyMask(0x4));
                  EXPECT_TRUE(Checked(dlg, 442));
                  wintest::PressButton(dlg, IDOK);
                }),
            IDOK);
  // Done without opening a map writes all eight masks back as they were, even the shared bit 2.
  // Overlaps are settled only once a map has been opened.
  for (int k = 0; k < 8; ++k) EXPECT_EQ(le::Get32(value + offsets[k]), masks[k]) << k;
  EXPECT_EQ(le::Get16(value + 30), 1);
  // Editing the accepted keys' map: the others lose those keys, the ignored
  // keys become the complement of the rest.
  EXPECT_EQ(Run(9, value,
                [&](HWND dlg) {
                  // Button 402 opens a second dialog while the first is still running, so its
                  // script has to be queued before the press. The map is closed with IDCANCEL, and
                  // the masks are still rearranged as checked below.
                  wintest::ExpectDialog("RZ_VCE_KEYMAP_PARM", [](HWND map) { wintest::PressButton(map, IDCANCEL); });
                  wintest::PressButton(dlg, 402);
                  wintest::PressButton(dlg, IDOK);
                }),
            IDOK);
  EXPECT_EQ(le::Get32(value + 4), 0x6u);
  EXPECT_EQ(le::Get32(value + 8), 0u);  // bit 2 went to the accepted keys
  // 0x6, 0x8 and 0x10 together are 0x1E, so the ignored mask becomes 0xFFFFFFE1. Bit 0, its only
  // bit before, is still in it.
  EXPECT_EQ(le::Get32(value + 0), ~(0x6u | 0x8u | 0x10u));
}

TEST_F(EntryParams, SpeechFormsRangeAndSwitches) {
  unsigned char value[18] = {};
  le::Put16(value + 16, 1);
  EXPECT_EQ(Run(24, value,
                [&](HWND dlg) {
                  EXPECT_TRUE(Checked(dlg, 702));
                  EXPECT_FALSE(Checked(dlg, 701));
                  for (int id = 601; id <= 604; ++id) wintest::TypeText(dlg, id, "7");
                  // 40000 is above 32767, the largest signed 16-bit value, so the first Done must
                  // be refused and the dialog must stay open for a corrected entry.
                  wintest::TypeText(dlg, 603, "40000");  // in the row's range, not in 16 bits
                  // Pressed before the refused Done and not pressed again, so the 1 found later at
                  // offset 12 also shows that the refusal kept the other controls' state.
                  wintest::PressButton(dlg, 441);
                  wintest::ExpectBox("", "", IDOK);
                  wintest::PressButton(dlg, IDOK);
                  ASSERT_FALSE(wintest::BoxesSeen().empty());
                  // rfind with position 0 tests for a prefix: the box must begin with the model's
                  // text for error -135 and may go on after it.
                  EXPECT_EQ(wintest::BoxesSeen().back().text.rfind(ModelErrorText(-135), 0), 0u)
                      << wintest::BoxesSeen().back().text;
                  wintest::TypeText(dlg, 603, "12");
                  wintest::PressButton(dlg, 701);
                  wintest::PressButton(dlg, IDOK);
                }),
            IDOK);
  EXPECT_EQ(le::Get32(value + 0), 7u);
  // 12 was typed into field 603 alone, which ties that field to the word at offset 8.
  EXPECT_EQ(le::Get16(value + 8), 12);
  EXPECT_EQ(le::Get16(value + 12), 1);  // cut through
  EXPECT_EQ(le::Get16(value + 16), 0);  // continuous
}

}  // namespace

namespace {

TEST_F(EntryParams, PlayKeyDefinitionsGridAndAllKeysMode) {
  unsigned char record[Parm2Form::kRecordSize] = {};
  // These two keys are hidden by the all-keys mode below and are not restored when the mode is
  // left: the first Done stores key 2 alone in this mask.
  le::Put32(record + 4, GridKeyDigitValue(0) | GridKeyDigitValue(4));  // top: keys 1 and 5
  le::Put32(record + 24, Parm2Form::kAllKeys);
  le::Put32(record + 28, 3000);
  le::Put32(record + 32, 3000);
  le::Put32(record + 38, 500);
  le::Put32(record + 42, 500);
  le::Put16(record + 36, 1);
  wintest::ExpectDialog("DIALOG_PARM2", [](HWND dlg) {
    EXPECT_EQ(ControlText(dlg), "Key Definitions for Use While Playing");
    EXPECT_EQ(formtest::LayoutProblems(dlg), "");
    EXPECT_TRUE(Checked(dlg, 578));
    for (int key = 0; key < 16; ++key) {
      // A grid button's id is 401 + 16 * row + key. Row 1 holds the top keys and row 6 the
      // terminating keys, so key 1 has 417 in the first and 497 in the second.
      EXPECT_TRUE(Checked(dlg, 401 + 16 * 6 + key));
      EXPECT_FALSE(Checked(dlg, 401 + 16 * 1 + key));  // all mode shows no other mask
      EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, 401 + 16 * 1 + key)));
    }
    EXPECT_TRUE(Checked(dlg, 514));
    // Leaving all mode: the rows come back; key 2 goes to the top keys.
    wintest::PressButton(dlg, 578);
    // Key index 1 is the key marked 2, so this is button 418.
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, 401 + 16 * 1 + 1)));
    wintest::PressButton(dlg, 401 + 16 * 1 + 1);
    // 513 and 514 are the two settings of the word at offset 36: 514 was checked for the stored 1,
    // and 513 makes Done store 0.
    wintest::PressButton(dlg, 513);
    wintest::PressButton(dlg, IDOK);
  });
  EXPECT_EQ(RunPlayKeyDefinitions(nullptr, record), 1);
  EXPECT_EQ(le::Get32(record + 4), GridKeyDigitValue(1));
  // The other fifteen keys, built from the same digit values the form uses. Keys 1 and 5 are among
  // them, since they fell back to terminating.
  std::uint32_t others = 0;
  for (int key = 0; key < 16; ++key)
    if (key != 1) others |= GridKeyDigitValue(key);
  EXPECT_EQ(le::Get32(record + 24), others);  // every other key still terminates
  EXPECT_EQ(le::Get16(record + 36), 0);
  EXPECT_EQ(le::Get32(record + 28), 3000u);
  // All mode again on Done: the terminate mask is the all-keys value alone.
  wintest::ExpectDialog("DIALOG_PARM2", [](HWND dlg) {
    wintest::PressButton(dlg, 578);
    wintest::PressButton(dlg, IDOK);
  });
  EXPECT_EQ(RunPlayKeyDefinitions(nullptr, record), 1);
  EXPECT_EQ(le::Get32(record + 24), Parm2Form::kAllKeys);
  EXPECT_EQ(le::Get32(record + 4), 0u);
}

}  // namespace

namespace {

TEST_F(EntryParams, FileParametersKeysAndTheAllKeysMode) {
  unsigned char value[TFileParmForm::kValueSize] = {};
  le::Put32(value + 24, TFileParmForm::kAllKeys);
  le::Put32(value + 14, 100);
  le::Put32(value + 18, 100);
  // Each call makes a new form over the same buffer, so a later run reads what an earlier Done
  // stored or what the test wrote in between.
  auto run = [&](wintest::DialogFiller fill) {
    TFileParmForm form(nullptr, "DIALOG_FILEPARMS", value, 0);
    wintest::ExpectDialog("DIALOG_FILEPARMS", [&](HWND dlg) {
      EXPECT_EQ(formtest::LayoutProblems(dlg), "");
      fill(dlg);
    });
    return form.Execute();
  };
  // All keys: every terminate radio on, the other rows off; unticked, Done
  // gives all twelve keys' values.
  EXPECT_EQ(run([](HWND dlg) {
              EXPECT_TRUE(Checked(dlg, 483));
              for (int key = 0; key < 12; ++key) {
                EXPECT_TRUE(Checked(dlg, 467 + key));
                EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, 401 + key)));
              }
              wintest::PressButton(dlg, 483);
              wintest::PressButton(dlg, IDOK);
            }),
            IDOK);
  // A literal, not a sum of GridKeyDigitValue calls, so a change to the digit values is noticed
  // here as well.
  EXPECT_EQ(le::Get32(value + 24), 0x11FFEu);
  // A key in the top keys and in the terminate mask shows only as a top key.
  le::Put32(value + 2, GridKeyDigitValue(0));
  // Key 1 is in both masks. The top keys win on opening, and Done then writes the terminate mask
  // without it, so the overlap is gone from the buffer too.
  le::Put32(value + 24, GridKeyDigitValue(0) | GridKeyDigitValue(1));
  run([](HWND dlg) {
    EXPECT_TRUE(Checked(dlg, 401));
    EXPECT_FALSE(Checked(dlg, 467));
    EXPECT_TRUE(Checked(dlg, 468));
    EXPECT_TRUE(Checked(dlg, 419));  // key 3 in no mask: ignored
    wintest::PressButton(dlg, IDOK);
  });
  EXPECT_EQ(le::Get32(value + 24), GridKeyDigitValue(1));
  EXPECT_EQ(le::Get32(value + 2), GridKeyDigitValue(0));
}

}  // namespace

namespace {

TEST_F(EntryParams, EntryParametersKeysRoundTripAndKeepTheTexts) {
  unsigned char value[TEntParmForm::kValueSize] = {};
  le::Put32(value + 2, GridKeyDigitValue(11));                           // # terminates
  // The # key is in the terminate mask as well. Ignore wins, so Done takes # out of the terminate
  // mask and leaves it in this one.
  le::Put32(value + 10, GridKeyDigitValue(10) | GridKeyDigitValue(11));  // * and # ignored: # shows ignored
  le::Put32(value + 36, GridKeyDigitValue(0));                           // 1 aborts first
  le::Put16(value + 14, 3);
  le::Put16(value + 16, 3);
  le::Put32(value + 18, 5000);
  le::Put16(value + 56, 7);  // a display mode the list does not have
  // Two bytes take the closing zero along with the letter; the seven bytes for the other text do
  // the same.
  std::memcpy(value + 58, "X", 2);
  std::memcpy(value + 74, "Prefix", 7);
  TEntParmForm form(nullptr, "DIALOG_ENTRYPARMS", value, 0);
  wintest::ExpectDialog("DIALOG_ENTRYPARMS", [](HWND dlg) {
    EXPECT_EQ(formtest::LayoutProblems(dlg), "");
    // Each key has one radio button per use: accept from 409, ignore from 425 and terminate from
    // 441, plus the key's index. Index 10 is * and 11 is #. The abort-first boxes from 474 are
    // separate, so key 1 can be accepted and abort first together.
    EXPECT_TRUE(Checked(dlg, 425 + 10));  // *: ignore
    EXPECT_TRUE(Checked(dlg, 425 + 11));  // #: ignore comes before terminate
    EXPECT_FALSE(Checked(dlg, 441 + 11));
    EXPECT_TRUE(Checked(dlg, 409 + 0));   // 1: accept
    EXPECT_TRUE(Checked(dlg, 474 + 0));   // and aborts first
    // Mode 7 matches no entry, so nothing is selected and the list is disabled. Done must then
    // keep the 7 and not store LB_ERR or a first entry.
    EXPECT_EQ(SendDlgItemMessageA(dlg, 511, LB_GETCURSEL, 0, 0), LB_ERR);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, 511)));
    wintest::PressButton(dlg, 441 + 0);  // 1 now terminates
    wintest::PressButton(dlg, IDOK);
  });
  EXPECT_EQ(form.Execute(), IDOK);
  // Key 1 replaces #: the press on 441 moved key 1 from accept to terminate, while its abort-first
  // bit at offset 36 stays.
  EXPECT_EQ(le::Get32(value + 2), GridKeyDigitValue(0));
  EXPECT_EQ(le::Get32(value + 10), GridKeyDigitValue(10) | GridKeyDigitValue(11));
  EXPECT_EQ(le::Get32(value + 36), GridKeyDigitValue(0));
  EXPECT_EQ(le::Get32(value + 18), 5000u);
  EXPECT_EQ(le::Get16(value + 56), 7);
  EXPECT_STREQ(reinterpret_cast<const char*>(value + 74), "Prefix");
}

}  // namespace
