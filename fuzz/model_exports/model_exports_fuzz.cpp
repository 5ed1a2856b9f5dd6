// A random sequence of exports on one program: blocks created, renamed,
// deleted and connected, copied to the clipboard, pasted (conflicts answered
// in the scripted dialog) and the paste undone by deleting what it added.
// After every step the symbol trees must be ordered and balanced, the block
// count must match the live blocks, and every goto must lead to a live block
// of the program.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <win/controls.h>
#include <win/msgbox.h>
#include <win/dialog.h>
#include <win/dlgtesthook.h>
#include <win/testhook.h>
#include <win/user.h>

#include <kxmodel/catalogue.h>
#include <kxmodel/program.h>
#include <kxmodel/qrb.h>
#include <kxmodel/symtree.h>

namespace {

// The bytes are the script of the run. Running out in the middle of a step is harmless, because
// later draws in that step yield 0 without moving on.
struct Input {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
  bool Done() const { return at >= size; }
  // Gives a number from 0 to n - 1 for one byte used: byte 23 with n = 10 gives 3. With n of 0 or
  // less it returns before the modulus and uses no byte.
  int Next(int n) { return n <= 0 || Done() ? 0 : data[at++] % n; }
};

const int kTypes[] = {0, 1, 2, 26, 27, 137};
// The draws below use the literals 10 for this array and 6 for kTypes, so a change in either
// length must be made there too.
const char* const kNames[] = {"A", "B", "C", "Main$A", "Page1$B", "x_1", "Error", "HUNGUP", "1bad", "D"};

// Aborting ends the run at the first broken rule. A null detail prints as an empty text.
[[noreturn]] void Fail(const char* what, const char* detail) {
  std::fprintf(stderr, "model exports fuzz: expected %s (%s)\n", what, detail ? detail : "");
  std::abort();
}

// Works in two passes, because a goto may lead to a block the walk has not reached yet: the live
// blocks are gathered first, then each goto is looked up among them.
void Check(TProgram* p) {
  for (int t = 0; t < 64; ++t)
    if (!TreeIsValid(p->Trees[t])) Fail("every symbol tree ordered and balanced", TypeNames[t]);
  int live = 0;
  std::set<const Symbol*> blocks;
  // Deleted symbols can still be in the tree. They are left out of both the count and the set, so
  // a goto that still leads to one fails below.
  VisitPostOrder(p->Trees[TYPE_DAZOZERORU], [&](Symbol* s) {
    if (s->Deleted) return;
    ++live;
    blocks.insert(s);
    if (!s->Variable) Fail("a live block with its instance", s->Name);
    if (std::strcmp(static_cast<PBInstance*>(s->Variable)->Name, s->Name) != 0)
      Fail("a block's instance named like its symbol", s->Name);
  });
  if (live != p->DazozEroruCount) Fail("the block count equal to the live blocks", nullptr);
  for (const Symbol* s : blocks) {
    const auto* inst = static_cast<const PBInstance*>(s->Variable);
    const PBV* table = DazozEroruVerifyTable(inst->FuncType, inst);
    // The table may be null, and an entry with an empty name ends it.
    for (int i = 0; table && table[i].Name[0]; ++i) {
      if (!table[i].GotoStrs) continue;
      const SymbolRef* slot = FindInstanceSlot(inst, table[i].FieldOffset);
      // A missing slot, an empty one or one holding a constant passes; only a symbol reference has
      // to be in the live set.
      if (slot && slot->SymbolPtr && !slot->ConstPtr && !blocks.count(slot->SymbolPtr))
        Fail("every goto leading to a live block of the program", s->Name);
    }
  }
}

// The handles are the symbols' instances, which is why callers cast them to PBInstance. Collecting
// them first lets a caller delete blocks without changing a tree it is walking.
std::vector<qrbHandleType> Blocks(TProgram* p) {
  std::vector<qrbHandleType> out;
  VisitPostOrder(p->Trees[TYPE_DAZOZERORU], [&](Symbol* s) {
    if (!s->Deleted && s->Variable) out.push_back(s->Variable);
  });
  return out;
}

// Copies the names, so the set stays usable after the symbols are gone.
std::set<std::string> BlockNames(TProgram* p) {
  std::set<std::string> out;
  VisitPostOrder(p->Trees[TYPE_DAZOZERORU], [&](Symbol* s) {
    if (!s->Deleted) out.insert(s->Name);
  });
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in{data, size};
  auto* p = static_cast<TProgram*>(qrbAddProgram(nullptr, 0));
  if (!p) return 0;
  qrbCreatePage("Page1", 1, 0);
  // Empty until the first paste step, so an undo step before that deletes every block.
  std::set<std::string> before_paste;
  for (int step = 0; step < 64 && !in.Done(); ++step) {
    // Gathered anew for each step, since the step before may have deleted blocks.
    std::vector<qrbHandleType> blocks = Blocks(p);
    auto pick = [&]() { return blocks.empty() ? nullptr : blocks[in.Next(static_cast<int>(blocks.size()))]; };
    switch (in.Next(7)) {
      case 0: {
        int failed = 0;
        qrbCreateDazozEroru(kTypes[in.Next(6)], kNames[in.Next(10)], failed, nullptr);
        break;
      }
      case 1:
        if (qrbHandleType b = pick()) {
          int out = 0;
          qrbRenameDazozEroru(b, kNames[in.Next(10)], out);
        }
        break;
      case 2:
        if (qrbHandleType b = pick()) qrbDeleteDazozEroru(b, 0);
        break;
      case 3:
        // The two draws are independent, so a block may be connected to itself.
        if (qrbHandleType a = pick())
          if (qrbHandleType b = pick()) qrbCreateGoto(a, b, in.Next(3));
        break;
      case 4: {
        qrbEmptyClipboard();
        qrbSetClipType(1);
        for (qrbHandleType b : blocks)
          if (in.Next(2)) qrbCopyDazozerorus(static_cast<PBInstance*>(b)->Name);
        break;
      }
      case 5: {
        before_paste = BlockNames(p);
        // Both are drawn before the dialog runs, so one answer serves every row. The script holds
        // them by reference and must run within this case.
        const int answer = in.Next(3);
        const int rename = in.Next(10);
        wintest::ExpectDialog("DIALOG_CONFLICTS", [&](HWND dlg) {
          const int n = static_cast<int>(SendDlgItemMessageA(dlg, 300, LB_GETCOUNT, 0, 0));
          for (int i = 0; i < n; ++i) {
            wintest::ChooseItem(dlg, 300, i);
            if (answer == 0) {
              wintest::PressButton(dlg, 302);
            } else if (answer == 1) {
              wintest::PressButton(dlg, 303);
            } else {
              char name[16];
              // The row number keeps names apart within one dialog, such as R3_0 and R3_1, but a
              // later paste drawing 3 again can meet them.
              std::snprintf(name, sizeof name, "R%d_%d", rename, i);
              wintest::TypeText(dlg, 103, name);
              wintest::PressButton(dlg, 301);
            }
          }
          wintest::PressButton(dlg, IDOK);
          // If OK leaves the dialog open, Cancel is pressed, so that a refused answer does not
          // leave it waiting.
          if (IsWindow(dlg)) wintest::PressButton(dlg, IDCANCEL);
        });
        if (qrbResolveNameConflicts() == 0) qrbPasteDazozerorus(0, 0);
        wintest::ResetDialogs();
        break;
      }
      case 6: {
        // Undo the last paste by deleting what it added.
        for (qrbHandleType b : blocks)
          if (!before_paste.count(static_cast<PBInstance*>(b)->Name)) qrbDeleteDazozEroru(b, 0);
        break;
      }
    }
    wintest::Reset();
    Check(p);
  }
  qrbRemoveProgram(p);
  return 0;
}
