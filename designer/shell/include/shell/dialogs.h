// The designer's own modal dialogs: the base that finds a template in the
// designer program or the dialog module and opens the designer's help at
// the dialog's topic, the block name dialog, the zoom dialog, the save-as
// dialog of application files in the work folder, and the About box.
#pragma once
#include <vector>
#include <owl/dialog.h>

#include <string>

namespace kxshell {

// The help file of the designer's dialogs and menus, and its window.
inline constexpr const char* kDesignerHelp = "kxdesk.hlp>proc4";

// Moves the dialog so that it is centred over its owner when that place is
// wholly on the screen; otherwise (and without an owner) centres it on the
// screen. The size is kept.
void CentreOverParent(HWND dialog);

// Opens the designer's help at a topic (0: its index); false, after the
// message "Could not load WinHelp program.", when the viewer cannot start.
bool OpenDesignerHelp(HWND owner, int helpId);

class TBaseDialog : public TDialog {
 public:
  // The template is taken from the designer program when it holds it, else
  // from the dialog module; "Unable to load dialog." when neither has it.
  TBaseDialog(TWindow* parent, const char* name);
  void GetWindowClass(WNDCLASSA& wc) override;
  bool Find(TEventInfo& ev) override;
  // Opens centred over its owner (over the screen when it would not fit).
  void SetupWindow() override;
  // -1 without showing anything when the template was not found.
  int Execute() override;
  // The help id of the editor library's key (0: unknown); returns it.
  int SetHelpID(const char* key);
  int GetHelpID() const { return m_nHelpId; }
  void CmHelp();
  bool TemplateFound() const { return m_bFound; }

 protected:
  int m_nHelpId = 0;

 private:
  bool m_bFound = false;
};

// The name of a new or renamed block. The buffer holds the proposed name on
// entry and the result after OK (at least kBufferSize bytes).
class TNamePBDialog : public TBaseDialog {
 public:
  static constexpr int kBufferSize = 31;
  // What OK makes of the typed text: at most 30 characters, without the
  // white space around them, every space inside turned into '_'.
  static std::string CleanName(const std::string& typed);

  TNamePBDialog(TWindow* parent, char* name, const char* caption, bool rename);
  void SetupWindow() override;
  void CmOk() override;

 private:
  char* m_pName;
};

// The zoom percentage, 35 to 100.
class TScaleDialog : public TBaseDialog {
 public:
  // One to four characters: digits, then at most one '%' that ends the text;
  // valid for 35 to 100. The value in *percent when valid.
  static bool ParseZoom(const std::string& text, int* percent);

  TScaleDialog(TWindow* parent, int* percent);
  void SetupWindow() override;
  bool Find(TEventInfo& ev) override;
  void CmOk() override;

 private:
  int* m_pPercent;
};

// The name and description of an application file kept in the work folder.
class TSaveProgramDialog : public TBaseDialog {
 public:
  static constexpr int kNameChars = 8;
  static constexpr int kDescriptionChars = 79;
  // Whether the name may become a work file's name: not empty, none of
  // " * + , . / : ; < = > ? \ |, and accepted by the platform's name check
  // (no control characters, no separators, no device name).
  static bool IsAllowedName(const std::string& name);

  TSaveProgramDialog(TWindow* parent, char* name);
  void SetupWindow() override;
  bool Find(TEventInfo& ev) override;
  void CmOk() override;

 private:
  void FillList();
  char* m_pName;  // at least kNameChars + 4 bytes (".ed" is appended)
};

// The save-as question of an application without a name: on OK the name
// with ".ed" in the buffer and 1, else 0. The buffer holds at least 13 bytes.
int SaveAsDialog(char* name);

// The About box with the build read from the registry.
class TAboutDialog : public TDialog {
 public:
  explicit TAboutDialog(TWindow* parent);
  ~TAboutDialog() override;
  void SetupWindow() override;

 private:
  std::vector<HBITMAP> m_Bitmaps;  // shown by the pictures; freed with the box
};

}  // namespace kxshell
