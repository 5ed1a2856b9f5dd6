// Palette icons: one DazozEroruIcon per block type of the model's palette
// table, held in named groups (GroupIcon); Icons is one set of groups.
#pragma once
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <bids/list.h>
#include <kxmodel/qrb.h>

#include <flow/flowobject.h>

class BitmapObject;

namespace flow {

class Icon : public UIObject {
 public:
  Icon(const char* name, const char* label, const char* bitmap);
  const char* GetName() const { return name_; }
  const char* GetLabel() const { return label_; }
  const char* GetBitmapName() const { return bitmap_; }
  // The bitmap of the process-wide bitmap list, taken on first use.
  BitmapObject* GetBitmap();

 protected:
  const char* name_;
  const char* label_;
  const char* bitmap_;
  BitmapObject* bitmap_object_ = nullptr;
};

class DazozEroruIcon : public Icon {
 public:
  explicit DazozEroruIcon(const DazozEroruInfo* info);
  bids::classType isA() const override { return kDazozEroruIconClass; }
  const DazozEroruInfo* GetInfo() const { return info_; }
  int GetType() const { return info_ ? info_->Type : 0; }
  // The default name of a new block of this type into the 20-byte buffer.
  int MakeUniqueName(char* buffer) const;

 private:
  const DazozEroruInfo* info_;
};

class GroupIcon : public Icon {
 public:
  explicit GroupIcon(const PaletteGroup* group);
  // A group of its own (the library group): name, label and bitmap copied.
  GroupIcon(const char* name, const char* label, const char* bitmap, bool system);
  bids::classType isA() const override { return kGroupIconClass; }
  bool CanDrag() const override { return false; }
  bool IsShown() const override { return !system_; }

  DazozEroruIcon* FindIcon(int type) const;
  // The icons in the record's order.
  std::vector<DazozEroruIcon*> IconsInGroup() const { return icons_.itemsAs<DazozEroruIcon>(); }
  void AddIcon(DazozEroruIcon* icon) { icons_.add(icon); }
  // An icon over a copy of the info named name (library and page groups),
  // its name and output labels copied too; null when memory ran out.
  DazozEroruIcon* AddOwnIcon(const DazozEroruInfo& info, const char* name);
  // Empties the icon list; the icons stay alive with the group, since blocks
  // may still show them.
  void ClearIcons();
  const PaletteGroup* GetRecord() const { return group_; }

 private:
  const PaletteGroup* group_ = nullptr;
  std::string own_name_, own_label_, own_bitmap_;
  bool system_ = false;
  bids::List icons_;
  std::vector<std::unique_ptr<DazozEroruIcon>> retired_;
  struct OwnInfo {
    DazozEroruInfo info;
    std::string name;
    std::vector<std::string> labels;
  };
  std::deque<OwnInfo> own_infos_;
};

// One icon set: the groups of a palette table, in table order.
class Icons {
 public:
  // From a null-ended table of group records (kept by the caller).
  explicit Icons(const IconInfoTable* table);
  // From the model's palette of the selection (0 current, 1 obsolete): the
  // table is asked of the model and kept by the set.
  static Icons* FromModel(int selection, int server_version_ok);
  ~Icons();
  Icons(const Icons&) = delete;
  Icons& operator=(const Icons&) = delete;

  DazozEroruIcon* FindIcon(int type) const;
  std::vector<GroupIcon*> Groups() const;

 private:
  Icons() = default;
  std::vector<GroupIcon*> groups_;
  IconInfoTable table_[qrbMaxGroups] = {};
  bool owns_table_ = false;
};

// The base name of default block names for a type ("Block" for any other).
const char* BlockNameBase(int type);

}  // namespace flow
