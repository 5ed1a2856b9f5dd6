// Reading and writing one block parameter through its row, the rows' change
// tables, initial values, exits and the finished test.
#pragma once

#include <cstddef>

#include <win/types.h>

#include <kxedit/pbv.h>
#include <kxmodel/records.h>

class TProgram;

class TDazozEroruEntries {
 public:
  // table null: the block's own table (its private table, else its type's).
  // program null: the active program.
  TDazozEroruEntries(PBInstance* instance, int notify, const PBV* table, int retest,
                     TProgram* program = nullptr);
  // Binds the block a DazozEroru symbol holds; nothing for another kind.
  TDazozEroruEntries(Symbol* symbol, int notify, const PBV* table, int retest,
                     TProgram* program = nullptr);

  PBInstance* Instance() const { return instance_; }
  const PBV* Table() const { return table_; }
  int RowCount() const;
  bool Changed() const { return changed_ != 0; }

  int FindRow(const char* name) const;
  // value: an int for check boxes and radio groups (the button counted from
  // 1), a text for edit fields and combo boxes. 1 stored; 0 for a bad row or
  // value, or when memory ran out; a negative code of the message table when
  // the value check refused the text (a constant that does not parse, a
  // text too long for its field).
  int Set(int row, const void* value);
  int SetByName(const char* name, const void* value);
  int SetFromText(int row, const char* text);
  // Fills out (an int for check boxes and radio groups, else a text of
  // out_size bytes) and returns the value place; null for a bad row.
  void* Get(int row, void* out, std::size_t out_size);
  void* GetByName(const char* name, void* out, std::size_t out_size);
  void* GetAsText(int row, char* out, std::size_t out_size);
  // 1 valid, 0 not; errors are shown when a window is given.
  int Verify(int row, const char* text, HWND window);
  int VerifyByName(const char* name, const char* text, HWND window);
  int ExecuteChangeTables();
  // 1; 0 as for Set; a refused value's code from an action's Set.
  int RunChangeTable(int row);

 private:
  bool ValidRow(int row) const;
  PBV* MakePrivate();
  int RunActions(int source_row, const ChangeAction* actions);
  int ApplyAction(int source_row, const ChangeAction& a);
  void NoteExitChange();

  PBInstance* instance_ = nullptr;
  const PBV* table_ = nullptr;
  TProgram* program_ = nullptr;
  int notify_ = 0;
  int retest_ = 0;
  int changed_ = 0;
  int depth_ = 0;  // nesting of change tables that set rows with tables
  // The row count of the table last counted (a table's row names never change).
  mutable const PBV* counted_table_ = nullptr;
  mutable int counted_rows_ = 0;
};

// Bytes of the value buffer an edit row keeps for a constant: the string
// size of a string row, else the wider of the type's scalar and value sizes
// (an item number of a voice row is five bytes of text), at least one.
int ConstantBufferSize(const PBV& row);

// Gives a new block its initial values (no change table runs). 1, or 0 when
// memory runs out.
int ApplyInitValues(PBInstance* instance, const PBV* table, TProgram* program = nullptr);
// The program file's name for running a bound block's change tables after
// reading it: ExecuteChangeTables.
int ApplyRowDependencies(TDazozEroruEntries& entries);
int SetBlockOutput(const char* target, int exit_number, PBInstance* instance,
                   TProgram* program = nullptr);
void ClearBlockOutput(PBInstance* instance, int exit_number, TProgram* program = nullptr);
int IsDazozEroruUnfinished(PBInstance* instance, TProgram* program = nullptr);
void PrepareDazozEroruCheck(PBInstance* instance);

// The kinds mask of a row (its Allowed1 .. StructNum).
SymbolKindMask RowKinds(const PBV& row);
