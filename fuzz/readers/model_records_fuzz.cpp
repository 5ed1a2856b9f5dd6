// Fuzz target: the model's stored record images (symbol, variable reference,
// block header and parameter area). Each image is read, written and read
// again: the written image agrees with the input at every byte the record
// defines, pointer slots come back as 0, and a second round trip changes
// nothing. The parameter area's layout comes from the input as well.
#include <kxmodel/records.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "fuzz_check.h"

namespace {

// The input cut into fields, zero-padded where it runs out.
class Input {
 public:
  Input(const uint8_t* d, size_t n) : d_(d), n_(n) {}
  // The result has count bytes even when the input is short: with 3 bytes left, Take(18) gives
  // those 3 and 15 zeros. The checks below rely on this when they read at fixed offsets without
  // testing the size.
  std::vector<unsigned char> Take(size_t count) {
    std::vector<unsigned char> out(count, 0);
    for (size_t i = 0; i < count && pos_ < n_; ++i) out[i] = d_[pos_++];
    return out;
  }

 private:
  const uint8_t* d_;
  size_t n_;
  size_t pos_ = 0;
};

// Reads the lowest byte first, so 01 02 00 00 gives 513. Going byte by byte allows offsets such as
// 6, which are not aligned, and the casts keep a high top byte from being shifted into a sign bit.
std::uint32_t Get32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// A text field: the input up to its terminator (at most width - 1), zeros after.
void CheckText(const unsigned char* in, const unsigned char* out, int width) {
  // With width 4, the bytes ABCD count as ABC and the last byte must come out 0. Bytes after an
  // earlier terminator are not compared with the input; they must be written as zeros.
  int len = 0;
  while (len < width - 1 && in[len]) ++len;
  FUZZ_REQUIRE(std::memcmp(in, out, len) == 0, "the same text");
  for (int i = len; i < width; ++i) FUZZ_REQUIRE(out[i] == 0, "a zero-padded text");
}

// Bytes [from, to) the same in both images.
void CheckSame(const unsigned char* in, const unsigned char* out, int from, int to) {
  FUZZ_REQUIRE(std::memcmp(in + from, out + from, to - from) == 0, "the same bytes outside texts and slots");
}

void CheckZero(const unsigned char* out, int at) { FUZZ_REQUIRE(Get32(out + at) == 0, "a pointer slot written as 0"); }

// The ranges checked here follow one another across the whole image: pointer slots at 0, 4 and 60,
// the name from 10, and plain bytes between and after them.
void CheckSymbol(const std::vector<unsigned char>& in) {
  Symbol s;
  // Starts as true so that a reader which leaves it alone fails when the slot is 0.
  bool hasValue = true;
  ReadSymbolImage(in, s, &hasValue);
  FUZZ_REQUIRE(s.left == nullptr && s.right == nullptr && s.Variable == nullptr, "no pointer taken from an image");
  // Because the slot itself is written as 0, this mark is the only sign left that the input had a
  // value.
  FUZZ_REQUIRE(hasValue == (Get32(in.data() + 60) != 0), "the stored value mark");
  unsigned char out[kSymbolImageSize];
  WriteSymbolImage(s, out);
  CheckZero(out, 0);
  CheckZero(out, 4);
  CheckSame(in.data(), out, 8, 10);
  CheckText(in.data() + 10, out + 10, kSymbolNameSize);
  CheckSame(in.data(), out, 42, 60);
  CheckZero(out, 60);
  CheckSame(in.data(), out, 64, kSymbolImageSize);
  // The second trip starts from the written image, whose texts and slots are already in their
  // final form, so here the whole image can be compared.
  Symbol again;
  ReadSymbolImage(out, again, nullptr);
  unsigned char out2[kSymbolImageSize];
  WriteSymbolImage(again, out2);
  FUZZ_REQUIRE(std::memcmp(out, out2, sizeof out) == 0, "the same symbol image when written twice");
}

// Three pointer slots of four bytes, each followed by a two-byte number, packed without padding;
// that puts the slots at 0, 6 and 12.
void CheckRefImage(const unsigned char* in, const unsigned char* out) {
  CheckZero(out, 0);
  CheckSame(in, out, 4, 6);
  CheckZero(out, 6);
  CheckSame(in, out, 10, 12);
  CheckZero(out, 12);
  CheckSame(in, out, 16, 18);
}

void CheckReference(const std::vector<unsigned char>& in) {
  SymbolRef r;
  SymbolRefMarks marks;
  ReadSymbolRefImage(in, r, &marks);
  FUZZ_REQUIRE(r.SymbolPtr == nullptr && r.ConstPtr == nullptr && r.ArrayIndex == nullptr,
               "no pointer taken from an image");
  // Each mark is tested against its own slot, so swapped marks fail when one slot is zero and the
  // other is not.
  FUZZ_REQUIRE(marks.SymbolPtr == (Get32(in.data()) != 0) && marks.ConstPtr == (Get32(in.data() + 6) != 0) &&
                   marks.ArrayIndex == (Get32(in.data() + 12) != 0),
               "the stored pointer marks");
  unsigned char out[kSymbolRefImageSize];
  WriteSymbolRefImage(r, out);
  CheckRefImage(in.data(), out);
  SymbolRef again;
  ReadSymbolRefImage(out, again, nullptr);
  // Only the three numbers are compared, as the pointers were already required to be null and
  // their slots 0.
  FUZZ_REQUIRE(again.StructMemNum == r.StructMemNum && again.ConstType == r.ConstType &&
                   again.Struct2MemNum == r.Struct2MemNum,
               "the same reference after a round trip");
}

// Without an instance there is nothing to check and the function returns quietly. A failed check
// aborts, so the instance needs freeing only on the normal way out.
void CheckHeader(const std::vector<unsigned char>& in) {
  PBInstance* inst = NewInstance();
  if (!inst) return;
  // Starts as false, so the reader has to set it when the slot at 48 is not 0.
  bool hasComment = false;
  ReadInstanceHeaderImage(in, *inst, &hasComment);
  FUZZ_REQUIRE(hasComment == (Get32(in.data() + 48) != 0), "the stored comment mark");
  FUZZ_REQUIRE(inst->Comment == nullptr && inst->Next == nullptr, "no pointer taken from an image");
  unsigned char out[kInstanceHeaderSize];
  WriteInstanceHeaderImage(*inst, out);
  CheckText(in.data(), out, kSymbolNameSize);
  CheckSame(in.data(), out, 32, 48);
  CheckZero(out, 48);
  CheckZero(out, 52);
  CheckSame(in.data(), out, 56, kInstanceHeaderSize);
  PBInstance* again = NewInstance();
  if (again) {
    ReadInstanceHeaderImage(out, *again, nullptr);
    unsigned char out2[kInstanceHeaderSize];
    WriteInstanceHeaderImage(*again, out2);
    FUZZ_REQUIRE(std::memcmp(out, out2, sizeof out) == 0, "the same header image when written twice");
    DeleteInstance(again);
  }
  DeleteInstance(inst);
}

// The image the writer must give for a layout: the walk in layout order,
// plain bytes as read, each held slot's numbers with zero pointer slots,
// slots past the instance's capacity empty, all else zero.
std::vector<unsigned char> ExpectedParameterImage(const std::vector<unsigned char>& in,
                                                  const std::vector<std::int16_t>& layout, bool& ok,
                                                  std::vector<SymbolRefMarks>& marks) {
  std::vector<unsigned char> out(kParamDataSize, 0);
  // The offsets that have a slot in the instance. A repeated offset shares its slot and takes no
  // further capacity.
  std::set<int> held;
  ok = true;
  // A zero kind ends the walk. A kind other than 1 or 2 is passed over without clearing ok.
  for (size_t i = 0; i + 2 < layout.size() && layout[i] != 0; i += 3) {
    const int kind = layout[i], offset = layout[i + 1], count = layout[i + 2];
    if (kind == 1) {
      // A triple that does not fit is skipped whole, and later ones still apply while ok stays
      // false. The sum is made in int, so 32767 + 32767 does not wrap as 16-bit values would.
      if (offset < 0 || count < 0 || offset + count > kParamDataSize) {
        ok = false;
        continue;
      }
      std::memcpy(out.data() + offset, in.data() + offset, count);
    } else if (kind == 2) {
      if (offset < 0 || count < 0 || offset + kSymbolRefImageSize * count > kParamDataSize) {
        ok = false;
        continue;
      }
      for (int k = 0; k < count; ++k) {
        const int at = offset + kSymbolRefImageSize * k;
        // Once the capacity is used up, a new offset is not added, but offsets already held keep
        // working.
        if (!held.count(at) && held.size() < static_cast<size_t>(kMaxInstanceSlots)) held.insert(at);
        SymbolRefMarks m;
        unsigned char* o = out.data() + at;
        // Clearing comes first and is done for a slot past capacity too, so bytes an earlier plain
        // triple put here do not remain.
        std::memset(o, 0, kSymbolRefImageSize);
        if (held.count(at)) {
          const unsigned char* s = in.data() + at;
          // The numbers come from the input and not from the image being built, so overlapping
          // triples cannot change what is copied.
          std::memcpy(o + 4, s + 4, 2);
          std::memcpy(o + 10, s + 10, 2);
          std::memcpy(o + 16, s + 16, 2);
          m.SymbolPtr = Get32(s) != 0;
          m.ConstPtr = Get32(s + 6) != 0;
          m.ArrayIndex = Get32(s + 12) != 0;
        }
        // One entry for each reference listed, held or not. A triple for two references given
        // twice makes four entries although only two offsets are held.
        marks.push_back(m);
      }
    }
  }
  return out;
}

void CheckParameters(const std::vector<unsigned char>& in, const std::vector<std::int16_t>& layout) {
  PBInstance* inst = NewInstance();
  if (!inst) return;
  SymbolRefMarks marks[kMaxInstanceSlots];
  bool readOk = ReadParameterImage(in, layout.data(), *inst, marks);
  FUZZ_REQUIRE(inst->SlotCount >= 0 && inst->SlotCount <= kMaxInstanceSlots, "a slot count within capacity");
  // The fill makes a byte the writer leaves untouched differ from the expected image, which is
  // zero wherever the layout places nothing.
  std::vector<unsigned char> out(kParamDataSize, 0xEE);
  bool writeOk = WriteParameterImage(*inst, layout.data(), out.data());
  bool ok;
  std::vector<SymbolRefMarks> expectedMarks;
  std::vector<unsigned char> expected = ExpectedParameterImage(in, layout, ok, expectedMarks);
  // Reader and writer are held to the same verdict, so neither may accept a triple the other
  // skips.
  FUZZ_REQUIRE(readOk == ok && writeOk == ok, "a skipped triple reported by reader and writer");
  FUZZ_REQUIRE(out == expected, "the parameter image the layout defines");
  // A layout can list more references than the array has room for, so only the first
  // kMaxInstanceSlots are compared.
  for (size_t i = 0; i < expectedMarks.size() && i < static_cast<size_t>(kMaxInstanceSlots); ++i)
    FUZZ_REQUIRE(marks[i].SymbolPtr == expectedMarks[i].SymbolPtr && marks[i].ConstPtr == expectedMarks[i].ConstPtr &&
                     marks[i].ArrayIndex == expectedMarks[i].ArrayIndex,
                 "the pointer marks of each slot in layout order");
  PBInstance* again = NewInstance();
  if (again) {
    // The image carries no description of itself, so it has to be read with the layout it was
    // written with.
    ReadParameterImage(out, layout.data(), *again, nullptr);
    std::vector<unsigned char> out2(kParamDataSize, 0xEE);
    WriteParameterImage(*again, layout.data(), out2.data());
    FUZZ_REQUIRE(out2 == out, "the same parameter image when written twice");
    DeleteInstance(again);
  }
  DeleteInstance(inst);
}

}  // namespace

// The layout is taken from the front, so even a short input can shape it, and the records get what
// is left. Changing the order of the draws changes what a stored input tests.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input input(data, size);
  // Layout: a count byte (up to 16 triples), then the triples.
  std::vector<unsigned char> head = input.Take(1);
  // Gives 0 to 16 triples; a first byte of 20 gives 3.
  const int triples = head[0] % 17;
  std::vector<std::int16_t> layout;
  for (int i = 0; i < 3 * triples; ++i) {
    std::vector<unsigned char> w = input.Take(2);
    // Low byte first and signed, so FF FF becomes -1 and negative offsets and counts are tried as
    // well.
    layout.push_back(static_cast<std::int16_t>(w[0] | (w[1] << 8)));
  }
  // The zero triple ends the walk when no drawn kind was 0, and keeps the layout from being empty
  // when no triples were drawn.
  layout.push_back(0);
  layout.push_back(0);
  layout.push_back(0);
  CheckSymbol(input.Take(kSymbolImageSize));
  CheckReference(input.Take(kSymbolRefImageSize));
  CheckHeader(input.Take(kInstanceHeaderSize));
  CheckParameters(input.Take(kParamDataSize), layout);
  return 0;
}
