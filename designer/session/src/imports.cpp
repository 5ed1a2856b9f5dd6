// Imported applications and used restriction/permission lists of an open
// application: the model's libraries, the server's lists and the clipboard.
#include <session/imports.h>

#include <flow/host.h>
#include <flow/program.h>
#include <kx/paths.h>
#include <kxclient/kxclient.h>
#include <kxmodel/qrb.h>
#include <kxmodel/records.h>
#include <session/userapp.h>
#include <view/viewhost.h>

#include "report.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

constexpr int kCustomer = 1;
// Counts the terminating null, so a library name has at most 31 characters.
constexpr int kLibraryNameSize = 32;
constexpr int kMaxListedBlocks = 10;
constexpr UINT kMsgMoreBlocks = 8104;

// Changes ASCII letters only, whatever the locale; other bytes pass through as they are.
std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// The full-storage statuses have their own texts; every other failure the
// operation's.
UINT FailureMessage(int status, UINT other) {
  switch (status) {
    case KX_DISK_FULL: return 8063;
    case KX_DATABASE_FULL: return 8064;
    case KX_MESSAGE_STORE_FULL: return 8065;
    default: return other;
  }
}

// The blocks of the walk that name a value the server lacks, as message
// 8102 and 8103 list them: at most ten names, then "<more blocks>" once.
std::string ListBlocks(const std::vector<KXBlockValue>& blocks, bool (*unknown)(const KXServerLists&, int),
                       const KXServerLists& server) {
  std::string text;
  int listed = 0;
  for (const KXBlockValue& b : blocks) {
    if (!unknown(server, b.value)) continue;
    // Tested before a name is added, so the extra line appears only when an eleventh unknown block
    // is met; exactly ten are listed without it.
    if (listed == kMaxListedBlocks) {
      char more[64] = "";
      ::LoadStringA(::GetModuleHandleA(nullptr), kMsgMoreBlocks, more, sizeof more);
      text += more;
      break;
    }
    text += b.block + "\n";
    ++listed;
  }
  return text;
}

}  // namespace

bool KXServerLists::HasResPerm(int id) const {
  return std::find(resPerms.begin(), resPerms.end(), id) != resPerms.end();
}
bool KXServerLists::HasLanguage(int id) const {
  return std::find(languages.begin(), languages.end(), id) != languages.end();
}

// Sets loaded only if both calls succeed. Callers must test it, because an empty list after a
// failure would make every id look unknown.
KXServerLists FetchServerLists() {
  KXServerLists lists;
  KXResPermEntry* rp = nullptr;
  KXLanguageEntry* lang = nullptr;
  kxsession::WaitCursor wait;
  const bool rpOk = KXResPermToDisplay(&rp) == 0;
  const bool langOk = KXLanguagesToDisplay(&lang) == 0;
  // The entries end at the first zero rplid; the language entries end only where all three of
  // their ids are zero.
  for (const KXResPermEntry* e = rp; rpOk && e && e->rplid != 0; ++e) lists.resPerms.push_back(e->rplid);
  for (const KXLanguageEntry* e = lang; langOk && e && (e->vpromptlangid != 0 || e->locallangid != 0 || e->customerid != 0);
       ++e)
    lists.languages.push_back(e->locallangid);
  KXFreeAllocatedMemory(rp);
  KXFreeAllocatedMemory(lang);
  lists.loaded = rpOk && langOk;
  return lists;
}

// Joins name and id with a dot and shortens the name, not the id, when the result would not fit. A
// name of 28 characters with id 1234 would make 33, so the name is cut to 25 and the whole is 30
// long; a result of 31 is left alone.
std::string MakeLibraryName(const std::string& name, int id) {
  std::string suffix(1, '.');
  suffix += std::to_string(id);
  std::string base = name;
  if (base.size() + suffix.size() >= static_cast<size_t>(kLibraryNameSize))
    base.resize(suffix.size() >= 30 ? 0 : 30 - suffix.size());
  return base + suffix;
}

// Takes the last dot, so names may contain dots themselves: A.B.12 gives A.B and 12. At most nine
// digits are accepted, which keeps atoi within the range of an int. On false, name and id are
// untouched.
bool SplitLibraryName(const std::string& library, std::string& name, int& id) {
  const size_t dot = library.rfind('.');
  if (dot == std::string::npos || dot + 1 >= library.size()) return false;
  const std::string digits = library.substr(dot + 1);
  if (!std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c) != 0; }) ||
      digits.size() > 9)
    return false;
  name = library.substr(0, dot);
  id = std::atoi(digits.c_str());
  return true;
}

namespace {
std::string LibraryFailureText(const std::string& library) {
  return "Error importing application.  Imported application '" + library + "' will not be accessible.";
}

// The palette shows the program's library groups afresh: pointed at no
// program, then at this one again.
void RefreshPalette(flow::Program* program) {
  kxview::FrameHost* frame = kxview::Frame();
  if (!frame) return;
  frame->SetPaletteProgram(nullptr);
  frame->SetPaletteProgram(program);
}
}  // namespace

int KXAppLinks::FindImport(int id) const {
  for (size_t i = 0; i < m_Imports.size(); ++i)
    if (m_Imports[i].id == id) return static_cast<int>(i);
  return -1;
}

// Returns 0 when the import is added, -1 when it is refused as the application itself or as
// already imported, and 1 when a step fails. The model is changed first and the server told
// second, so a refusal by the server has to be undone in both the list and the model.
int KXAppLinks::AddImport(const KXImportRec& import) {
  if (import.id == m_App.Id()) {
    kxsession::Tell(8119, KXSEV_WARNING, std::to_string(import.id));
    return -1;
  }
  if (FindImport(import.id) >= 0) return -1;
  flow::Program* program = m_App.GetProgram();
  if (!program) return 1;
  const std::string library = MakeLibraryName(import.name, import.id);
  // The imported application's pages come from its library file: without
  // one nothing is imported.
  char file[MAX_PATH] = "";
  if (!GetExportRllPath(library.c_str(), file) || ::GetFileAttributesA(file) == INVALID_FILE_ATTRIBUTES) {
    ::MessageBoxA(flow::Host().MainWindow(), LibraryFailureText(Upper(library)).c_str(), "Corvala",
                  MB_OK | MB_ICONWARNING);
    return 1;
  }
  char buf[kLibraryNameSize * 2] = "";
  std::snprintf(buf, sizeof buf, "%s", library.c_str());
  program->Activate();
  if (!qrbImportRLL(program->GetModelHandle(), buf, nullptr)) return 1;
  // The import must be in the list before the call, since SendImports sends the whole of
  // m_Imports.
  m_Imports.push_back(import);
  if (SendImports(0) != 0) {
    m_Imports.pop_back();
    qrbRemoveRLL(program->GetModelHandle(), Upper(library).c_str());
    return 1;
  }
  program->SetModified();
  program->FillLibraryGroup(Upper(library).c_str());
  RefreshPalette(program);
  return 0;
}

// Returns -1 while the program still uses the library, and 1 if the id is not imported, there is
// no program or the server call fails.
int KXAppLinks::RemoveImport(int id) {
  const int at = FindImport(id);
  flow::Program* program = m_App.GetProgram();
  if (at < 0 || !program) return 1;
  // A copy, because the entry is erased before the server call and is needed afterwards to restore
  // it or to name the library.
  const KXImportRec import = m_Imports[static_cast<size_t>(at)];
  const std::string library = MakeLibraryName(import.name, import.id);
  if (qrbRLLInUse(program->GetModelHandle(), library.c_str()) == 1) {
    kxsession::Tell(8042, KXSEV_WARNING, library);
    return -1;
  }
  m_Imports.erase(m_Imports.begin() + at);
  if (SendImports(0) != 0) {
    // Restored at the end, so the order of the imports can change after a failed removal.
    m_Imports.push_back(import);
    return 1;
  }
  // Removed from the model only once the server has accepted the shorter list, so a failure needs
  // no second import.
  qrbRemoveRLL(program->GetModelHandle(), Upper(library).c_str());
  program->RefillLibraryGroup();
  program->SetModified();
  RefreshPalette(program);
  return 0;
}

// Rebuilds the list from the libraries held by the model. The server's name for the same id
// replaces the one split from the library name, which MakeLibraryName may have shortened.
void KXAppLinks::LoadImports(const std::vector<KXImportRec>& serverApplications) {
  m_Imports.clear();
  flow::Program* program = m_App.GetProgram();
  if (!program) return;
  TIListImp<char> names;
  qrbGetRLList(program->GetModelHandle(), names);
  for (TIListIteratorImp<char> it(names); it; it++) {
    KXImportRec import;
    // A library whose name does not end in a dot and a number has no application id and is passed
    // over.
    if (!SplitLibraryName(it.Current(), import.name, import.id)) continue;
    for (const KXImportRec& app : serverApplications)
      if (app.id == import.id) {
        import.name = app.name;
        break;
      }
    m_Imports.push_back(import);
  }
}

int KXAppLinks::SendImports(int mode) {
  std::vector<KXImportLink> links;
  links.reserve(m_Imports.size() + 1);
  for (const KXImportRec& import : m_Imports) links.push_back(KXImportLink{kCustomer, import.id, 0});
  // An all-zero link ends the array, so even an empty import list sends one entry.
  links.push_back(KXImportLink{0, 0, 0});
  KXImportLinks request{kCustomer, m_App.Id(), links.data(), nullptr};
  // Declared outside the block so that the wait cursor is gone before a failure message is shown.
  int status;
  {
    kxsession::WaitCursor wait;
    status = mode == 1 ? KXGetDataFromCV(&request) : KXFileImport(&request);
  }
  if (status != 0) kxsession::Tell(FailureMessage(status, 8039), KXSEV_WARNING);
  return status;
}

// Warns about blocks naming unknown lists, drops those lists from the usage and then builds
// m_ResPermLinks from what remains. The drop comes first so that the links sent name no list the
// server lacks.
void KXAppLinks::CheckResPermRefs() {
  const KXServerLists server = FetchServerLists();
  const flow::Program* program = m_App.GetProgram();
  // Lists the server could not be asked about are kept as they are.
  if (program && server.loaded) {
    const std::string text = ListBlocks(
        ThruDialLists(*program),
        [](const KXServerLists& s, int id) { return id != 0 && !s.HasResPerm(id); }, server);
    if (!text.empty()) kxsession::Tell(8102, KXSEV_WARNING, text);
  }
  if (server.loaded) DropResPerms([&](int listId) { return !server.HasResPerm(listId); });
  const KXAppRecord& profile = m_App.Profile();
  m_ResPermLinks.clear();
  for (const KXResPermUse& u : UsedResPerms())
    m_ResPermLinks.push_back(Link{profile.customerid, m_App.Id(), profile.appvernum, u.listId, u.count});
  m_ResPermLinks.push_back(Link{0, 0, 0, 0, 0});
}

// Each send starts by checking the lists with the server again, so m_ResPermLinks serves only for
// one call and is emptied at its end. Mode 1 calls KXGetResPermDataFromCV with the links; other
// modes pass them to KXResPermUsed in a request.
int KXAppLinks::SendResPermUsage(int mode) {
  CheckResPermRefs();
  std::vector<KXResPermLink> links;
  for (const Link& l : m_ResPermLinks) links.push_back(KXResPermLink{l.customer, l.application, l.version, l.listId, l.count});
  int status;
  {
    kxsession::WaitCursor wait;
    if (mode == 1) {
      status = KXGetResPermDataFromCV(kCustomer, m_App.Id(), links.data());
    } else {
      KXImportLinks request{kCustomer, m_App.Id(), nullptr, links.data()};
      status = KXResPermUsed(kCustomer, m_App.Id(), &request);
    }
  }
  if (status != 0) kxsession::Tell(FailureMessage(status, 8062), KXSEV_WARNING);
  m_ResPermLinks.clear();
  return status;
}

// Only warns: the blocks keep their language values. A value of -1 is not checked, and nothing is
// said if the server's lists could not be loaded.
void KXAppLinks::VerifyLanguages() {
  const flow::Program* program = m_App.GetProgram();
  if (!program) return;
  const KXServerLists server = FetchServerLists();
  if (!server.loaded) return;
  const std::string text = ListBlocks(
      LanguageSelections(*program), [](const KXServerLists& s, int id) { return id != -1 && !s.HasLanguage(id); },
      server);
  if (!text.empty()) kxsession::Tell(8103, KXSEV_WARNING, text);
}

namespace kxsession {

bool BuildLibraryFile(flow::Program& program, const std::string& workFile, int id) {
  const std::size_t dot = workFile.rfind('.');
  if (dot == std::string::npos) return false;
  // The library has the work file's path with the extension changed, so work.abc gives work.rll.
  // Any older file of that name is deleted first, so that finding one after the build shows this
  // build wrote it.
  const std::string rll = workFile.substr(0, dot + 1) + "rll";
  ::unlink(rll.c_str());
  program.Activate();
  if (qrbBuildLibrary(workFile.c_str(), 0, nullptr, 0, 0, 0) != 0 ||
      ::GetFileAttributesA(rll.c_str()) == INVALID_FILE_ATTRIBUTES)
    return false;
  char exported[MAX_PATH] = "";
  // The exported copy is filed under the id alone, not under the name and id that MakeLibraryName
  // joins.
  if (!GetExportRllPath(std::to_string(id).c_str(), exported)) return false;
  std::string folder = exported;
  folder.erase(folder.find_last_of('\\'));
  ::CreateDirectoryA(folder.c_str(), nullptr);
  // The folder may already exist, so the result of creating it is not looked at; this copy decides
  // success and overwrites an earlier export.
  return ::CopyFileA(rll.c_str(), exported, FALSE) != 0;
}

namespace {
// Without a current application: the command's message, -1.
bool NoApplication(const KXAppLinks* current, UINT message) {
  if (current) return false;
  Tell(message, KXSEV_WARNING);
  return true;
}
}  // namespace

int AddResPermRef(KXAppLinks* current, int listId) {
  if (NoApplication(current, 8010)) return -1;
  WaitCursor wait;
  current->AddResPermRef(listId);
  return 0;
}

int ReleaseResPermRef(KXAppLinks* current, int listId) {
  if (NoApplication(current, 8012)) return -1;
  WaitCursor wait;
  current->ReleaseResPermRef(listId, false);
  return 0;
}

int UpdateResPermUsage(KXAppLinks* current) {
  if (NoApplication(current, 8010)) return -1;
  // The status is not passed on: SendResPermUsage shows its own failure message, and the return
  // value tells only whether there was an application.
  current->SendResPermUsage(0);
  return 0;
}

int VerifyLanguages(KXAppLinks* current) {
  if (NoApplication(current, 8010)) return -1;
  WaitCursor wait;
  current->VerifyLanguages();
  return 0;
}

}  // namespace kxsession

void KXLinksClipboard::Clear() {
  m_bImports = m_bResPerms = false;
  m_nSourceId = 0;
  m_Imports.clear();
  m_ResPerms.clear();
}

// Returns -1 both for a name that cannot be split and for an application already held. In the
// second case the entries and the source id stay as they were.
int KXLinksClipboard::CopyImport(const KXAppLinks& from, const std::string& libraryName) {
  KXImportRec import;
  if (!SplitLibraryName(libraryName, import.name, import.id)) return -1;
  m_bImports = true;
  for (const KXImportRec& held : m_Imports)
    if (held.id == import.id) return -1;
  m_nSourceId = from.App().Id();
  m_Imports.push_back(import);
  return 0;
}

// A list the application does not use returns 0 and leaves the clipboard alone, since the search
// comes before the clearing.
int KXLinksClipboard::CopyResPermList(const KXAppLinks& from, int listId, bool clear) {
  const std::vector<KXResPermUse>& used = from.UsedResPerms();
  auto it = std::find_if(used.begin(), used.end(), [&](const KXResPermUse& u) { return u.listId == listId; });
  if (it == used.end()) return 0;
  if (clear) Clear();
  m_bResPerms = true;
  m_nSourceId = from.App().Id();
  KXResPermUse copy = *it;
  copy.connected = true;
  m_ResPerms.push_back(copy);
  return 0;
}

int KXLinksClipboard::PasteImports(KXAppLinks& into) const {
  if (!m_bImports) return -1;
  for (const KXImportRec& import : m_Imports) {
    // Skipped here so that AddImport does not warn about the application's own id. One failed
    // import does not stop the rest, and the result is still 0.
    if (import.id == into.App().Id() || into.FindImport(import.id) >= 0) continue;
    into.AddImport(import);
  }
  return 0;
}

int KXLinksClipboard::PasteResPermLists(KXAppLinks& into) const {
  if (!m_bResPerms) return -1;
  for (const KXResPermUse& use : m_ResPerms) into.AddResPermRef(use.listId);
  // Sent once after all references are added, so the server gets the complete usage in a single
  // call.
  into.SendResPermUsage(0);
  return 0;
}
