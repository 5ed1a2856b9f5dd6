// Run and library files, data images and the debug-symbol file.
#include <algorithm>
#include <cstring>
#include <ctime>
#include <sys/stat.h>

#include <corvala/paths.h>

#include "internal.h"

namespace kxc {

namespace {

int WriteBytes(FILE* f, const void* p, size_t n) {
  if (n == 0) return 0;
  return std::fwrite(p, 1, n, f) == n ? 0 : 10507;
}

int WriteU16(FILE* f, uint16_t v) {
  uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
  return WriteBytes(f, b, 2);
}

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

void FillSymbol(const Entry* e, Image& img, size_t base);

void FillList(const Entry* head, int segment, Image& img, size_t base) {
  for (const Entry* e = head; e; e = e->next)
    if (e->segment == segment) FillSymbol(e, img, base);
}

void FillArray(const Entry* e, Image& img, size_t base) {
  int n = e->count;
  if (n <= 0) return;
  size_t esz = e->size / n;
  size_t at = base + e->offset;
  if (e->kind == K_STRUCTARRAY) {
    for (int i = 0; i < n && i < (int)e->elems.size(); ++i) {
      Image sub{img.buf};
      FillList(e->elems[i], 0, sub, at + i * esz);
    }
    return;
  }
  if (e->elemKind == K_STRING || e->elemKind == K_DATESTRING) {
    for (int i = 0; i < n && i < (int)e->texts.size(); ++i)
      if (e->textSet[i]) img.Text(at + i * esz, e->texts[i], esz);
    return;
  }
  img.Copy(at, e->block.data(), std::min(e->block.size(), (size_t)e->size));
}

void FillSymbol(const Entry* e, Image& img, size_t base) {
  size_t at = base + e->offset;
  switch (e->kind) {
    case K_ARRAY: case K_STRUCTARRAY:
      if (e->hasValues || !e->elems.empty()) FillArray(e, img, base);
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
      img.Copy(at, b, std::min<size_t>(e->size, 8));
      break;
    }
  }
}

}  // namespace

// Children of the "dll" container are written into the image of their own segment.
static void FillDllChildren(const Entry* root, int segment, Image& img) {
  for (const Entry* c = root->list; c; c = c->next)
    if (c->segment == segment) FillSymbol(c, img, root->offset);
}

static int BuildDataImage(int segment, std::vector<uint8_t>& buf) {
  buf.assign(g.seg[segment].size, 0);
  Image img{buf};
  for (const auto& [name, e] : g.dict) {
    if (e->kind == K_DLLROOT) {
      FillDllChildren(e, segment, img);
      continue;
    }
    if (e->segment == segment) FillSymbol(e, img, 0);
  }
  return 0;
}

bool OutputFile::Open(const std::string& localPath) {
  Abort();
  struct stat st;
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

int OpenRunFile(const char* path) {
  AbortRunFile();
  if (g.runFile.Open(winpath::ToLocal(path))) g.out = g.runFile.stream();
  if (!g.out) return 10501;
  return ResetCodeSegments();
}

void AbortRunFile() {
  g.runFile.Abort();
  g.out = nullptr;
}

int WriteRunFile() {
  if (!g.out || !g.generateCode) return 0;
  FILE* f = g.out;
  uint8_t h[16] = {};
  h[0] = g.startFunction ? 'R' : 'L';
  h[1] = '#';
  uint32_t version = 256;
  uint32_t now = (uint32_t)std::time(nullptr);
  for (int i = 0; i < 4; ++i) {
    h[2 + i] = uint8_t(version >> (8 * i));
    h[6 + i] = uint8_t(now >> (8 * i));
  }
  uint16_t count = (uint16_t)g.exports.size();
  h[10] = uint8_t(count);
  h[11] = uint8_t(count >> 8);
  KX_TRY(WriteBytes(f, h, 16));
  uint32_t total = 0;
  for (const ExportEntry& e : g.exports) {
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
  g.exportBytes = total;
  int n = g.nextSegment;
  KX_TRY(WriteU16(f, (uint16_t)n));
  for (int i = 0; i < n; ++i) {
    Segment& s = g.seg[i];
    if (s.kind == 1) s.size = (uint16_t)s.cursor;
    uint16_t nameLen = (s.kind == 4 && !s.name.empty()) ? (uint16_t)(s.name.size() + 1) : 0;
    KX_TRY(WriteU16(f, s.size));
    KX_TRY(WriteU16(f, nameLen));
    KX_TRY(WriteU16(f, (uint16_t)s.kind));
    if (nameLen) KX_TRY(WriteBytes(f, s.name.c_str(), nameLen));
  }
  for (int i = 0; i < n; ++i) {
    Segment& s = g.seg[i];
    if (s.kind != 2 && s.kind != 3 && s.kind != 4) continue;
    if (s.size == 0) continue;
    std::vector<uint8_t> img;
    try {
      KX_TRY(BuildDataImage(i, img));
    } catch (...) {
      return 10529;
    }
    KX_TRY(WriteU16(f, (uint16_t)i));
    KX_TRY(WriteBytes(f, img.data(), img.size()));
  }
  return 0;
}

int WriteCodeSegments() {
  if (!g.out || !g.generateCode) return 0;
  Segment& first = g.seg[1];
  if (first.base) {
    uint16_t s = 0, o = 0;
    if (g.startFunction) {
      s = (uint16_t)g.startFunction->segment;
      o = g.startFunction->offset;
    }
    uint8_t* p = first.base.get();
    p[0] = uint8_t(s);
    p[1] = uint8_t(s >> 8);
    p[2] = uint8_t(o);
    p[3] = uint8_t(o >> 8);
  }
  for (int i = 0; i <= g.currentCodeSegment && i < kSegmentSlots; ++i) {
    Segment& s = g.seg[i];
    if (s.kind != 1 || s.cursor == 0 || !s.base) continue;
    KX_TRY(WriteU16(g.out, (uint16_t)i));
    KX_TRY(WriteBytes(g.out, s.base.get(), s.cursor));
  }
  return 0;
}

namespace {

// The path with its extension replaced, written back only when it fits.
void RewriteExtension(char* path, int capacity, const char* ext) {
  if (!path || capacity <= 0) return;
  size_t len = strnlen(path, (size_t)capacity);
  if (len >= (size_t)capacity) return;
  std::string p(path, len);
  size_t sep = p.find_last_of("/\\:");
  size_t dot = p.find_last_of('.');
  if (dot != std::string::npos && (sep == std::string::npos || dot > sep)) p.resize(dot);
  p += '.';
  p += ext;
  if (p.size() + 1 > (size_t)capacity) return;
  std::memcpy(path, p.c_str(), p.size() + 1);
}

}  // namespace

// Patches the export table's length into the header, then puts the file in
// place; the extension of the caller's path is replaced on success.
int CloseRunFile(char* path, int capacity) {
  int r = 0;
  if (g.out) {
    FILE* f = g.out;
    if (std::ferror(f) || std::fflush(f) != 0) {
      r = 10504;  // the contents did not reach the file
    } else if (std::fseek(f, 12, SEEK_SET) != 0) {
      r = 10509;
    } else {
      uint8_t b[4];
      for (int i = 0; i < 4; ++i) b[i] = uint8_t(g.exportBytes >> (8 * i));
      r = WriteBytes(f, b, 4);
    }
    g.out = nullptr;
    if (r)
      g.runFile.Abort();
    else if (!g.runFile.Commit())
      r = 10504;
  } else {
    r = 10501;
  }
  g.exports.clear();
  ReleaseCodeSegments();
  if (r) return r;
  if (winpath::ToLocal(path) != "/dev/null") RewriteExtension(path, capacity, g.startFunction ? "RUN" : "RLL");
  return 0;
}

// ---- debug-symbol file ----------------------------------------------------------------

namespace {

struct NameRec {
  uint8_t b[96];
  std::string name;
  int16_t seg;
  uint16_t off;
};

int MakeRec(NameRec& r, const std::string& name, int kind, int16_t seg, uint16_t off, uint16_t size) {
  if ((int)name.size() > kMaxName) return 10063;
  std::memset(r.b, 0, sizeof r.b);
  std::memcpy(r.b, name.data(), name.size());
  auto put = [&](int at, uint16_t v) {
    r.b[at] = uint8_t(v);
    r.b[at + 1] = uint8_t(v >> 8);
  };
  put(41, (uint16_t)kind);
  put(43, (uint16_t)seg);
  put(45, off);
  put(47, size);
  r.name = name;
  r.seg = seg;
  r.off = off;
  return 0;
}

void Put16(NameRec& r, int at, uint16_t v) {
  r.b[at] = uint8_t(v);
  r.b[at + 1] = uint8_t(v >> 8);
}

void PutText(NameRec& r, int at, int width, const std::string& t) {
  std::memcpy(r.b + at, t.data(), std::min<size_t>(t.size(), (size_t)width - 1));
}

int MemberCount(const Entry* def) {
  int n = 0;
  for (const Entry* m = def ? def->list : nullptr; m; m = m->next) ++n;
  return n;
}

int StructIndex(const std::vector<NameRec>& list, const std::vector<bool>& isDef, const std::string& name) {
  for (size_t i = 0; i < list.size(); ++i)
    if (isDef[i] && list[i].name == name) return (int)i;
  return 0;
}

void AggregateFields(NameRec& r, const Entry* e, const std::vector<NameRec>& list, const std::vector<bool>& isDef) {
  const std::string defName = e->def ? e->def->name : std::string();
  switch (e->kind) {
    case K_ARRAY:
      Put16(r, 49, (uint16_t)e->count);
      Put16(r, 51, (uint16_t)e->elemKind);
      break;
    case K_STRUCT:
      Put16(r, 49, (uint16_t)MemberCount(e->def));
      Put16(r, 51, (uint16_t)StructIndex(list, isDef, defName));
      PutText(r, 53, 43, defName);
      break;
    case K_STRUCTARRAY:
      Put16(r, 49, (uint16_t)MemberCount(e->def));
      Put16(r, 51, (uint16_t)e->count);
      Put16(r, 53, (uint16_t)StructIndex(list, isDef, defName));
      PutText(r, 55, 41, defName);
      break;
    default:
      break;
  }
}

}  // namespace

int WriteDebugFile(FILE* f) {
  if (!f) return 10500;
  std::vector<const Entry*> entries;
  entries.reserve(g.dict.size());
  for (const auto& [name, e] : g.dict) entries.push_back(e);
  std::sort(entries.begin(), entries.end(), [](const Entry* a, const Entry* b) { return a->name < b->name; });

  std::vector<NameRec> structs;
  std::vector<bool> isDef;
  std::vector<const Entry*> memberOf;
  for (const Entry* e : entries) {
    if (e->kind != K_STRUCTDEF) continue;
    NameRec r;
    KX_TRY(MakeRec(r, e->name, e->kind, e->segment, e->offset, e->size));
    Put16(r, 49, (uint16_t)MemberCount(e));
    structs.push_back(r);
    isDef.push_back(true);
    memberOf.push_back(nullptr);
    for (const Entry* m = e->list; m; m = m->next) {
      NameRec mr;
      KX_TRY(MakeRec(mr, m->name, m->kind, m->segment, m->offset, m->size));
      if (m->kind == K_STRUCT && m->def) PutText(mr, 53, 43, m->def->name);
      if (m->kind == K_STRUCTARRAY && m->def) PutText(mr, 55, 41, m->def->name);
      structs.push_back(mr);
      isDef.push_back(false);
      memberOf.push_back(m);
    }
  }
  for (size_t i = 0; i < structs.size(); ++i) {
    const Entry* m = memberOf[i];
    if (!m || !m->def) continue;
    if (m->kind == K_STRUCT) Put16(structs[i], 51, (uint16_t)StructIndex(structs, isDef, m->def->name));
    if (m->kind == K_STRUCTARRAY) Put16(structs[i], 53, (uint16_t)StructIndex(structs, isDef, m->def->name));
  }

  std::vector<NameRec> names, addrs;
  for (const Entry* e : entries) {
    if (e->name.compare(0, 2, "~_") == 0) continue;
    switch (e->kind) {
      case 0: case 5: case K_DLLROOT: case K_STRUCTDEF:
        break;
      case K_FUNCTION: case K_IMPORT: {
        if (!(e->flags & F_USER)) break;
        size_t pt = e->name.find('.');
        std::string fn = pt == std::string::npos ? e->name : e->name.substr(pt + 1);
        for (const Entry* p = e->list; p; p = p->next) {
          size_t d = p->name.find('$');
          std::string pn = d == std::string::npos ? p->name : p->name.substr(d + 1);
          NameRec r;
          KX_TRY(MakeRec(r, fn + "$" + pn, p->kind, p->segment, p->offset, p->size));
          AggregateFields(r, p, structs, isDef);
          names.push_back(r);
        }
        break;
      }
      default: {
        NameRec r;
        KX_TRY(MakeRec(r, e->name, e->kind, e->segment, e->offset, e->size));
        AggregateFields(r, e, structs, isDef);
        names.push_back(r);
        addrs.push_back(r);
        break;
      }
    }
  }
  std::stable_sort(names.begin(), names.end(), [](const NameRec& a, const NameRec& b) { return a.name < b.name; });
  std::stable_sort(addrs.begin(), addrs.end(), [](const NameRec& a, const NameRec& b) {
    return a.seg < b.seg || (a.seg == b.seg && a.off < b.off);
  });
  if (names.size() > 0xFFFF || structs.size() > 0xFFFF || addrs.size() > 0xFFFF) return 10089;

  KX_TRY(WriteU16(f, 0xFF9D));
  KX_TRY(WriteBytes(f, "SYMBOL_TABLES", 13));
  KX_TRY(WriteBytes(f, "NAMETOADDRSYMTBL", 16));
  KX_TRY(WriteU16(f, (uint16_t)names.size()));
  for (const NameRec& r : names) KX_TRY(WriteBytes(f, r.b, 96));
  KX_TRY(WriteBytes(f, "STRUCTLISTTBL", 13));
  KX_TRY(WriteU16(f, (uint16_t)structs.size()));
  for (const NameRec& r : structs) KX_TRY(WriteBytes(f, r.b, 96));
  KX_TRY(WriteBytes(f, "ADDRTONAMETBL", 13));
  KX_TRY(WriteU16(f, (uint16_t)addrs.size()));
  for (const NameRec& r : addrs) KX_TRY(WriteBytes(f, r.b, 49));
  return 0;
}

}  // namespace kxc
