// The prompt databases dialog TPromptDialog: the directories of the eleven
// prompt databases, kept in the active program's _PR_ string variables and
// in one process-wide directory buffer.
#pragma once

#include <cstddef>
#include <string>

#include <modeldlg/basedlg.h>

inline constexpr int kPromptDatabaseCount = 11;
inline constexpr int kPromptDirSize = 48;  // a slot and a variable's value
inline constexpr int kBrowsePathSize = 260;

// The shared directory buffer (eleven 48-byte slots), filled with the
// initial directories at load.
char (&PromptDirectoryBuffer())[kPromptDatabaseCount][kPromptDirSize];
// Puts the initial directories back (tests).
void ResetPromptDirectoryBuffer();

// dir joined with a pattern that starts with "\": exactly one backslash
// between them; an empty dir gives the pattern. Bounded by size.
void JoinDirectoryPattern(const char* dir, const char* pattern, char* out, std::size_t size);

class TPromptDialog : public TGenericForm {
 public:
  TPromptDialog(TWindow* parent, const char* name);

  // The directory browser (the path dialog on "DIALOG_PATH"): gets the
  // pattern in path (kBrowsePathSize bytes), writes the chosen directory
  // there; 1 on OK. Installed by the library's start.
  using PathBrowser = int (*)(TWindow* parent, char* path);
  static void SetPathBrowser(PathBrowser browser);
  static PathBrowser GetPathBrowser();

  void SetupWindow() override;
  bool CanClose() override;
  bool Find(TEventInfo& ev) override;

  static int EditOf(int database) { return 405 + 2 * database; }
  static int BrowseOf(int database) { return 404 + 2 * database; }
  static const char* VariableOf(int database);  // "" out of range
};
