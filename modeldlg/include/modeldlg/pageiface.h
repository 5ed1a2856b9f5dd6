// The End Page dialog of an End Block: the label its exit shows on the
// page's icon, renamed in the page interface on Done.
#pragma once

#include <kxmodel/pageiface.h>
#include <modeldlg/basedlg.h>

class TEndPageDialog : public TBaseDialog {
 public:
  TEndPageDialog(TWindow* parent, PBInstance* end_block);
  bool EvInitDialog(HWND focus) override;
  bool CanClose() override;

 private:
  PBInstance* block_;
  char label_[kCommentSize] = {};
};
inline constexpr int kEndPageEdit = 500;
// Runs the End Page dialog on an End Block; 1 after Done.
int RunEndPageDialog(TWindow* parent, PBInstance* end_block);
