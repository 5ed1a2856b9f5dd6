/*
 * Turns records into delimited text lines and back. Writing a record joins its fields' texts
 * between the delimiters of a section and hands the line to the current record stream; reading
 * takes a line from that stream and cuts it into the same fields. The current stream is one shared
 * pointer, so it has to be opened or set before tags or records can pass. Output is buffered, and
 * a regular target file is replaced only at Close, so Close's result tells whether the save
 * worked. Load and save errors go to a log and then to a replaceable prompt, whose answer decides
 * whether to go on.
 */
#include <kx/records.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <stdio_ext.h>
#include <sys/stat.h>

#include <corvala/atomicfile.h>

#include <kx/kxassert.h>

// ---------------------------------------------------------------------------
// Section delimiters and tags

namespace {

// The two flags differ for two codes. Code 11 can be written but GetSectionTag gives an empty
// string for it, while code 17 can be looked up but not written and shares its texts with code 16.
// The position in the table is the section code, so an entry put in the middle would renumber the
// ones after it.
struct SectionTags {
  const char* begin;
  const char* end;
  bool writable;  // WriteSectionTag writes it
  bool readable;  // GetSectionTag gives it
};

// Tags by section code 0..23 (none above 23).
const SectionTags kTags[] = {
    {"{Segments}", "{EndofSegments}", true, true},
    {"{Gotos}", "{EndofGotos}", true, true},
    {"{GotoBlocks}", "{EndofGotoBlocks}", true, true},
    {"{DazozErorus}", "{EndofDazozErorus}", true, true},
    {"{Pages}", "{EndofPages}", true, true},
    {"{Program}", "{EndofProgram}", true, true},
    {"{Symbols}", "{EndofSymbols}", true, true},
    {"{SymbolsPointers}", "{EndofSymbolPointers}", true, true},
    {"{DazozErorus}", "{EndofDazozErorus}", true, true},
    {"", "", false, false},
    {"{FileHeader}", "{EndofFileHeader}", true, true},
    {"{VERSION}", "{EndofVersion}", true, false},
    {"", "", false, false},
    {"{Structures}", "{EndofStructures}", true, true},
    {"{Members}", "{LastMember}", true, true},
    {"{VoiceSegment}", "{EndOfVoiceSegment}", true, true},
    {"{VoiceSegItem}", "{EndOfVoiceSegItem}", true, true},
    {"{VoiceSegItem}", "{EndOfVoiceSegItem}", false, true},
    {"{DLLs}", "{EndOfDLLs}", true, true},
    {"{CustomDazozerorus}", "{EndOfCustomDazozerorus}", true, true},
    {"{DiskDefaults}", "{EndofDiskDefaults}", true, true},
    {"{VerifyTables}", "{EndofVerifyTables}", true, true},
    {"{TextNotes}", "{EndOfTextNotes}", true, true},
    {"{CommentSection}", "{EndOfCommentSection}", true, true},
};
// Taken from the table itself, so the range checks in both tag functions follow when entries are
// added at the end.
constexpr int kTagCount = static_cast<int>(sizeof kTags / sizeof kTags[0]);

}  // namespace

// Picks the delimiters a section's records use; a reader and a writer of one section must pass the
// same code. Section 3 shares its brackets with the default case but has the larger width.
delimiter::delimiter(int nSection) {
  switch (nSection) {
    case 3:
      Opening = "[", Separator = ",", Closing = "]", Width = 640;
      break;
    case 7:
    case 9:
    case 14:
    case 16:
    case 17:
      Opening = "<", Separator = ",", Closing = ">", Width = 128;
      break;
    case 12:
    case 15:
    case 21:
      Opening = "(", Separator = ",", Closing = ")", Width = 128;
      break;
    default:
      // Sections 20 and from 23 up set no delimiters here, and Write(int) and Read(int) return 0
      // when HasDelimiters says there are none. Other codes, negative ones too, fall to the square
      // brackets.
      if (nSection == 20 || nSection > 22) {
        Width = 0;
      } else {
        Opening = "[", Separator = ",", Closing = "]", Width = 128;
      }
      break;
  }
}

std::string GetSectionTag(short nSection, short isEnd) {
  if (nSection < 0 || nSection >= kTagCount || !kTags[nSection].readable) return std::string();
  return isEnd == 0 ? kTags[nSection].begin : kTags[nSection].end;
}

// Returns 0 both for a code that may not be written and for a line the stream refuses, so a caller
// can't tell the two apart.
int WriteSectionTag(short nSection, short isEnd) {
  if (nSection < 0 || nSection >= kTagCount || !kTags[nSection].writable) return 0;
  return WriteRecordLine(isEnd == 0 ? kTags[nSection].begin : kTags[nSection].end);
}

// ---------------------------------------------------------------------------
// Record stream

namespace {
// The lines go to the file in pieces: the first of about the file's own
// buffer, later ones a quarter of what the file has taken so far (at most
// kMostPiece), so that a large file takes few writes and a write the file
// refuses is still seen soon after the place it was refused.
constexpr size_t kLinesPiece = 4096;
constexpr size_t kMostPiece = 256 * 1024;
// After 0 bytes the piece is 4096, after 100,000 bytes it is 25,000, and from 1 MiB on it stays at
// 256 KiB.
size_t PieceAfter(size_t given) {
  const size_t quarter = given / 4;
  return quarter < kLinesPiece ? kLinesPiece : quarter > kMostPiece ? kMostPiece : quarter;
}
}  // namespace

// The result of this Close is lost. Code that must know whether the file was saved has to call
// Close itself first.
KXRecordStream::~KXRecordStream() { Close(); }

// Mode 1 reads and mode 2 writes. A file still open is closed first, and its failure mark is
// cleared, so ask for the result of the old file before opening the next one.
bool KXRecordStream::Open(int nMode, const char* pszPath) {
  Close();
  m_bFailed = false;
  m_nGiven = 0;
  m_nPiece = PieceAfter(0);
  if (pszPath == nullptr || *pszPath == '\0' || (nMode != 1 && nMode != 2)) return false;
  std::string local = winpath::ToLocal(pszPath);
  if (nMode == 1) {
    m_pFile = fopen(local.c_str(), "rb");
    if (m_pFile == nullptr) return false;
    // A folder opens on some systems but reads nothing: not a record file.
    struct stat st;
    if (fstat(fileno(m_pFile), &st) != 0 || S_ISDIR(st.st_mode)) {
      fclose(m_pFile);
      m_pFile = nullptr;
      return false;
    }
    m_nMode = 1;
    return true;
  }
  // The null device is written directly; any other file through a temporary
  // file beside it.
  if (local == "/dev/null") {
    m_pFile = fopen(local.c_str(), "wb");
    if (m_pFile == nullptr) return false;
    m_nMode = 2;
    return true;
  }
  size_t slash = local.find_last_of('/');
  // A path that ends in a slash names no file. Without any slash, find_last_of gives npos and
  // slash + 1 wraps to 0, which can't equal the size of a non-empty path.
  if (local.empty() || slash + 1 == local.size()) return false;
  // The new file gets the old one's access rights, or the usual ones.
  auto save = std::make_unique<cvfs::AtomicFile>();
  if (!save->Open(local)) return false;
  m_pFile = save->stream();
  // Only this stream writes the file, one line after another: its lines go
  // without taking the stream's lock for each write.
  __fsetlocking(m_pFile, FSETLOCKING_BYCALLER);
  // The AtomicFile supplied m_pFile, so it must live as long as the stream is in use, and Close
  // ends it through Commit instead of fclose.
  m_pSave = std::move(save);
  m_nMode = 2;
  return true;
}

// May be called again: with no file open it just repeats whether the last one failed. The held
// lines have to go out before the failure mark is looked at, since that last write can be the one
// that fails.
bool KXRecordStream::Close() {
  if (m_pFile == nullptr) return !m_bFailed;
  if (m_nMode == 2) FlushLines();
  m_Lines.clear();
  bool ok = !m_bFailed;
  if (m_pSave) {
    // Fail has to come before Commit, so that a write refused earlier keeps the old file in place.
    if (!ok) m_pSave->Fail();
    ok = m_pSave->Commit();  // the old file stays unless all went well
    m_pSave.reset();
  } else {
    // Only the null device gets here in write mode.
    if (m_nMode == 2 && fflush(m_pFile) != 0) ok = false;
    if (fclose(m_pFile) != 0) ok = false;
  }
  m_pFile = nullptr;
  m_nMode = 0;
  if (!ok) m_bFailed = true;
  return ok;
}

// Gives the line without its LF and without one CR before it, so "ab\r\n" and "ab\n" both give
// "ab". A last line with no LF still counts, and an empty line returns true with empty text. False
// means the end or a read error; the error also sets the failure mark.
bool KXRecordStream::ReadLine(std::string& line) {
  line.clear();
  if (m_pFile == nullptr || m_nMode != 1) return false;
  // The line up to and with its LF (bytes 0 included), into a buffer kept
  // for the next line.
  thread_local char* buffer = nullptr;
  thread_local size_t capacity = 0;
  const ssize_t n = getdelim(&buffer, &capacity, '\n', m_pFile);
  if (n < 0) {
    if (ferror(m_pFile)) m_bFailed = true;
    return false;
  }
  size_t len = static_cast<size_t>(n);
  if (len && buffer[len - 1] == '\n') --len;
  if (len && buffer[len - 1] == '\r') --len;
  line.assign(buffer, len);
  return true;
}

// Looks one byte ahead and puts it back, so the next ReadLine loses nothing. A stream that failed,
// is closed or is open for writing counts as at its end, which lets read loops stop.
bool KXRecordStream::AtEnd() {
  if (m_pFile == nullptr || m_nMode != 1 || m_bFailed) return true;
  const int c = std::fgetc(m_pFile);
  if (c == EOF) {
    if (std::ferror(m_pFile)) m_bFailed = true;
    return true;
  }
  std::ungetc(c, m_pFile);
  return false;
}

// True may mean only that the line is held in m_Lines; a refused write can show up at a later line
// or at Close. After a failure further lines are turned away.
bool KXRecordStream::WriteLine(std::string_view line) {
  if (m_pFile == nullptr || m_nMode != 2 || m_bFailed) return false;
  m_Lines.append(line.data(), line.size());
  m_Lines.append("\r\n", 2);
  return m_Lines.size() < m_nPiece || FlushLines();
}

// The held text is dropped even when the write fails: the file is lost by then, and the failure
// mark stops further output.
bool KXRecordStream::FlushLines() {
  if (m_Lines.empty() || m_bFailed) return !m_bFailed;
  const bool ok = fwrite(m_Lines.data(), 1, m_Lines.size(), m_pFile) == m_Lines.size();
  m_nGiven += m_Lines.size();
  m_nPiece = PieceAfter(m_nGiven);
  m_Lines.clear();
  if (!ok) m_bFailed = true;
  return ok;
}

namespace {
KXRecordStream g_stream;                    // this deliverable's own stream
KXRecordStream* g_current = nullptr;        // the current record stream
}  // namespace

// There is one stream object here, so opening a second file closes the first, even when the new
// one can't be opened. The returned pointer is to that shared object and must not be deleted.
KXRecordStream* OpenRecordStream(int nMode, const char* pszPath) {
  if (!g_stream.Open(nMode, pszPath)) {
    if (g_current == &g_stream) g_current = nullptr;
    return nullptr;
  }
  g_current = &g_stream;
  return &g_stream;
}

// The stream is borrowed, not owned. Null is allowed and leaves no current stream.
int SetRecordStream(KXRecordStream* pStream) {
  g_current = pStream;
  return 0;
}

KXRecordStream* GetRecordStream() { return g_current; }

// The current pointer is cleared only if it names this stream, so closing another one does not
// disturb it.
int CloseRecordStream(KXRecordStream* pStream) {
  if (pStream == nullptr) return 0;
  bool ok = pStream->Close();
  if (g_current == pStream) g_current = nullptr;
  return ok ? 1 : 0;
}

int WriteRecordLine(const std::string& line) {
  KX_ASSERT(g_current != nullptr);
  if (g_current == nullptr) return 0;
  return g_current->WriteLine(line) ? 1 : 0;
}

int ReadRecordLine(std::string& line) {
  KX_ASSERT(g_current != nullptr);
  if (g_current == nullptr) {
    line.clear();
    return 0;
  }
  return g_current->ReadLine(line) ? 1 : 0;
}

int RecordStreamAtEnd() { return g_current == nullptr || g_current->AtEnd() ? 1 : 0; }

// ---------------------------------------------------------------------------
// AbstrRecord

AbstrRecord::AbstrRecord() = default;

AbstrRecord::AbstrRecord(const AbstrRecord& other) {
  for (AbstrField* f : other.m_Fields) {
    AbstrField* c = f->Clone();
    if (c != nullptr) m_Fields.push_back(c);
  }
}

AbstrRecord::~AbstrRecord() { AbstrRecord::RemoveAllFields(); }

// The record takes over the field: RemoveAllFields and the destructor delete it. It must therefore
// come from new and be added to one record only.
void AbstrRecord::Add(AbstrField* pField) {
  KX_ASSERT(pField != nullptr);
  if (pField != nullptr) m_Fields.push_back(pField);
}

void AbstrRecord::RemoveAllFields() {
  for (AbstrField* f : m_Fields) delete f;
  m_Fields.clear();
}

WORD AbstrRecord::GetWidth() const {
  WORD w = 0;
  for (AbstrField* f : m_Fields) w = static_cast<WORD>(w + f->GetWidth());
  return w;
}

// Packs the values back to back in list order: widths 2, 4 and 1 land at offsets 0, 2 and 6. The
// caller provides room for the sum of the widths, and LoadFromMemory needs the same fields in the
// same order.
void AbstrRecord::StoreToMemory(void* pMem) const {
  BYTE* p = static_cast<BYTE*>(pMem);
  for (AbstrField* f : m_Fields) {
    f->StoreValue(p);
    p += f->GetWidth();
  }
}

void AbstrRecord::LoadFromMemory(const void* pMem) {
  const BYTE* p = static_cast<const BYTE*>(pMem);
  for (AbstrField* f : m_Fields) {
    f->LoadValue(p);
    p += f->GetWidth();
  }
}

std::string AbstrRecord::MakeLine(const std::string& opening, const std::string& separator,
                                  const std::string& closing) {
  std::string line;
  line.reserve(128);
  AppendLine(line, opening, separator, closing);
  return line;
}

// A separator follows every field, the last one too, so fields "a" and "b" give "[a,b,]".
// ParseLine relies on this to find where the last field ends.
void AbstrRecord::AppendLine(std::string& out, const std::string& opening, const std::string& separator,
                             const std::string& closing) {
  out += opening;
  if (separator.size() == 1) {
    const char sc = separator[0];
    for (AbstrField* f : m_Fields) {
      f->AppendText(out);
      out.push_back(sc);
    }
  } else {
    for (AbstrField* f : m_Fields) {
      f->AppendText(out);
      out += separator;
    }
  }
  out += closing;
}

int AbstrRecord::Write(int nSection) {
  delimiter d(nSection);
  if (!d.HasDelimiters()) return 0;
  return Write(d.Opening, d.Separator, d.Closing);
}

int AbstrRecord::Write(const std::string& opening, const std::string& separator,
                       const std::string& closing) {
  return WriteRecordLine(MakeLine(opening, separator, closing));
}

// A "~" just before a separator makes the pair a literal separator. A text
// that ends in "~" and separators had one "~," appended by the writer,
// which is taken off here.
int AbstrRecord::ParseLine(const std::string& line, const std::string& opening,
                           const std::string& separator, const std::string& closing) {
  if (separator.empty()) return 0;
  // Text before the opening delimiter is skipped, not refused.
  size_t pos = line.find(opening);
  if (pos == std::string::npos) return 0;
  pos += opening.size();
  int ok = 1;
  const bool single = separator.size() == 1;
  auto find = [&](size_t from) {
    if (!single) return line.find(separator, from);
    // Fields are short: a plain scan beats a library call.
    const char sc = separator[0];
    const char* p = line.data() + from;
    const char* end = line.data() + line.size();
    while (p != end && *p != sc) ++p;
    return p != end ? static_cast<size_t>(p - line.data()) : std::string::npos;
  };
  // A field without an escaped separator is read in place from a copy of
  // the line, ended where its separator was.
  char small[512];
  std::string big;
  char* work = small;
  if (line.size() >= sizeof small) {
    // One more than the size is taken to bring the ending zero along. Lines up to 511 bytes fit
    // the small buffer with that zero.
    big.assign(line.data(), line.size() + 1);
    work = big.data();
  } else {
    memcpy(small, line.c_str(), line.size() + 1);
  }
  std::string text;
  for (AbstrField* f : m_Fields) {
    size_t s = find(pos);
    if (s == std::string::npos) return 0;
    // The look back must stay inside this field: with s equal to pos the field is empty, and the
    // byte before belongs to the previous one. It reads line, not work, because work gets zeros
    // written into it.
    if (!(s > pos && line[s - 1] == '~')) {
      work[s] = 0;
      // A field that refuses its text makes the result 0, but the fields after it are still
      // loaded.
      if (!f->FromText(work + pos)) ok = 0;
      pos = s + separator.size();
      continue;
    }
    text.clear();
    // Joins the pieces around escaped separators. In "[a~,b,]" the first comma follows a "~", so
    // "a" and "," are kept, then "b" is added at the next comma, giving "a,b".
    for (;;) {
      if (s == std::string::npos) return 0;
      if (s > pos && line[s - 1] == '~') {
        text.append(line, pos, s - 1 - pos);
        text += separator;
        pos = s + separator.size();
        s = find(pos);
        continue;
      }
      text.append(line, pos, s - pos);
      pos = s + separator.size();
      break;
    }
    // Undoes the writer's extra pair. The field "x~~,," has come out as "x~," here; stepping back
    // over the comma finds the "~", so one comma is removed and "x~" is left.
    size_t lastReal = text.size();
    while (lastReal >= separator.size() &&
           text.compare(lastReal - separator.size(), separator.size(), separator) == 0)
      lastReal -= separator.size();
    if (lastReal < text.size() && lastReal > 0 && text[lastReal - 1] == '~')
      text.erase(text.size() - separator.size());
    if (!f->FromText(text.c_str())) ok = 0;
  }
  // The closing delimiter must stand right after the last separator, so a line with too many
  // fields gives 0. The fields have been loaded by then, so after 0 the record's values are not to
  // be relied on.
  if (line.compare(pos, closing.size(), closing) != 0) return 0;
  return ok;
}

// Returns 1 for a record, 2 for the section's end tag and 0 for a failure. The line is used up in
// each case, and the tag is checked before parsing, as it is no record.
int AbstrRecord::Read(int nSection) {
  delimiter d(nSection);
  std::string line;
  if (!ReadRecordLine(line)) return 0;
  if (line == GetSectionTag(static_cast<short>(nSection), 1)) return 2;
  if (!d.HasDelimiters()) return 0;
  return ParseLine(line, d.Opening, d.Separator, d.Closing);
}

int AbstrRecord::Read(const std::string& opening, const std::string& separator,
                      const std::string& closing, const std::string& endTag) {
  std::string line;
  if (!ReadRecordLine(line)) return 0;
  if (line == endTag) return 2;
  return ParseLine(line, opening, separator, closing);
}

AbstrField* AbstrRecord::FindField(const char* pszName) const {
  if (pszName == nullptr) return nullptr;
  for (AbstrField* f : m_Fields)
    if (strcmp(f->GetName(), pszName) == 0) return f;
  return nullptr;
}

AbstrField* AbstrRecord::GetField(int nIndex) const {
  KX_ASSERT(nIndex >= 0 && nIndex < GetFieldCount());
  if (nIndex < 0 || nIndex >= GetFieldCount()) return nullptr;
  return m_Fields[static_cast<size_t>(nIndex)];
}

// Copies values by position into the fields already here, so both records should be built with the
// same fields in the same order. Only the count is checked; on a mismatch nothing is changed.
AbstrRecord& AbstrRecord::operator=(const AbstrRecord& other) {
  if (this == &other) return *this;
  if (m_Fields.size() != other.m_Fields.size()) {
    MessageBoxA(nullptr, "Cannot copy record. Size is not the same!", "ERROR", MB_OK);
    return *this;
  }
  for (size_t i = 0; i < m_Fields.size(); ++i) *m_Fields[i] = *other.m_Fields[i];
  return *this;
}

bool AbstrRecord::operator==(const AbstrRecord& other) const {
  if (m_Fields.size() != other.m_Fields.size()) return false;
  for (size_t i = 0; i < m_Fields.size(); ++i)
    if (!(*m_Fields[i] == *other.m_Fields[i])) return false;
  return true;
}

void AbstrRecord::Dump() {
  for (AbstrField* f : m_Fields) f->Dump();
}

// ---------------------------------------------------------------------------
// Load/save log

KXLoadSavePrompt::~KXLoadSavePrompt() = default;

// Sets the warn mode back to 0, so the next error asks again. Anything but OK gives 2, which
// LogLoadSaveError turns into 0.
int KXLoadSaveMessageBox::Ask(WORD* pWarnMode, const char* pszMessage) {
  if (pWarnMode != nullptr) *pWarnMode = 0;
  int r = MessageBoxA(nullptr, pszMessage, "LOAD AND SAVE ERROR", MB_OKCANCEL | MB_ICONEXCLAMATION);
  return r == IDOK ? 1 : 2;
}

namespace {
KXLoadSaveMessageBox g_defaultPrompt;
KXLoadSavePrompt* g_prompt = &g_defaultPrompt;
unsigned short g_logCount = 0;
}  // namespace

namespace kxdetail {
// Lets tests start the per-run count again.
void ResetLoadSaveLogCount() { g_logCount = 0; }
}  // namespace kxdetail

// The prompt is borrowed and must outlive its use. Null brings back the message box, so g_prompt
// is never null.
void SetLoadSavePrompt(KXLoadSavePrompt* pPrompt) {
  g_prompt = pPrompt != nullptr ? pPrompt : &g_defaultPrompt;
}

KXLoadSavePrompt* GetLoadSavePrompt() { return g_prompt; }

// Returns 1 to go on and 0 to stop. Mode 1 goes on and mode 3 stops, both without asking; other
// modes ask the prompt. The log entry is written first, so silent modes are logged too.
int LogLoadSaveError(WORD* pWarnMode, const char* pszText, int nSection) {
  const char* text = pszText != nullptr ? pszText : "";
  // Stops at 65535 instead of wrapping to 0, which would start the logging again.
  if (g_logCount < 0xffff) ++g_logCount;
  if (g_logCount < KX_LOADSAVE_MAXLOG + 1) {
    FILE* f = fopen(KX_LOADSAVE_LOG, "ab");
    if (f != nullptr) {
      time_t now = time(nullptr);
      struct tm t;
      localtime_r(&now, &t);
      char stamp[64];
      snprintf(stamp, sizeof stamp, "%02d/%02d/%02d %02d:%02d:%02d %d ", t.tm_mon + 1, t.tm_mday,
               t.tm_year % 100, t.tm_hour, t.tm_min, t.tm_sec, nSection);
      std::string entry = std::string(stamp) + text + "\r\n";
      fwrite(entry.data(), 1, entry.size(), f);
      fclose(f);
    }
  }
  WORD scratch = 0;
  if (pWarnMode == nullptr) pWarnMode = &scratch;  // the prompt always has one to set
  if (*pWarnMode == 1) return 1;
  std::string message = std::string("Load and Save Error!!\n\n") + text;
  if (*pWarnMode == 3) return 0;
  return g_prompt->Ask(pWarnMode, message.c_str()) == 1 ? 1 : 0;
}
