/*
 * Converts verify-table rows between the in-memory PBV struct and a fixed-size byte image, and
 * measures and searches tables of such rows. Writing and reading use the same named offsets, so a
 * field changed in one must be changed in the other. Pointers do not survive the trip: the image
 * keeps just a mark of whether each was set, which a reader can collect through PBVPointerSlots.
 * Tables have no stored length; a row with an empty name ends them, and the counting, sizing and
 * searching functions rely on that row.
 */
#include <kxedit/pbv.h>

#include <bit>
#include <cstdint>
#include <cstring>

#include <corvala/bytes.h>

namespace {

// An address would mean nothing to a later reader, so a pointer is stored as 1 when set and 0 when
// null.
std::uint32_t Mark(const void* p) { return p != nullptr ? 1u : 0u; }

// Stores the bit pattern instead of a converted number, so a range limit comes back exactly.
void PutDouble(unsigned char* p, double v) { le::Put64(p, std::bit_cast<std::uint64_t>(v)); }
double GetDouble(const unsigned char* p) { return std::bit_cast<double>(le::Get64(p)); }

}  // namespace

void WritePBVImage(const PBV& row, unsigned char* out) {
  using namespace pbvimage;
  // Zeroing first gives any byte that no field covers a fixed value, so equal rows produce equal
  // images.
  std::memset(out, 0, kPBVImageSize);
  // At most 31 characters, so the stored label is always terminated.
  le::PutText(out + Name, row.Name, sizeof row.Name);
  out[UIElement] = row.UIElement;
  out[FieldRepresentation] = row.FieldRepresentation;
  le::Put16(out + ScalarType, static_cast<std::uint16_t>(row.ScalarType));
  le::Put32(out + ControlPtr, Mark(row.ControlPtr));
  // Stored as one byte and read back through int8_t, so -1 becomes 0xFF and returns as -1.
  out[NumRadioInArray] = static_cast<std::uint8_t>(row.NumRadioInArray);
  out[RadioCheckBase] = row.RadioCheckBase;
  le::Put16(out + FieldOffset, static_cast<std::uint16_t>(row.FieldOffset));
  le::Put32(out + Allowed1, row.Allowed1);
  le::Put32(out + Allowed2, row.Allowed2);
  le::Put16(out + AddStructs, static_cast<std::uint16_t>(row.AddStructs));
  le::Put16(out + StructNum, static_cast<std::uint16_t>(row.StructNum));
  le::Put16(out + WholeArray, static_cast<std::uint16_t>(row.WholeArray));
  le::Put16(out + MinNumber, static_cast<std::uint16_t>(row.MinNumber));
  le::Put16(out + StrSize, static_cast<std::uint16_t>(row.StrSize));
  PutDouble(out + MinValRange, row.MinValRange);
  PutDouble(out + MaxValRange, row.MaxValRange);
  out[NeedItBeInRange] = row.NeedItBeInRange;
  out[SpecialRange] = row.SpecialRange;
  out[CanFieldBeBlank] = row.CanFieldBeBlank;
  out[CanFieldBeWrong] = row.CanFieldBeWrong;
  out[SkipMe] = row.SkipMe;
  le::Put32(out + GotoStrs, Mark(row.GotoStrs));
  out[GotoNotOnIcon] = row.GotoNotOnIcon;
  le::Put32(out + GrayTab, Mark(row.GrayTab));
  le::Put16(out + ControlIndex, static_cast<std::uint16_t>(row.ControlIndex));
  le::Put32(out + InitValue, Mark(row.InitValue));
  le::Put32(out + RadioNames, Mark(row.RadioNames));
}

bool ReadPBVImage(std::span<const unsigned char> image, PBV& row, PBVPointerSlots* slots) {
  using namespace pbvimage;
  // Both outputs are reset before the length check, so a failed read leaves no values from an
  // earlier row. An image longer than one row is accepted, and just its first row is read.
  row = PBV{};
  if (slots != nullptr) *slots = PBVPointerSlots{};
  if (image.size() < kPBVImageSize) return false;
  const unsigned char* in = image.data();
  le::GetText(in + Name, row.Name, sizeof row.Name);
  row.UIElement = in[UIElement];
  row.FieldRepresentation = in[FieldRepresentation];
  row.ScalarType = le::GetS16(in + ScalarType);
  row.NumRadioInArray = static_cast<std::int8_t>(in[NumRadioInArray]);
  row.RadioCheckBase = in[RadioCheckBase];
  row.FieldOffset = le::GetS16(in + FieldOffset);
  row.Allowed1 = le::Get32(in + Allowed1);
  row.Allowed2 = le::Get32(in + Allowed2);
  row.AddStructs = le::GetS16(in + AddStructs);
  row.StructNum = le::GetS16(in + StructNum);
  row.WholeArray = le::GetS16(in + WholeArray);
  row.MinNumber = le::GetS16(in + MinNumber);
  row.StrSize = le::GetS16(in + StrSize);
  row.MinValRange = GetDouble(in + MinValRange);
  row.MaxValRange = GetDouble(in + MaxValRange);
  row.NeedItBeInRange = in[NeedItBeInRange];
  row.SpecialRange = in[SpecialRange];
  row.CanFieldBeBlank = in[CanFieldBeBlank];
  row.CanFieldBeWrong = in[CanFieldBeWrong];
  row.SkipMe = in[SkipMe];
  row.GotoNotOnIcon = in[GotoNotOnIcon];
  row.ControlIndex = le::GetS16(in + ControlIndex);
  // A set control slot is the stored mark 1; it is kept as that mark.
  if (le::Get32(in + ControlPtr) != 0) row.ControlPtr = reinterpret_cast<void*>(std::uintptr_t{1});
  // GotoStrs, GrayTab, InitValue and RadioNames are not set in the row itself; their marks are
  // reported here alone.
  if (slots != nullptr) {
    slots->ControlPtr = le::Get32(in + ControlPtr);
    slots->GotoStrs = le::Get32(in + GotoStrs);
    slots->GrayTab = le::Get32(in + GrayTab);
    slots->InitValue = le::Get32(in + InitValue);
    slots->RadioNames = le::Get32(in + RadioNames);
  }
  return true;
}

std::size_t VerifyTableRowCount(VerifyTable table) {
  if (table == nullptr) return 0;
  std::size_t n = 0;
  while (table[n].Name[0] != '\0') ++n;
  return n;
}

// Includes the end row: three named rows take four images, and a table with just the end row takes
// one. A null table gives 0.
std::size_t VerifyTableByteSize(VerifyTable table) {
  if (table == nullptr) return 0;
  return kPBVImageSize * (VerifyTableRowCount(table) + 1);
}

// Gives the index of the first row whose name matches exactly, including case, or -1. An empty
// name is not found, since the row with the empty name ends the loop.
int VerifyTableFindRow(VerifyTable table, const char* name) {
  if (table == nullptr || name == nullptr) return -1;
  for (int i = 0; table[i].Name[0] != '\0'; ++i) {
    // The comparison stops at the field size, so the length test is what rejects a name too long
    // to fit the field with its terminator.
    if (std::strncmp(table[i].Name, name, sizeof table[i].Name) == 0 &&
        std::strlen(name) < sizeof table[i].Name)
      return i;
  }
  return -1;
}
