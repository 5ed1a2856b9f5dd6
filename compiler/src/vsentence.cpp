// Voice-sentence definitions: the sentence notation compiled into element records.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <corvala/bytes.h>
#include <corvala/cnum.h>

#include "internal.h"

namespace kxc {

namespace {

// One record of a compiled sentence, which Compile writes as 22 bytes: type, kind, eight 16-bit
// words, ucode and two bytes left at zero. The item scanners fill one record per item. The Seg/Off
// pairs hold where a constant or variable lies, not its value; the path of a named group specifier
// is the exception, with segment 0 and a code as its offset.
struct Element {
  uint8_t type = 0;
  uint8_t kind = 0;
  uint16_t offSeg = 0, offOff = 0;
  uint16_t lenSeg = 0, lenOff = 0;
  uint16_t pathSeg = 0, pathOff = 0;
  uint16_t valSeg = 0, valOff = 0;
  uint16_t ucode = 0;
};

// Reading position and output of one sentence. Compile sizes elems once to kVoiceElements and
// nothing resizes it afterwards, so a reference from Current() stays valid while an item is read;
// NextElement keeps count below that size.
struct Scanner {
  const std::string* text;
  size_t cur = 0;
  std::vector<Element> elems;
  std::vector<int> index;  // element numbers; entry 0 is unused here
  int count = 0;           // elements written
  bool pathFlag = false;

  bool End() const { return cur >= text->size(); }
  char Ch() const { return End() ? '\0' : (*text)[cur]; }
  void SkipBlanks() {
    while (!End() && (*text)[cur] == ' ') ++cur;
  }
  Element& Current() { return elems[count]; }
};

// Tells which items get an entry in the sentence's offset table. Bit 7 is masked off, so immediate
// type 129 is treated like group type 1; types 11, 12 and 255 (127 after the mask) get no entry.
bool Indexed(int t, bool withU) {
  int k = t & 0x7F;
  return (k >= 1 && k <= 10) || (k >= 13 && k <= 20) || (withU && k == 41);
}

// Checks the kind of a scanned value against the element type. 255 is kept whole because masking
// would turn it into 127, which no branch accepts; the other immediate types lose bit 7 and follow
// the rule of their group type.
bool ItemValueAllowed(int kind, int t) {
  int k = t == 255 ? 255 : (t & 0x7F);
  if (k == 12 || k == 18 || k == 19 || k == 20) return kind == K_STRING;
  if ((k >= 1 && k <= 11) || (k >= 13 && k <= 17) || k == 41 || k == 255) {
    switch (kind) {
      case 4: case 6: case 7: case 10: case 12: case 17: case 21: case 22: return true;
      default: return false;
    }
  }
  return false;
}

// Turns a path variable's name into the code stored as the path offset: _PR_DATABASE1 gives 2 and
// _PR_DATABASE9 gives 10. Any name not listed gives 0, the same as _PR_SYSTEM.
int GroupSpecifierCode(const std::string& s) {
  if (s == "_PR_SYSTEM") return 0;
  if (s == "_PR_USER") return 1;
  if (s.size() == 13 && s.compare(0, 12, "_PR_DATABASE") == 0 && s[12] >= '1' && s[12] <= '9') return 2 + (s[12] - '1');
  return 0;
}

// Reads the type letters after ^f or ^i and moves past them, leaving the following blank for the
// item scanner. D3 gives 4 + 2 = 6 and F2 gives 15; a plain F or T must be followed by a blank, so
// one at the very end of the text is refused.
int SpecialTypeCode(Scanner& sc, int* code) {
  char a = sc.Ch();
  char b = sc.cur + 1 < sc.text->size() ? (*sc.text)[sc.cur + 1] : '\0';
  switch (a) {
    case 'C': *code = 2; sc.cur += 1; return 0;
    case 'D':
      if (b >= '1' && b <= '5') { *code = 4 + (b - '1'); sc.cur += 2; return 0; }
      return E_InvalidSpecialTypeIdentifierVoiceSentence;
    case 'F':
      if (b == ' ') { *code = 13; sc.cur += 1; return 0; }
      if (b >= '1' && b <= '4') { *code = 14 + (b - '1'); sc.cur += 2; return 0; }
      return E_InvalidSpecialTypeIdentifierVoiceSentence;
    case 'G': *code = 9; sc.cur += 1; return 0;
    case 'L': *code = 10; sc.cur += 1; return 0;
    case 'M': *code = 3; sc.cur += 1; return 0;
    case 'N': *code = 1; sc.cur += 1; return 0;
    case 'T':
      if (b == ' ') { *code = 18; sc.cur += 1; return 0; }
      if (b == 'C') { *code = 20; sc.cur += 2; return 0; }
      if (b == 'F') { *code = 19; sc.cur += 2; return 0; }
      return E_InvalidSpecialTypeIdentifierVoiceSentence;
    default:
      return E_InvalidSpecialTypeIdentifierVoiceSentence;
  }
}

// mode 0 plain, 1 integer, 2 floating, 3 path
int ScanItemValue(State& cs, Scanner& sc, int mode, int groupType, uint16_t* seg, uint16_t* off, int* kind) {
  bool variable = false;
  if (sc.Ch() == '%') {
    variable = true;
    ++sc.cur;
  }
  std::string item;
  if (sc.Current().type == 20) {
    if (!sc.End()) ++sc.cur;  // opening bar
    while (!sc.End()) {
      char c = sc.Ch();
      if (c == '|') {
        // Inside bars a doubled bar stands for one bar, and a single bar ends the item: |a||b| is
        // read as a|b.
        if (sc.cur + 1 < sc.text->size() && (*sc.text)[sc.cur + 1] == '|') {
          item.push_back('|');
          sc.cur += 2;
        } else {
          ++sc.cur;
          break;
        }
      } else {
        item.push_back(c);
        ++sc.cur;
      }
      if ((int)item.size() >= kVoiceItemText) return E_StringConstantVoiceSentenceDeclarationToo;
    }
  } else {
    while (!sc.End() && sc.Ch() != ' ') {
      item.push_back(sc.Ch());
      ++sc.cur;
      if ((int)item.size() >= kVoiceItemText) return E_StringConstantVoiceSentenceDeclarationToo;
    }
  }
  if (variable) {
    int size;
    KX_TRY(ResolveQualifiedName(cs, item, seg, off, kind, &size));
    // The name is resolved first, so even a group specifier must be a declared variable and
    // ReadPath can still check its kind; only then is the address replaced by segment 0 and the
    // specifier's code.
    if (groupType == 11 && mode == 3) {
      *seg = 0;
      *off = (uint16_t)GroupSpecifierCode(item);
    }
    return 0;
  }
  bool numeric = false;
  long iv = 0;
  double fv = 0;
  if ((mode == 1 || mode == 2) && !item.empty() &&
      ((item[0] >= '0' && item[0] <= '9') || item[0] == '+' || item[0] == '-') && item.size() <= 14) {
    if (mode == 1) {
      long long v = 0;
      bool over = false;
      size_t used = cnum::ScanInt(item, v, 10, &over);
      iv = (long)v;
      numeric = iv != 0 || (used != 0 && !over);
    } else {
      size_t used = cnum::ScanDouble(item, fv);
      numeric = fv != 0 || used != 0;
    }
  }
  if (mode == 1 && !numeric) return E_NumericValueVariableExpectedVoiceSentence;
  // Only mode 3, the path of a group, requires the closing backslash; ScanImmediateItems reads its
  // path in mode 0 and skips this check.
  if (mode == 3 && (item.empty() || item.back() != '\\')) return E_DirectorySpecifierVoiceSentenceMustEnd;
  if (numeric && mode == 1) {
    uint8_t b[4];
    le::Put32(b, (uint32_t)(int32_t)iv);
    *kind = K_INTEGER;
    return AddDataConst(cs, b, 4, 4, seg, off);
  }
  if (numeric && mode == 2) {
    uint8_t b[8];
    uint64_t raw;
    std::memcpy(&raw, &fv, 8);
    le::Put64(b, raw);
    *kind = K_NUMBER;
    return AddDataConst(cs, b, 8, 8, seg, off);
  }
  *kind = K_STRING;
  // One byte more than the text is reserved, which leaves room for the closing zero: "a" takes two
  // bytes of constant data.
  return AddDataConst(cs, item.data(), item.size(), (int)item.size() + 1, seg, off);
}

int NextElement(Scanner& sc) {
  ++sc.count;
  if (sc.count >= kVoiceElements) return E_StringConstantVoiceSentenceDeclarationToo;  // the closing element needs a record
  return 0;
}

// Handles the optional path at the start of a group. '@' reads a new path and remembers it in the
// state, from where the item loops copy it into each record; '!' reuses the remembered one and
// needs an earlier '@' in the same sentence, since pathFlag starts false with each Scanner.
int ReadPath(State& cs, Scanner& sc, int t, int mode) {
  if (sc.Ch() == '!') {
    if (!sc.pathFlag) return E_LastPathReferencedButHasnT;
    ++sc.cur;
  } else if (sc.Ch() == '@') {
    ++sc.cur;
    uint16_t s, o;
    int k;
    KX_TRY(ScanItemValue(cs, sc, mode, t, &s, &o, &k));
    if (k != K_STRING) return E_InvalidPathSpecifierShouldString;
    sc.Current().pathSeg = s;
    sc.Current().pathOff = o;
    cs.lastPathSeg = s;
    cs.lastPathOff = o;
    sc.pathFlag = true;
  }
  return 0;
}

int ScanGroupItems(State& cs, Scanner& sc, int t) {
  sc.SkipBlanks();
  bool noPath = t == 12 || t == 18 || t == 20;
  if (noPath) {
    sc.Current().pathSeg = 0;
    sc.Current().pathOff = 0;
  } else {
    if (sc.End()) return E_VoiceSentenceSpecifiedNoData;
    KX_TRY(ReadPath(cs, sc, t, 3));
  }
  while (!sc.End() && sc.Ch() != '^') {
    Element& e = sc.Current();
    // The type must be stored before the value is scanned, because ScanItemValue looks at the
    // current record's type to choose between bar-delimited and blank-delimited text.
    e.type = (uint8_t)t;
    if (!noPath) {
      e.pathSeg = cs.lastPathSeg;
      e.pathOff = cs.lastPathOff;
    }
    sc.SkipBlanks();
    if (!sc.End()) {
      if (sc.Ch() == '#' || sc.Ch() == '+') return E_FilenameFilenameVariableExpectedVoiceSentence;
      // Mode 0 keeps the item as text even when it looks like a number; mode 2 lets the remaining
      // types turn it into an 8-byte floating constant.
      int mode = ((t >= 4 && t <= 8) || (t >= 10 && t <= 12) || (t >= 18 && t <= 20)) ? 0 : 2;
      int k;
      KX_TRY(ScanItemValue(cs, sc, mode, t, &e.valSeg, &e.valOff, &k));
      if (!ItemValueAllowed(k, t)) return E_InvalidFileSpecifier;
      e.kind = (uint8_t)k;
    }
    sc.SkipBlanks();
    if (sc.Ch() == '+') {
      ++sc.cur;
      int k;
      KX_TRY(ScanItemValue(cs, sc, 1, t, &e.offSeg, &e.offOff, &k));
      if (k != K_INTEGER) return E_InvalidByteOffsetSpecifierShouldInteger;
    } else {
      // Segment 0xFFFF marks an offset that was not given; offOff stays 0.
      e.offSeg = 0xFFFF;
    }
    sc.SkipBlanks();
    if (sc.Ch() == '#') {
      ++sc.cur;
      int k;
      KX_TRY(ScanItemValue(cs, sc, 1, t, &e.lenSeg, &e.lenOff, &k));
      if (k != K_INTEGER) return E_InvalidBytesPlaySpecifierShouldInteger;
    } else {
      e.lenSeg = 0xFFFF;
    }
    // The entry is made before NextElement, while count is still the number of the record just
    // filled.
    if (Indexed(t, true)) sc.index.push_back(sc.count);
    KX_TRY(NextElement(sc));
    sc.SkipBlanks();
  }
  return 0;
}

int ScanImmediateItems(State& cs, Scanner& sc, int t) {
  sc.SkipBlanks();
  if (sc.End()) return E_VoiceSentenceSpecifiedNoData;
  KX_TRY(ReadPath(cs, sc, t, 0));
  while (!sc.End() && sc.Ch() != '^') {
    Element& e = sc.Current();
    e.type = (uint8_t)t;
    e.pathSeg = cs.lastPathSeg;
    e.pathOff = cs.lastPathOff;
    sc.SkipBlanks();
    if (!sc.End()) {
      int k;
      KX_TRY(ScanItemValue(cs, sc, 2, t, &e.valSeg, &e.valOff, &k));
      if (!ItemValueAllowed(k, t)) return E_InvalidFileSpecifier;
      e.kind = (uint8_t)k;
    }
    if (Indexed(t, false)) sc.index.push_back(sc.count);
    KX_TRY(NextElement(sc));
    sc.SkipBlanks();
  }
  return 0;
}

void Put16(std::string& b, size_t at, uint16_t v) {
  b[at] = char(v & 0xFF);
  b[at + 1] = char(v >> 8);
}

int Compile(State& cs, Entry* e, const std::string& text) {
  size_t dollar = e->name.find('$');
  // A name such as f$s belongs to function f, which must already be in the dictionary.
  // currentFunction stays set while the text is compiled; ParseVSentenceDefs clears it again
  // whether or not Compile succeeds.
  if (dollar != std::string::npos) {
    Entry* f;
    KX_TRY(DictFind(cs, std::string_view(e->name).substr(0, dollar), &f));
    cs.currentFunction = f;
  }
  Scanner sc;
  sc.text = &text;
  sc.elems.assign(kVoiceElements, Element());
  sc.index.push_back(0);
  sc.SkipBlanks();
  while (!sc.End()) {
    if (sc.Ch() != '^') return E_VoiceSentenceGroupSpecifierExpected;
    ++sc.cur;
    char sel = sc.Ch();
    if (!sc.End()) ++sc.cur;
    switch (sel) {
      case 'F': KX_TRY(ScanGroupItems(cs, sc, 11)); break;
      case 'P': KX_TRY(ScanGroupItems(cs, sc, 12)); break;
      case 'U': {
        int base = sc.Ch() == 'T' ? 2000 : 1000;
        if (!sc.End()) ++sc.cur;
        char digits[3] = {0, 0, 0};
        for (int i = 0; i < 2 && !sc.End(); ++i) digits[i] = (*sc.text)[sc.cur++];
        long long num = 0;
        cnum::ScanInt(digits, num, 10);
        // The code goes into the record that is current when the group begins, so the group's
        // first item carries it: ^UT05 stores 2000 + 5 = 2005, and a letter other than T selects
        // base 1000.
        sc.Current().ucode = (uint16_t)(base + num);
        KX_TRY(ScanGroupItems(cs, sc, 41));
        break;
      }
      case 'f': {
        int code;
        KX_TRY(SpecialTypeCode(sc, &code));
        KX_TRY(ScanGroupItems(cs, sc, code));
        break;
      }
      case 'I': KX_TRY(ScanImmediateItems(cs, sc, 255)); break;
      case 'i': {
        int code;
        KX_TRY(SpecialTypeCode(sc, &code));
        KX_TRY(ScanImmediateItems(cs, sc, code + 128));
        break;
      }
      case 'Q': break;
      default: return E_InvalidGroupSpecifierVoiceSentenceDefinition;
    }
  }
  sc.Current().type = 0;
  int count = (int)sc.index.size();
  // Number of 22-byte blocks the offset table needs, rounded up; count includes the unused entry
  // 0, and one more word closes the table. Ten entries take 22 bytes and one block, eleven take 24
  // bytes and two.
  int o = ((count + 1) * 2 + 21) / 22;
  int elements = sc.count;
  int size = (o + elements + 1) * 22 + 8;
  int saved = cs.lastDataSegment;
  // The image goes into the voice segment, whereas its constants went into ordinary data during
  // scanning. The result is checked only after the data segment is switched back, so a refused
  // allocation leaves it switched back too.
  cs.currentDataSegment = cs.lastVoiceSegment;
  int r = AllocateData(cs, size, (uint16_t*)&e->segment, &e->offset);
  cs.currentDataSegment = cs.lastDataSegment;
  (void)saved;
  KX_TRY(r);
  e->size = (uint16_t)size;
  std::string img((size_t)size, '\0');
  Put16(img, 0, e->offset);
  Put16(img, 8, (uint16_t)(o * 22));
  // Table values count from byte 8 of the image, where the table itself starts. With one table
  // block, record 0 is at 22 and record 1 at 44.
  for (int i = 1; i < count; ++i) Put16(img, 8 + 2 * i, (uint16_t)((o + sc.index[i]) * 22));
  Put16(img, 8 + 2 * count, 0);
  size_t base = 8 + (size_t)o * 22;
  // The loop includes record number `elements`, the closing one of type 0, for which NextElement
  // kept a place free.
  for (int i = 0; i <= elements; ++i) {
    const Element& el = sc.elems[i];
    size_t p = base + (size_t)i * 22;
    img[p] = char(el.type);
    img[p + 1] = char(el.kind);
    Put16(img, p + 2, el.offSeg);
    Put16(img, p + 4, el.offOff);
    Put16(img, p + 6, el.lenSeg);
    Put16(img, p + 8, el.lenOff);
    Put16(img, p + 10, el.pathSeg);
    Put16(img, p + 12, el.pathOff);
    Put16(img, p + 14, el.valSeg);
    Put16(img, p + 16, el.valOff);
    Put16(img, p + 18, el.ucode);
  }
  e->hasText = true;
  e->text = std::move(img);
  return 0;
}

}  // namespace

// Reads definitions until a token that starts another section, or the end of input, and leaves
// that token in cs.lx for the caller. A name followed by := is compiled at once into a sentence
// image; a name alone declares a 4-byte sentence variable in the current data segment.
int ParseVSentenceDefs(State& cs) {
  for (;;) {
    KX_TRY(NextToken(cs));
    int t = cs.lx.token;
    if (t == T_EOL) continue;
    if (t == T_END || t == T_CONSTANTS || t == T_VARIABLES || t == T_GLOBALSEG || t == T_STRUCTDEFS ||
        t == T_FUNCDEFS || t == T_FUNCTIONS || t == T_VSENTENCEDEFS || t == T_FAXDOCUMENTDEFS)
      return 0;
    if (t != T_IDENT) return E_IdentifierExpected;
    std::unique_ptr<Entry> e(NewEntry());
    KX_TRY(SetName(e.get(), cs.lx.text));
    KX_TRY(NextToken(cs));
    if (cs.lx.token == T_ASSIGN) {
      e->kind = K_VSDEF;
      KX_TRY(NextToken(cs));
      if (cs.lx.token != T_STRCONST) return E_StringConstantExpected;
      std::string text = cs.lx.text;
      int r = Compile(cs, e.get(), text);
      cs.currentFunction = nullptr;
      KX_TRY(r);
    } else {
      e->kind = K_VSENTENCE;
      e->size = 4;
      KX_TRY(AllocateData(cs, 4, (uint16_t*)&e->segment, &e->offset));
    }
    // The entry is released only after the dictionary accepted it; on any earlier return, such as
    // for a duplicate name, the unique_ptr frees it.
    KX_TRY(DictInsert(cs, e.get()));
    e.release();
  }
}

}  // namespace kxc
