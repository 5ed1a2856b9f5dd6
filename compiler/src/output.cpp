// Run and library files, data images and the debug-symbol file.
#include <algorithm>
#include <cstring>
#include <ctime>
#include <sys/stat.h>

#include <corvala/bytes.h>
#include <corvala/paths.h>

#include "internal.h"

namespace kxc {

namespace {

// Writes the compiler's results: a run or library file with header, export table, segment table,
// data images and code, and a separate debug-symbol file. The run file needs its calls in order:
// OpenRunFile, WriteRunFile, WriteCodeSegments, CloseRunFile. They share cs.out and
// cs.exportBytes, the export table's length, which is known too late for the header and is patched
// in at the close. Data images start as zeros and are filled from dictionary entries and
// constants. WriteDebugFile stands apart and writes to a stream its caller passes in.
int WriteBytes(FILE* f, const void* p, size_t n) {
  if (n == 0) return 0;
  return std::fwrite(p, 1, n, f) == n ? 0 : E_ErrorFileWrite;
}

int WriteU16(FILE* f, uint16_t v) {
  uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
  return WriteBytes(f, b, 2);
}

// A view of one segment's buffer. Positions count from the start of the segment, also in the
// sub-images of nested structures, which share the buffer. A copy is clipped at the buffer's end,
// and one that starts past it is dropped.
struct Image {
  std::vector<uint8_t>& buf;
  void Copy(size_t at, const void* p, size_t n) {
    if (at >= buf.size()) return;
    n = std::min(n, buf.size() - at);
    std::memcpy(buf.data() + at, p, n);
  }
  // text copied up to n bytes; the rest stays zero
  void Text(size_t at, const std::string& t, size_t n) { Copy(at, t.data(), std::min(t.size(), n)); }
};

// Declared ahead because structures nest: FillSymbol reaches FillList and FillArray, and these
// lead back to it.
void FillSymbol(const Entry* e, Image& img, size_t base);

// Structure members are passed with segment 0, and their offsets count from base, the start of
// their structure.
void FillList(const Entry* head, int segment, Image& img, size_t base) {
  for (const Entry* e = head; e; e = e->next)
    if (e->segment == segment) FillSymbol(e, img, base);
}

// size covers the whole array, so an element takes size / count bytes: 40 bytes for 4 elements
// puts element 2 at 20. Elements without an initial value keep the image's zeros. The caller has
// checked that init is set.
void FillArray(const Entry* e, Image& img, size_t base) {
  int n = e->count;
  if (n <= 0) return;
  size_t esz = e->size / n;
  size_t at = base + e->offset;
  if (e->kind == K_STRUCTARRAY) {
    for (int i = 0; i < n && i < (int)e->init->elems.size(); ++i) {
      Image sub{img.buf};
      FillList(e->init->elems[i], 0, sub, at + i * esz);
    }
    return;
  }
  if (e->elemKind == K_STRING || e->elemKind == K_DATESTRING) {
    for (int i = 0; i < n && i < (int)e->init->texts.size(); ++i)
      if (e->init->textSet[i]) img.Text(at + i * esz, e->init->texts[i], esz);
    return;
  }
  img.Copy(at, e->init->block.data(), std::min(e->init->block.size(), (size_t)e->size));
}

void FillSymbol(const Entry* e, Image& img, size_t base) {
  size_t at = base + e->offset;
  switch (e->kind) {
    case K_ARRAY: case K_STRUCTARRAY:
      if (e->init) FillArray(e, img, base);
      break;
    case K_DATESTRING: case K_STRING: case K_FAXDEF:
      if (!e->hasText) break;
      if (e->flags & F_DESCRIPTOR)
        img.Copy(at, e->text.data(), std::min(e->text.size(), (size_t)e->size));
      else
        img.Text(at, e->text, e->size);
      break;
    case 18: case K_VSDEF:
      if (e->hasText) img.Copy(at, e->text.data(), std::min(e->text.size(), (size_t)e->size));
      break;
    case K_DLL: case K_DLL32: case K_WINDLL: case K_DLLNAME:
      img.Text(at, e->name, std::min((size_t)e->size, e->name.size() + 1));
      break;
    case K_IMPORT:
      if (!(e->flags & F_FUNCVAR)) {
        // An import named LIB.Func stores Func, the part after the first point.
        size_t p = e->name.find('.');
        std::string part = p == std::string::npos ? e->name : e->name.substr(p + 1);
        img.Text(at, part, part.size() + 1);
      }
      break;
    case K_LIBRARY:
      if (!(e->flags & F_LIBVAR)) {
        std::string t = e->name + ".RLL";
        img.Text(at, t, std::min((size_t)e->size, t.size() + 1));
      }
      break;
    case K_NUMBER: {
      uint8_t b[8];
      for (int i = 0; i < 8; ++i) b[i] = uint8_t(e->raw >> (8 * i));
      img.Copy(at, b, 8);
      break;
    }
    case K_STRUCT: {
      Image sub{img.buf};
      FillList(e->values, 0, sub, at);
      break;
    }
    case K_DLLROOT:  // its children are written with their own segments
    case K_FUNCTION: case K_GLOBALSEG: case K_STRUCTDEF:
      break;
    default: {
      if ((e->raw & 0xFFFFFFFFu) == 0) break;
      uint8_t b[8];
      for (int i = 0; i < 8; ++i) b[i] = uint8_t(e->raw >> (8 * i));
      // With the low byte first, cutting to size keeps the low-order bytes: size 2 and raw 0x1234
      // give 34 12.
      img.Copy(at, b, std::min<size_t>(e->size, 8));
      break;
    }
  }
}

}  // namespace

namespace {

// What goes into each data segment's image, gathered in one walk of the
// dictionary and one of the constants, in exactly sized tables: the entries
// (with the base their offsets count from) and the nameless constants of
// segment i are at [first[i], first[i + 1]) of their table.
class SegmentContents {
 public:
  // A counting sort: one pass counts the items per segment, Offsets turns the counts into start
  // positions, and a second pass puts each item into its slot. Both passes must see the same
  // items, so neither dictionary nor constants may change in between. The extra count slot gives
  // the last segment its upper bound.
  SegmentContents(const State& cs, int segments) : cs_(cs), segments_(segments) {
    std::vector<uint32_t> entryCount(segments + 1, 0), constCount(segments + 1, 0);
    ForEachEntry([&](const Entry* e, size_t) { ++entryCount[e->segment]; });
    for (const DataConst& c : cs_.constants)
      if (IsData(c.seg)) ++constCount[c.seg];
    Offsets(entryCount, entryFirst_);
    Offsets(constCount, constFirst_);
    entries_.resize(entryFirst_[segments]);
    constants_.resize(constFirst_[segments]);
    std::vector<uint32_t> next(entryFirst_.begin(), entryFirst_.end() - 1);
    ForEachEntry([&](const Entry* e, size_t base) { entries_[next[e->segment]++] = {e, base}; });
    next.assign(constFirst_.begin(), constFirst_.end() - 1);
    for (uint32_t i = 0; i < cs_.constants.size(); ++i)
      if (IsData(cs_.constants[i].seg)) constants_[next[cs_.constants[i].seg]++] = i;
  }

  // Constants are copied after the entries, so they win where both cover the same bytes.
  void Fill(int segment, Image& img) const {
    for (uint32_t i = entryFirst_[segment]; i < entryFirst_[segment + 1]; ++i)
      FillSymbol(entries_[i].first, img, entries_[i].second);
    for (uint32_t i = constFirst_[segment]; i < constFirst_[segment + 1]; ++i) {
      const DataConst& c = cs_.constants[constants_[i]];
      img.Copy(c.off, c.bytes, c.len);
    }
  }

 private:
  // The range test comes first because segment then indexes seg and the count tables. The kinds
  // have to match those WriteRunFile writes images for.
  bool IsData(int segment) const {
    if (segment < 0 || segment >= segments_) return false;
    int kind = cs_.seg[segment].kind;
    return kind == 2 || kind == 3 || kind == 4;
  }
  // every entry of a data segment, in dictionary order; the children of the
  // "dll" container go into their own segments' images
  template <typename F>
  void ForEachEntry(F f) const {
    cs_.dict.ForEach([&](const Entry* e) {
      if (e->kind == K_DLLROOT) {
        // the children of the "dll" container go into their own segments' images
        for (const Entry* c = e->list; c; c = c->next)
          if (IsData(c->segment)) f(c, e->offset);
        return;
      }
      if (IsData(e->segment)) f(e, 0);
    });
  }
  // first[i] is the sum of the counts before i: counts 0, 2, 3, 0 give 0, 0, 2, 5, so segment 2
  // owns slots 2 to 4.
  static void Offsets(const std::vector<uint32_t>& count, std::vector<uint32_t>& first) {
    first.assign(count.size(), 0);
    for (size_t i = 1; i < count.size(); ++i) first[i] = first[i - 1] + count[i - 1];
  }

  // Borrowed, like the entry pointers below, so the State must outlive this object.
  const State& cs_;
  int segments_;
  std::vector<uint32_t> entryFirst_, constFirst_;
  std::vector<std::pair<const Entry*, size_t>> entries_;
  std::vector<uint32_t> constants_;
};

// assign clears the buffer as well as sizing it, so one buffer serves segment after segment and
// bytes that nothing fills are zero.
void BuildDataImage(State& cs, int segment, const SegmentContents& contents, std::vector<uint8_t>& buf) {
  buf.assign(cs.seg[segment].size, 0);
  Image img{buf};
  contents.Fill(segment, img);
}

}  // namespace

bool OutputFile::Open(const std::string& localPath) {
  Abort();
  struct stat st;
  // An existing device or pipe, such as /dev/null, is written directly; a regular file, a
  // directory or a path that does not exist yet goes to atomic_.
  if (stat(localPath.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
    direct_ = std::fopen(localPath.c_str(), "wb");
    return direct_ != nullptr;
  }
  return atomic_.Open(localPath);
}

bool OutputFile::Commit() {
  if (direct_) {
    FILE* f = direct_;
    direct_ = nullptr;
    // The error flag has to be read before fclose ends the stream. fclose still flushes the last
    // buffer, so its own result counts too. direct_ is already null, which keeps a later Abort
    // from closing the stream twice.
    bool bad = std::ferror(f) != 0;
    return std::fclose(f) == 0 && !bad;
  }
  return atomic_.Commit();
}

void OutputFile::Abort() {
  if (direct_) std::fclose(direct_);
  direct_ = nullptr;
  atomic_.Abort();
}

// AbortRunFile drops a run file still open and sets cs.out to null, which is how the test below
// notices a failed Open.
int OpenRunFile(State& cs, const char* path) {
  AbortRunFile(cs);
  if (cs.runFile.Open(winpath::ToLocal(path))) cs.out = cs.runFile.stream();
  if (!cs.out) return E_ErrorOpeningRunFile;
  return ResetCodeSegments(cs);
}

void AbortRunFile(State& cs) {
  cs.runFile.Abort();
  cs.out = nullptr;
}

// Writes everything but the code. Without an output, or with generateCode off, it writes nothing
// and reports success.
int WriteRunFile(State& cs) {
  if (!cs.out || !cs.generateCode) return 0;
  FILE* f = cs.out;
  // Bytes 0 and 1 are the tag, 2 to 5 the version, 6 to 9 the time and 10 to 11 the number of
  // exports. Bytes 12 to 15 stay zero until CloseRunFile stores the export table's length there.
  uint8_t h[16] = {};
  h[0] = cs.startFunction ? 'R' : 'L';
  h[1] = '#';
  uint32_t version = 256;
  uint32_t now = (uint32_t)std::time(nullptr);
  for (int i = 0; i < 4; ++i) {
    h[2 + i] = uint8_t(version >> (8 * i));
    h[6 + i] = uint8_t(now >> (8 * i));
  }
  uint16_t count = (uint16_t)cs.exports.size();
  h[10] = uint8_t(count);
  h[11] = uint8_t(count >> 8);
  KX_TRY(WriteBytes(f, h, 16));
  uint32_t total = 0;
  // Six 16-bit fields come first, then the name, the parameters and the values. An empty name has
  // length 0 but still takes one zero byte, so a nameless export without parameters or values is
  // 13 bytes long.
  for (const ExportEntry& e : cs.exports) {
    std::vector<uint8_t> b;
    PutU16(b, (uint16_t)e.name.size());
    PutU16(b, (uint16_t)e.params.size());
    PutU16(b, (uint16_t)e.values.size());
    PutU16(b, e.returnType);
    PutU16(b, e.codeSeg);
    PutU16(b, e.codeOff);
    if (e.name.empty()) b.push_back(0); else b.insert(b.end(), e.name.begin(), e.name.end());
    for (const ExportParam& p : e.params) {
      PutU16(b, (uint16_t)p.name.size());
      PutU16(b, p.type);
      PutU16(b, p.size);
      if (p.name.empty()) b.push_back(0); else b.insert(b.end(), p.name.begin(), p.name.end());
    }
    for (const ExportValue& v : e.values) {
      PutU16(b, (uint16_t)v.name.size());
      PutU16(b, (uint16_t)v.value);
      if (v.name.empty()) b.push_back(0); else b.insert(b.end(), v.name.begin(), v.name.end());
    }
    KX_TRY(WriteBytes(f, b.data(), b.size()));
    total += (uint32_t)b.size();
  }
  cs.exportBytes = total;
  int n = cs.nextSegment;
  KX_TRY(WriteU16(f, (uint16_t)n));
  for (int i = 0; i < n; ++i) {
    Segment& s = cs.seg[i];
    // A code segment's size is how far its code reaches, so the code must be complete by now:
    // WriteCodeSegments later writes cursor bytes and no length of its own.
    if (s.kind == 1) s.size = (uint16_t)s.cursor;
    // The length counts the terminating zero: "ABC" gives 4. Other kinds and empty names get 0 and
    // no name bytes.
    uint16_t nameLen = (s.kind == 4 && !s.name.empty()) ? (uint16_t)(s.name.size() + 1) : 0;
    KX_TRY(WriteU16(f, s.size));
    KX_TRY(WriteU16(f, nameLen));
    KX_TRY(WriteU16(f, (uint16_t)s.kind));
    if (nameLen) KX_TRY(WriteBytes(f, s.name.c_str(), nameLen));
  }
  std::vector<uint8_t> img;
  try {
    const SegmentContents contents(cs, n);
    for (int i = 0; i < n; ++i) {
      Segment& s = cs.seg[i];
      if (s.kind != 2 && s.kind != 3 && s.kind != 4) continue;
      if (s.size == 0) continue;
      BuildDataImage(cs, i, contents, img);
      // Just the segment number goes before an image; its length is the size already written in
      // the segment table.
      KX_TRY(WriteU16(f, (uint16_t)i));
      KX_TRY(WriteBytes(f, img.data(), img.size()));
    }
  } catch (const std::bad_alloc&) {
    return E_NoMoreSystemMemoryAvailable;
  }
  return 0;
}

int WriteCodeSegments(State& cs) {
  if (!cs.out || !cs.generateCode) return 0;
  // The first four bytes of segment 1 receive the start function's segment and offset, or zeros
  // when there is none: segment 1, offset 0x0120 gives 01 00 20 01. This has to happen before the
  // loop below writes the segment.
  Segment& first = cs.seg[1];
  if (first.base) {
    uint16_t s = 0, o = 0;
    if (cs.startFunction) {
      s = (uint16_t)cs.startFunction->segment;
      o = cs.startFunction->offset;
    }
    uint8_t* p = first.base.get();
    p[0] = uint8_t(s);
    p[1] = uint8_t(s >> 8);
    p[2] = uint8_t(o);
    p[3] = uint8_t(o >> 8);
  }
  for (int i = 0; i <= cs.currentCodeSegment && i < kSegmentSlots; ++i) {
    Segment& s = cs.seg[i];
    if (s.kind != 1 || s.cursor == 0 || !s.base) continue;
    KX_TRY(WriteU16(cs.out, (uint16_t)i));
    KX_TRY(WriteBytes(cs.out, s.base.get(), s.cursor));
  }
  // the code is in the file and nothing patches it any more
  for (int i = 0; i <= cs.currentCodeSegment && i < kSegmentSlots; ++i)
    if (cs.seg[i].kind == 1) cs.seg[i].base.reset();
  return 0;
}

namespace {

// The path with its extension replaced, written back only when it fits.
void RewriteExtension(char* path, int capacity, const char* ext) {
  if (!path || capacity <= 0) return;
  size_t len = strnlen(path, (size_t)capacity);
  // No terminating zero within capacity, so the path is left as it is.
  if (len >= (size_t)capacity) return;
  std::string p(path, len);
  size_t sep = p.find_last_of("/\\:");
  size_t dot = p.find_last_of('.');
  // A point before the last separator belongs to a directory: out.d/prog becomes out.d/prog.RUN,
  // while out/prog.x becomes out/prog.RUN.
  if (dot != std::string::npos && (sep == std::string::npos || dot > sep)) p.resize(dot);
  p += '.';
  p += ext;
  if (p.size() + 1 > (size_t)capacity) return;
  std::memcpy(path, p.c_str(), p.size() + 1);
}

}  // namespace

// Patches the export table's length into the header, then puts the file in
// place; the extension of the caller's path is replaced on success.
int CloseRunFile(State& cs, char* path, int capacity) {
  int r = 0;
  if (cs.out) {
    FILE* f = cs.out;
    // The flush brings out write errors still hidden in the buffer while the file can still be
    // discarded.
    if (std::ferror(f) || std::fflush(f) != 0) {
      r = E_ErrorClosingRunFile;  // the contents did not reach the file
    } else if (std::fseek(f, 12, SEEK_SET) != 0) {
      r = E_ErrorFileSeek;
    } else {
      uint8_t b[4];
      for (int i = 0; i < 4; ++i) b[i] = uint8_t(cs.exportBytes >> (8 * i));
      r = WriteBytes(f, b, 4);
    }
    cs.out = nullptr;
    if (r)
      cs.runFile.Abort();
    else if (!cs.runFile.Commit())
      r = E_ErrorClosingRunFile;
  } else {
    r = E_ErrorOpeningRunFile;
  }
  // Done on failure as well: the exports and code segments are gone whatever the result.
  cs.exports.clear();
  ReleaseCodeSegments(cs);
  if (r) return r;
  if (winpath::ToLocal(path) != "/dev/null") RewriteExtension(path, capacity, cs.startFunction ? "RUN" : "RLL");
  return 0;
}

// ---- debug-symbol file ----------------------------------------------------------------

namespace {

// A 96-byte name record; its first 49 bytes are the address record.
struct NameRec {
  uint8_t b[96];
  const char* name() const { return reinterpret_cast<const char*>(b); }
};

// Lays out the part all records share: the name from 0, kind at 41, segment at 43, offset at 45
// and size at 47. kMaxName must not exceed 41, or a name would run into the kind. The record is
// cleared first, so fields nobody sets are zero.
int MakeRec(NameRec& r, std::string_view name, int kind, int16_t seg, uint16_t off, uint16_t size) {
  if ((int)name.size() > kMaxName) return E_VariableNameTooLong;
  std::memset(r.b, 0, sizeof r.b);
  std::memcpy(r.b, name.data(), name.size());
  le::Put16(r.b + 41, (uint16_t)kind);
  le::Put16(r.b + 43, (uint16_t)seg);
  le::Put16(r.b + 45, off);
  le::Put16(r.b + 47, size);
  return 0;
}

// One byte of the width is kept for the terminating zero, which the cleared record already holds;
// longer text is cut.
void PutText(NameRec& r, int at, int width, const std::string& t) {
  std::memcpy(r.b + at, t.data(), std::min<size_t>(t.size(), (size_t)width - 1));
}

int MemberCount(const Entry* def) {
  int n = 0;
  for (const Entry* m = def ? def->list : nullptr; m; m = m->next) ++n;
  return n;
}

// Positions of the structure definitions in the structure list, by name
// (the first of a name; 0 when there is none).
class StructIndex {
 public:
  // The map keeps views of the names, so the entries must live as long as the index.
  void Add(std::string_view name, int at) { index_.try_emplace(name, at); }
  int Of(const Entry* def) const {
    if (!def) return 0;
    auto it = index_.find(std::string_view(def->name));
    return it == index_.end() ? 0 : it->second;
  }

 private:
  std::unordered_map<std::string_view, int, StringHash> index_;
};

// Fills the bytes from 49 on according to kind. A structure array has its element count as an
// extra field, which moves the index and the name two bytes on, the name from 53 to 55. Either way
// the text field ends with the record, at 96.
void AggregateFields(NameRec& r, const Entry* e, const StructIndex& index) {
  const std::string defName = e->def ? e->def->name : std::string();
  switch (e->kind) {
    case K_ARRAY:
      le::Put16(r.b + 49, (uint16_t)e->count);
      le::Put16(r.b + 51, (uint16_t)e->elemKind);
      break;
    case K_STRUCT:
      le::Put16(r.b + 49, (uint16_t)MemberCount(e->def));
      le::Put16(r.b + 51, (uint16_t)index.Of(e->def));
      PutText(r, 53, 43, defName);
      break;
    case K_STRUCTARRAY:
      le::Put16(r.b + 49, (uint16_t)MemberCount(e->def));
      le::Put16(r.b + 51, (uint16_t)e->count);
      le::Put16(r.b + 53, (uint16_t)index.Of(e->def));
      PutText(r, 55, 41, defName);
      break;
    default:
      break;
  }
}

}  // namespace

// Collects and checks everything before the first byte is written, so a name that is too long or a
// table that is too large leaves the stream untouched.
int WriteDebugFile(State& cs, FILE* f) {
  if (!f) return E_ErrorFileOpen;
  // The dictionary holds named entries only (nameless constants live apart),
  // in no order: one sort of pointers gives the name order.
  std::vector<const Entry*> entries;
  entries.reserve(cs.dict.size());
  cs.dict.ForEach([&](const Entry* e) {
    // Names starting with "~_" are left out, except structure definitions, which still belong in
    // the structure list.
    if (e->name.compare(0, 2, "~_") != 0 || e->kind == K_STRUCTDEF) entries.push_back(e);
  });
  std::sort(entries.begin(), entries.end(), [](const Entry* a, const Entry* b) { return a->name < b->name; });

  std::vector<NameRec> structs;
  StructIndex index;
  // Runs in step with structs, where each definition is followed by its members, and holds null
  // for a definition.
  std::vector<const Entry*> memberOf;
  for (const Entry* e : entries) {
    if (e->kind != K_STRUCTDEF) continue;
    NameRec r;
    KX_TRY(MakeRec(r, e->name, e->kind, e->segment, e->offset, e->size));
    le::Put16(r.b + 49, (uint16_t)MemberCount(e));
    index.Add(e->name, (int)structs.size());
    structs.push_back(r);
    memberOf.push_back(nullptr);
    for (const Entry* m = e->list; m; m = m->next) {
      NameRec mr;
      KX_TRY(MakeRec(mr, m->name, m->kind, m->segment, m->offset, m->size));
      if (m->kind == K_STRUCT && m->def) PutText(mr, 53, 43, m->def->name);
      if (m->kind == K_STRUCTARRAY && m->def) PutText(mr, 55, 41, m->def->name);
      structs.push_back(mr);
      memberOf.push_back(m);
    }
  }
  // A second pass, because a member can use a structure that comes later by name: if A has two
  // members it fills positions 0 to 2 and B lands at 3, which is not yet known while A is added.
  for (size_t i = 0; i < structs.size(); ++i) {
    const Entry* m = memberOf[i];
    if (!m || !m->def) continue;
    if (m->kind == K_STRUCT) le::Put16(structs[i].b + 51, (uint16_t)index.Of(m->def));
    if (m->kind == K_STRUCTARRAY) le::Put16(structs[i].b + 53, (uint16_t)index.Of(m->def));
  }

  // Name records in name order of their entries; parameter records (named
  // function$parameter) are put in their place by a stable sort. A record is
  // made when it is written, from its entry.
  struct NameRef {
    const Entry* e;  // the entry, or the parameter
    int32_t param;   // the parameter's record name in paramNames; -1 for other entries
  };
  std::vector<NameRef> names;
  std::vector<std::string> paramNames;
  std::vector<uint32_t> withAddress;    // the records that also go into the address table
  names.reserve(entries.size());
  // The entries arrive sorted by name, so sorting again is needed just when parameter names are
  // mixed in.
  bool ordered = true;
  for (const Entry* e : entries) {
    if (e->name.compare(0, 2, "~_") == 0) continue;
    switch (e->kind) {
      case 0: case 5: case K_DLLROOT: case K_STRUCTDEF:
        break;
      case K_FUNCTION: case K_IMPORT: {
        if (!(e->flags & F_USER)) break;
        size_t pt = e->name.find('.');
        std::string_view fn = pt == std::string::npos ? std::string_view(e->name) : std::string_view(e->name).substr(pt + 1);
        for (const Entry* p = e->list; p; p = p->next) {
          // A parameter stored as x$a of the function LIB.Add is recorded as Add$a.
          size_t d = p->name.find('$');
          std::string_view pn = d == std::string::npos ? std::string_view(p->name) : std::string_view(p->name).substr(d + 1);
          std::string full(fn);
          full += '$';
          full += pn;
          if ((int)full.size() > kMaxName) return E_VariableNameTooLong;
          names.push_back({p, (int32_t)paramNames.size()});
          paramNames.push_back(std::move(full));
          ordered = false;
        }
        break;
      }
      default:
        if ((int)e->name.size() > kMaxName) return E_VariableNameTooLong;
        // A position in names, which stays in its first order because the sorts below move
        // positions instead. Parameters are not added here and so get no address record.
        withAddress.push_back((uint32_t)names.size());
        names.push_back({e, -1});
        break;
    }
  }
  // The counts are written as 16 bits, so each table can hold 65535 records.
  if (names.size() > 0xFFFF || structs.size() > 0xFFFF || withAddress.size() > 0xFFFF) return E_CompiledProgramLargerThanMaximumAllowable;
  auto nameOf = [&](uint32_t i) -> std::string_view {
    return names[i].param >= 0 ? std::string_view(paramNames[names[i].param]) : std::string_view(names[i].e->name);
  };
  auto record = [&](uint32_t i, NameRec& r) {
    const Entry* e = names[i].e;
    // The result can be ignored, as the length was checked when the name was collected.
    MakeRec(r, nameOf(i), e->kind, e->segment, e->offset, e->size);
    AggregateFields(r, e, index);
  };
  std::vector<uint32_t> byName(names.size());
  for (size_t i = 0; i < byName.size(); ++i) byName[i] = (uint32_t)i;
  if (!ordered)
    std::stable_sort(byName.begin(), byName.end(), [&](uint32_t a, uint32_t b) { return nameOf(a) < nameOf(b); });
  // Orders by segment, then by offset. Being stable, it leaves entries with the same address in
  // name order.
  std::stable_sort(withAddress.begin(), withAddress.end(), [&](uint32_t a, uint32_t b) {
    const Entry *x = names[a].e, *y = names[b].e;
    return x->segment < y->segment || (x->segment == y->segment && x->offset < y->offset);
  });

  KX_TRY(WriteU16(f, 0xFF9D));
  // The table tags go out without a terminating zero, so each length has to equal the number of
  // characters, 13 here.
  KX_TRY(WriteBytes(f, "SYMBOL_TABLES", 13));
  KX_TRY(WriteBytes(f, "NAMETOADDRSYMTBL", 16));
  KX_TRY(WriteU16(f, (uint16_t)names.size()));
  NameRec r;
  for (uint32_t i : byName) {
    record(i, r);
    KX_TRY(WriteBytes(f, r.b, 96));
  }
  KX_TRY(WriteBytes(f, "STRUCTLISTTBL", 13));
  KX_TRY(WriteU16(f, (uint16_t)structs.size()));
  for (const NameRec& r : structs) KX_TRY(WriteBytes(f, r.b, 96));
  KX_TRY(WriteBytes(f, "ADDRTONAMETBL", 13));
  KX_TRY(WriteU16(f, (uint16_t)withAddress.size()));
  for (uint32_t i : withAddress) {
    record(i, r);
    // The first 49 bytes end with the size field at 47 and 48, so the aggregate fields are left
    // off.
    KX_TRY(WriteBytes(f, r.b, 49));
  }
  return 0;
}

}  // namespace kxc
