/*
 * Decides what a save, save-as, export or undo of an export does from the state an application is
 * in, and carries it out. Lookup finds the row of kTable that matches the state and keeps it as
 * current; Run then takes the cell of the operation, and RunHandler returns its refusal code or
 * calls one of the small functions above the table. Those functions work on the application object
 * and the flags in app.state, while the row stays as it is. So a caller has to look the state up
 * before Run, and again once the state has changed.
 */
#include "state.h"

#include "session.h"

#include <mfc/afxwin.h>

namespace kxc {
namespace {

// Built by the first Instance call and freed by Destroy, which puts null back so that a later
// Instance starts anew. A pointer kept from before Destroy is no longer valid.
KXStateBehaviour* g_behaviour = nullptr;

const char* const kMakeIncomplete = "You are making a complete application incomplete, do you want to continue?";

int SaveIncompletePlain(const StateEntry&, KXCorvalaApp& app, const SaveAsTarget*) {
  return app.realFileSaveIncomplete(0);
}

// The question comes before the save, so a No leaves file and flags alone. A failed save returns
// its code before the flags are cleared here, and the state goes on saying complete.
int SaveIncompleteFromComplete(const StateEntry&, KXCorvalaApp& app, const SaveAsTarget*) {
  if (!AskYesNo(kMakeIncomplete)) return KX_ANSWER_NO;
  int rc = app.realFileSaveIncomplete(1);
  if (rc) return rc;
  app.state.ClearComplete();
  if (app.state.GetExported()) app.state.ClearExported();
  return 0;
}

int SaveCompletePlain(const StateEntry&, KXCorvalaApp& app, const SaveAsTarget*) {
  return app.realFileSaveComplete(0);
}

int MakeComplete(const StateEntry&, KXCorvalaApp& app, const SaveAsTarget*) {
  int rc = app.realFileSaveComplete(1);
  if (rc == 0) app.state.SetComplete();
  return rc;
}

// Shared by the three save-as handlers, which differ in the complete argument and in whether they
// ask first. Run's target defaults to null, so it is checked here before its fields are read.
int CopyOver(KXCorvalaApp& app, const SaveAsTarget* t, int complete) {
  if (!t) return KX_FAILED;
  return app.copy(0, t->customerId, t->appId, 0, t->name, t->volumeId, complete, 0);
}

int CopyOverIncomplete(const StateEntry&, KXCorvalaApp& app, const SaveAsTarget* t) { return CopyOver(app, t, 0); }

int CopyOverIncompleteFromComplete(const StateEntry&, KXCorvalaApp& app, const SaveAsTarget* t) {
  if (!AskYesNo(kMakeIncomplete)) return KX_ANSWER_NO;
  return CopyOver(app, t, 0);
}

int CopyOverComplete(const StateEntry&, KXCorvalaApp& app, const SaveAsTarget* t) { return CopyOver(app, t, 1); }

// Reads the usage from the row, not from the application. Usage 2 (Imported) gives
// KX_TARGET_IMPORTED; the other rows that come here have usage 1 or 3 and give KX_TARGET_IN_USE,
// so an application both imported and assigned counts as in use.
int TargetInUse(const StateEntry& entry, KXCorvalaApp&, const SaveAsTarget*) {
  return entry.state->GetUsage() == Imported ? KX_TARGET_IMPORTED : KX_TARGET_IN_USE;
}

// Returns 20, the code these same rows give for save-as incomplete, but tells the user the reason
// first.
int TargetLockedByOther(const StateEntry&, KXCorvalaApp&, const SaveAsTarget*) {
  ShowMessage("YOU MUST DO SAVE AS INSTEAD CUZ THE Target App IS Locked by another PC");
  return 20;
}

int ExportIncomplete(const StateEntry&, KXCorvalaApp& app, const SaveAsTarget*) {
  app.state.SetExported();
  int rc = app.realFileSaveComplete(3);
  if (rc == 0) app.state.SetComplete();
  return rc;
}

int ExportSave(const StateEntry&, KXCorvalaApp& app, const SaveAsTarget*) {
  if (app.state.GetExported()) return app.realFileSaveComplete(0);
  app.state.SetExported();
  return app.realFileSaveComplete(2);
}

int ExportImported(const StateEntry&, KXCorvalaApp& app, const SaveAsTarget*) {
  if (!AskYesNo("You are exporting an imported application, do you want to continue?")) return KX_ANSWER_NO;
  return app.realFileSaveComplete(0);
}

// Both flags are cleared after the save has returned 0, so after a No or a failed save they still
// describe the exported application.
int UndoExportToIncomplete(const StateEntry&, KXCorvalaApp& app, const SaveAsTarget*) {
  if (!AskYesNo(kMakeIncomplete)) return KX_ANSWER_NO;
  int rc = app.realFileSaveIncomplete(1);
  if (rc == 0) {
    app.state.ClearExported();
    app.state.ClearComplete();
  }
  return rc;
}

int UndoExportSaveComplete(const StateEntry&, KXCorvalaApp& app, const SaveAsTarget*) {
  // Goes by the application's own flag, not the row's: complete passes 4, incomplete passes 1, the
  // argument MakeComplete also uses.
  int rc = app.realFileSaveComplete(app.state.GetComplete() ? 4 : 1);
  if (rc == 0) {
    app.state.SetComplete();
    app.state.ClearExported();
  }
  return rc;
}

// The states of the table (exported is 0 in each).
const KXState s1(1, 0, LockedByNone, ImportedAndAssigned), s2(1, 0, LockedByNone, Assigned),
    s3(1, 0, LockedByNone, Imported), s4(1, 0, LockedByNone, NotInUse), s5(0, 0, LockedByNone, NotInUse),
    s6(1, 0, LockedByOther, ImportedAndAssigned), s7(1, 0, LockedByOther, Assigned),
    s8(1, 0, LockedByOther, Imported), s9(1, 0, LockedByOther, NotInUse), s10(0, 0, LockedByOther, NotInUse),
    s11(1, 0, LockedByMe, ImportedAndAssigned), s12(1, 0, LockedByMe, Assigned), s13(0, 0, LockedByMe, Assigned),
    s14(1, 0, LockedByMe, Imported), s15(1, 0, LockedByMe, NotInUse), s16(0, 0, LockedByMe, NotInUse);

// Columns: save incomplete, save complete, save-as incomplete, save-as
// complete, export, undo export incomplete, undo export complete.
#define R(n) StateCell{Handler::Refuse, n}
#define H(h) StateCell{Handler::h, 0}
// Cells are found by position, so their order must stay that of RuleOp. No two rows share
// complete, lock owner and usage, so the order of the rows does not affect a lookup. The null
// entry at the end stops the scan.
const StateEntry kTable[] = {
    {&s1, "LockedByNone+Imported+Assigned",
     {R(2), R(4), H(TargetInUse), H(CopyOverComplete), R(10), R(12), R(14)}},
    {&s2, "LockedByNone+Assigned",
     {R(2), R(4), H(TargetInUse), H(CopyOverComplete), R(10), R(12), R(14)}},
    {&s3, "LockedByNone+Imported",
     {R(2), R(4), H(TargetInUse), H(CopyOverComplete), R(10), R(12), R(14)}},
    {&s4, "LockedByNone+Complete+NotInUse",
     {R(2), R(4), H(CopyOverIncompleteFromComplete), H(CopyOverComplete), R(10), R(12), R(14)}},
    {&s5, "LockedByNone+Incomplete",
     {R(2), R(4), H(CopyOverIncomplete), H(CopyOverComplete), R(10), R(12), R(14)}},
    {&s6, "LockedByOther+Imported+Assigned",
     {R(2), R(4), R(20), H(TargetLockedByOther), R(10), R(12), R(14)}},
    {&s7, "LockedByOther+Assigned",
     {R(2), R(4), R(20), H(TargetLockedByOther), R(10), R(12), R(14)}},
    {&s8, "LockedByOther+Imported",
     {R(2), R(4), R(20), H(TargetLockedByOther), R(10), R(12), R(14)}},
    {&s9, "LockedByOther+Complete+NotInUse",
     {R(2), R(4), R(20), H(TargetLockedByOther), R(10), R(12), R(14)}},
    {&s10, "LockedByOther+Incomplete",
     {R(2), R(4), R(20), H(TargetLockedByOther), R(10), R(12), R(14)}},
    {&s11, "LockedByMe+Imported+Assigned",
     {R(68), H(SaveCompletePlain), R(5), R(7), H(ExportSave), R(22), R(23)}},
    {&s12, "LockedByMe+Assigned",
     {R(68), H(SaveCompletePlain), R(5), R(7), H(ExportSave), R(22), H(UndoExportSaveComplete)}},
    {&s13, "LockedByMe+Assigned",
     {R(68), H(SaveCompletePlain), R(5), R(7), H(ExportSave), R(22), R(23)}},
    {&s14, "LockedByMe+Imported",
     {R(68), H(SaveCompletePlain), R(5), R(7), H(ExportImported), R(22), R(23)}},
    {&s15, "LockedByMe+Complete+NotInUse",
     {H(SaveIncompleteFromComplete), H(SaveCompletePlain), R(5), R(7), H(ExportSave), H(UndoExportToIncomplete),
      H(UndoExportSaveComplete)}},
    {&s16, "LockedByMe+Incomplete",
     {H(SaveIncompletePlain), H(MakeComplete), R(5), R(7), H(ExportIncomplete), H(SaveIncompletePlain),
      H(UndoExportSaveComplete)}},
    {nullptr, nullptr, {}},
};
#undef R
#undef H

}  // namespace

const StateEntry* StateTable() { return kTable; }

KXStateBehaviour* KXStateBehaviour::Instance() {
  if (!g_behaviour) g_behaviour = new KXStateBehaviour;
  return g_behaviour;
}

void KXStateBehaviour::Destroy() {
  delete g_behaviour;
  g_behaviour = nullptr;
}

const StateEntry* KXStateBehaviour::Lookup(const KXState& state) {
  // Cleared first, so that a state without a row makes the next Run return KX_NO_STATE_RULE
  // instead of using the row of an earlier lookup.
  current_ = nullptr;
  for (const StateEntry* e = kTable; e->state; ++e)
    if (e->state->Matches(state)) {
      current_ = e;
      break;
    }
  return current_;
}

// A new Handler value needs a case here; without one its cells would end in KX_NO_STATE_RULE.
int RunHandler(const StateEntry& e, const StateCell& c, KXCorvalaApp& app, const SaveAsTarget* t) {
  switch (c.handler) {
    case Handler::Refuse: return c.code;
    case Handler::SaveIncompletePlain: return SaveIncompletePlain(e, app, t);
    case Handler::SaveIncompleteFromComplete: return SaveIncompleteFromComplete(e, app, t);
    case Handler::SaveCompletePlain: return SaveCompletePlain(e, app, t);
    case Handler::MakeComplete: return MakeComplete(e, app, t);
    case Handler::CopyOverIncomplete: return CopyOverIncomplete(e, app, t);
    case Handler::CopyOverIncompleteFromComplete: return CopyOverIncompleteFromComplete(e, app, t);
    case Handler::CopyOverComplete: return CopyOverComplete(e, app, t);
    case Handler::TargetInUse: return TargetInUse(e, app, t);
    case Handler::TargetLockedByOther: return TargetLockedByOther(e, app, t);
    case Handler::ExportIncomplete: return ExportIncomplete(e, app, t);
    case Handler::ExportSave: return ExportSave(e, app, t);
    case Handler::ExportImported: return ExportImported(e, app, t);
    case Handler::UndoExportToIncomplete: return UndoExportToIncomplete(e, app, t);
    case Handler::UndoExportSaveComplete: return UndoExportSaveComplete(e, app, t);
  }
  return KX_NO_STATE_RULE;
}

int KXStateBehaviour::Run(RuleOp op, KXCorvalaApp& app, const SaveAsTarget* target) {
  // op indexes ops directly, so it has to lie between 0 and 6; kRuleOps is the count, 7.
  if (!current_ || op < 0 || op >= kRuleOps) return KX_NO_STATE_RULE;
  return RunHandler(*current_, current_->ops[op], app, target);
}

// Anything but IDYES counts as No, a message box that could not be shown included, and the
// handlers that ask then stop.
bool AskYesNo(const char* text) { return AfxMessageBox(text, MB_YESNO) == IDYES; }
void ShowMessage(const char* text) { AfxMessageBox(text, MB_OK); }

}  // namespace kxc
