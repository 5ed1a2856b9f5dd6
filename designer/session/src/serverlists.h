// The server's lists as the server record shows them, read through the
// client library (kept apart from the soft objects' headers, which name a
// type of their own the client library's header also names).
#pragma once
#include <string>
#include <vector>

namespace kxsession {

struct ResPermRow {
  int listId = 0;
  std::string name;
};
struct LanguageRow {
  int globalId = 0, localId = 0, customerId = 0, modificationNumber = 0;
  std::string name;
};
struct VolumeRow {
  int id = 0;
  std::string name;
};
struct VoiceFormRow {
  std::string id, title;
};
struct AppRow {
  int id = 0, volumeId = 0, modificationNumber = 0;
  std::string name, description, lockingPc, lockingUser;
};

// Each gives the client library's status; the rows only on 0. The voice
// forms give false when no array came back.
int ReadResPermLists(std::vector<ResPermRow>& out);
int ReadLanguages(std::vector<LanguageRow>& out);
int ReadVolumes(std::vector<VolumeRow>& out);
bool ReadVoiceForms(std::vector<VoiceFormRow>& out);
// The applications of customer 1 in that list mode, for the application
// of that id (0: none current).
int ReadApplications(int mode, int currentId, std::vector<AppRow>& out);

}  // namespace kxsession
