// The default item of a menu: one item a menu, shown in bold, which a
// double click on the menu's owner stands for.
#include "ctlimpl.h"

#include <map>

namespace {

struct DefaultItem {
  UINT item;
  bool byPosition;
};

std::map<HMENU, DefaultItem>& Defaults() {
  static std::map<HMENU, DefaultItem> d;
  return d;
}

// The position of the default item in the menu, or -1.
int DefaultPosition(HMENU h) {
  auto it = Defaults().find(h);
  if (it == Defaults().end() || !IsMenu(h)) return -1;
  int n = GetMenuItemCount(h);
  if (it->second.byPosition) return int(it->second.item) < n ? int(it->second.item) : -1;
  for (int i = 0; i < n; ++i)
    if (GetMenuItemID(h, i) == it->second.item) return i;
  return -1;
}

}  // namespace

BOOL SetMenuDefaultItem(HMENU h, UINT item, UINT byPosition) {
  if (!IsMenu(h)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (item == UINT(-1)) {
    Defaults().erase(h);
    return TRUE;
  }
  bool found = false;
  int n = GetMenuItemCount(h);
  if (byPosition) {
    found = int(item) < n && !(GetMenuState(h, item, MF_BYPOSITION) & MF_SEPARATOR);
  } else {
    for (int i = 0; i < n && !found; ++i) found = GetMenuItemID(h, i) == item;
  }
  if (!found) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Defaults()[h] = DefaultItem{item, byPosition != 0};
  return TRUE;
}

UINT GetMenuDefaultItem(HMENU h, UINT byPosition, UINT) {
  int pos = DefaultPosition(h);
  if (pos < 0) return UINT(-1);
  if (byPosition) return UINT(pos);
  UINT id = GetMenuItemID(h, pos);
  return id;
}

namespace winctl {
bool IsDefaultMenuItem(HMENU h, int position) { return position >= 0 && DefaultPosition(h) == position; }
}  // namespace winctl
