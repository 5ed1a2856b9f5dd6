// The item calls of the client library for customer 1, kept apart from the
// soft records' headers (both name a type KXTime).
#pragma once
#include <string>

class KXUserApp;

namespace kxitems {

// An item as the server's record carries it: the texts bounded by the
// record's fields.
struct ServerItem {
  int id = 0;
  int type = 0;  // 14 voice, 15 fax (or a fax item's confirmation)
  std::string name, description;
};
enum { kVoiceType = 14, kFaxType = 15 };
enum { kAdd = 21, kDelete = 23, kDeleteConfirmation = 25 };
enum { kDiskFull = 62, kDatabaseFull = 63, kMessageStoreFull = 64, kMediaFormat = 71 };

int ManipulateItem(int appId, int operation, const ServerItem& item);
int RecordItem(int appId, const ServerItem& item);
int ImportWav(int appId, const ServerItem& item, const std::string& path);
int ImportTiff(int appId, const ServerItem& item, const std::string& path);
int CopyItem(int sourceAppId, const ServerItem& source, int targetAppId, const ServerItem& target);
// What the application's profile says of its spoken name, and the path of
// its multimedia file on the server.
bool SpokenNameRecorded(const KXUserApp& app);
std::string SpokenNameText(const KXUserApp& app);
std::string MultimediaPath(const KXUserApp& app);
// Bytes the server record's description holds, its end included.
size_t DescriptionCapacity();

}  // namespace kxitems
