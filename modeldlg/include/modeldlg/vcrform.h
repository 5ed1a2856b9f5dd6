// The record-edit parameters form TVCRForm and its menu-key form Parm1Form.
#pragma once

#include <cstdint>
#include <string>

#include <modeldlg/paramform.h>

// The record-edit value's play-key definitions as the play-key form edits
// them (48 bytes, little-endian): seven masks, then two skip triples.
inline constexpr int kPlayKeyRecordSize = 48;

class TVCRForm : public TParamForm {
 public:
  TVCRForm(TWindow* parent, const char* name, void* value, int read_only);

  // The play-key form ("DIALOG_PARM2" on a 48-byte record); installed by
  // the library's start. 1 when it ended with OK.
  using PlayKeysRunner = int (*)(TWindow* parent, unsigned char* record);
  static void SetPlayKeysRunner(PlayKeysRunner runner);
  static PlayKeysRunner GetPlayKeysRunner();

  // The working copies that Done writes back.
  std::uint32_t MenuKeys[9] = {};
  unsigned char PlayKeys[kPlayKeyRecordSize] = {};

 protected:
  void ShowOwn() override;
  void StoreOwn() override;
  void Clicked(int id) override;

 private:
  bool silence_ = false, suppress_ = false, wait_ = false, talk_ = false, warn_ = false;
};

class Parm1Form : public TBaseDialog {
 public:
  // masks: the nine masks of the menu-key copy (the first six have rows).
  Parm1Form(TWindow* parent, const char* name, std::uint32_t* masks);
  void SetupWindow() override;
  bool CanClose() override;
  bool Find(TEventInfo& ev) override;
  std::string Caption;  // replaces the template's when set

 private:
  std::uint32_t* masks_;
};
