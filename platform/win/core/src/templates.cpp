// The stored forms of dialog, menu and accelerator templates. Compiled into
// win_core and into the resource compiler.
#include <win/templates.h>

#include <corvala/bytes.h>
#include <cstdint>

namespace wintpl {
namespace {

// Fields of the stored forms, little-endian, over the shared byte-image
// writer and reader.
class Writer {
 public:
  // Only the low byte is kept: 0x1FF is stored as 0xFF. U16 cuts to 16 bits in the same way.
  void U8(unsigned v) { w_.U8(static_cast<std::uint8_t>(v & 0xFF)); }
  void U16(unsigned v) { w_.U16(static_cast<std::uint16_t>(v & 0xFFFF)); }
  void U32(DWORD v) { w_.U32(v); }
  void I16(short v) { w_.U16(static_cast<std::uint16_t>(v)); }
  // Stored as a 16-bit length and then the bytes, with no terminating zero. Text longer than 65535
  // bytes is cut, so the length written always matches the bytes that follow it.
  void Str(const std::string& s) {
    size_t n = s.size() > 0xFFFF ? 0xFFFF : s.size();
    U16(static_cast<unsigned>(n));
    w_.Bytes(s.data(), n);
  }
  void Bytes(const std::vector<BYTE>& b) { w_.Bytes(b.data(), b.size()); }
  // A kind byte comes first: 0 for absent, 1 for a number, 2 for text. Id 5 is stored as 01 05 00,
  // while an absent name takes a single byte. Reader::Name has to know the same three kinds.
  void Name(const NameOrId& n) {
    if (!n.present) {
      U8(0);
    } else if (n.isId) {
      U8(1);
      U16(n.id);
    } else {
      U8(2);
      Str(n.text);
    }
  }
  // Declared before w_, which is initialised from it; members are built in declaration order.
  std::vector<BYTE> out;

 private:
  le::Writer w_{out};
};

// Each read checks how much is left before it takes anything, and returns false when the data is
// too short. That lets the Parse functions chain reads with && and stop at the first failure.
class Reader {
 public:
  // A null pointer counts as empty data whatever size says, so the first read fails as truncated.
  Reader(const void* data, size_t size) : r_(data, data ? size : 0) {}
  bool U8(unsigned& v) {
    if (r_.left() < 1) return Fail("truncated");
    v = r_.U8();
    return true;
  }
  bool U16(unsigned& v) {
    if (r_.left() < 2) return Fail("truncated");
    v = r_.U16();
    return true;
  }
  bool W(WORD& v) {
    unsigned u;
    if (!U16(u)) return false;
    v = static_cast<WORD>(u);
    return true;
  }
  bool U32(DWORD& v) {
    if (r_.left() < 4) return Fail("truncated");
    v = r_.U32();
    return true;
  }
  bool I16(short& v) {
    if (r_.left() < 2) return Fail("truncated");
    v = r_.S16();
    return true;
  }
  // The length is compared with the bytes left before any are taken. A length of zero clears s, so
  // no earlier text stays in it.
  bool Str(std::string& s) {
    unsigned len;
    if (!U16(len)) return false;
    if (len > r_.left()) return Fail("text runs past the end");
    const unsigned char* p = r_.Bytes(len);
    if (len) s.assign(reinterpret_cast<const char*>(p), len);
    else s.clear();
    return true;
  }
  bool Bytes(std::vector<BYTE>& b, size_t len) {
    if (len > r_.left()) return Fail("data runs past the end");
    const unsigned char* p = r_.Bytes(len);
    if (len) b.assign(p, p + len);
    else b.clear();
    return true;
  }
  bool Name(NameOrId& n) {
    unsigned kind;
    if (!U8(kind)) return false;
    // Resetting first means that kind 0 leaves present false, and that no id or text from an
    // earlier use survives.
    n = NameOrId();
    if (kind == 0) return true;
    if (kind == 1) {
      n.present = n.isId = true;
      return W(n.id);
    }
    if (kind == 2) {
      n.present = true;
      return Str(n.text);
    }
    return Fail("bad name kind");
  }
  // Keeps only the first reason, the one nearest the cause. It returns false so that it can end a
  // function or stand in a chain of conditions.
  bool Fail(const char* why) {
    if (error.empty()) error = why;
    return false;
  }
  bool AtEnd() const { return r_.left() == 0; }
  std::string error;

 private:
  le::Reader r_;
};

// The last step of each parse. Bytes left over after a good parse turn it into a failure. The
// error text is written only on failure and may be null.
bool Done(Reader& r, std::string* error, bool ok) {
  if (ok && !r.AtEnd()) ok = r.Fail("extra bytes after the template");
  if (!ok && error) *error = r.error.empty() ? "malformed template" : r.error;
  return ok;
}

// The nesting comes from the data, so this bounds the recursion in ReadItems. The top list has
// depth 0, and a list at depth 16 is still read.
constexpr int kMaxMenuDepth = 16;

void WriteItems(Writer& w, const std::vector<MenuItem>& items) {
  w.U16(static_cast<unsigned>(items.size()));
  for (const MenuItem& m : items) {
    w.U16(m.flags);
    w.U32(m.id);
    w.Str(m.text);
    // The popup flag alone decides whether a child list follows. A popup without children stores a
    // count of zero, and children of an item without the flag are not stored. ReadItems tests the
    // same flag, so both sides stay in step.
    if (m.flags & kMenuPopup) WriteItems(w, m.children);
  }
}

bool ReadItems(Reader& r, std::vector<MenuItem>& items, int depth) {
  if (depth > kMaxMenuDepth) return r.Fail("menus nested too deeply");
  unsigned count;
  if (!r.U16(count)) return false;
  items.clear();
  for (unsigned i = 0; i < count; ++i) {
    MenuItem m;
    if (!r.W(m.flags) || !r.U32(m.id) || !r.Str(m.text)) return false;
    if ((m.flags & kMenuPopup) && !ReadItems(r, m.children, depth + 1)) return false;
    // An item joins the list only once it and its whole submenu have been read. When a later item
    // fails, the earlier ones stay in the list, so callers must go by the result.
    items.push_back(std::move(m));
  }
  return true;
}

}  // namespace

// The order of the writes is the format: ParseDialog reads the same fields in the same widths. A
// field added on one side only would shift everything after it.
std::vector<BYTE> WriteDialog(const DialogTemplate& t) {
  Writer w;
  w.U16(1);
  w.U16(t.extended ? 1 : 0);
  w.U32(t.style);
  w.U32(t.exStyle);
  w.I16(t.x);
  w.I16(t.y);
  w.I16(t.cx);
  w.I16(t.cy);
  w.Name(t.menu);
  w.Name(t.windowClass);
  w.Str(t.caption);
  w.U16(t.pointSize);
  w.U16(t.weight);
  w.U8(t.italic);
  w.U8(t.charset);
  w.Str(t.face);
  w.U32(t.helpId);
  w.U16(static_cast<unsigned>(t.items.size()));
  for (const DialogItem& i : t.items) {
    w.U32(i.style);
    w.U32(i.exStyle);
    w.I16(i.x);
    w.I16(i.y);
    w.I16(i.cx);
    w.I16(i.cy);
    w.U32(i.id);
    w.Name(i.windowClass);
    w.Name(i.text);
    w.U32(i.helpId);
    w.U16(static_cast<unsigned>(i.creationData.size()));
    w.Bytes(i.creationData);
  }
  return w.out;
}

bool ParseDialog(const void* data, size_t size, DialogTemplate& t, std::string* error) {
  Reader r(data, size);
  t = DialogTemplate();
  unsigned version, flags, count, italic, charset;
  // Fail returns false, so a version other than 1 stops the chain with its own message and nothing
  // further is read.
  bool ok = r.U16(version) && (version == 1 || r.Fail("unknown dialog version")) && r.U16(flags) &&
            r.U32(t.style) && r.U32(t.exStyle) && r.I16(t.x) && r.I16(t.y) && r.I16(t.cx) && r.I16(t.cy) &&
            r.Name(t.menu) && r.Name(t.windowClass) && r.Str(t.caption) && r.W(t.pointSize) && r.W(t.weight) &&
            r.U8(italic) && r.U8(charset) && r.Str(t.face) && r.U32(t.helpId) && r.U16(count);
  if (ok) {
    t.extended = (flags & 1) != 0;
    t.italic = static_cast<BYTE>(italic);
    t.charset = static_cast<BYTE>(charset);
    // No space is reserved from count. A count larger than the data allows ends as truncated at
    // the first missing item.
    for (unsigned k = 0; ok && k < count; ++k) {
      DialogItem i;
      unsigned len;
      ok = r.U32(i.style) && r.U32(i.exStyle) && r.I16(i.x) && r.I16(i.y) && r.I16(i.cx) && r.I16(i.cy) &&
           r.U32(i.id) && r.Name(i.windowClass) && r.Name(i.text) && r.U32(i.helpId) && r.U16(len) &&
           r.Bytes(i.creationData, len);
      if (ok) t.items.push_back(std::move(i));
    }
  }
  return Done(r, error, ok);
}

std::vector<BYTE> WriteMenu(const MenuTemplate& t) {
  Writer w;
  w.U16(1);
  w.U16(t.extended ? 1 : 0);
  WriteItems(w, t.items);
  return w.out;
}

bool ParseMenu(const void* data, size_t size, MenuTemplate& t, std::string* error) {
  Reader r(data, size);
  t = MenuTemplate();
  unsigned version, flags;
  bool ok = r.U16(version) && (version == 1 || r.Fail("unknown menu version")) && r.U16(flags) &&
            ReadItems(r, t.items, 0);
  // flags has a value only when the chain got that far, so ok must be tested first.
  t.extended = ok && (flags & 1) != 0;
  return Done(r, error, ok);
}

// There is no flags word here, unlike in dialogs and menus. The header takes 4 bytes and each
// entry 6, so two entries make 16 bytes.
std::vector<BYTE> WriteAccelerators(const std::vector<AccelEntry>& t) {
  Writer w;
  w.U16(1);
  w.U16(static_cast<unsigned>(t.size()));
  for (const AccelEntry& a : t) {
    w.U16(a.flags);
    w.U16(a.key);
    w.U16(a.id);
  }
  return w.out;
}

bool ParseAccelerators(const void* data, size_t size, std::vector<AccelEntry>& t, std::string* error) {
  Reader r(data, size);
  t.clear();
  unsigned version, count;
  bool ok = r.U16(version) && (version == 1 || r.Fail("unknown accelerator version")) && r.U16(count);
  for (unsigned k = 0; ok && k < count; ++k) {
    AccelEntry a;
    ok = r.W(a.flags) && r.W(a.key) && r.W(a.id);
    if (ok) t.push_back(a);
  }
  return Done(r, error, ok);
}

}  // namespace wintpl
