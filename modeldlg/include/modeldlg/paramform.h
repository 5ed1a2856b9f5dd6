// Parameter structures: the catalogue of their forms, their initial values,
// the names of the built-in types, and the two ways the structures store
// sets of telephone keys.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <vector>

#include <kxmodel/types.h>
#include <modeldlg/basedlg.h>

// The 64 names of the built-in type numbers 0..63 (two texts repeat; a
// lookup by name takes the first).
extern const char* const (&BuiltinTypeNames)[kBuiltinTypeCount];

// One parameter structure and its form.
struct ParamFormInfo {
  int Type;               // built-in type number
  const char* TypeName;   // entry of BuiltinTypeNames
  const char* Structure;  // built-in structure definition
  int Size;               // value bytes
  const char* FormClass;
  const char* Resource;   // dialog template
  const char* Caption;    // "%s": the variable or member name
  const char* HelpKey;
  int ReadOnly;           // 0 not taken, 1 taken, 2 taken but always clear
};
// The entry of a type, or null for a type without a parameter form.
const ParamFormInfo* FindParamForm(int type);
int ParamFormCount();
const ParamFormInfo& ParamFormAt(int i);  // i checked: out of range gives the first

// Writes the initial values of a new value of the type into a zero-filled
// buffer of size bytes (members beyond size are left); false for a type
// without a parameter form or a buffer smaller than the value.
bool InitParamValue(int type, unsigned char* value, std::size_t size);

// Key-digit masks: key value 0x10000 | (1 << key bit); the empty mask is 0.
inline constexpr std::uint32_t kKeyDigitMarker = 0x10000;
inline constexpr std::uint32_t kAllKeyDigits = 0x1FFFF;
// Key bit of a key character ("1".."9" 1..9, "0" 10, "*" 11, "#" 12,
// "A".."C" 13..15, "D" 0); -1 for another character.
int KeyDigitBit(char key);
std::uint32_t KeyDigitValue(char key);  // 0 for a character that is no key
bool KeyInDigitMask(std::uint32_t mask, char key);

// The key columns of the key grids: "1".."9", "0", "*", "#", "A".."D".
inline constexpr int kGridKeyCount = 16;
extern const char kGridKeys[kGridKeyCount];
// Key-digit value and key-map bit of grid column k (0 for k out of range
// and -1 for the bit).
std::uint32_t GridKeyDigitValue(int k);
int GridKeyMapBit(int k);

// Key-map masks: bit i for key i of "1".."9", "*", "0", "#", "A".."D",
// "SK1".."SK12".
inline constexpr int kKeyMapKeyCount = 28;
inline constexpr std::uint32_t kDialPadKeys = 0xFFF;
inline constexpr std::uint32_t kLetterKeys = 0xF000;
inline constexpr std::uint32_t kSoftKeys = 0xFFF0000;
// Name of key i, "" out of range.
const char* KeyMapKeyName(int i);
// The text of a key-map mask: keys in order, "," between them, runs of three
// or more as "first-last".
std::string FormatKeyMask(std::uint32_t mask);
// The assignment rule after mask n (1..count-1) of masks[0..count-1] was
// edited: every other mask loses its keys, then mask 0 becomes the
// complement of the others. False (nothing changed) when n is out of range.
bool AssignKeyMasks(std::uint32_t* masks, int count, int n);
// The OR of masks 1..count-1 except mask n.
std::uint32_t OtherKeyMasks(const std::uint32_t* masks, int count, int n);

// Number of blocks of the active program that use the variable.
int CountBlocksUsingVariable(const char* name);

// One row of a parameter form's table: a numeric edit (3) or a check box
// (1) bound to a member of the value.
struct ParamRowSpec {
  const char* Name;
  int Control;
  int UIElement;
  int ScalarType;  // 2 smallinteger, 3 integer
  int Offset;
  double Min, Max;
  int InRange;
  const char* InitValue;
};

// The base of the parameter-structure forms: a private copy of the row
// table bound to the controls, set-up that shows the members, and Done that
// validates, stores the form's own controls and the rows, in that order.
class TParamForm : public TGenericForm {
 public:
  TParamForm(TWindow* parent, const char* name, void* value, int value_size, int read_only,
             const ParamRowSpec* rows, int row_count);
  ~TParamForm() override;

  void SetupWindow() override;
  bool CanClose() override;
  bool Find(TEventInfo& ev) override;
  // Puts back the value as it was when the form opened: forms that change
  // it while open (set-up normalising masks, members written before a
  // refused Done) leave nothing behind.
  void CmCancel() override;

  unsigned char* Value;
  int ValueBytes;
  int ReadOnly;
  bool Built = true;  // false when an allocation of the constructor failed

 protected:
  // The form's own controls: shown after the rows, stored before them.
  virtual void ShowOwn() {}
  virtual void StoreOwn() {}
  // Done's steps after validation (default: own controls, then the rows).
  virtual void DoneSteps();
  // A click on one of the form's controls (BN_CLICKED).
  virtual void Clicked(int id) {}
  bool ValidateRows();
  // ReadFormFields on the value; a negative code was reported.
  int ReadRows();
  void ShowRows();
  void ReportStoreError(int code);
  void BindRows();

  bool Checked(int id) const;
  void Check(int id, bool on);
  void EnableItem(int id, bool on);
  std::string ItemText(int id) const;
  void SetItemText(int id, const char* text);
  std::int16_t Get16(int offset) const;
  std::uint32_t Get32(int offset) const;
  void Put16(int offset, std::int16_t v);
  void Put32(int offset, std::uint32_t v);

  std::vector<int> RowControls;

 private:
  std::vector<unsigned char> opened_with_;
};

// Voice-recognition entry supervision (VRecParm).
class TVRecParmForm : public TParamForm {
 public:
  TVRecParmForm(TWindow* parent, const char* name, void* value, int read_only);
};
// Menu supervision (MenuParm).
class TMenuParmForm : public TParamForm {
 public:
  TMenuParmForm(TWindow* parent, const char* name, void* value, int read_only);
};
// Skip amounts for playing (PlayParm) and the file-error box 441.
class TPlayParm : public TParamForm {
 public:
  TPlayParm(TWindow* parent, const char* name, void* value, int read_only);

 protected:
  void ShowOwn() override;
  void StoreOwn() override;
};
// Speech-controlled playing (PlaySParm) with the radios 701/702.
class TPlaySParm : public TParamForm {
 public:
  TPlaySParm(TWindow* parent, const char* name, void* value);

 protected:
  void ShowOwn() override;
  void DoneSteps() override;
};
// The address-type filter (AddrFParm): fifteen switches and box 441 for all.
class TAdrTypeFilterDialog : public TParamForm {
 public:
  TAdrTypeFilterDialog(TWindow* parent, const char* name, void* value);
  bool Find(TEventInfo& ev) override;

 protected:
  void ShowOwn() override;
  void StoreOwn() override;
  void Clicked(int id) override;
};

// The rows of a form class's table (by class name), for tests and the
// opener's initial values; null for a class without rows.
const ParamRowSpec* ParamFormRows(const char* form_class, int* count);

// The form of a parameter-structure type on a value buffer of its size, as
// the catalogue names it (TMsgParm finds its value through its parent, the
// variable selection dialog). Null for a type without a form or when
// memory runs out. The caller sets caption and help key, runs and deletes it.
TGenericForm* MakeParamForm(int type, TWindow* parent, void* value, int read_only);
