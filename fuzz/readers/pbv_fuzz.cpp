// Fuzz target: the stored parameter-row image. A 102-byte image is read,
// written and read again; the two images agree at every byte the row
// defines, and a second round trip changes nothing.
#include <kxedit/pbv.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <cstring>

#include "fuzz_check.h"

namespace {

// Pointer slots of the image: 4 bytes each.
constexpr std::size_t kSlots[] = {pbvimage::ControlPtr, pbvimage::GotoStrs, pbvimage::GrayTab,
                                  pbvimage::InitValue, pbvimage::RadioNames};

bool InSlot(std::size_t at) {
  for (std::size_t s : kSlots)
    if (at >= s && at < s + 4) return true;
  return false;
}

std::uint32_t Get32(const unsigned char* p, std::size_t at) {
  return static_cast<std::uint32_t>(p[at]) | (static_cast<std::uint32_t>(p[at + 1]) << 8) |
         (static_cast<std::uint32_t>(p[at + 2]) << 16) | (static_cast<std::uint32_t>(p[at + 3]) << 24);
}

// Field by field: the label up to its terminator (what follows it is not
// stored), doubles by their bits (a NaN must survive too).
bool SameRow(const PBV& a, const PBV& b) {
  return std::strncmp(a.Name, b.Name, sizeof a.Name) == 0 && a.UIElement == b.UIElement &&
         a.FieldRepresentation == b.FieldRepresentation && a.ScalarType == b.ScalarType &&
         a.ControlPtr == b.ControlPtr && a.NumRadioInArray == b.NumRadioInArray &&
         a.RadioCheckBase == b.RadioCheckBase && a.FieldOffset == b.FieldOffset && a.Allowed1 == b.Allowed1 &&
         a.Allowed2 == b.Allowed2 && a.AddStructs == b.AddStructs && a.StructNum == b.StructNum &&
         a.WholeArray == b.WholeArray && a.MinNumber == b.MinNumber && a.StrSize == b.StrSize &&
         std::memcmp(&a.MinValRange, &b.MinValRange, sizeof(double)) == 0 &&
         std::memcmp(&a.MaxValRange, &b.MaxValRange, sizeof(double)) == 0 &&
         a.NeedItBeInRange == b.NeedItBeInRange && a.SpecialRange == b.SpecialRange &&
         a.CanFieldBeBlank == b.CanFieldBeBlank && a.CanFieldBeWrong == b.CanFieldBeWrong &&
         a.SkipMe == b.SkipMe && a.GotoStrs == b.GotoStrs && a.GotoNotOnIcon == b.GotoNotOnIcon &&
         a.GrayTab == b.GrayTab && a.ControlIndex == b.ControlIndex && a.InitValue == b.InitValue &&
         a.RadioNames == b.RadioNames;
}

void CheckImage(const unsigned char* in) {
  PBV first;
  PBVPointerSlots slots;
  ReadPBVImage({in, kPBVImageSize}, first, &slots);
  FUZZ_REQUIRE(std::memchr(first.Name, 0, sizeof first.Name) != nullptr, "a terminated label");
  FUZZ_REQUIRE(first.GotoStrs == nullptr && first.GrayTab == nullptr && first.InitValue == nullptr &&
                   first.RadioNames == nullptr,
               "no pointer taken from an image");
  FUZZ_REQUIRE(slots.ControlPtr == Get32(in, pbvimage::ControlPtr) && slots.GotoStrs == Get32(in, pbvimage::GotoStrs) &&
                   slots.GrayTab == Get32(in, pbvimage::GrayTab) && slots.InitValue == Get32(in, pbvimage::InitValue) &&
                   slots.RadioNames == Get32(in, pbvimage::RadioNames),
               "the stored slot values reported as they stand");

  unsigned char out[kPBVImageSize];
  WritePBVImage(first, out);
  // The label up to its terminator, zeros after it.
  const std::size_t len = std::strlen(first.Name);
  FUZZ_REQUIRE(std::memcmp(out, in, len) == 0, "the same label");
  for (std::size_t i = len; i < sizeof first.Name; ++i) FUZZ_REQUIRE(out[i] == 0, "a zero-padded label");
  // Every other byte outside the pointer slots as it was read.
  for (std::size_t i = sizeof first.Name; i < kPBVImageSize; ++i)
    if (!InSlot(i)) FUZZ_REQUIRE(out[i] == in[i], "the same byte outside the label and the slots");
  // A set control slot comes back as the mark 1; the others are null rows.
  FUZZ_REQUIRE(Get32(out, pbvimage::ControlPtr) == (slots.ControlPtr != 0 ? 1u : 0u), "the control mark");
  for (std::size_t s : {pbvimage::GotoStrs, pbvimage::GrayTab, pbvimage::InitValue, pbvimage::RadioNames})
    FUZZ_REQUIRE(Get32(out, s) == 0, "a null pointer slot written as 0");

  PBV second;
  PBVPointerSlots slots2;
  ReadPBVImage(out, second, &slots2);
  FUZZ_REQUIRE(SameRow(first, second), "the same row after a round trip");
  unsigned char again[kPBVImageSize];
  WritePBVImage(second, again);
  FUZZ_REQUIRE(std::memcmp(again, out, kPBVImageSize) == 0, "the same image when written twice");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Each whole 102-byte image of the input, as a table stores them.
  for (std::size_t at = 0; at + kPBVImageSize <= size; at += kPBVImageSize) CheckImage(data + at);
  return 0;
}
