// The default-value forms of the voice-entry and voice-menu parameter
// types: keyboard digit entry (TEntryKParm), speech digit and menu entry
// (TEntrySParm, TMenuSParm), the other-options bits (TOtherParm) and the
// menu keypad switch (TMenuKParm). Each writes the value on Done only.
#pragma once

#include <cstdint>

#include <modeldlg/paramform.h>

class TEntryKParm : public TParamForm {
 public:
  static constexpr int kMasks = 8;
  static constexpr int kValueSize = 38;
  TEntryKParm(TWindow* parent, const char* name, void* value);
  // The working masks: 0 ignored keys, 1 accepted, 2 terminating, 3
  // terminating and saved, 4 aborting, 5 decimal, 6 first to abort, 7
  // terminating and appended.
  std::uint32_t Masks[kMasks] = {};

 protected:
  void ShowOwn() override;
  void StoreOwn() override;
  void Clicked(int id) override;

 private:
  void ShowMasks();
};

class TEntrySParm : public TParamForm {
 public:
  static constexpr int kValueSize = 16;
  TEntrySParm(TWindow* parent, const char* name, void* value, int value_size = kValueSize);

 protected:
  void ShowOwn() override;
  void StoreOwn() override;
  // The rows first; the check boxes only when they were stored.
  void DoneSteps() override;
};

class TMenuSParm : public TEntrySParm {
 public:
  static constexpr int kValueSize = 18;
  TMenuSParm(TWindow* parent, const char* name, void* value);

 protected:
  void ShowOwn() override;
  void StoreOwn() override;
};

class TOtherParm : public TParamForm {
 public:
  TOtherParm(TWindow* parent, const char* name, void* value);

 protected:
  void ShowOwn() override;
  void StoreOwn() override;
};

class TMenuKParm : public TParamForm {
 public:
  TMenuKParm(TWindow* parent, const char* name, void* value);

 protected:
  void ShowOwn() override;
  void StoreOwn() override;
};

// The form of types 9 (EntryKStruct), 10 (EntrySStruct), 11 and 25
// (EntryParm, MenuParm), 23 (MenuKParm), 24 (MenuSStruct), 36 and 37
// (FileParms, MailParms) and 14 (EntryParms) on a value of the type's size; null for another
// type. read_only (a constant's value) disables Done where the form takes it.
TGenericForm* MakeEntryParamForm(int type, TWindow* parent, void* value, int read_only = 0);
// Their templates, captions ("%s": the variable's name) and help keys.
struct EntryParamFormInfo {
  int Type;
  const char* Resource;
  const char* Caption;
  const char* HelpKey;
};
const EntryParamFormInfo* FindEntryParamForm(int type);

// The key definitions for use while playing ("DIALOG_PARM2" on the 48-byte
// record of the record-edit parameters): seven key masks as a grid of
// radios (row r, key k: 401 + 16 r + k), the skip amounts 545 to 548 and
// their units (513/514, 515/516), and 578 "terminate on all keys".
class Parm2Form : public TParamForm {
 public:
  static constexpr int kRecordSize = 48;
  static constexpr int kMasks = 7;
  static constexpr std::uint32_t kAllKeys = 0xFFFFF;
  Parm2Form(TWindow* parent, const char* name, void* record);

 protected:
  void ShowOwn() override;
  void StoreOwn() override;
  void Clicked(int id) override;

 private:
  void AllMode(bool on);
};

// The play-key runner of the record-edit parameters form: 1 after OK.
int RunPlayKeyDefinitions(TWindow* parent, unsigned char* record);

// The file-parameters and mail-parameters form ("DIALOG_FILEPARMS", 28
// bytes): one choice per key of 12 among ignore (417-428), top (401-412),
// skip forward (433-444), skip backward (449-460) and terminate (467-478);
// 483 terminates on all keys, 484 clears the type-ahead.
class TFileParmForm : public TParamForm {
 public:
  static constexpr int kValueSize = 28;
  static constexpr std::uint32_t kAllKeys = 0x10001;
  TFileParmForm(TWindow* parent, const char* name, void* value, int read_only);

 protected:
  void ShowOwn() override;
  void StoreOwn() override;
  void Clicked(int id) override;

 private:
  void AllMode(bool on);
};

// The entry-parameters form ("DIALOG_ENTRYPARMS", 139 bytes): one choice per
// key of 16 among accept (409-424), ignore (425-440), terminate (441-456),
// terminate and save (514-529), abort (457-472) and decimal point
// (492-507), the first keys to abort (474-489), the counts, the wait and the
// switches.
class TEntParmForm : public TParamForm {
 public:
  static constexpr int kValueSize = 139;
  TEntParmForm(TWindow* parent, const char* name, void* value, int read_only);

 protected:
  void ShowOwn() override;
  void StoreOwn() override;
};
