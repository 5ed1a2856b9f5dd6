// The directory chooser (template "DIALOG_PATH"): list box 102 holds the
// parent entry "[..]", the subdirectories "[name]" and the drives "[-x-]"
// of the directory that static 101 shows; a double click moves into the
// chosen entry, OK returns the directory shown.
#pragma once

#include <modeldlg/basedlg.h>

class TPathDialog : public TGenericForm {
 public:
  static constexpr int kPathSize = 260;
  static constexpr int kShownId = 101;
  static constexpr int kListId = 102;

  // target: the caller's kPathSize buffer, the initial path (a directory,
  // optionally followed by a pattern such as "*.*") on entry, the chosen
  // directory on OK.
  TPathDialog(TWindow* parent, const char* name, char* target);
  void SetupWindow() override;
  bool CanClose() override;
  LRESULT EvCommand(UINT id, HWND ctl, UINT notify) override;
  void ListNotify(UINT notify);
  const char* GetWorkPath() const { return WorkPath; }

  char* Target;
  char WorkPath[kPathSize] = {};

 private:
  // Lists the directory of WorkPath; false when it cannot be listed.
  bool List();
  // WorkPath from the selected entry of the list.
  void TakeSelection();
  std::string shown_ = "C:\\";
};

// Runs the chooser over path (kPathSize bytes); 1 on OK.
int BrowseForDirectory(TWindow* parent, char* path);
