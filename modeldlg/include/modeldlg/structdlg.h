// The structure dialogs: Edit Structures (TStructEdit) lists the user
// structures of the active program, Edit Structure Fields (TStruct) edits
// one structure's members, and TStructName asks for a structure name.
#pragma once

#include <cstdint>
#include <string>

#include <modeldlg/basedlg.h>

// Control ids.
enum StructEditControl : int {
  kStructList = 361, kStructAdd = 137, kStructEditButton = 135, kStructDelete = 138, kStructCopy = 141,
  kStructRename = 140, kStructPaste = 142,
};
enum StructFieldsControl : int {
  kFieldName = 351, kFieldTypes = 352, kFieldSize = 353, kFieldList = 354, kFieldAddAfter = 134,
  kFieldAddBefore = 133, kFieldDelete = 138, kFieldResize = 143,
};
inline constexpr int kStructNameEdit = 366;
inline constexpr int kStructNameBuffer = 31;

// The type names Edit Structure Fields offers, in order.
std::vector<std::string> StructFieldTypeNames();

class TStructName : public TBaseDialog {
 public:
  // result: kStructNameBuffer bytes; caption replaces the template's when not
  // empty; initial is put into the field.
  TStructName(TWindow* parent, const char* resource, char* result, const char* caption, const char* initial);
  bool EvInitDialog(HWND focus) override;
  bool CanClose() override;

 protected:
  // The check of a name read from the field: 0 or a message code.
  virtual int CheckName(const char* name);
  char* result_;
  std::string caption_;
  std::string initial_;
};

class TStructEdit : public TBaseDialog {
 public:
  TStructEdit(TWindow* parent, const char* resource);
  bool EvInitDialog(HWND focus) override;
  LRESULT EvCommand(UINT id, HWND ctl, UINT notify) override;

  char Name[kStructNameBuffer] = {};
  std::int32_t StructureKept = 0;

 private:
  void Fill();
  bool Selected(std::string* name);
  // The active program, with the selected structure's name in *name; null,
  // the user told, when no program is open or no structure is selected.
  TProgram* SelectedIn(std::string* name);
  void SelectFirst();
  void Add();
  void Edit();
  void Delete();
  void Rename();
  void Copy();
  void Paste();
};

class TStruct : public TBaseDialog {
 public:
  TStruct(TStructEdit* parent, const char* resource, int unused);
  bool EvInitDialog(HWND focus) override;
  LRESULT EvCommand(UINT id, HWND ctl, UINT notify) override;
  bool CanClose() override;
  void CmCancel() override;

  std::int32_t ChangesConfirmed = 0;
  std::int32_t StringTypeSelected = 0;

 private:
  StructDef* Def() const;
  void Refill(int select);
  bool Confirm();
  int SelectedPosition() const;
  int ReadInput(std::string* name, int* type, int* size, int* position);
  void AddMember(bool after);
  // The selected member once the earlier changes are confirmed, with its
  // position and structure; null (the user told when nothing is selected)
  // otherwise.
  StructMember* ChosenMember(int* position, StructDef** def);
  void DeleteMember();
  void ResizeMember();
  void TypeChanged();

  TStructEdit* edit_;
};

// The designer's Define Structures command.
void RunStructureEditor(TProgram* p);
