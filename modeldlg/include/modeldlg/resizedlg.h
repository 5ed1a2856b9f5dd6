// TResizeDialog: the new string size (and, for an array variable, the new
// element count) of a variable or of a structure member.
#pragma once

#include <modeldlg/basedlg.h>

enum ResizeControl : int {
  kResizeName = 101, kResizeType = 102, kResizeOldSizeLabel = 300, kResizeOldSize = 301, kResizeNewSizeLabel = 302,
  kResizeNewSize = 303, kResizeOldCountLabel = 304, kResizeOldCount = 305, kResizeNewCountLabel = 306,
  kResizeNewCount = 307,
};

class TResizeDialog : public TBaseDialog {
 public:
  // One of variable and member is given.
  TResizeDialog(TWindow* parent, Symbol* variable, StructMember* member);
  bool EvInitDialog(HWND focus) override;
  bool CanClose() override;

 private:
  bool ReadNumber(int id, long* out) const;
  void Refuse(const char* text, int focus);
  Symbol* var_;
  StructMember* member_;
};
