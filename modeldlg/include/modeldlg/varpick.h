// The variable selection dialog TVarPick and its member dialog TStructMem.
// The picker lists the variables of the active program that fit the owner
// form's filter, takes an array index, and descends into structured
// variables; its variable commands and Setup are supplied by another unit
// through SetCommandHandler.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <modeldlg/basedlg.h>

class TProgram;

// Control ids of "DIALOG_VAR" and "DIALOG_INDEX".
enum VarPickId : int {
  kVarPickList = 176, kVarPickName = 177, kVarPickType = 178, kVarPickSize = 179, kVarPickScope = 107,
  kVarPickWholeArray = 104, kVarPickIndexEdit = 105, kVarPickIndexButton = 106,
  kVarPickAdd = 137, kVarPickSetup = 136, kVarPickDelete = 138, kVarPickResize = 143,
  kVarPickRename = 140, kVarPickCopy = 141, kVarPickPaste = 142,
};
// Control ids of "DIALOG_MEM".
enum StructMemId : int { kStructMemList = 371, kStructMemSetup = 136 };

// One line of the picker's list.
struct VarPickLine {
  std::string Text;
  Symbol* Sym = nullptr;
  bool Structured = false;  // "@" line: choose a member
};
// The lines the picker shows for a filter (in tree order; the list box
// sorts them). value_kind 2 leaves constants out.
void CollectVarPickLines(TProgram* program, const PickFilterRecord& filter, int value_kind,
                         std::vector<VarPickLine>& out);
// The text of a variable's line (without the "@" of a structured line).
std::string VarPickLineText(const Symbol* s);

// The array index text of edit 105: 1 when valid; *index receives the
// 0-based element for a number, 0 for a variable.
int CheckArrayIndexText(TProgram* program, const char* text, int array_size, int* index);

class TStructMem;

class TVarPick : public TBaseDialog {
 public:
  // owner: the form whose field is filled (its PickFilter, PickedRef and
  // NoSelectionNeeded); close_itself: end after a member pick without the
  // owner; value_kind: the field's FieldRepresentation.
  TVarPick(TWindow* parent, const char* name, TGenericForm* owner, int close_itself, int value_kind);

  // The variable commands (Add, Setup, Delete, Resize, Rename, Copy, Paste,
  // by control id) and the Setup of a member dialog (dialog: the
  // TStructMem). Installed once by the unit that carries them; the picker
  // ignores the buttons while none is.
  using CommandHandler = void (*)(TBaseDialog* dialog, int command);
  static void SetCommandHandler(CommandHandler handler);
  static CommandHandler GetCommandHandler();

  void SetupWindow() override;
  bool CanClose() override;
  bool Find(TEventInfo& ev) override;

  // Rebuilds the list (after commands that add or paste variables).
  void FillList();
  // The selected line's symbol and whether it is structured (null: none).
  Symbol* SelectedSymbol(bool* structured = nullptr) const;
  // True when the dialog manages variables (its parent is the program's
  // own window).
  bool Managing() const;
  TGenericForm* Owner() const { return owner_; }
  TProgram* Program() const;

  std::int32_t CloseItself;
  std::int32_t ValueKind;
  std::int32_t IndexMode;
  std::int32_t ElementIndex = -1;
  std::int32_t MemberPicked = 0;
  StructDef* ChosenStruct = nullptr;
  std::int32_t ChosenType = 0;
  Symbol* ChosenSymbol = nullptr;
  Symbol* SetupSymbol = nullptr;
  Symbol ElementSymbol{};

  // Takes the index of edit 105 into the owner's PickedRef; false when it
  // is refused.
  bool TakeIndex();

 private:
  friend class TStructMem;
  void ShowSelected();
  void OnWholeArray();
  void OnIndexButton();
  void OnDoubleClick();
  void Command(int id);
  HWND Item(int id) const { return ::GetDlgItem(HWindow, id); }
  void Refuse(int code);

  TGenericForm* owner_;
};

class TStructMem : public TBaseDialog {
 public:
  // level 1 from a variable dialog (picker: that dialog), 2 from a level-1
  // member dialog (parent_member: that dialog).
  TStructMem(TWindow* parent, const char* name, TGenericForm* owner, int level, TVarPick* picker,
             TStructMem* parent_member = nullptr);

  void SetupWindow() override;
  bool CanClose() override;
  bool Find(TEventInfo& ev) override;

  TVarPick* Picker() const { return picker_; }
  std::int32_t Level;
  std::int32_t ChosenType = 0;
  const StructDef* Struct = nullptr;  // the structure listed
  std::string MemberName;             // level 2: the level-1 member
  std::int32_t Descended = 0;

 private:
  void OnDoubleClick();
  std::string SelectedText() const;
  TGenericForm* owner_;
  TVarPick* picker_;
  TStructMem* parent_member_;
};

// Installs the picker as the forms' picker and as the library's variable
// picker export (called by the library's start).
void InstallVariablePicker();
// The library's picker over a kind filter, for a window of the designer: 1
// when it ended with OK, the choice stored in ref.
int RunVariablePicker(TProgram* p, HWND window, const SymbolKindMask& kinds, SymbolRef* ref);
