/*
 * Builds the palette as sets of group icons, each holding the block icons of one group, from a
 * caller's table or from one the model fills. The icons keep raw pointers to descriptions stored
 * elsewhere, so that storage must outlive them. When memory runs out while groups are being
 * filled, a message is shown and the set keeps what it has so far.
 */
#include <flow/icons.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <flow/host.h>

#include "messages.h"

namespace flow {

// ---- Icon ----

Icon::Icon(const char* name, const char* label, const char* bitmap) : name_(name), label_(label), bitmap_(bitmap) {}

BitmapObject* Icon::GetBitmap() {
  // A null answer is not remembered, so an icon first asked under the fallback host can still get
  // its bitmap once the shell's host is set.
  if (!bitmap_object_ && bitmap_) bitmap_object_ = Host().GetBitmap(bitmap_);
  return bitmap_object_;
}

// ---- DazozEroruIcon ----

DazozEroruIcon::DazozEroruIcon(const DazozEroruInfo* info)
    : Icon(info ? info->Name : nullptr, info ? info->Name2 : nullptr, info ? info->Bitmap : nullptr), info_(info) {}

namespace {
struct BaseRow {
  int type;
  const char* base;
};
constexpr BaseRow kBases[] = {
    {393, "Announcement"}, {394, "Call_Transfer"}, {395, "Day_Control"},   {397, "Expr_Vce_Msg"},
    {398, "Fax_Send"},     {399, "FIM"},           {402, "Menu"},          {403, "Lang_Select"},
    {404, "MultimediaMsg"}, {405, "Thru_Dial"},    {406, "Time_Control"},  {407, "VIM"},
    {410, "Date_Control"}, {411, "Pwd_Check"},     {412, "Expr_Fax_Msg"},  {413, "Fax_Select"},
    {414, "SA_Msg"},       {415, "Custom_Cmds"},   {409, "ImportedPB"},    {416, "Voice_Form"},
};
}  // namespace

const char* BlockNameBase(int type) {
  for (const BaseRow& r : kBases)
    if (r.type == type) return r.base;
  return "Block";
}

// Tries 1, 2, 3 and so on after the type's base name until the model finds no block of that name.
// The buffer must hold 20 bytes.
int DazozEroruIcon::MakeUniqueName(char* buffer) const {
  const char* base = BlockNameBase(GetType());
  const std::size_t base_len = std::strlen(base);
  for (unsigned n = 1;; ++n) {
    std::memset(buffer, 0, 20);
    char digits[12];
    const int d = std::snprintf(digits, sizeof digits, "%u", n);
    // The base gives way to the digits so that a name has at most 15 characters: "Call_Transfer"
    // (13) with 7 stays whole, while with 100 it is cut to 12 and gives "Call_Transfe100".
    const std::size_t keep = base_len + static_cast<std::size_t>(d) < 16 ? base_len : 15 - static_cast<std::size_t>(d);
    std::memcpy(buffer, base, keep);
    std::memcpy(buffer + keep, digits, static_cast<std::size_t>(d));
    if (!qrbFindDazozEroru(buffer, 0, 0)) return 0;
  }
}

// ---- GroupIcon ----

GroupIcon::GroupIcon(const PaletteGroup* group)
    : Icon(group->Name, group->Caption, group->Bitmap), group_(group), system_(group->System != 0) {
  icons_.ownsElements(true);
  int count = 0;
  while (count < qrbGroupItems && group->Items[count].Name) ++count;
  // Goes from the last item to the first, so a group cut short by lack of memory lacks its leading
  // items.
  for (int i = count - 1; i >= 0; --i) {
    auto* icon = new (std::nothrow) DazozEroruIcon(&group->Items[i]);
    if (!icon) {
      ShowFlowMessage(kMsgIconMemory, MB_ICONEXCLAMATION);
      break;
    }
    icons_.add(icon);
  }
}

GroupIcon::GroupIcon(const char* name, const char* label, const char* bitmap, bool system)
    : Icon(nullptr, nullptr, nullptr), own_name_(name), own_label_(label), own_bitmap_(bitmap), system_(system) {
  icons_.ownsElements(true);
  // The base class holds plain pointers, and it is built before the own strings exist, so they are
  // set here. Changing those strings later would leave the pointers stale.
  name_ = own_name_.c_str();
  label_ = own_label_.c_str();
  bitmap_ = own_bitmap_.c_str();
}

DazozEroruIcon* GroupIcon::FindIcon(int type) const {
  for (bids::List::Iterator it(icons_); it; it++) {
    auto* icon = static_cast<DazozEroruIcon*>(it.current());
    if (icon->GetInfo() && icon->GetInfo()->Type == type) return icon;
  }
  return nullptr;
}

DazozEroruIcon* GroupIcon::AddOwnIcon(const DazozEroruInfo& info, const char* name) {
  try {
    OwnInfo& own = own_infos_.emplace_back(OwnInfo{info, name ? name : "", {}});
    DazozEroruInfo& copy = own.info;
    // The copy must point at strings the group owns, as the caller's may not last. The icon keeps
    // the copy's address, so own_infos_ must not move its elements.
    copy.Name = own.name.c_str();
    copy.Name2 = own.name.c_str();
    const int outputs = copy.OutputCount < qrbMaxOutputs ? copy.OutputCount : qrbMaxOutputs;
    own.labels.resize(static_cast<std::size_t>(outputs));
    for (int i = 0; i < outputs; ++i)
      if (copy.Outputs[i].Label) {
        own.labels[static_cast<std::size_t>(i)] = copy.Outputs[i].Label;
        copy.Outputs[i].Label = own.labels[static_cast<std::size_t>(i)].c_str();
      }
    auto* icon = new DazozEroruIcon(&copy);
    icons_.add(icon);
    return icon;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void GroupIcon::ClearIcons() {
  for (DazozEroruIcon* icon : icons_.itemsAs<DazozEroruIcon>()) {
    icons_.detach(icon);
    // Retired icons are kept rather than deleted here, so pointers to them held elsewhere stay
    // valid after the clear.
    retired_.emplace_back(icon);
  }
}

// ---- Icons ----

Icons::Icons(const IconInfoTable* table) {
  for (int i = 0; table && i < qrbMaxGroups && table[i]; ++i) {
    auto* g = new (std::nothrow) GroupIcon(table[i]);
    if (!g) {
      ShowFlowMessage(kMsgGroupIconMemory, MB_OK);
      break;
    }
    groups_.push_back(g);
  }
}

Icons* Icons::FromModel(int selection, int server_version_ok) {
  auto* set = new (std::nothrow) Icons();
  if (!set) return nullptr;
  set->owns_table_ = true;
  qrbGetDazozEroruList(set->table_, selection, 0, 0, 0, server_version_ok, 0);
  for (int i = 0; i < qrbMaxGroups && set->table_[i]; ++i) {
    auto* g = new (std::nothrow) GroupIcon(set->table_[i]);
    if (!g) {
      ShowFlowMessage(kMsgGroupIconMemory, MB_OK);
      break;
    }
    set->groups_.push_back(g);
  }
  return set;
}

Icons::~Icons() {
  // Groups go first because their icons point into the table entries freed next.
  for (GroupIcon* g : groups_) delete g;
  if (owns_table_)
    for (PaletteGroup*& g : table_) {
      std::free(g);
      g = nullptr;
    }
}

DazozEroruIcon* Icons::FindIcon(int type) const {
  for (GroupIcon* g : groups_)
    if (DazozEroruIcon* icon = g->FindIcon(type)) return icon;
  return nullptr;
}

std::vector<GroupIcon*> Icons::Groups() const { return groups_; }

}  // namespace flow
