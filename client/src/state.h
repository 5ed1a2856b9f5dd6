// The state of an application (complete, exported, lock owner, usage) and
// the rule table that maps every known state to one handler per operation.
#pragma once
#include <string>

namespace kxc {

class KXCorvalaApp;

enum LockOwner { LockedByMe = 0, LockedByOther = 1, LockedByNone = 2 };
enum Usage { NotInUse = 0, Assigned = 1, Imported = 2, ImportedAndAssigned = 3 };

class KXState {
 public:
  KXState() = default;
  KXState(int complete, int exported, int lockOwner, int usage)
      : complete_(complete), exported_(exported), lockOwner_(lockOwner), usage_(usage) {}
  virtual ~KXState() = default;
  int GetComplete() const { return complete_; }
  void SetComplete() { complete_ = 1; }
  void ClearComplete() { complete_ = 0; }
  void SetComplete(int v) { complete_ = v ? 1 : 0; }
  int GetExported() const { return exported_; }
  void SetExported() { exported_ = 1; }
  void ClearExported() { exported_ = 0; }
  void SetExported(int v) { exported_ = v ? 1 : 0; }
  int GetLockOwner() const { return lockOwner_; }
  void SetLockOwner(int v) { lockOwner_ = v; }
  bool IsLockedByMe() const { return lockOwner_ == LockedByMe; }
  bool IsLockedByOther() const { return lockOwner_ == LockedByOther; }
  int GetUsage() const { return usage_; }
  void SetUsage(int v) { usage_ = v; }
  bool IsAssigned() const { return usage_ == Assigned || usage_ == ImportedAndAssigned; }
  bool IsImported() const { return usage_ == Imported || usage_ == ImportedAndAssigned; }
  // Complete, lock owner and usage equal; exported takes no part.
  bool Matches(const KXState& other) const {
    return complete_ == other.complete_ && lockOwner_ == other.lockOwner_ && usage_ == other.usage_;
  }

 private:
  int complete_ = 0;
  int exported_ = 0;
  int lockOwner_ = LockedByNone;
  int usage_ = NotInUse;
};

// The operations of the rule table, in column order.
enum RuleOp {
  OpSaveIncomplete = 0,
  OpSaveComplete,
  OpSaveAsIncomplete,
  OpSaveAsComplete,
  OpExport,
  OpUndoExportIncomplete,
  OpUndoExportComplete,
  kRuleOps
};

// The target of a save-as.
struct SaveAsTarget {
  int customerId = 0;
  int appId = 0;
  std::string name;
  int volumeId = 0;
  int value = 0;
};

// The handlers a rule can name.
enum class Handler {
  Refuse,  // returns the cell's code
  SaveIncompletePlain,
  SaveIncompleteFromComplete,
  SaveCompletePlain,
  MakeComplete,
  CopyOverIncomplete,
  CopyOverIncompleteFromComplete,
  CopyOverComplete,
  TargetInUse,
  TargetLockedByOther,
  ExportIncomplete,
  ExportSave,
  ExportImported,
  UndoExportToIncomplete,
  UndoExportSaveComplete,
};

struct StateCell {
  Handler handler;
  int code;  // the refusal code of Refuse
};

struct StateEntry {
  const KXState* state;  // null ends the table
  const char* name;
  StateCell ops[kRuleOps];
};

// Runs one handler for the entry it was looked up in.
int RunHandler(const StateEntry& entry, const StateCell& cell, KXCorvalaApp& app, const SaveAsTarget* target);

class KXStateBehaviour {
 public:
  static KXStateBehaviour* Instance();
  static void Destroy();
  // The first entry whose state matches, made current; null when none.
  const StateEntry* Lookup(const KXState& state);
  int Run(RuleOp op, KXCorvalaApp& app, const SaveAsTarget* target = nullptr);
  const StateEntry* Current() const { return current_; }

 private:
  const StateEntry* current_ = nullptr;
};

// The table itself (ended by an entry whose state is null).
const StateEntry* StateTable();

// The handlers' questions; each answers true for Yes.
bool AskYesNo(const char* text);
void ShowMessage(const char* text);

}  // namespace kxc
