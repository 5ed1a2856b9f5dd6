// The key-grid parameter forms: one row of radio buttons (or check boxes)
// per action, one column per telephone key; Done turns the grid into key
// masks.
#pragma once

#include <modeldlg/paramform.h>

class TVarPick;

// ToneParm: key-map masks Accept, Ignore, TermMask, TermKeepMask.
class TToneParmForm : public TParamForm {
 public:
  TToneParmForm(TWindow* parent, const char* name, void* value, int read_only);

 protected:
  void ShowOwn() override;
  void StoreOwn() override;
  void Clicked(int id) override;
};

// RecordParm: the termination boxes and the menu-key rows.
class TRecParmForm : public TParamForm {
 public:
  TRecParmForm(TWindow* parent, const char* name, void* value, int read_only);

 protected:
  void ShowOwn() override;
  void StoreOwn() override;
  void Clicked(int id) override;
};

// MulMailParm: ten action rows and "Ignore", the playing order.
class TMulParmForm : public TParamForm {
 public:
  TMulParmForm(TWindow* parent, const char* name, void* value, int read_only);

 protected:
  void ShowOwn() override;
  void StoreOwn() override;
  void Clicked(int id) override;
};

// MsgParm: its value is that of the variable chosen in its parent, which
// must be the variable selection dialog; otherwise the form has no value
// and only Cancel closes it.
class TMsgParm : public TParamForm {
 public:
  TMsgParm(TWindow* parent, const char* name);

 protected:
  void ShowOwn() override;
  void StoreOwn() override;
  void Clicked(int id) override;

 private:
  void EnableKeys(bool on);
};
