// What the clipboard and the paste-conflict questions need of the session
// manager above them: its clipboard application (voice and fax items,
// imports, restriction lists), the current application's item ids and the
// item references of blocks. The session manager installs its own at
// start-up; until then the local host answers for a designer without a
// server: no clipboard application, no items.
#pragma once

namespace flow {
class DazozEroru;
class Program;
}  // namespace flow
template <class T>
class TIListImp;
struct TClipInfo;

namespace clip {

// Item media of the clash entries.
enum Media : int { kVoiceMedia = 0, kFaxMedia = 3 };

class ClipHost {
 public:
  virtual ~ClipHost();
  // Something is on the clipboard and it came from the target's application.
  virtual bool IsClipboardFromCurrentApp(const flow::Program& target, int source_id) = 0;
  // A voice (media 0) or fax (3) item of the clipboard application by id, by
  // name when the id is 0, or by name in both lists (media -1).
  virtual bool FindClipboardItem(int media, int id, const char* name) = 0;
  // The current application has an item of that media and id.
  virtual bool IsItemIdUsed(int media, int id) = 0;
  // The application's symbol of that name stands for an item of that media
  // and id.
  virtual bool IsItemSymbol(const char* name, int media, int id) = 0;
  // The block's voice and fax items and restriction lists go to the
  // clipboard application; an import's entry ("name.id") too.
  virtual void CopyItemsToClipboard(flow::DazozEroru& block) = 0;
  virtual void CopyImportToClipboard(const char* import) = 0;
  // A pasted block's voice and fax item references are counted.
  virtual void AddItemRefs(flow::DazozEroru& block) = 0;
  // The application id of a program (0 without an application).
  virtual int ApplicationId(const flow::Program& program) = 0;
  // Pastes the clipboard's voice and fax items into the current application
  // with the choices made for the clashes, before the blocks that name them:
  // 1 when that failed (reported; the blocks are not pasted), else 0.
  virtual int PasteItems(TIListImp<TClipInfo>& conflicts) = 0;
  // Cut and Copy empty the session's clipboard application before the
  // blocks are copied, and mark that blocks are on the clipboard.
  virtual void SetBlocksOnClipboard() = 0;
};

// The installed host (never null).
ClipHost& Services();
// Installs a host; null restores the local one. Returns the previous.
ClipHost* SetClipHost(ClipHost* host);
bool IsClipHostWired();

}  // namespace clip
