// The raw model part of older program files: packed little-endian records
// read straight from the file. Read only; any short read ends with -158.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <corvala/bytes.h>
#include <win/msgbox.h>

#include <kxedit/pbv.h>
#include <kxmodel/catalogue.h>
#include <kxmodel/convert.h>
#include <kxmodel/entries.h>
#include <kxmodel/messages.h>
#include <kxmodel/program.h>
#include <kxmodel/progfile.h>
#include <kxmodel/symtree.h>
#include <kxmodel/types.h>

#include "progfile_internal.h"

namespace {

// Rebuilds a program from a byte stream: version tag, next user type number, symbols with their
// values, then blocks. Field widths come from the layouts that accepting the tag sets, and nearly
// every field is found only by reading the one before it, so unwanted data still has to be read
// through. Symbols are filed first with block symbols left empty; the block pass then looks up
// each symbol by name and hands it its instance. Values and instances belong to the reader until
// they are attached to a symbol.
constexpr int kEndMark = -555;
constexpr int kFaxDocumentSize = 532;
constexpr int kMaxPageRows = 50;

// Reading state passed to all the readers here. Once a read fails, ok stays false and later reads
// return zeros without touching the source, so a caller can read several fields and test ok once,
// as long as it does so before relying on them.
struct Raw {
  TProgram* p;
  ProgByteSource* in;
  double version;
  const VersionLayouts* lay;
  bool ok = true;

  bool Bytes(void* out, std::size_t n) {
    if (!ok || !in->Read(out, n)) ok = false;
    return ok;
  }
  std::int16_t S16() {
    unsigned char b[2] = {};
    Bytes(b, 2);
    return le::GetS16(b);
  }
  std::uint16_t U16() { return static_cast<std::uint16_t>(S16()); }
  std::int32_t S32() {
    unsigned char b[4] = {};
    Bytes(b, 4);
    return le::GetS32(b);
  }
  // A fixed text of width bytes into dst (dst_size bytes, terminated).
  void Text(char* dst, std::size_t dst_size, std::size_t width) {
    dst[0] = 0;
    if (width == 0) return;
    std::vector<unsigned char> b(width);
    // The full stored width is consumed even when dst is smaller, which keeps the next field
    // aligned; only the copy is cut.
    Bytes(b.data(), width);
    std::size_t n = strnlen(reinterpret_cast<const char*>(b.data()), width);
    if (n >= dst_size) n = dst_size - 1;
    if (n) std::memcpy(dst, b.data(), n);
    dst[n] = 0;
  }
  // A counted text into dst (terminated, cut to dst_size - 1).
  void Counted(char* dst, std::size_t dst_size) { Text(dst, dst_size, U16()); }
};

void Cut(char* dst, std::size_t size, const char* src) {
  std::size_t n = strnlen(src, size - 1);
  std::memcpy(dst, src, n);
  dst[n] = 0;
}

// A reference; r is cleared first and owns what it gets.
int ReadRawRef(Raw& c, SymbolRef* r) {
  // r must be zeroed or hold a valid reference, because its old data is released before the clear.
  ReleaseSymbolRefData(*r);
  std::memset(r, 0, sizeof *r);
  const int marker = c.S16();
  unsigned char image[kSymbolRefImageSize] = {};
  // The shorter layouts fill only the first 12 bytes; the rest of the image stays zero.
  c.Bytes(image, c.lay->RefLayout == 3 ? 18 : 12);
  if (!c.ok) return kProgReadFailure;
  SymbolRef numbers{};
  ReadSymbolRefImage(image, numbers, nullptr);
  // Marker 1 means a symbol path follows as text, 32 bytes wide in layout 1 and counted later.
  // With any other marker the reference is a constant, and its type comes from the image.
  if (marker == 1) {
    char text[129];
    if (c.lay->RefLayout == 1) c.Text(text, sizeof text, 32);
    else c.Counted(text, sizeof text);
    if (!c.ok) return kProgReadFailure;
    c.p->ParseSymbolRef(text, r, &kAllKinds, nullptr);
    return 0;
  }
  r->StructMemNum = numbers.StructMemNum;
  r->ConstType = numbers.ConstType;
  const std::size_t n = c.U16();
  if (!c.ok) return kProgReadFailure;
  // A constant without bytes leaves ConstPtr null and is not an error.
  if (n == 0) return 0;
  std::vector<unsigned char> bytes(n);
  if (!c.Bytes(bytes.data(), n)) return kProgReadFailure;
  // The value is never narrower than its type, a text constant of type 0
  // lives in 48 bytes, and a text is always terminated and no longer than
  // the program file's text form carries.
  std::size_t size = n + 1;
  const int scalar = ScalarSize(r->ConstType);
  // Two stored bytes of a four-byte type get max(2 + 1, 4 + 1) = 5 zeroed bytes, so reading the
  // full type stays inside the buffer.
  if (static_cast<std::size_t>(scalar) + 1 > size) size = scalar + 1;
  std::size_t copy = n;
  if (progfile::IsTextConstant(r->ConstType) && copy > progfile::TextConstantLimit(r->ConstType))
    copy = progfile::TextConstantLimit(r->ConstType);
  if (r->ConstType == 0) size = 48;
  auto* buf = static_cast<unsigned char*>(std::calloc(size, 1));
  if (!buf) return kProgOutOfMemory;
  std::memcpy(buf, bytes.data(), copy);
  r->ConstPtr = buf;
  return 0;
}

// flag goes in as "text names a symbol" and comes out cleared if the name can't be resolved. The
// element then becomes a literal holding the placeholder text, so a set flag goes with a reference
// that has a symbol.
void PathFromText(Raw& c, std::int16_t& flag, SymbolRef& ref, char* text_out, std::size_t text_size,
                  const char* text) {
  if (flag) {
    c.p->ParseSymbolRef(text, &ref, &kAllKinds, nullptr);
    if (!ref.SymbolPtr) {
      ReleaseSymbolRefData(ref);
      flag = 0;
      Cut(text_out, text_size, "'Bad_Symbol");
    }
  } else {
    Cut(text_out, text_size, text);
  }
}

// Builds a list of elements, each with its own list of parts, both in file order. On failure
// everything built so far is freed and *out stays null.
int ReadRawSentence(Raw& c, SentenceElement** out) {
  *out = nullptr;
  SentenceElement* head = nullptr;
  SentenceElement** tail = &head;
  auto fail = [&](int rc) {
    FreeSentenceValue(head);
    return rc;
  };
  for (;;) {
    const int kind = c.S16();
    const int path_flag = c.S16();
    if (!c.ok) return fail(kProgReadFailure);
    // The outer end mark is tested only after the second word is read, so it takes four bytes in
    // the file. The inner list ends with a single two-byte mark.
    if (kind == kEndMark) break;
    auto* e = static_cast<SentenceElement*>(std::calloc(1, sizeof(SentenceElement)));
    if (!e) return fail(kProgOutOfMemory);
    *tail = e;
    // The element is linked before its fields are read, so the fail path reaches it through head.
    tail = &e->Next;
    e->Type = static_cast<std::int16_t>(kind);
    e->PathVar = path_flag ? 1 : 0;
    if (c.lay->SentenceLayout == 4) e->Media = c.S16();
    char path[129];
    c.Text(path, sizeof path, c.lay->SentenceLayout < 3 ? 48 : 128);
    if (c.lay->SentenceLayout >= 2) {
      char comment[512];
      // The count may exceed the buffer: all n bytes are consumed and at most 511 characters kept.
      // An empty comment stays null.
      const std::size_t n = c.U16();
      c.Text(comment, sizeof comment, n);
      if (n && comment[0]) {
        e->Comment = strdup(comment);
        if (!e->Comment) return fail(kProgOutOfMemory);
      }
    }
    if (!c.ok) return fail(kProgReadFailure);
    PathFromText(c, e->PathVar, e->PathRef, e->PathText, sizeof e->PathText, path);
    SentencePart** ptail = &e->Parts;
    for (;;) {
      const int item_flag = c.S16();
      if (!c.ok) return fail(kProgReadFailure);
      if (item_flag == kEndMark) break;
      auto* pt = static_cast<SentencePart*>(std::calloc(1, sizeof(SentencePart)));
      if (!pt) return fail(kProgOutOfMemory);
      *ptail = pt;
      ptail = &pt->Next;
      pt->ItemVar = item_flag ? 1 : 0;
      // Before layout 3 an item is a 48-byte text, resolved by name if it is a variable. Later a
      // variable item is a full reference and only a literal is fixed text, 128 bytes wide.
      if (c.lay->SentenceLayout < 3) {
        char item[49];
        c.Text(item, sizeof item, 48);
        if (!c.ok) return fail(kProgReadFailure);
        PathFromText(c, pt->ItemVar, pt->ItemRef, pt->ItemText, sizeof pt->ItemText, item);
      } else if (pt->ItemVar) {
        if (int rc = ReadRawRef(c, &pt->ItemRef)) return fail(rc);
      } else {
        c.Text(pt->ItemText, sizeof pt->ItemText, 128);
      }
      pt->LenVar = c.S16() ? 1 : 0;
      if (pt->LenVar) c.Text(pt->OffName, sizeof pt->OffName, 32);
      else pt->Off = c.S32();
      pt->OffVar = c.S16() ? 1 : 0;
      if (pt->OffVar) c.Text(pt->LenName, sizeof pt->LenName, 32);
      else pt->Len = c.S32();
      if (!c.ok) return fail(kProgReadFailure);
    }
  }
  *out = head;
  return 0;
}

// A page's parameter table: rows converted to the current width, bounded
// by the stated size, always ended by an empty row.
int ReadPageTable(Raw& c, PBV** out) {
  *out = nullptr;
  const std::size_t size = c.U16();
  if (!c.ok) return kProgReadFailure;
  if (size == 0) return 0;
  std::vector<unsigned char> bytes(size);
  if (!c.Bytes(bytes.data(), size)) return kProgReadFailure;
  const std::size_t width = c.lay->TableLayout == 1 ? 94 : c.lay->TableLayout == 2 ? 98 : kPBVImageSize;
  // A trailing partial row is ignored: 200 bytes at width 94 give 2 rows.
  std::size_t rows = size / width;
  if (rows > static_cast<std::size_t>(kMaxPageRows)) rows = kMaxPageRows;
  auto* table = static_cast<PBV*>(std::calloc(rows + 1, sizeof(PBV)));
  if (!table) return kProgOutOfMemory;
  std::size_t i = 0;
  for (; i < rows; ++i) {
    unsigned char row[kPBVImageSize] = {};
    const unsigned char* old = bytes.data() + i * width;
    if (width == kPBVImageSize) {
      std::memcpy(row, old, kPBVImageSize);
    } else {
      // Older rows lack the four bytes at 56, so what follows moves up to 60. Both old widths then
      // copy 38 bytes, which drops the last four of a 98-byte row.
      std::memcpy(row, old, 56);
      std::memcpy(row + 60, old + 56, width - 56 < 38 ? width - 56 : 38);
    }
    PBVPointerSlots slots;
    ReadPBVImage(row, table[i], &slots);
    if (!table[i].Name[0]) break;
    // The stored word only tells whether the pointer was set; the pointer is rebuilt to the row's
    // own name.
    if (le::Get32(row + pbvimage::GotoStrs) != 0) table[i].GotoStrs = table[i].Name;
    // Gives 80 for row 0 and 98 for row 1, the same places where ReadRawBlocks puts the references
    // of a page call.
    table[i].FieldOffset = static_cast<std::int16_t>(80 + 18 * i);
  }
  // i is the row with the empty name or the spare one at the end, so this also wipes whatever else
  // an unnamed row held.
  std::memset(&table[i], 0, sizeof(PBV));
  *out = table;
  return 0;
}

// Reads symbols until one has an empty name. Each value is read in full before deciding whether
// the symbol is kept, since the next symbol starts right after it.
int ReadRawSymbols(Raw& c) {
  static const int kImageSizes[] = {64, 66, 68, 70};
  const int layout = c.lay->SymbolLayout;
  // Layouts 1 to 4 map to 64, 66, 68 and 70 bytes, and numbers outside that range are clamped.
  const int image_size = kImageSizes[(layout < 1 ? 1 : layout > 4 ? 4 : layout) - 1];
  for (;;) {
    unsigned char image[kSymbolImageSize] = {};
    if (!c.Bytes(image, image_size)) return kProgReadFailure;
    // Members the layout lacks: Scope 0, ArraySize 1, IsConst 0.
    if (image_size < 68) le::Put16(image + 66, 1);
    Symbol s{};
    ReadSymbolImage(image, s, nullptr);
    if (!s.Name[0]) return 0;
    static const char* const kNotInCode[] = {"DefOEntryParm", "DefKMenuParm", "DefOMenuParm",
                                             "DefAddrFParm", "DefFaxSessInf", "DefSRResult"};
    for (const char* n : kNotInCode)
      if (std::strcmp(s.Name, n) == 0) s.NotInCode = 0;
    void* value = nullptr;
    bool sentence = false;
    // Until the symbol is filed, value is owned here. Sentences and page records own further
    // memory, so a plain free would leak it.
    auto drop = [&] {
      if (sentence) FreeSentenceValue(static_cast<SentenceElement*>(value));
      else if (s.Type == TYPE_DIREZEDEVO || s.Type == TYPE_VERIFICATIONBLOCK) {
        if (value) std::free(const_cast<void*>(static_cast<PageRecord*>(value)->Interface));
        std::free(value);
      } else std::free(value);
    };
    if (s.Type == TYPE_VOICESENTENCE) {
      SentenceElement* e = nullptr;
      if (int rc = ReadRawSentence(c, &e)) return rc;
      value = e;
      sentence = true;
    } else if (s.Type == TYPE_FAXDOCUMENT && s.Scope != 2) {
      // This kind has no bytes in the file, not even a count, so it starts zeroed.
      value = std::calloc(kFaxDocumentSize, 1);
      if (!value) return kProgOutOfMemory;
    } else {
      // The bytes are consumed for block symbols too, but their value stays null, which
      // ReadRawBlocks requires.
      const std::size_t n = c.U16();
      if (!c.ok) return kProgReadFailure;
      std::vector<unsigned char> bytes(n);
      if (!c.Bytes(bytes.data(), n)) return kProgReadFailure;
      if (s.Type == TYPE_DIREZEDEVO || s.Type == TYPE_VERIFICATIONBLOCK) {
        auto* page = static_cast<PageRecord*>(std::calloc(1, sizeof(PageRecord)));
        if (!page) return kProgOutOfMemory;
        // The page type sits in bytes 4 and 5, hence the minimum of 6; a shorter value leaves it
        // 0. The parameter table follows with its own count.
        if (n >= 6) page->PageType = le::GetS16(bytes.data() + 4);
        value = page;
        PBV* table = nullptr;
        if (int rc = ReadPageTable(c, &table)) {
          drop();
          return rc;
        }
        page->Interface = table;
      } else if (n && s.Type != TYPE_DAZOZERORU) {  // a block comes with the blocks
        // A value shorter than the current stored size is padded with zeros, and a longer one
        // keeps its length.
        std::size_t size = n;
        if (s.Type >= 0 && s.Type < kBuiltinTypeCount) {
          const int cur = StoredSize(s.Type);
          if (cur > 0 && static_cast<std::size_t>(cur) > size) size = cur;
        }
        // A permission record is two 32-bit words (id and count), however
        // short the stored value.
        if (s.Type == TYPE_MAILBOX && size < 8) size = 8;
        value = std::calloc(size, 1);
        if (!value) return kProgOutOfMemory;
        std::memcpy(value, bytes.data(), n);
        // A value of an older layout is brought into the current one.
        if (s.Type >= 0 && s.Type < kBuiltinTypeCount && 8.05f - static_cast<float>(c.version) >= 0.001f) {
          const int cur = StoredSize(s.Type);
          if (const StructConversion* conv = cur > 0 ? FindStructConversion(s.Type, static_cast<float>(c.version)) : nullptr) {
            void* converted = std::calloc(cur, 1);
            if (!converted) {
              std::free(value);
              return kProgOutOfMemory;
            }
            ApplyStructConversion(conv, static_cast<unsigned char*>(value), size, static_cast<unsigned char*>(converted), cur);
            std::free(value);
            value = converted;
          }
        }
      }
    }
    Symbol** root = c.p->TreeOf(s.Type);
    Symbol* old = root ? FindTreeNode(*root, s.Name) : nullptr;
    // The first live symbol of a name wins; a deleted one already in the tree does not block a new
    // one.
    if (s.Deleted || (old && !old->Deleted)) {
      drop();  // a deleted or repeated symbol is not filed
      continue;
    }
    Symbol* filed = c.p->InsertSymbol(s, s.Type, 0);
    if (!filed) {
      drop();
      return kProgOutOfMemory;
    }
    // From here the filed symbol owns the value.
    filed->Variable = value;
  }
}

// Triples of kind, offset and count, ended by kind 0: kind 1 is plain bytes, kind 2 is references
// 18 bytes apart. Here 25 references from offset 24 end at 24 + 25 * 18 = 474, where the last 12
// bytes begin.
const std::int16_t kCustomLayout[] = {1, 0, 24, 2, 24, 25, 1, 474, 12, 0, 0, 0};
const std::int16_t kPageCallLayout[] = {1, 0, 80, 2, 80, 40, 1, 980, 40, 0, 0, 0};

void DeleteWorking(PBInstance* inst) {
  if (!inst) return;
  for (int i = 0; i < inst->SlotCount; ++i) ReleaseSymbolRefData(inst->Slots[i].Ref);
  DeleteInstance(inst);
}

// Reads blocks until a header has an empty name. Each is filled as a working instance, converted
// if a rule applies, and then attached to its symbol.
int ReadRawBlocks(Raw& c) {
  for (;;) {
    unsigned char header[kInstanceHeaderSize];
    if (!c.Bytes(header, sizeof header)) return kProgReadFailure;
    PBInstance* inst = NewInstance();
    if (!inst) return kProgOutOfMemory;
    // Every early return below frees the working instance through this holder.
    std::unique_ptr<PBInstance, void (*)(PBInstance*)> hold(inst, DeleteWorking);
    ReadInstanceHeaderImage(header, *inst, nullptr);
    inst->Comment = nullptr;
    inst->Next = nullptr;
    if (!inst->Name[0]) return 0;
    const int type = inst->FuncType;
    if (type == kCustomDazozEroruType || type == kEndBlockType || type == kPageCallType) {
      inst->Comment = static_cast<char*>(std::calloc(kCommentSize, 1));
      if (!inst->Comment) return kProgOutOfMemory;
      c.Text(inst->Comment, kCommentSize, c.version < 3.0 ? 30 : 86);
    }
    // With a rule the file holds the old shape of the block, so the rule's layout drives the
    // reading and takes precedence over the built-in ones.
    const ConversionRule* rule = progfile::BlockRule(type, c.version);
    const std::int16_t* layout = rule                          ? rule->OldLayout
                                 : type == kCustomDazozEroruType ? kCustomLayout
                                 : type == kPageCallType       ? kPageCallLayout
                                 : DazozEroruType(type)        ? DazozEroruType(type)->InstanceLayout
                                                               : nullptr;
    if (!layout) return kProgReadFailure;  // no such block type
    const bool page_or_custom = type == kCustomDazozEroruType || type == kPageCallType;
    for (const std::int16_t* l = layout; l[0]; l += 3) {
      const int kind = l[0], off = l[1], count = l[2];
      if (count < 0) return kProgReadFailure;
      if (kind == 1) {
        std::vector<unsigned char> bytes(count);
        // All count bytes are consumed, but those that fall outside the parameter data are not
        // stored.
        if (!c.Bytes(bytes.data(), count)) return kProgReadFailure;
        for (int i = 0; i < count; ++i)
          if (off + i >= 0 && off + i < kParamDataSize) inst->Data[off + i] = bytes[i];
      } else if (kind == 2) {
        int refs = count;
        int held = progfile::HeldReferences(type, rule, count);
        // From 3.12 on a block holds one reference per parameter row.
        if (c.lay->BlockRefLayout >= 2 && !page_or_custom)
          held = refs = static_cast<int>(
              VerifyTableRowCount(rule ? RuleOldRows(rule) : DazozEroruVerifyTable(type, nullptr)));
        for (int i = 0; i < refs; ++i) {
          // References past the held count, or whose slot would run over the data area, are read
          // into scratch and released, so the stream stays aligned.
          const int at = i < held ? off + 18 * i : -1;
          SymbolRef* slot = at >= 0 && at + kSymbolRefImageSize <= kParamDataSize ? InstanceSlot(inst, at) : nullptr;
          SymbolRef scratch{};
          const int rc = ReadRawRef(c, slot ? slot : &scratch);
          ReleaseSymbolRefData(scratch);
          if (rc) return rc;
        }
      }
    }
    Symbol* s = FindTreeNode(c.p->Trees[TYPE_DAZOZERORU], inst->Name);
    // A block needs a live symbol from the symbol pass that has no instance yet, so a second block
    // of the same name ends the load.
    if (!s || s->Deleted || s->Variable) return kProgReadFailure;
    if (rule) {
      PBInstance* converted = nullptr;
      const int rc = progfile::ConvertBlock(c.p, rule, inst, &converted);
      if (rc && rc != kProgNotConvertible) return rc;
      // The reset deletes the working instance, so inst must be pointed at the converted one
      // before it is used again.
      hold.reset(converted);
      inst = converted;
      if (rc == kProgNotConvertible) {
        // Kept as converted so far, with a warning.
        std::string text = ModelErrorText(kProgNotConvertible);
        if (const std::size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, inst->Name);
        ModelMessageBox(nullptr, text.c_str(), "Warning!", MB_OK | MB_ICONEXCLAMATION);
      }
    }
    // The symbol owns the instance from here on, so if the row dependencies fail the block stays
    // in the program and in the count.
    s->Variable = hold.release();
    ++c.p->DazozEroruCount;
    TDazozEroruEntries entries(inst, 0, nullptr, 0, c.p);
    if (!ApplyRowDependencies(entries)) return kProgReadFailure;
    if (c.lay->HasSkipCount) {
      // These bytes are read only to reach the next block header; their content is dropped.
      const std::size_t n = c.U16();
      std::vector<unsigned char> skip(n);
      if (!c.Bytes(skip.data(), n)) return kProgReadFailure;
    }
  }
}

}  // namespace

// Returns 0 or the first error. Nothing is rolled back on failure: symbols and blocks read so far
// stay in p.
int ReadRawProgramContents(TProgram* p, ProgByteSource* in) {
  if (!p || !in) return kProgReadFailure;
  char tag[9] = {};
  if (!in->Read(tag, 8)) return kProgReadFailure;
  double version = 0;
  if (int rc = progfile::AcceptVersionTag(p, tag, &version)) return rc;
  // Built after the tag is accepted, because that call supplies version and sets the layouts.
  Raw c{p, in, version, &CurrentLayouts()};
  const std::int16_t next_type = c.S16();
  if (!c.ok) return kProgReadFailure;
  // The next user type number never goes below the first user type.
  if (next_type > p->Structures->NextType) p->Structures->NextType = next_type;
  int rc = ReadRawSymbols(c);
  if (!rc) rc = ReadRawBlocks(c);
  // Runs after a failed read too, so a partly loaded program keeps no block symbol without its
  // instance.
  progfile::DropBlocklessSymbols(p);
  return rc;
}
