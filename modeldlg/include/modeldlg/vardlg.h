// The variable commands of the variable selection dialog (Add, Setup,
// Delete, Resize, Rename, Copy, Paste), the Create Variable dialog
// TVarMake, the name dialog TSymName, the default values of new variables,
// and the set-up dialogs of simple values TSetup and TSetupBoolean.
#pragma once

#include <cstdint>
#include <string>

#include <modeldlg/structdlg.h>

class TVarPick;

enum VarMakeControl : int {
  kMakeTypes = 186, kMakeName = 187, kMakeSize = 188, kMakeCount = 189, kMakeGlobal = 190, kMakeParameter = 191,
  kMakeLocal = 192, kMakeSystem = 193,
};
inline constexpr int kSetupEdit = 386;
inline constexpr int kSetupTrue = 701;
inline constexpr int kSetupFalse = 702;

// The default variable and value size of a type (12 entries of the table
// of parameter structures); false for a type without a default.
bool DefaultValueOf(int type, int* bytes, const char** variable);
// Gives a symbol its default value (allocated when it has none): a copy of
// the default variable's value, else zeros; type 46 gets none. False when
// memory runs out (then "Out of memory" was shown to owner).
bool GiveDefaultValue(TProgram* p, Symbol* s, HWND owner);
// The default values of a new structured variable (every element, every
// member of a user structure). False when a value could not be made.
bool GiveStructuredDefaults(TProgram* p, Symbol* s, HWND owner);

// The command handler TVarPick and TStructMem call (installed at load).
void RunVariableCommand(TBaseDialog* dialog, int command);
// Makes RunVariableCommand the variable picker's command handler.
void InstallVariableCommands();

class TSymName : public TStructName {
 public:
  TSymName(TWindow* parent, const char* resource, char* result, const char* caption, const char* old_name);

 protected:
  int CheckName(const char* name) override;
};

class TVarMake : public TBaseDialog {
 public:
  TVarMake(TVarPick* parent, const char* resource, TGenericForm* owner);
  bool EvInitDialog(HWND focus) override;
  LRESULT EvCommand(UINT id, HWND ctl, UINT notify) override;
  bool CanClose() override;

  Symbol* Made = nullptr;
  std::int32_t StringTypeSelected = 0;

 private:
  void TypeChanged();
  TVarPick* picker_;
  TGenericForm* owner_;
};

class TSetup : public TBaseDialog {
 public:
  TSetup(TWindow* parent, const char* resource, Symbol* symbol, const char* path);
  bool EvInitDialog(HWND focus) override;
  bool CanClose() override;

 protected:
  // The bytes, type and size the value of the path has; false when the
  // path does not resolve. Allocates a missing value when make is set.
  bool Locate(bool make, unsigned char** at, int* type, int* size);
  // "Setup variable %s" or "%s.%s" with the path, and the help key.
  void ShowCaption();
  Symbol* sym_;
  std::string path_;
};

class TSetupBoolean : public TSetup {
 public:
  TSetupBoolean(TWindow* parent, const char* resource, Symbol* symbol, const char* path);
  bool EvInitDialog(HWND focus) override;
  bool CanClose() override;
};
