// The designer program file: header, the model's part, the designer's
// sections and the id counter; the older binary form and bare model files
// are read too. Saves go to a temporary file beside the target that takes
// the target's name only once it is whole; the previous file is kept as the
// one backup.
#include <flow/progfile.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <corvala/atomicfile.h>
#include <corvala/cnum.h>
#include <corvala/paths.h>
#include <kx/records.h>
#include <kx/uihelp.h>
#include <kxbuf/buffer.h>
#include <kxmodel/progfile.h>

#include <flow/dazozeroru.h>
#include <flow/gotoline.h>
#include <flow/host.h>
#include <flow/icons.h>
#include <flow/program.h>
#include <flow/textnote.h>

namespace flow {

namespace {

const char kHeaderText[] = "Tavrin Corvala Graphical Editor File";
const char kBanner[] = "Querbalt graphical editor program file.\n\n\x1a";
constexpr int kBinaryHeaderSize = 92;
constexpr int kBannerSize = 80;
constexpr int kVersionOffset = 80;
constexpr int kVersionSize = 12;

enum Section : short {
  kSegments = 0,
  kGotos = 1,
  kGotoBlocks = 2,
  kBlocks = 3,
  kPages = 4,
  kProgram = 5,
  kHeader = 10,
  kTextNotes = 22,
};

// The id counter line and header values are bounded like every other field.
constexpr long long kMaxIdCounter = 0x7fffffff;

std::vector<DazozEroruIcon*>& IconTable() {
  static std::vector<DazozEroruIcon*> table;
  return table;
}

void Error(const char* text, UINT icon = MB_ICONSTOP) { MessageBoxF("%s", nullptr, MB_OK | icon, text); }

// The number after the first "V" of a version text; false without one.
bool VersionFrom(const char* text, std::size_t n, double& version) {
  const std::string s(text, strnlen(text, n));
  const std::size_t v = s.find('V');
  if (v == std::string::npos) return false;
  double d = 0;
  if (cnum::ScanDouble(std::string_view(s).substr(v + 1), d) == 0) return false;
  if (!(d >= 0 && d < 1000)) return false;
  version = d;
  return true;
}

// The ids of a read: every one registered, the highest kept, so that a
// counter below them can be raised.
std::int32_t g_highest_id = 0;

bool ReadLine(std::string& line) { return ReadRecordLine(line) != 0; }

// Reads one section of keyed records of class T: 1 done, 0 stop. The end
// of the file before the section's end tag stops the read (a read error):
// there is no record left to ask about.
template <class T>
int ReadSection() {
  for (;;) {
    if (RecordStreamAtEnd()) return 0;
    auto obj = std::unique_ptr<T>(new (std::nothrow) T());
    if (!obj) return 0;
    const int rc = obj->LoadRecord();
    const bool attached = obj->GetOwner() != nullptr;
    if (attached) obj.release();
    if (rc == 2) return 1;
    if (rc == 0) return 0;
  }
}

// The binary record of one class id; 1 read, 0 read error, -1 reported
// (the read ends without the read error's message).
int ReadBinaryRecord(kxbuf::FileBuffer& fb, int cls) {
  std::unique_ptr<ProgramObject> obj;
  switch (cls) {
    case kPageClass:
      obj.reset(new (std::nothrow) Page());
      break;
    case kDazozEroruClass:
      obj.reset(new (std::nothrow) DazozEroru());
      break;
    case kGotoClass:
      obj.reset(new (std::nothrow) Goto());
      break;
    case kSegmentClass:
      obj.reset(new (std::nothrow) Segment());
      break;
    case kGotoBlockClass:
      obj.reset(new (std::nothrow) GotoBlock());
      break;
    default:
      Error("Unknown record type in file.  Can not load program.");
      return -1;
  }
  if (!obj) {
    MessageBoxF("Out of memory error. [type %d]", nullptr, MB_OK | MB_ICONSTOP, cls);
    return -1;
  }
  const bool ok = obj->ReadBinary(fb);
  if (obj->GetOwner()) obj.release();
  return ok ? 1 : 0;
}

void FixUp(Program& program) {
  const double v = FileState().version;
  for (Page* page : program.Pages())
    for (DazozEroru* b : page->Blocks()) {
      if (!b->OutputsChanged()) continue;
      b->CreateGotoBlocks();
      const int t = b->GetType();
      if (v < 9.0 - 1e-9 && (t == 178 || t == 11 || t == 229 || t == 309)) b->ResetOutputVisibility();
      b->UpdateGotos(false, false, true);
    }
}

// The text-form sections after the model part; false on a read error.
bool ReadTextSections(Program& program) {
  ProgramFileState& st = FileState();
  st.warn_mode = 0;
  std::string line;
  if (!ReadLine(line)) return false;  // {Program}
  if (RecordStreamAtEnd() || program.LoadRecord() == 0) return false;
  if (!ReadLine(line) || !ReadLine(line)) return false;  // {EndofProgram}, {Pages}
  if (!ReadSection<Page>()) return false;
  if (!ReadLine(line)) return false;
  if (!ReadSection<DazozEroru>()) return false;
  if (!ReadLine(line)) return false;
  if (!ReadSection<GotoBlock>()) return false;
  if (!ReadLine(line)) return false;
  if (!ReadSection<Goto>()) return false;
  if (!ReadLine(line)) return false;
  if (!ReadSection<Segment>()) return false;
  if (st.version >= 6.0 - 1e-9) {
    if (!ReadLine(line)) return false;
    if (!ReadSection<KXTextUI>()) return false;
  }
  if (!ReadLine(line)) return false;
  long long counter = 0;
  if (!cnum::ParseInt(line, counter) || counter < 0 || counter > kMaxIdCounter) return false;
  program.SetIdCounter(static_cast<std::int32_t>(counter));
  return true;
}

// The binary-form records after the model part; 1 read, 0 read error, -1
// reported.
int ReadBinaryRecords(Program& program, kxbuf::FileBuffer& fb) {
  std::int16_t word = 0;
  if (!fb.read_word(word) || word != kProgramClass || !program.ReadBinary(fb)) return 0;
  for (;;) {
    if (!fb.read_word(word)) return 0;  // no end marker
    if (word == -1) {
      std::int32_t counter = 0;
      if (!fb.read_long(counter) || counter < 0) return 0;
      program.SetIdCounter(counter);
      return 1;
    }
    const int rc = ReadBinaryRecord(fb, static_cast<std::uint16_t>(word));
    if (rc <= 0) return rc;
  }
}

struct ReadGuard {
  ~ReadGuard() {
    FileState().ids.Flush();
    FileState().block_handles.clear();
    FileState().program = nullptr;
  }
};

// The save's temporary file beside the target.
std::string TempPathFor(const std::string& local) { return local + ".~save"; }

// What a save cut short by the end of its process (a kill, the file-size
// limit's signal) left beside the file: the record stream's own temporary
// files of the save (".<name>.~save.tmp<pid>...", their process gone) go;
// a whole saved file that had not taken the file's name yet takes it when
// the file is missing (the backup had been made), else it goes.
void SettleCutSave(const std::string& local) {
  const std::string temp = TempPathFor(local);
  const std::size_t slash = temp.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : temp.substr(0, slash == 0 ? 1 : slash);
  const std::string head = "." + (slash == std::string::npos ? temp : temp.substr(slash + 1)) + ".tmp";
  if (DIR* d = ::opendir(folder.c_str())) {
    while (dirent* e = ::readdir(d)) {
      const std::string name = e->d_name;
      if (name.size() <= head.size() || name.compare(0, head.size(), head) != 0) continue;
      long long pid = 0;
      const std::size_t dot = name.find('.', head.size());
      if (dot == std::string::npos || !cnum::ParseInt(name.substr(head.size(), dot - head.size()), pid) || pid <= 0 ||
          pid > 0x7fffffff)
        continue;
      if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) ::unlinkat(::dirfd(d), e->d_name, 0);
    }
    ::closedir(d);
  }
  struct stat st;
  if (::lstat(temp.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  if (::access(local.c_str(), F_OK) != 0 && errno == ENOENT) ::rename(temp.c_str(), local.c_str());
  else ::unlink(temp.c_str());
}

}  // namespace

ProgramFileState& FileState() {
  static ProgramFileState state;
  return state;
}

int AskLoadSave(const std::string& text, int section) {
  return LogLoadSaveError(&FileState().warn_mode, text.c_str(), section);
}

// ---- id index ----

int IDIndex::Add(std::int32_t id, ProgramObject* obj) {
  IDPointer probe(id, nullptr);
  if (tree_.findMember(probe)) return 0;
  auto* entry = new (std::nothrow) IDPointer(id, obj);
  if (!entry) return 0;
  tree_.add(entry);
  if (id > g_highest_id) g_highest_id = id;
  return 1;
}

ProgramObject* IDIndex::Find(std::int32_t id) const {
  IDPointer probe(id, nullptr);
  auto* found = static_cast<IDPointer*>(tree_.findMember(probe));
  return found ? found->object : nullptr;
}

ProgramObject* IDIndex::Find(std::int32_t id, bids::classType cls) const {
  ProgramObject* obj = Find(id);
  return obj && obj->isA() == cls ? obj : nullptr;
}

// ---- block-icon table ----

bool RebuildBlockIconTable() {
  std::vector<DazozEroruIcon*>& table = IconTable();
  try {
    table.assign(static_cast<std::size_t>(qrbMaxDazozEroruType() > 0 ? qrbMaxDazozEroruType() : 0), nullptr);
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (Icons* set : {Host().CurrentIcons(), Host().ObsoleteIcons()}) {
    if (!set) continue;
    for (GroupIcon* g : set->Groups())
      for (DazozEroruIcon* icon : g->IconsInGroup()) {
        const int t = icon->GetType();
        if (t >= 0 && t < static_cast<int>(table.size())) table[static_cast<std::size_t>(t)] = icon;
      }
  }
  return true;
}

DazozEroruIcon* IconForBlockType(int& type) {
  const std::vector<DazozEroruIcon*>& table = IconTable();
  if (type >= 0 && type < static_cast<int>(table.size())) {
    DazozEroruIcon* icon = table[static_cast<std::size_t>(type)];
    if (icon && icon->GetInfo()) return icon;
  }
  type = kObsoleteType;
  return ObsoletedIcon();
}

// ---- versions and backups ----

void GetFileVersionText(char* out) {
  const char* server = Host().ServerVersionText();
  const bool one_oh = server && std::strlen(server) >= 4 && std::strncmp(server + 1, "1.0", 3) == 0;
  std::strcpy(out, one_oh ? "V9.00" : "V9.01");
}

std::string BackupPath(const char* path) {
  std::string p = path ? path : "";
  const std::size_t slash = p.find_last_of("/\\:");
  const std::size_t dot = p.find_last_of('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) p.erase(dot);
  return p + ".BAK";
}

void RemoveBackups(const char* backup_path) {
  if (!backup_path || !*backup_path) return;
  const std::string local = winpath::ToLocal(backup_path);
  struct stat st;
  if (::lstat(local.c_str(), &st) != 0) return;
  // A backup without write permission is write protected: it stays.
  if (!S_ISREG(st.st_mode) || !(st.st_mode & S_IWUSR) || ::unlink(local.c_str()) != 0)
    Error("A backup copy of the current program cannot be made because the existing backup is write protected.",
          MB_ICONEXCLAMATION);
}

void MakeBackup(const char* path) {
  if (!path || !*path) return;
  const std::string local = winpath::ToLocal(path);
  struct stat st;
  if (::stat(local.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;  // no file yet: no backup
  const std::string bak = BackupPath(path);
  RemoveBackups(bak.c_str());
  const std::string bak_local = winpath::ToLocal(bak.c_str());
  // The file keeps its name until the new one replaces it; the backup is a
  // second name of it, or a copy where the file system has no links.
  if (::link(local.c_str(), bak_local.c_str()) == 0) return;
  if (errno == EEXIST) return;  // the old backup is still there
  std::string bytes;
  if (cvfs::ReadWholeFile(local, bytes)) cvfs::WriteFileAtomic(bak_local, bytes, static_cast<int>(st.st_mode & 07777));
}

// ---- reading ----

bool ImportModelProgram(FILE* file) {
  ProgramFileState& st = FileState();
  Program* program = st.program;
  if (!program || !file || std::fseek(file, 0, SEEK_SET) != 0) return false;
  if (qrbReadProgram(file, nullptr, 0, nullptr) != 0) return false;
  program->OnContentsChanged();
  auto* page = new (std::nothrow) Page(program, "Main", Page::kMain, false);
  if (!page) return false;
  if (!page->GetModelHandle()) page->SetModelHandle(qrbFindPage("Main"));
  if (!page->GetModelHandle()) {
    delete page;
    return false;
  }
  program->AddPage(page);
  while (const qrbBlockIterInfo* info = qrbGetDazozEroruInfo(program->GetModelHandle())) {
    if (!info->Instance) continue;
    if (!CreateBlockFromInfo(*info, page, program->CustomGroup())) {
      while (qrbGetDazozEroruInfo(program->GetModelHandle())) {
      }
      return false;
    }
  }
  for (DazozEroru* b : page->Blocks()) {
    if (!qrbUsesDefaultDazozEroruInfo(b->GetModelHandle())) b->UpdateInfo(true);
    b->UpdateGotos(false, true, false);
  }
  return true;
}

DazozEroru* CreateBlockFromInfo(const qrbBlockIterInfo& info, Page* page, GroupIcon* custom_icons) {
  int type = info.FuncType;
  DazozEroruIcon* icon = nullptr;
  if (type == kCustomType) {
    for (DazozEroruIcon* i : custom_icons ? custom_icons->IconsInGroup() : std::vector<DazozEroruIcon*>{})
      if (i->GetInfo() && info.Comment && i->GetInfo()->Name && std::strcmp(i->GetInfo()->Name, info.Comment) == 0)
        icon = i;
    if (!icon) {
      type = kObsoleteType;
      icon = ObsoletedIcon();
    }
  } else {
    icon = IconForBlockType(type);
  }
  // The instance's data begins with its name.
  const char* name = static_cast<const char*>(info.InstanceAgain);
  const int x = 256 * info.X + 50, y = 112 * info.Y + 50;
  int refused = 0;
  auto* b = new (std::nothrow) DazozEroru(page, name, icon->GetInfo(), icon, x, y, refused, info.Instance);
  if (!b) {
    Error("Out of memory error. [DazozEroru]");
    return nullptr;
  }
  if (type == kObsoleteType && IsCatalogueType(info.FuncType)) b->KeepTypeWithSharedIcon(info.FuncType);
  if (b->GetType() == kObsoleteType) qrbTurnObsoletePBPink(info.Instance);
  page->AddDazozEroru(b);
  return b;
}

Program* ReadProgramFile(const char* path) {
  ProgramFileState& st = FileState();
  st.ids.Flush();
  st.block_handles.clear();
  st.warn_mode = 0;
  st.version = 0;
  st.error_flag = false;
  g_highest_id = 0;
  if (!path || !*path) {
    Error("Error opening selected file.", MB_ICONEXCLAMATION);
    return nullptr;
  }
  SettleCutSave(winpath::ToLocal(path));
  kxbuf::FileBuffer fb(path, "rb");
  if (!fb.stream()) {
    Error("Error opening selected file.", MB_ICONEXCLAMATION);
    return nullptr;
  }
  if (!RebuildBlockIconTable()) {
    Error("Out of memory error. [PBIconType]");
    return nullptr;
  }
  std::unique_ptr<Program> program(new (std::nothrow) Program(path, false));
  if (!program || !program->GetModelHandle()) {
    Error("Out of memory error. [Program]");
    return nullptr;
  }
  ReadGuard guard;
  st.program = program.get();
  program->Activate();

  bool quiet = false;
  auto fail = [&]() -> Program* {
    if (!quiet) Error("Error reading file or unexpected end of file");
    CloseRecordStream(GetRecordStream());
    SetRecordStream(nullptr);
    return nullptr;
  };

  KXRecordStream* rs = OpenRecordStream(1, path);
  std::string first;
  const bool text = rs && ReadRecordLine(first) && first == "{FileHeader}";
  if (!text && rs) {
    CloseRecordStream(rs);
    SetRecordStream(nullptr);
    rs = nullptr;
  }
  if (text) {
    AbstrRecord header;
    header.Add(new STRING_Field("Header", 256));
    header.Add(new STRING_Field("Version", 16));
    if (header.Read(kHeader) != 1) {
      quiet = AskLoadSave("Invalid file header found.\n Continue Loading?", kHeader) == 0;
      return fail();
    }
    std::string end;
    if (!ReadLine(end)) return fail();
    const AbstrField* v = header.FindField("Version");
    if (!VersionFrom(reinterpret_cast<const char*>(v->GetValue()), v->GetWidth(), st.version)) return fail();
  } else {
    unsigned char head[kBinaryHeaderSize] = {};
    if (!fb.seek(0)) return fail();
    const bool whole = fb.read(head, sizeof head) != 0;
    const bool banner = whole && std::strncmp(reinterpret_cast<const char*>(head), kBanner, kBannerSize) == 0 &&
                        strnlen(reinterpret_cast<const char*>(head), kBannerSize) == std::strlen(kBanner);
    if (!banner) {
      if (!ImportModelProgram(fb.stream())) return fail();
      FixUp(*program);
      program->ClearModified();
      return program.release();
    }
    if (!VersionFrom(reinterpret_cast<const char*>(head + kVersionOffset), kVersionSize, st.version)) return fail();
  }

  if (qrbReadProgram(fb.stream(), text ? rs : nullptr, text ? static_cast<short>(st.warn_mode) : 0, nullptr) != 0)
    return fail();
  program->OnContentsChanged();
  program->LoadLibraryGroups();

  if (text) {
    if (!ReadTextSections(*program)) return fail();
    CloseRecordStream(rs);
    SetRecordStream(nullptr);
  } else {
    const int rc = ReadBinaryRecords(*program, fb);
    if (rc < 0) {
      quiet = true;
      return fail();
    }
    if (rc == 0) return fail();
  }
  // Objects made after the read get ids above every id of the file.
  if (program->IdCounter() < g_highest_id) program->SetIdCounter(g_highest_id);
  FixUp(*program);
  program->ClearModified();
  return program.release();
}

// ---- writing ----

namespace {

template <class F>
int WriteSection(short section, F each) {
  if (!WriteSectionTag(section, 0)) return 0;
  if (!each()) return 0;
  return WriteSectionTag(section, 1);
}

}  // namespace

int WritePages(Program& program) {
  return WriteSection(kPages, [&] {
    for (Page* p : program.Pages())
      if (!p->SaveRecord()) return 0;
    return 1;
  });
}

namespace {

// The blocks of the program in the order the sections write them (pages in
// order, each page's own list), taken in one walk of the lists and shared by
// the sections of one save.
struct SaveOrder {
  std::vector<Page*> pages;         // the page of each block
  std::vector<DazozEroru*> blocks;  // in the order of the walk
  explicit SaveOrder(Program& program) {
    for (Page* p : program.Pages())
      p->ForEachBlock([&](DazozEroru* b) {
        pages.push_back(p);
        blocks.push_back(b);
      });
  }
  // Calls f(page, block) for each block; a block a few places ahead is
  // fetched meanwhile, so that its record does not wait for memory.
  template <class F>
  void Each(F&& f) const {
    Each(f, [](const DazozEroru*) {});
  }
  // The same, with ahead(block) for a block a few places ahead (fetched
  // already), to fetch what its record reads.
  template <class F, class A>
  void Each(F&& f, A&& ahead) const {
    constexpr std::size_t kFetch = 8, kAhead = 4;
    const std::size_t n = blocks.size();
    for (std::size_t i = 0; i < n; ++i) {
      if (i + kFetch < n) __builtin_prefetch(blocks[i + kFetch]);
      if (i + kAhead < n) ahead(blocks[i + kAhead]);
      f(pages[i], blocks[i]);
    }
  }
  // Fetches the block's GotoBlocks.
  static void FetchGotoBlocks(const DazozEroru* b) {
    b->ForEachGotoBlock([](const GotoBlock* gb) { __builtin_prefetch(gb); });
  }
};

// The sections below walk the blocks in the save's order and each block's
// own lists; a record that fails stops the walk.
int WriteBlocksOf(const SaveOrder& order) {
  return WriteSection(kBlocks, [&] {
    int ok = 1;
    order.Each(
        [&](Page* p, DazozEroru* b) {
          if (ok) ok = b->SaveListedRecord(p);
        },
        SaveOrder::FetchGotoBlocks);
    return ok;
  });
}

int WriteGotoBlocksOf(const SaveOrder& order) {
  return WriteSection(kGotoBlocks, [&] {
    int ok = 1;
    order.Each(
        [&](Page*, DazozEroru* b) {
          b->ForEachGotoBlock([&](GotoBlock* gb) {
            if (ok) ok = gb->SaveRecord();
          });
        },
        SaveOrder::FetchGotoBlocks);
    return ok;
  });
}

int WriteGotosOf(const SaveOrder& order) {
  return WriteSection(kGotos, [&] {
    int ok = 1;
    order.Each([&](Page*, DazozEroru* b) {
      b->ForEachGoto([&](Goto* g) {
        if (ok) ok = g->SaveRecord();
      });
    });
    return ok;
  });
}

int WriteSegmentsOf(const SaveOrder& order) {
  return WriteSection(kSegments, [&] {
    int ok = 1;
    order.Each([&](Page*, DazozEroru* b) {
      b->ForEachGoto([&](Goto* g) {
        for (int i = 0; ok && g->Writable() && i < g->SegmentCount(); ++i)
          if (Segment* s = g->SegmentAt(i); s && !s->SaveRecord()) ok = 0;
      });
    });
    return ok;
  });
}

}  // namespace

int WriteTextNotes(Program& program) {
  return WriteSection(kTextNotes, [&] {
    for (Page* p : program.Pages())
      for (KXTextUI* n : p->TextNotes())
        if (!n->SaveRecord()) return 0;
    return 1;
  });
}

int WriteProgramFile(const char* path, Program* program) {
  ProgramFileState& st = FileState();
  if (!path || !*path || !program) {
    Error("Error opening selected file.", MB_ICONEXCLAMATION);
    return 0;
  }
  const std::string local = winpath::ToLocal(path);
  const std::string temp = TempPathFor(local);
  SettleCutSave(local);
  // The text form goes wholly through the record stream.
  KXRecordStream* rs = OpenRecordStream(2, temp.c_str());
  if (!rs) {
    Error("Error opening selected file.", MB_ICONEXCLAMATION);
    return 0;
  }
  st.program = program;
  st.warn_mode = 0;
  program->Activate();

  char version[8];
  GetFileVersionText(version);
  bool ok = WriteSectionTag(kHeader, 0) != 0;
  if (ok) {
    AbstrRecord header;
    header.Add(new STRING_Field("Header", 256, kHeaderText));
    header.Add(new STRING_Field("Version", 16, version));
    ok = header.Write(kHeader) && WriteSectionTag(kHeader, 1);
  }
  // The blocks' records find their model blocks through what the model
  // part wrote.
  struct WrittenBlocks {
    WrittenBlocks() { BeginWrittenDazozErorus(); }
    ~WrittenBlocks() { EndWrittenDazozErorus(); }
  } written;
  ok = ok && qrbWriteProgram(nullptr, rs, static_cast<short>(st.warn_mode)) == 0;
  st.warn_mode = 0;
  ok = ok && WriteSectionTag(kProgram, 0) && program->SaveRecord() && WriteSectionTag(kProgram, 1);
  ok = ok && WritePages(*program);
  if (ok) {
    const SaveOrder order(*program);
    ok = WriteBlocksOf(order) && WriteGotoBlocksOf(order) && WriteGotosOf(order) && WriteSegmentsOf(order);
  }
  ok = ok && WriteTextNotes(*program);
  ok = ok && WriteRecordLine(std::to_string(program->IdCounter()));
  ok = ok && !rs->Failed();
  // Closing a failed stream leaves nothing; a whole one puts the temporary
  // file in place.
  const bool closed = CloseRecordStream(rs) != 0;
  SetRecordStream(nullptr);
  st.program = nullptr;
  if (ok && !closed) ok = false;
  if (ok) {
    struct stat old;
    if (::stat(local.c_str(), &old) == 0) ::chmod(temp.c_str(), old.st_mode & 07777);
    MakeBackup(path);
    const std::size_t slash = local.find_last_of('/');
    ok = ::rename(temp.c_str(), local.c_str()) == 0 &&
         cvfs::SyncFolder(slash == std::string::npos ? "." : local.substr(0, slash == 0 ? 1 : slash));
  }
  if (!ok) {
    ::unlink(temp.c_str());
    Error("Error writing to file.  Program save is not complete.");
    return 0;
  }
  program->ClearModified();
  return 1;
}

}  // namespace flow
