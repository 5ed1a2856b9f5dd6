#include <kxedit/pbv.h>

#include <bit>
#include <cstdint>
#include <cstring>

namespace {

void Put8(unsigned char* p, std::size_t at, std::uint8_t v) { p[at] = v; }

void Put16(unsigned char* p, std::size_t at, std::uint16_t v) {
  p[at] = static_cast<unsigned char>(v & 0xFF);
  p[at + 1] = static_cast<unsigned char>(v >> 8);
}

void Put32(unsigned char* p, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

void PutDouble(unsigned char* p, std::size_t at, double v) {
  const auto bits = std::bit_cast<std::uint64_t>(v);
  for (int i = 0; i < 8; ++i) p[at + i] = static_cast<unsigned char>(bits >> (8 * i));
}

std::uint16_t Get16(const unsigned char* p, std::size_t at) {
  return static_cast<std::uint16_t>(p[at] | (p[at + 1] << 8));
}

std::uint32_t Get32(const unsigned char* p, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | p[at + i];
  return v;
}

double GetDouble(const unsigned char* p, std::size_t at) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[at + i];
  return std::bit_cast<double>(v);
}

std::uint32_t Mark(const void* p) { return p != nullptr ? 1u : 0u; }

}  // namespace

void WritePBVImage(const PBV& row, unsigned char* out) {
  using namespace pbvimage;
  std::memset(out, 0, kPBVImageSize);
  // At most 31 characters, so the stored label is always terminated.
  std::size_t len = 0;
  while (len < sizeof row.Name - 1 && row.Name[len] != '\0') ++len;
  std::memcpy(out + Name, row.Name, len);
  Put8(out, UIElement, row.UIElement);
  Put8(out, FieldRepresentation, row.FieldRepresentation);
  Put16(out, ScalarType, static_cast<std::uint16_t>(row.ScalarType));
  Put32(out, ControlPtr, Mark(row.ControlPtr));
  Put8(out, NumRadioInArray, static_cast<std::uint8_t>(row.NumRadioInArray));
  Put8(out, RadioCheckBase, row.RadioCheckBase);
  Put16(out, FieldOffset, static_cast<std::uint16_t>(row.FieldOffset));
  Put32(out, Allowed1, row.Allowed1);
  Put32(out, Allowed2, row.Allowed2);
  Put16(out, AddStructs, static_cast<std::uint16_t>(row.AddStructs));
  Put16(out, StructNum, static_cast<std::uint16_t>(row.StructNum));
  Put16(out, WholeArray, static_cast<std::uint16_t>(row.WholeArray));
  Put16(out, MinNumber, static_cast<std::uint16_t>(row.MinNumber));
  Put16(out, StrSize, static_cast<std::uint16_t>(row.StrSize));
  PutDouble(out, MinValRange, row.MinValRange);
  PutDouble(out, MaxValRange, row.MaxValRange);
  Put8(out, NeedItBeInRange, row.NeedItBeInRange);
  Put8(out, SpecialRange, row.SpecialRange);
  Put8(out, CanFieldBeBlank, row.CanFieldBeBlank);
  Put8(out, CanFieldBeWrong, row.CanFieldBeWrong);
  Put8(out, SkipMe, row.SkipMe);
  Put32(out, GotoStrs, Mark(row.GotoStrs));
  Put8(out, GotoNotOnIcon, row.GotoNotOnIcon);
  Put32(out, GrayTab, Mark(row.GrayTab));
  Put16(out, ControlIndex, static_cast<std::uint16_t>(row.ControlIndex));
  Put32(out, InitValue, Mark(row.InitValue));
  Put32(out, RadioNames, Mark(row.RadioNames));
}

void ReadPBVImage(const unsigned char* in, PBV& row, PBVPointerSlots* slots) {
  using namespace pbvimage;
  row = PBV{};
  std::memcpy(row.Name, in + Name, sizeof row.Name);
  row.Name[sizeof row.Name - 1] = '\0';
  row.UIElement = in[UIElement];
  row.FieldRepresentation = in[FieldRepresentation];
  row.ScalarType = static_cast<std::int16_t>(Get16(in, ScalarType));
  row.NumRadioInArray = static_cast<std::int8_t>(in[NumRadioInArray]);
  row.RadioCheckBase = in[RadioCheckBase];
  row.FieldOffset = static_cast<std::int16_t>(Get16(in, FieldOffset));
  row.Allowed1 = Get32(in, Allowed1);
  row.Allowed2 = Get32(in, Allowed2);
  row.AddStructs = static_cast<std::int16_t>(Get16(in, AddStructs));
  row.StructNum = static_cast<std::int16_t>(Get16(in, StructNum));
  row.WholeArray = static_cast<std::int16_t>(Get16(in, WholeArray));
  row.MinNumber = static_cast<std::int16_t>(Get16(in, MinNumber));
  row.StrSize = static_cast<std::int16_t>(Get16(in, StrSize));
  row.MinValRange = GetDouble(in, MinValRange);
  row.MaxValRange = GetDouble(in, MaxValRange);
  row.NeedItBeInRange = in[NeedItBeInRange];
  row.SpecialRange = in[SpecialRange];
  row.CanFieldBeBlank = in[CanFieldBeBlank];
  row.CanFieldBeWrong = in[CanFieldBeWrong];
  row.SkipMe = in[SkipMe];
  row.GotoNotOnIcon = in[GotoNotOnIcon];
  row.ControlIndex = static_cast<std::int16_t>(Get16(in, ControlIndex));
  // A set control slot is the stored mark 1; it is kept as that mark.
  if (Get32(in, ControlPtr) != 0) row.ControlPtr = reinterpret_cast<void*>(std::uintptr_t{1});
  if (slots != nullptr) {
    slots->ControlPtr = Get32(in, ControlPtr);
    slots->GotoStrs = Get32(in, GotoStrs);
    slots->GrayTab = Get32(in, GrayTab);
    slots->InitValue = Get32(in, InitValue);
    slots->RadioNames = Get32(in, RadioNames);
  }
}

std::size_t VerifyTableRowCount(VerifyTable table) {
  if (table == nullptr) return 0;
  std::size_t n = 0;
  while (table[n].Name[0] != '\0') ++n;
  return n;
}

std::size_t VerifyTableByteSize(VerifyTable table) {
  if (table == nullptr) return 0;
  return kPBVImageSize * (VerifyTableRowCount(table) + 1);
}

int VerifyTableFindRow(VerifyTable table, const char* name) {
  if (table == nullptr || name == nullptr) return -1;
  for (int i = 0; table[i].Name[0] != '\0'; ++i) {
    if (std::strncmp(table[i].Name, name, sizeof table[i].Name) == 0 &&
        std::strlen(name) < sizeof table[i].Name)
      return i;
  }
  return -1;
}
