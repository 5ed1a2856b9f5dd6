// The parameter-structure forms, opened on value buffers and driven through
// the scripted-answer hooks: their rows' checks, their own controls, the key
// grids, read-only values and Cancel.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <win/dlgtesthook.h>
#include <win/help.h>
#include <win/testhook.h>
#include <windows.h>

#include <corvala/bytes.h>

#include <kxmodel/program.h>
#include <modeldlg/keygrid.h>
#include <modeldlg/paramform.h>
#include <modeldlg/varpick.h>

#include "params_fixture.h"

namespace {

struct ParamFormTest : paramstest::DialogTest {
  unsigned char value[160] = {};
  void SetUp() override {
    // The base version does not run by itself once it is overridden, and the tests rely on what it
    // prepares.
    DialogTest::SetUp();
    // Help requests are recorded outside the fixture, so old ones are dropped and the last entry
    // belongs to the running test.
    winhelp::ClearRequests();
  }
  // Runs a form on its template, the filler acting on the dialog.
  int Run(TDialog& form, const char* name, std::function<void(HWND)> fill) {
    // The script has to be registered before Execute, which runs the dialog and returns only when
    // it is closed. That also keeps the reference to the filler valid for as long as it is used.
    wintest::ExpectDialog(name, [&](HWND dlg) { fill(dlg); });
    return form.Execute();
  }
  // A bMessageParms variable without a value yet.
  Symbol* AddVariableFor() {
    // The number 13 ties the symbol to the message-parameter structure. The result is null if the
    // symbol cannot be set up, so callers check it before use.
    Symbol proto;
    if (!SymbolInit(&proto, "Msg", 12, 13, 1, 0, 0, 0, 0)) return nullptr;
    SymbolSetIsStructType(&proto, 13);
    return made->InsertSymbol(proto, 13, 1);
  }
  std::int16_t W(int off) const { return le::GetS16(value + off); }
  std::uint32_t D(int off) const { return le::Get32(value + off); }
};

using FormMaker = std::function<std::unique_ptr<TDialog>(unsigned char*)>;

struct FieldCase {
  const char* what;
  const char* form;      // template
  // A factory and not a finished form, because each case needs a fresh form built on the buffer
  // after that has been filled.
  FormMaker make;
  int field;
  const char* text;
  const char* message;   // null: accepted
  // The width is 2 or 4 bytes and decides how the stored number is read back.
  int offset, width;     // where an accepted number goes
  long stored;
};

template <class F>
FormMaker Maker(const char* name) {
  // The lambda keeps only the pointer to the name, so the text must outlive it, as the string
  // literals used here do. The final 0 makes the form writable.
  return [name](unsigned char* v) { return std::unique_ptr<TDialog>(new F(nullptr, name, v, 0)); };
}
// This form's constructor is called without the read-only argument, so the template above does not
// fit it.
FormMaker SpeechMaker() {
  return [](unsigned char* v) { return std::unique_ptr<TDialog>(new TPlaySParm(nullptr, "RZ_VCE_PLYVCE_SPARM", v)); };
}

constexpr const char* kRowRange = "The numeric value in the entry field is not within the acceptable range";
// The type's own limit is reported differently from the row's range. 40000 does not fit a signed
// 16-bit member, whose limit is 32767, while -2 fits but lies below what the row allows.
constexpr const char* kTypeRange = "The number specified is out of range or invalid";
constexpr const char* kFormat = "The format specified for the number is invalid";

TEST_F(ParamFormTest, RowFieldsAreCheckedAndStored) {
  const FieldCase cases[] = {
      {"first Forward has its own limit", "RZ_VCE_PLYVCE_PARM", Maker<TPlayParm>("RZ_VCE_PLYVCE_PARM"), 601,
       "1000001", kRowRange, 0, 4, 0},
      {"second Forward does not", "RZ_VCE_PLYVCE_PARM", Maker<TPlayParm>("RZ_VCE_PLYVCE_PARM"), 603, "1000001",
       nullptr, 8, 4, 1000001},
      {"-1 means no limit", "DIALOG_VRECPARMS", Maker<TVRecParmForm>("DIALOG_VRECPARMS"), 601, "-1", nullptr, 0, 2,
       -1},
      {"-2 is below the range", "DIALOG_VRECPARMS", Maker<TVRecParmForm>("DIALOG_VRECPARMS"), 601, "-2", kRowRange,
       0, 2, 0},
      {"-1 in the menu form", "DIALOG_MENUPARMS_NA2", Maker<TMenuParmForm>("DIALOG_MENUPARMS_NA2"), 471, "-1",
       nullptr, 2, 2, -1},
      {"a smallinteger past its type", "DIALOG_MENUPARMS_NA2", Maker<TMenuParmForm>("DIALOG_MENUPARMS_NA2"), 471,
       "40000", kTypeRange, 2, 2, 0},
      {"32768 in Vocabulary ID", "RZ_VCE_PLYVCE_SPARM", SpeechMaker(), 603, "32768", kTypeRange, 8, 2, 0},
      {"not a number", "DIALOG_VRECPARMS", Maker<TVRecParmForm>("DIALOG_VRECPARMS"), 602, "12x", kFormat, 4, 4, 0},
      {"an integer member takes 32 bits", "DIALOG_VRECPARMS", Maker<TVRecParmForm>("DIALOG_VRECPARMS"), 602,
       "2147483647", nullptr, 4, 4, 2147483647},
      {"a cleared field stores 0", "DIALOG_VRECPARMS", Maker<TVRecParmForm>("DIALOG_VRECPARMS"), 602, "", nullptr,
       4, 4, 0},
  };
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::memset(value, 0, sizeof value);
    // The filler 0x5555 is 21845, a number that no case types, so a refused entry that was stored
    // anyway would show. It is written before the form is built, so the form starts from it.
    le::Put32(value + c.offset, 0x5555);  // what a refused field must leave
    std::unique_ptr<TDialog> form = c.make(value);
    // A box is announced only for a refused entry. The check at the end of the loop then catches
    // both a box that did not come and one that was not expected.
    if (c.message) wintest::ExpectBox("", "", IDOK);
    const int rc = Run(*form, c.form, [&](HWND dlg) {
      wintest::TypeText(dlg, c.field, c.text);
      wintest::PressButton(dlg, IDOK);
      if (c.message) {
        // A refusal leaves the dialog open with the focus on the field at fault. Done has not
        // closed it, so the script must cancel.
        EXPECT_EQ(GetFocus(), GetDlgItem(dlg, c.field));
        wintest::PressButton(dlg, IDCANCEL);
      }
    });
    if (c.message) {
      EXPECT_EQ(rc, IDCANCEL);
      ASSERT_FALSE(wintest::BoxesSeen().empty());
      const std::string& text = wintest::BoxesSeen().back().text;
      // A search limited to position 0 asks whether the text begins with the message. The field's
      // name comes later in the same text.
      EXPECT_EQ(text.rfind(c.message, 0), 0u) << text;
      EXPECT_NE(text.find("Field: "), std::string::npos) << text;
      EXPECT_EQ(wintest::BoxesSeen().back().type & MB_ICONMASK, UINT(MB_ICONSTOP));
      // This is read after Cancel, so it covers the refusal and the Cancel together.
      EXPECT_EQ(D(c.offset), 0x5555u);
    } else {
      EXPECT_EQ(rc, IDOK);
      // The sign matters: two stored bytes 0xFFFF must read as -1, and the unsigned 32-bit reader
      // needs the cast for the same reason.
      const long got = c.width == 2 ? W(c.offset) : static_cast<std::int32_t>(D(c.offset));
      EXPECT_EQ(got, c.stored);
    }
    // Checked once per case, so that a box left over is reported under the case that caused it.
    EXPECT_EQ(wintest::Verify(), "");
  }
}

TEST_F(ParamFormTest, RangeMessageNamesTheRow) {
  TVRecParmForm form(nullptr, "DIALOG_VRECPARMS", value, 0);
  wintest::ExpectBox("", "", IDOK);
  Run(form, "DIALOG_VRECPARMS", [&](HWND dlg) {
    wintest::TypeText(dlg, 601, "-2");
    wintest::PressButton(dlg, IDOK);
    wintest::PressButton(dlg, IDCANCEL);
  });
  ASSERT_EQ(wintest::BoxesSeen().size(), 1u);
  // The message names the row by its label and not by its control number 601, so changing the
  // label changes this text.
  EXPECT_NE(wintest::BoxesSeen()[0].text.find("Field: No Ans Repeat"), std::string::npos);
}

TEST_F(ParamFormTest, NewValuesShowTheirInitialValues) {
  ASSERT_TRUE(InitParamValue(12, value, sizeof value));
  TMenuParmForm menu(nullptr, "DIALOG_MENUPARMS_NA2", value, 0);
  Run(menu, "DIALOG_MENUPARMS_NA2", [&](HWND dlg) {
    // These match the numbers InitParamValue writes for type 12: 3 at offset 2, 4000 at offset 6
    // and 3 at offset 4.
    EXPECT_EQ(Text(dlg, 471), "3");
    EXPECT_EQ(Text(dlg, 472), "4000");
    EXPECT_EQ(Text(dlg, 474), "3");
    for (int id = 475; id <= 480; ++id) EXPECT_FALSE(On(dlg, id)) << id;
    wintest::PressButton(dlg, IDCANCEL);
  });
  // Both structures use the same buffer, so the menu's bytes must go before the next type is
  // initialised.
  std::memset(value, 0, sizeof value);
  ASSERT_TRUE(InitParamValue(51, value, sizeof value));
  TVRecParmForm vrec(nullptr, "DIALOG_VRECPARMS", value, 0);
  Run(vrec, "DIALOG_VRECPARMS", [&](HWND dlg) {
    EXPECT_EQ(Text(dlg, 601), "3");
    EXPECT_EQ(Text(dlg, 602), "4000");
    EXPECT_EQ(Text(dlg, 603), "3");
    // The initial value of type 51 has two switches at 1 and one at 0, and the boxes show them so.
    EXPECT_TRUE(On(dlg, 441));
    EXPECT_TRUE(On(dlg, 442));
    EXPECT_FALSE(On(dlg, 443));
    wintest::PressButton(dlg, IDCANCEL);
  });
}

TEST_F(ParamFormTest, ReadOnlyValueHasNoDoneAndCancelKeepsTheValue) {
  InitParamValue(12, value, sizeof value);
  unsigned char before[160];
  std::memcpy(before, value, sizeof value);
  TMenuParmForm form(nullptr, "DIALOG_MENUPARMS_NA2", value, 1);
  const int rc = Run(form, "DIALOG_MENUPARMS_NA2", [&](HWND dlg) {
    EXPECT_FALSE(Enabled(dlg, IDOK));
    // A read-only form still lets the user type and check boxes. The value is protected because
    // Done is disabled, which leaves Cancel as the way out.
    wintest::TypeText(dlg, 471, "9");
    wintest::PressButton(dlg, 477);
    wintest::PressButton(dlg, IDCANCEL);
  });
  EXPECT_EQ(rc, IDCANCEL);
  EXPECT_EQ(std::memcmp(before, value, sizeof value), 0);
}

TEST_F(ParamFormTest, OwnControlsOfThePlayForms) {
  // Any value other than zero counts as on: 3 shows the box checked, and after it is unchecked
  // Done stores 0.
  le::Put16(value + 16, 3);  // IgnoreFErrors
  TPlayParm play(nullptr, "RZ_VCE_PLYVCE_PARM", value, 0);
  Run(play, "RZ_VCE_PLYVCE_PARM", [&](HWND dlg) {
    EXPECT_TRUE(On(dlg, 441));
    wintest::PressButton(dlg, 441);
    wintest::PressButton(dlg, IDOK);
  });
  EXPECT_EQ(W(16), 0);

  std::memset(value, 0, sizeof value);
  le::Put16(value + 12, 5);  // DiscreteFlg
  TPlaySParm speech(nullptr, "RZ_VCE_PLYVCE_SPARM", value);
  Run(speech, "RZ_VCE_PLYVCE_SPARM", [&](HWND dlg) {
    EXPECT_TRUE(On(dlg, 702));
    EXPECT_FALSE(On(dlg, 701));
    wintest::PressButton(dlg, IDOK);
  });
  // The choice is written back as 0 or 1, so the 5 that selected button 702 becomes 1 although the
  // user changed nothing.
  EXPECT_EQ(W(12), 1);
}

TEST_F(ParamFormTest, AddressFilter) {
  ASSERT_TRUE(wintest::InstallHelpFiles());
  // The filter is fifteen 16-bit switches in a row, at offsets 0 to 28.
  for (int i = 0; i < 15; ++i) le::Put16(value + 2 * i, 1);
  TAdrTypeFilterDialog all(nullptr, "RZ_ADL_RESADR_PARM", value);
  Run(all, "RZ_ADL_RESADR_PARM", [&](HWND dlg) {
    // With all fifteen set, the form checks the single box 441 and disables the separate ones.
    // Unchecking it enables them, all clear, so the user starts from nothing selected.
    EXPECT_TRUE(On(dlg, 441));
    for (int id = 442; id <= 456; ++id) EXPECT_FALSE(Enabled(dlg, id)) << id;
    wintest::PressButton(dlg, 441);
    for (int id = 442; id <= 456; ++id) {
      EXPECT_FALSE(On(dlg, id)) << id;
      EXPECT_TRUE(Enabled(dlg, id)) << id;
    }
    // Button 9 is the standard help button. It must be pressed before Done, while the dialog is
    // still open.
    wintest::PressButton(dlg, 9);
    wintest::PressButton(dlg, IDOK);
  });
  for (int i = 0; i < 15; ++i) EXPECT_EQ(W(2 * i), 0) << i;
  ASSERT_FALSE(winhelp::Requests().empty());
  EXPECT_EQ(winhelp::Requests().back().command, UINT(HELP_CONTEXT));
  EXPECT_EQ(winhelp::Requests().back().data, 10030u);
  const std::string& file = winhelp::Requests().back().file;
  // Only the last ten characters, the file name, are compared, since the folder depends on where
  // the help files were installed.
  EXPECT_EQ(file.substr(file.size() - 10), "pbhelp.hlp");

  // The first form left every switch at 0, so just these two are on. Offset 4 is the third switch
  // and belongs to box 442 + 2, or 444.
  le::Put16(value + 4, 7);
  le::Put16(value + 28, -1);
  TAdrTypeFilterDialog some(nullptr, "RZ_ADL_RESADR_PARM", value);
  Run(some, "RZ_ADL_RESADR_PARM", [&](HWND dlg) {
    EXPECT_FALSE(On(dlg, 441));
    EXPECT_TRUE(On(dlg, 444));
    wintest::PressButton(dlg, IDOK);
  });
  // Both 7 and -1 come back as 1, because Done stores the state of the box and not the old number.
  EXPECT_EQ(W(4), 1);
  EXPECT_EQ(W(28), 1);
  EXPECT_EQ(W(0), 0);
}

TEST_F(ParamFormTest, ToneGridOfANewValue) {
  InitParamValue(54, value, sizeof value);
  TToneParmForm form(nullptr, "DIALOG_GETTONEPARMS_NA2", value, 0);
  Run(form, "DIALOG_GETTONEPARMS_NA2", [&](HWND dlg) {
    for (int k = 0; k < 16; ++k) {
      // Each action has a row of sixteen buttons, one per key. Row 401 belongs to the mask at
      // offset 2, row 417 to offset 6 and row 433 to offset 10.
      const bool pound = k == 11;
      EXPECT_EQ(On(dlg, 401 + k), !pound) << k;
      EXPECT_EQ(On(dlg, 433 + k), pound) << k;
    }
    wintest::PressButton(dlg, IDOK);
  });
  // The value began as 0xFFFFF7FF. The grid writes back only the sixteen key bits, so the upper
  // half is lost.
  EXPECT_EQ(D(2), 0xF7FFu);
  EXPECT_EQ(D(10), 0x800u);
  EXPECT_EQ(D(6), 0u);
  EXPECT_EQ(D(14), 0u);
}

TEST_F(ParamFormTest, ToneGridMovesAKeyBetweenActions) {
  InitParamValue(54, value, sizeof value);
  TToneParmForm form(nullptr, "DIALOG_GETTONEPARMS_NA2", value, 0);
  Run(form, "DIALOG_GETTONEPARMS_NA2", [&](HWND dlg) {
    wintest::PressButton(dlg, 417 + 4);  // "5" to Ignore
    // Within a column a key has one action: choosing Ignore for "5" clears its accept button
    // without a separate press.
    EXPECT_FALSE(On(dlg, 401 + 4));
    wintest::PressButton(dlg, 465);
    wintest::PressButton(dlg, IDOK);
  });
  // Bit 4 leaves the accept mask, 0xF7FF becoming 0xF7EF, and turns up at offset 6 as 0x10.
  EXPECT_EQ(D(2), 0xF7FFu & ~(1u << 4));
  EXPECT_EQ(D(6), 1u << 4);
  EXPECT_EQ(W(0), 1);
}

TEST_F(ParamFormTest, RecordGridKeepsTerminationApartFromTheMenu) {
  // Key-digit values can be joined with a plain OR, as they share the marker: 0x10002 | 0x11000 is
  // 0x11002.
  le::Put32(value + 4, KeyDigitValue('1') | KeyDigitValue('#'));   // TermMask
  le::Put32(value + 22, KeyDigitValue('1'));                       // ReRecord
  le::Put32(value + 14, KeyDigitValue('2'));                       // Accept
  TRecParmForm form(nullptr, "DIALOG_RECPARMS", value, 0);
  Run(form, "DIALOG_RECPARMS", [&](HWND dlg) {
    // The termination row starting at 486 stands apart from the menu rows. "1" is therefore set
    // both here and in the re-record row.
    EXPECT_TRUE(On(dlg, 486 + 0));
    EXPECT_TRUE(On(dlg, 486 + 11));
    EXPECT_TRUE(On(dlg, 433 + 0));   // "1" re-records
    EXPECT_TRUE(On(dlg, 401 + 1));   // "2" accepts
    // "3" is in no menu mask, and the grid shows such a key as ignored.
    EXPECT_TRUE(On(dlg, 467 + 2));   // "3" is ignored
    wintest::PressButton(dlg, 501 + 2);  // "3" aborts
    wintest::PressButton(dlg, IDOK);
  });
  // Giving "3" an action changes the abort mask only. The termination keys and the other actions
  // come back as they were.
  EXPECT_EQ(D(4), KeyDigitValue('1') | KeyDigitValue('#'));
  EXPECT_EQ(D(22), KeyDigitValue('1'));
  EXPECT_EQ(D(14), KeyDigitValue('2'));
  EXPECT_EQ(D(30), KeyDigitValue('3'));
  EXPECT_EQ(D(18), 0u);
}

TEST_F(ParamFormTest, MultiMessageGridAndPlayingOrder) {
  le::Put32(value + 12, KeyDigitValue('6'));  // Next
  TMulParmForm form(nullptr, "DIALOG_MULS", value, 0);
  Run(form, "DIALOG_MULS", [&](HWND dlg) {
    // A stored 0 matches none of the playing orders, so no button is checked, and Done then writes
    // 0 back.
    for (int id = 733; id <= 739; ++id) EXPECT_FALSE(On(dlg, id)) << id;
    // A button's number is 601 + 12 * row + column. "6" in the Next row is 601 + 24 + 5, or 630.
    // Row 10 shows the keys without an action, here "1".
    EXPECT_TRUE(On(dlg, 601 + 12 * 2 + 5));
    EXPECT_TRUE(On(dlg, 601 + 12 * 10 + 0));
    wintest::PressButton(dlg, 601 + 12 * 6 + 11);  // "#" exits
    wintest::TypeText(dlg, 571, "-1");
    wintest::PressButton(dlg, IDOK);
  });
  EXPECT_EQ(W(44), 0);
  EXPECT_EQ(D(12), KeyDigitValue('6'));
  // Row 6 is stored at offset 28 as row 2 is at 12, which is 4 + 4 * row.
  EXPECT_EQ(D(28), KeyDigitValue('#'));
  EXPECT_EQ(W(46), -1);
}

TEST_F(ParamFormTest, MessageTerminationKeys) {
  Symbol* var = AddVariableFor();
  ASSERT_NE(var, nullptr);
  TGenericForm owner(nullptr, "FAKE");
  TVarPick picker(nullptr, "DIALOG_VAR", &owner, 1, 0);
  // The form gets no buffer and finds its variable through this member of its parent, so it must
  // be set before a form is built.
  picker.SetupSymbol = var;
  {
    // A new value: all keys terminate, file errors ignored.
    TMsgParm form(&picker, "DIALOG_MSGPARM");
    Run(form, "DIALOG_MSGPARM", [&](HWND dlg) {
      EXPECT_TRUE(On(dlg, 191));
      EXPECT_TRUE(On(dlg, 196));
      EXPECT_FALSE(Enabled(dlg, 198));
      wintest::PressButton(dlg, 193);  // Selected, no key
      // The key boxes can be used only while Selected is chosen.
      EXPECT_TRUE(Enabled(dlg, 198));
      wintest::PressButton(dlg, IDOK);
    });
  }
  // The variable had no value before. Done on the first form created one and attached it to the
  // symbol.
  ASSERT_NE(var->Variable, nullptr);
  auto* v = static_cast<unsigned char*>(var->Variable);
  EXPECT_EQ(le::Get32(v + 8), 0u);
  {
    TMsgParm form(&picker, "DIALOG_MSGPARM");
    Run(form, "DIALOG_MSGPARM", [&](HWND dlg) {
      // Selected without any key was stored as 0, and the form shows that as a choice of its own,
      // button 192, when opened again.
      EXPECT_TRUE(On(dlg, 192));
      le::Put32(v + 8, 0);
      wintest::PressButton(dlg, IDCANCEL);
    });
  }
  le::Put32(v + 8, 0x10001);
  {
    TMsgParm form(&picker, "DIALOG_MSGPARM");
    Run(form, "DIALOG_MSGPARM", [&](HWND dlg) {
      // 0x10001 is the value of "D" alone, and the form shows it as button 194 and not as Selected
      // with one key.
      EXPECT_TRUE(On(dlg, 194));
      EXPECT_FALSE(On(dlg, 193));
      wintest::PressButton(dlg, 193);
      wintest::PressButton(dlg, 197);  // "0"
      wintest::PressButton(dlg, 208);  // "#"
      wintest::PressButton(dlg, IDOK);
    });
  }
  // The new mask is 0x10400 | 0x11000, or 0x11400. The bit for "D" from before is gone, as the
  // mask is rebuilt from the boxes.
  EXPECT_EQ(le::Get32(v + 8), KeyDigitValue('0') | KeyDigitValue('#'));
  // Without a picker as parent there is no value: Done stays, Cancel closes.
  TMsgParm orphan(nullptr, "DIALOG_MSGPARM");
  const int rc = Run(orphan, "DIALOG_MSGPARM", [&](HWND dlg) {
    wintest::PressButton(dlg, IDOK);
    EXPECT_TRUE(IsWindow(dlg));
    wintest::PressButton(dlg, IDCANCEL);
  });
  EXPECT_EQ(rc, IDCANCEL);
}

TEST_F(ParamFormTest, EveryCatalogueTypeOpensItsFormOnItsTemplate) {
  for (int i = 0; i < ParamFormCount(); ++i) {
    const ParamFormInfo& f = ParamFormAt(i);
    SCOPED_TRACE(f.TypeName);
    std::memset(value, 0, sizeof value);
    InitParamValue(f.Type, value, sizeof value);
    TGenericForm owner(nullptr, "FAKE");
    TVarPick picker(nullptr, "DIALOG_VAR", &owner, 1, 0);
    // This symbol lives on the stack and points at the fixture's buffer, so the forms edit the
    // same bytes whether they go through the picker or get the buffer directly.
    Symbol var{};
    std::strcpy(var.Name, "V");
    var.Variable = value;
    picker.SetupSymbol = &var;
    // Type 13 takes its value from the picker and so needs it as parent. The others work on the
    // buffer alone.
    std::unique_ptr<TGenericForm> form(MakeParamForm(f.Type, f.Type == 13 ? &picker : nullptr, value, 0));
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->TemplateFound());
    unsigned char before[160];
    std::memcpy(before, value, sizeof value);
    wintest::ExpectDialog(f.Resource, [&](HWND dlg) { wintest::PressButton(dlg, IDOK); });
    EXPECT_EQ(form->Execute(), IDOK);
    // Done on what a new value shows stores it back unchanged, apart from
    // the tone masks' bits above the sixteen keys, the record-edit
    // termination masks and the voice-recording threshold (100 when off).
    if (f.Type == 54) le::Put32(value + 2, le::Get32(value + 2) | 0xFFFF0000u);
    if (f.Type == 50) {
      EXPECT_EQ(le::GetS16(value + 20), 100);
    }
    // Types 47 and 50 are left out of the comparison, since Done may rewrite parts of a new value
    // even when the user changes nothing.
    if (f.Type != 47 && f.Type != 50) {
      EXPECT_EQ(std::memcmp(before, value, sizeof value), 0);
    }
  }
  // A type without a form gives null, so callers must check the result before they run it.
  EXPECT_EQ(MakeParamForm(3, nullptr, value, 0), nullptr);
}

}  // namespace
