// The forms of the assignment, comparison and arithmetic blocks: generic
// block forms that narrow, as the fields are left, the kinds each field
// accepts by the types of the variables entered in the others, and fix the
// conversion type of constants before the data is stored.
#pragma once

#include <modeldlg/genform.h>

// The 16-byte kind filter of a row (Allowed1 .. MinNumber).
struct RowKindsRecord {
  std::uint32_t Allowed1 = 0, Allowed2 = 0;
  std::int16_t AddStructs = 0, StructNum = 0, WholeArray = 0, MinNumber = 0;
};

class TTypedFieldForm : public TGenForm {
 public:
  TTypedFieldForm(TWindow* parent, const char* name, PBInstance* instance, const PBV* rows, int bytes, int edits,
                  int checks, int fields);
  bool Find(TEventInfo& ev) override;
  // The type of field k's text (0-based): the symbol of that name of any
  // kind, else the referenced variable, member or sub-member; -1 unknown.
  int FieldType(int k) const;
  std::string FieldText(int k) const;
  // Runs the rules after field k (0-based) changed.
  virtual void FieldChanged(int k) = 0;
  RowKindsRecord Kinds(int k) const;
  void SetKinds(int k, std::uint32_t a1, std::uint32_t a2 = 0);
  void RestoreKinds(int k);

 protected:
  // Set-up of the two-field forms: the second field's constant takes the
  // first field's variable's type, then both fields' rules run once.
  void SetupTwoWay();
  int fields_ = 0;
  RowKindsRecord initial_[3];
};

class TAssign : public TTypedFieldForm {
 public:
  TAssign(TWindow* parent, const char* name, PBInstance* instance, const PBV* rows, int bytes, int edits, int checks,
          int combos = 0, const char* text = "");
  void SetupWindow() override;
  bool CanClose() override;
  void FieldChanged(int k) override;
  bool BooleanDestination() const { return boolean_; }

 private:
  // The kinds a field accepts for a partner of that type; false: restore.
  bool KindsFor(int type, std::uint32_t& a1, std::uint32_t& a2, bool& boolean) const;
  bool boolean_ = false;
};

class TCompare : public TTypedFieldForm {
 public:
  TCompare(TWindow* parent, const char* name, PBInstance* instance, const PBV* rows, int bytes, int edits, int checks,
           int combos = 0, const char* text = "");
  void SetupWindow() override;
  bool CanClose() override;
  void FieldChanged(int k) override;
};

class TAddSubtract : public TTypedFieldForm {
 public:
  TAddSubtract(TWindow* parent, const char* name, PBInstance* instance, const PBV* rows, int bytes, int edits,
               int checks, bool subtract);
  void SetupWindow() override;
  bool CanClose() override;
  void FieldChanged(int k) override;

 private:
  bool subtract_;
};

class TAdd : public TAddSubtract {
 public:
  TAdd(TWindow* parent, const char* name, PBInstance* instance, const PBV* rows, int bytes, int edits, int checks,
       int combos = 0, const char* text = "")
      : TAddSubtract(parent, name, instance, rows, bytes, edits, checks, false) {}
};

class TSubtract : public TAddSubtract {
 public:
  TSubtract(TWindow* parent, const char* name, PBInstance* instance, const PBV* rows, int bytes, int edits,
            int checks, int combos = 0, const char* text = "")
      : TAddSubtract(parent, name, instance, rows, bytes, edits, checks, true) {}
};
