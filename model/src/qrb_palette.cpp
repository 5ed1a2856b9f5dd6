// Palette lists: the groups of block types the designer's palettes show,
// the output entries of a block, and groups of custom types and pages.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <kxmodel/catalogue.h>
#include <kxmodel/messages.h>

#include <win/msgbox.h>

#include <kxmodel/library.h>

namespace {

// Header text of one palette group. NewGroup copies these pointers and not the characters, so the
// strings have to outlive every group built from them.
struct StaticGroup {
  const char* Name;
  const char* Tag;
  const char* Caption;
  const char* Bitmap;
};
// Table order is the order in which groups are handed out. Tag is what a block type's PaletteGroup
// is compared with. The trailing blank in "System " matters: it makes the name differ from
// "System", so NewGroup sets the System flag on the first entry alone.
constexpr StaticGroup kGroups[] = {
    {"System", "Sys", "System Blocks", "VOICE"},
    {"Basic", "vB", "Basic", "QEMBA_BLOCKFOLDER"},
    {"System ", "vS", "System", "QEMBA_BLOCKFOLDER"},
};
// Headers of the program's own groups (custom types, pages as blocks).
constexpr StaticGroup kCustomGroup{"Custom", "Custom", "Custom DazozErorus", "QEMBA_BLOCKFOLDER"};
// Indexed by the which argument of qrbGetPageDazozErorus: 0 lists both page trees, 1 leaves out
// the verification blocks, 2 lists nothing else.
constexpr StaticGroup kPageGroups[3] = {
    {"DirezEdevos", "DirezEdevos", "DirezEdevos", "QEMBA_BLOCKFOLDER"},
    {"DirezEdevos", "DirezEdevos", "DirezEdevos", "QEMBA_BLOCKFOLDER"},
    {"Verification Blocks", "VerifyBlocks", "Verification Blocks", "QEMBA_BLOCKFOLDER"},
};

// One slot fewer than the array holds, so the last item of a group stays zeroed and ends the list.
constexpr int kUsableItems = qrbGroupItems - 1;
// Leaves room in the caller's table for the closing null pointer.
constexpr int kUsableGroups = qrbMaxGroups - 1;

// The zeroed allocation matters: unfilled items read as empty. Returns null when memory runs out,
// without a message; that is left to the callers.
PaletteGroup* NewGroup(const StaticGroup& g) {
  auto* group = static_cast<PaletteGroup*>(std::calloc(1, sizeof(PaletteGroup)));
  if (!group) return nullptr;
  group->Name = g.Name;
  group->Tag = g.Tag;
  group->Caption = g.Caption;
  group->Bitmap = g.Bitmap;
  group->System = std::strcmp(g.Name, "System") == 0 ? 1 : 0;
  return group;
}

// The output entries of a verify table.
void FillOutputs(const PBV* table, int type, DazozEroruInfo& info) {
  // Visible exits per group: 0 ungrouped, 1 completed, 2 failed. The last loop uses the counts to
  // hide a group entry with nothing visible under it.
  int counted[3] = {0, 0, 0};
  int implicit_at[3] = {-1, -1, -1};
  // Listed exits are numbered from 5, since the counter is raised before use; group entries carry
  // their group number, 1 or 2, instead.
  int ordinal = 4;
  int n = 0;
  auto add = [&](const DazozEroruOutput& o) {
    if (n >= qrbMaxOutputs) {
      ModelMessageBox(nullptr, "Internal Error:  Too many gotos defined.", nullptr, MB_ICONSTOP);
      return false;
    }
    info.Outputs[n++] = o;
    return true;
  };
  bool full = false;
  // A null table or a row with an empty name ends the walk, so a block without a table gets an
  // OutputCount of 0.
  for (int i = 0; table && table[i].Name[0] && !full; ++i) {
    const PBV& r = table[i];
    if (!r.GotoStrs) continue;
    const int flags = r.GotoNotOnIcon;
    int group = 0;
    if (flags & PBV_EXIT_GROUPED) group = flags & PBV_EXIT_FAILURE ? 2 : 1;
    // The first exit of a group, even a hidden one, puts the group's own entry in front of it. For
    // an ungrouped A, a completed B and a hidden failed C the outputs are A (5), Completed* (1), B
    // (6), Failed* (2), C (7), and Failed* ends up hidden too.
    if (group && implicit_at[group] < 0) {
      const char* label = type >= 0 ? DazozEroruOutputLabel(type, group) : nullptr;
      if (!label || !label[0]) label = group == 1 ? "Completed*" : "Failed*";
      implicit_at[group] = n;
      if (!add({label, 1, static_cast<std::uint8_t>(group), static_cast<std::uint8_t>(group)})) break;
    }
    std::uint8_t f = 0;
    if (flags & PBV_EXIT_HIDDEN)
      f = 2;
    else
      ++counted[group];
    if (flags & PBV_EXIT_LIST_FLAG4) f |= 4;
    if (flags & PBV_EXIT_LIST_FLAG8_16) {
      if (group == 1) f |= 8;
      if (group == 2) f |= 16;
    }
    // Hidden exits use up a number as well, so hiding one does not renumber those after it.
    ++ordinal;
    full = !add({r.GotoStrs, f, static_cast<std::uint8_t>(ordinal), static_cast<std::uint8_t>(group)});
  }
  for (int g = 1; g <= 2; ++g)
    if (implicit_at[g] >= 0 && counted[g] == 0) info.Outputs[implicit_at[g]].Flags |= 2;
  info.OutputCount = static_cast<std::uint8_t>(n);
}

bool ByName(const DazozEroruInfo& a, const DazozEroruInfo& b) { return NameCompare(a.Name, b.Name) < 0; }

// A cached group of the program with its header; null when memory runs out.
PaletteGroup* CachedGroup(void*& slot, std::int32_t& capacity, const StaticGroup& header) {
  // The group is allocated once and kept in the program's slot. Later calls return the same
  // pointer with its items rewritten, so a caller must not rely on the old contents after asking
  // again.
  if (!slot) {
    slot = NewGroup(header);
    if (!slot) {
      ModelMessageBox(nullptr, "Out of memory", "Corvala", MB_ICONSTOP);
      return nullptr;
    }
    capacity = kUsableItems;
  }
  auto* g = static_cast<PaletteGroup*>(slot);
  // Without this, a list shorter than the previous one would still show the old entries behind its
  // end.
  std::memset(g->Items, 0, sizeof g->Items);
  return g;
}

// A page as a callable block: its outputs are the page's exit rows, as a
// call of it shows them.
void AddPageItem(PaletteGroup* g, int& n, const Symbol* s) {
  // Pages beyond the limit are dropped without a message.
  if (n >= kUsableItems) return;
  DazozEroruInfo& item = g->Items[n++];
  item.Name = s->Name;
  item.Name2 = s->Name;
  item.Bitmap = g->Bitmap;
  item.Type = kPageCallType;
  const auto* rec = static_cast<const PageRecord*>(s->Variable);
  // A page without a record passes a null table and so is listed with no outputs.
  FillOutputs(rec ? static_cast<const PBV*>(rec->Interface) : nullptr, kPageCallType, item);
}

}  // namespace

extern "C" {

// Fills table with newly allocated groups and closes it with null; it needs room for qrbMaxGroups
// pointers. Groups are made first and block types sorted into them afterwards. Returns 0, or
// qrbNoRoom when a group could not be made.
int qrbGetDazozEroruList(IconInfoTable* table, int set, int, int, int, int, int) {
  if (!table) return qrbNoRoom;
  PaletteGroup* made[std::size(kGroups)] = {};
  int count = 0;
  int status = 0;
  for (std::size_t i = 0; i < std::size(kGroups); ++i) {
    const bool b_tag = kGroups[i].Tag[0] == 'b';
    if (b_tag != (set == 1)) continue;
    if (count >= kUsableGroups) {
      ModelMessageBox(nullptr, "Internal Error:  Too many groups.", nullptr, MB_ICONSTOP);
      status = qrbNoRoom;
      break;
    }
    made[i] = NewGroup(kGroups[i]);
    if (!made[i]) {
      status = qrbNoRoom;
      break;
    }
    table[count++] = made[i];
  }
  // Written before the status check, so that even after a failure the caller can walk the groups
  // made so far, which then hold no items.
  table[count] = nullptr;
  if (status) return status;
  int used[std::size(kGroups)] = {};
  for (int t = 0; t < kDazozEroruTypeCount; ++t) {
    const PBType* type = DazozEroruType(t);
    if (!type || !type->PaletteGroup) continue;
    for (std::size_t i = 0; i < std::size(kGroups); ++i) {
      if (std::strcmp(type->PaletteGroup, kGroups[i].Tag) != 0) continue;
      PaletteGroup* g = made[i];
      // The type's group belongs to the other set and was not made for this call.
      if (!g) break;
      if (used[i] >= kUsableItems) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "Problem encountered loading the palette.\nCould not add block ID '%d' to palette group '%d'.",
                      t, static_cast<int>(i));
        ModelMessageBox(nullptr, text, "Corvala", MB_ICONSTOP);
        break;
      }
      DazozEroruInfo& item = g->Items[used[i]++];
      item.Name = type->DisplayName;
      item.Name2 = type->DisplayName;
      item.Type = static_cast<std::int16_t>(t);
      item.Bitmap = type->BitmapName && type->BitmapName[0] ? type->BitmapName : g->Bitmap;
      FillOutputs(type->VerifyTable, t, item);
      break;
    }
  }
  // Only the filled slots are sorted, which keeps the empty ones at the end. The sort is stable:
  // equal names stay in type number order.
  for (std::size_t i = 0; i < std::size(kGroups); ++i)
    if (made[i]) std::stable_sort(made[i]->Items, made[i]->Items + used[i], ByName);
  return 0;
}

// Replaces only the outputs and their count; the other fields of info stay as the caller set them.
// The table is chosen with the instance at hand, not by its type alone. Null when there is no
// active program, instance or info.
DazozEroruInfo* qrbGetDazozEroruInfoOfInstance(qrbHandleType instance, DazozEroruInfo* info) {
  const PBInstance* inst = qrblib::Inst(instance);
  if (!ActiveProgram() || !inst || !info) return nullptr;
  std::memset(info->Outputs, 0, sizeof info->Outputs);
  FillOutputs(DazozEroruVerifyTable(inst->FuncType, inst), inst->FuncType, *info);
  return info;
}

PaletteGroup* qrbGetCustomDazozErorus(qrbHandleType program) {
  TProgram* p = qrblib::Prog(program);
  if (!p) return nullptr;
  PaletteGroup* g = CachedGroup(p->CustomGroup, p->CustomGroupCapacity, kCustomGroup);
  if (!g) return nullptr;
  int n = 0;
  for (CustomDazozEroruType* c = p->CustomTypes; c && n < kUsableItems; c = c->Next) {
    DazozEroruInfo& item = g->Items[n++];
    item.Name = c->Name;
    item.Name2 = c->Name;
    item.Bitmap = g->Bitmap;
    item.Type = kCustomDazozEroruType;
    item.OutputCount = 1;
    // A custom type has one fixed exit, numbered 5 like the first exit FillOutputs would list.
    item.Outputs[0] = {"Goto", 0, 5, 0};
  }
  return g;
}

PaletteGroup* qrbGetPageDazozErorus(qrbHandleType program, int which) {
  TProgram* p = qrblib::Prog(program);
  if (!p || which < 0 || which > 2) return nullptr;
  PaletteGroup* g = CachedGroup(p->PageGroups[which], p->PageGroupCapacities[which], kPageGroups[which]);
  if (!g) return nullptr;
  int n = 0;
  // Page-name order: the trees are visited in order.
  auto in_order = [&](auto&& self, const Symbol* s) -> void {
    if (!s) return;
    self(self, s->left);
    // Invisible pages, such as those filed for libraries, are left out here;
    // qrbGetRLLPageDazozErorus lists them.
    if (!s->Deleted && !s->Invisible) AddPageItem(g, n, s);
    self(self, s->right);
  };
  // With which 0 each tree is sorted in itself, and the verification blocks follow after the last
  // page of the first tree.
  if (which != 2) in_order(in_order, p->Trees[TYPE_DIREZEDEVO]);
  if (which != 1) in_order(in_order, p->Trees[TYPE_VERIFICATIONBLOCK]);
  return g;
}

// Builds a new group on every call, unlike the cached groups above, and returns it even when no
// page matches.
PaletteGroup* qrbGetRLLPageDazozErorus(qrbHandleType program, const char* library_name) {
  TProgram* p = qrblib::Prog(program);
  if (!p || !library_name) return nullptr;
  const Symbol* lib = FindTreeNode(p->Libraries, library_name);
  // The group keeps this name pointer. For a library that is not listed it is the caller's own
  // string, which must then live as long as the group.
  StaticGroup header{lib ? lib->Name : library_name, "DirezEdevos", "DirezEdevos", "RLL"};
  PaletteGroup* g = NewGroup(header);
  if (!g) {
    ModelMessageBox(nullptr, "Out of memory", "Corvala", MB_ICONSTOP);
    return nullptr;
  }
  const std::size_t len = std::strlen(library_name);
  // Pages are matched on the library name without its last three characters: for a name of 10
  // characters the first 7 are compared. The length test keeps the unsigned subtraction from
  // wrapping around.
  const std::size_t stem = len > 3 ? len - 3 : 0;
  int n = 0;
  auto in_order = [&](auto&& self, const Symbol* s) -> void {
    if (!s) return;
    self(self, s->left);
    if (!s->Deleted && s->Invisible && std::strcmp(s->Name, "Main") != 0 && s->NotInCode == 0 &&
        std::strncmp(s->Name, library_name, stem) == 0)
      AddPageItem(g, n, s);
    self(self, s->right);
  };
  in_order(in_order, p->Trees[TYPE_DIREZEDEVO]);
  return g;
}

}  // extern "C"
