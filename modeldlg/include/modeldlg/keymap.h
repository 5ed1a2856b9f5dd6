// Keyboard maps: the 28-key map TKboardParm with its group box MyGroupBox,
// and the forms whose actions each own a key-map mask (TPlayKParm,
// TRecordSmall).
#pragma once

#include <cstdint>
#include <vector>

#include <modeldlg/paramform.h>

// The conflict questions of the keyboard map.
class MyGroupBox {
 public:
  MyGroupBox(HWND dialog, int id, std::uint32_t used);
  // A click on check box id (441..471), already toggled by the user.
  void SelectionChange(int id);
  std::uint32_t Used;

 private:
  HWND dialog_;
  [[maybe_unused]] int id_;
  int suppress_ = 0;  // key boxes a group box is checking
};

class TKboardParm : public TBaseDialog {
 public:
  // mask: the caller's mask, written on Done only; used: other actions' keys.
  TKboardParm(TWindow* parent, const char* name, std::uint32_t* mask, std::uint32_t used);
  ~TKboardParm() override;
  void SetupWindow() override;
  bool CanClose() override;
  bool Find(TEventInfo& ev) override;

 private:
  std::uint32_t* mask_;
  std::uint32_t working_;
  std::uint32_t used_;
  MyGroupBox* group_ = nullptr;
};

// A form whose actions each own one key-map mask; mask 0 is the ignore set.
class TKeyMaskForm : public TParamForm {
 public:
  struct MaskSpec {
    int Offset;
    int Edit;
    int Button;  // 0 for none
  };
  TKeyMaskForm(TWindow* parent, const char* name, void* value, int value_size, int read_only,
               const ParamRowSpec* rows, int row_count, const MaskSpec* masks, int mask_count);
  std::vector<std::uint32_t> Masks;

 protected:
  void ShowMasks();
  void StoreMasks();
  // The key button of mask n: the map, then the assignment rule.
  void EditMask(int n);
  void Clicked(int id) override;
  const MaskSpec* specs_;
};

// Keys of key-controlled playing (PlayKParm).
class TPlayKParm : public TKeyMaskForm {
 public:
  TPlayKParm(TWindow* parent, const char* name, void* value);
  bool CanClose() override;

 protected:
  void ShowOwn() override;
  void Clicked(int id) override;
};

// Keys and options of voice recording (RecVoiceParm).
class TRecordSmall : public TKeyMaskForm {
 public:
  TRecordSmall(TWindow* parent, const char* name, void* value, int read_only);

 protected:
  void ShowOwn() override;
  void DoneSteps() override;
  void Clicked(int id) override;

 private:
  bool warn_ = false, silence_ = false, discard_ = false;
};
