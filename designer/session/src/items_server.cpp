/*
 * Hands an application's voice and fax items to the client library and reads texts and a flag from
 * an application's profile. The item calls build a KXItemRecord from the ServerItem with Record,
 * pass its address for the length of the call and return the library's result unchanged, so
 * callers judge the status themselves. No state is kept between calls.
 */
#include <corvala/textcopy.h>
#include <kxclient/kxclient.h>
#include <session/userapp.h>

#include "items_server.h"

namespace kxitems {

namespace {
KXItemRecord Record(const ServerItem& item) {
  KXItemRecord r{};
  // The record is given the id and type as short, so an id must not exceed 32767 to arrive
  // unchanged.
  r.itemid = short(item.id);
  r.itemtype = short(item.type);
  // Both texts are cut to the record's fields, never written past them.
  ctext::CopyBounded(r.name, item.name.c_str());
  ctext::CopyBounded(r.descr, item.description.c_str());
  return r;
}
}  // namespace

int ManipulateItem(int appId, int operation, const ServerItem& item) {
  const KXItemRecord r = Record(item);
  return KXManipulateItem(1, appId, operation, &r);
}

int RecordItem(int appId, const ServerItem& item) {
  const KXItemRecord r = Record(item);
  return KXRecordVoiceItem(1, appId, &r);
}

int ImportWav(int appId, const ServerItem& item, const std::string& path) {
  const KXItemRecord r = Record(item);
  return KXImportVoiceItem(1, appId, &r, path.c_str());
}

int ImportTiff(int appId, const ServerItem& item, const std::string& path) {
  const KXItemRecord r = Record(item);
  return KXImportFaxItem(1, appId, &r, path.c_str());
}

int CopyItem(int sourceAppId, const ServerItem& source, int targetAppId, const ServerItem& target) {
  const KXItemRecord s = Record(source), t = Record(target);
  return KXCutCopyPasteItem(0, 1, sourceAppId, &s, 1, targetAppId, &t);
}

bool SpokenNameRecorded(const KXUserApp& app) { return app.Profile().spokennamerecorded != 0; }
std::string SpokenNameText(const KXUserApp& app) {
  const auto& p = app.Profile();
  // strnlen stops at the field's end, so a name that fills the field without a terminator is still
  // read within bounds.
  return std::string(p.appspokenname, strnlen(p.appspokenname, sizeof p.appspokenname));
}
std::string MultimediaPath(const KXUserApp& app) {
  const auto& p = app.Profile();
  return std::string(p.misafilepath, strnlen(p.misafilepath, sizeof p.misafilepath));
}

size_t DescriptionCapacity() { return sizeof(KXItemRecord::descr); }

}  // namespace kxitems
