// The End Page dialog of an End Block.
#include <modeldlg/pageiface.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <kxmodel/messages.h>
#include <kxmodel/program.h>

#include <windows.h>
#include <win/controls.h>

// End Page dialog ----------------------------------------------------------

TEndPageDialog::TEndPageDialog(TWindow* parent, PBInstance* end_block)
    : TBaseDialog(parent, "DIALOG_END_PAGE"), block_(end_block) {
  // A comment takes precedence over the block name. The label is kept as the old key: CanClose
  // compares the typed text with it and finds the interface row by it.
  if (block_) std::snprintf(label_, sizeof label_, "%s", block_->Comment ? block_->Comment : block_->Name);
}

bool TEndPageDialog::EvInitDialog(HWND focus) {
  TBaseDialog::EvInitDialog(focus);
  ::SendDlgItemMessageA(HWindow, kEndPageEdit, EM_LIMITTEXT, 54, 0);
  ::SetDlgItemTextA(HWindow, kEndPageEdit, label_);
  return true;
}

bool TEndPageDialog::CanClose() {
  if (!block_) return TBaseDialog::CanClose();
  char text[64] = {};
  ::GetDlgItemTextA(HWindow, kEndPageEdit, text, 55);
  // An emptied field falls back to the page-local block name, so the row does not get an empty
  // name.
  if (!text[0]) std::snprintf(text, sizeof text, "%s", PageLocalName(block_->Name));
  if (std::strcmp(text, label_) == 0) return TBaseDialog::CanClose();
  TProgram* p = ActiveProgram();
  PageInterfaceCursor c;
  if (p) InitPageInterface(&c, p->CurrentPage, p);
  // The row is renamed before the block is touched; a refusal keeps the dialog open and the old
  // comment in place.
  const int rc = RenamePageInterfaceRow(&c, label_, text);
  if (rc) {
    ModelMessageBox(HWindow, ModelErrorText(rc), "", MB_OK | MB_ICONSTOP);
    return false;
  }
  // The new buffer is obtained before the old comment is freed, so a failed allocation leaves
  // block_->Comment valid. The block owns the buffer afterwards.
  char* copy = static_cast<char*>(std::calloc(kCommentSize, 1));
  if (!copy) {
    ModelMessageBox(HWindow, ModelErrorText(-102), "", MB_OK | MB_ICONSTOP);
    return false;
  }
  std::snprintf(copy, kCommentSize, "%s", text);
  std::free(block_->Comment);
  block_->Comment = copy;
  return TBaseDialog::CanClose();
}

int RunEndPageDialog(TWindow* parent, PBInstance* end_block) {
  TEndPageDialog dlg(parent, end_block);
  return dlg.Execute() == IDOK ? 1 : 0;
}
