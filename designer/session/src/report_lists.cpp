// The reports' items and value lists from the session's records.
#include "report_lists.h"

#include <session/items.h>
#include <session/winapp.h>
#include <softdlg/softrec.h>

namespace kxsession {

namespace {

std::string Text(WORD field, KXSoftRec* r) { return std::string(KXFieldValue(field, r).GetText()); }

// The records of a list source the session serves; null when it serves none.
KXObArray* RecordSet(KXWinApp& session, WORD listSource) {
  // GetRecordSet names the set by the record that holds it and a field id, and the array is then
  // fetched from that record's memory. It is the holder's own array, not a copy, so the code here
  // only reads it and must not delete its records.
  KXFieldValue set;
  session.GetRecordSet(listSource, set);
  KXSoftRec* owner = set.GetSoftRec();
  if (!owner || set.GetFieldID() == 0) return nullptr;
  return static_cast<KXObArray*>(owner->GetFieldMem(set.GetFieldID()));
}

// One value list: the value field (0: every entry's value is 0) and the
// text field of each record.
std::vector<print::ReportLists::Entry> Entries(KXWinApp& session, WORD listSource, WORD valueField,
                                               WORD textField) {
  std::vector<print::ReportLists::Entry> out;
  KXObArray* set = RecordSet(session, listSource);
  if (!set) return out;
  for (int i = 0; i < set->GetSize(); ++i) {
    auto* r = static_cast<KXSoftRec*>(set->GetAt(i));
    if (!r) continue;
    // With valueField 0 the entries differ by text and position only, as for the prompts below.
    const int value = valueField ? int(KXFieldValue(valueField, r).GetInt32()) : 0;
    out.push_back({value, Text(textField, r)});
  }
  return out;
}

}  // namespace

void ReportItems(KXWinApp& session, KXUserApp& app, std::vector<print::ReportItem>& voice,
                 std::vector<print::ReportItem>& fax) {
  // Both outputs start empty, so a repeated call does not add the items twice.
  voice.clear();
  fax.clear();
  KXUserAppItems& items = session.Items().ItemsOf(app);
  for (const bool isFax : {false, true}) {
    KXObArray& list = items.List(isFax);
    for (int i = 0; i < list.GetSize(); ++i) {
      auto* r = static_cast<KXItemRec*>(list.GetAt(i));
      if (!r) continue;
      print::ReportItem item;
      item.name = std::string(r->Name());
      item.id = r->Id();
      item.description = std::string(r->Description());
      // The cast holds only for records of the fax list, which is why isFax guards it.
      if (isFax) item.confirmation = std::string(static_cast<KXFaxItem*>(r)->Confirmation());
      (isFax ? fax : voice).push_back(std::move(item));
    }
  }
}

print::ReportLists ReportValueLists(KXWinApp& session, const std::vector<print::ReportItem>& voice,
                                    const std::vector<print::ReportItem>& fax) {
  print::ReportLists lists;
  // The arguments are list source, value field and text field. In the records KXServerRec builds,
  // 25374 holds the local language id and 25371 the restriction/permission list id, so those are
  // the numbers the entries carry.
  lists.languages = Entries(session, 2313, 25374, 25376);
  lists.prompts = Entries(session, 2311, 0, 25370);
  lists.resperms = Entries(session, 2312, 25371, 25372);
  for (const print::ReportItem& item : voice) lists.voice.push_back({item.id, item.name});
  for (const print::ReportItem& item : fax) lists.fax.push_back({item.id, item.name});
  return lists;
}

}  // namespace kxsession
