// The used restriction/permission lists of an application: one record a
// list, bound to the program's list symbol, so the list and its count of
// uses are saved with the program and read back at the next open.
#include <session/imports.h>
#include <session/items_records.h>
#include <session/userapp.h>

#include "items_model.h"

#include <kxmodel/records.h>

#include <string>

using namespace kxitems;

KXAppLinks::KXAppLinks(KXUserApp& app) : m_App(app) {}
KXAppLinks::~KXAppLinks() = default;

namespace {
KXResPermUse UseOf(KXResPermItem& item) {
  KXResPermUse use;
  use.listId = int(KXFieldValue(kResPermListId, &item).GetInt32());
  use.count = int(KXFieldValue(kResPermCount, &item).GetInt32());
  use.connected = KXFieldValue(kResPermConnected, &item).GetInt32() != 0;
  return use;
}
}  // namespace

bool KXAppLinks::ActivateProgram() const {
  if (!m_App.GetProgram()) return false;
  kxitems::ActivateProgram(m_App);
  return true;
}

std::vector<KXResPermUse> KXAppLinks::UsedResPerms() const {
  std::vector<KXResPermUse> out;
  out.reserve(m_ResPerms.size());
  for (const auto& item : m_ResPerms) out.push_back(UseOf(*item));
  return out;
}

int KXAppLinks::FindResPerm(int id) const {
  for (size_t i = 0; i < m_ResPerms.size(); ++i)
    if (KXFieldValue(kResPermListId, m_ResPerms[i].get()).GetInt32() == id) return static_cast<int>(i);
  return -1;
}

int KXAppLinks::AddResPermRef(int id) {
  if (!ActivateProgram()) return 1;
  if (id < 1) return 0;
  const int at = FindResPerm(id);
  if (at >= 0) {
    KXResPermItem& item = *m_ResPerms[static_cast<size_t>(at)];
    KXFieldValue count(kResPermCount, &item);
    count.SetInt32(count.GetInt32() + 1);
    item.Commit();
    return 0;
  }
  auto item = std::make_unique<KXResPermItem>();
  KXFieldValue(kResPermName, item.get()).SetText(("RP" + std::to_string(id)).c_str());
  KXFieldValue(kResPermListId, item.get()).SetInt32(id);
  KXFieldValue(kResPermCount, item.get()).SetInt32(1);
  KXFieldValue(kResPermConnected, item.get()).SetInt32(0);
  item->Commit();
  // As the list's commit does for a record it gains: the list symbol. A
  // name the model refuses leaves the record counting without one.
  item->CreateLinkedObject();
  m_ResPerms.push_back(std::move(item));
  return 0;
}

int KXAppLinks::ReleaseResPermRef(int id, bool removeOutright) {
  if (!ActivateProgram()) return 1;
  if (id <= 0) return 0;
  const int at = FindResPerm(id);
  if (at < 0) return 1;
  KXResPermItem& item = *m_ResPerms[static_cast<size_t>(at)];
  KXFieldValue count(kResPermCount, &item);
  if (count.GetInt32() < 2 || removeOutright) {
    item.DeleteLinkedObject();
    m_ResPerms.erase(m_ResPerms.begin() + at);
  } else {
    count.SetInt32(count.GetInt32() - 1);
    item.Commit();
  }
  return 0;
}

void KXAppLinks::DropResPerms(const std::function<bool(int listId)>& drop) {
  if (!ActivateProgram()) return;
  for (size_t i = 0; i < m_ResPerms.size();) {
    if (drop(int(KXFieldValue(kResPermListId, m_ResPerms[i].get()).GetInt32()))) {
      m_ResPerms[i]->DeleteLinkedObject();
      m_ResPerms.erase(m_ResPerms.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
}

void KXAppLinks::LoadResPermRefs() {
  m_ResPerms.clear();
  if (!ActivateProgram()) return;
  for (Symbol* s : ListSymbols()) {
    if (!s || !s->Variable) break;
    if (s->Deleted || s->NotInCode) continue;
    auto item = std::make_unique<KXResPermItem>(s);
    item->Commit();
    m_ResPerms.push_back(std::move(item));
  }
}
