// The validator on small hand-built debug-symbol images.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "wkldump.h"

namespace {

using wkldump::Kind;
using wkldump::Validate;

// Fields are in the order the brace lists below rely on. The number in f49, f51 and f53 is the
// byte offset where Append writes the field; f53 is written for kind 20 alone, and structName for
// kinds 20 and 24.
struct Rec {
  std::string name;
  std::int16_t kind, seg;
  std::uint16_t off, size;
  std::uint16_t f49 = 0, f51 = 0, f53 = 0;
  std::string structName = {};
};

// Records are written in the order given here. Nothing sorts them, so a case can put a table out
// of order.
struct DbgLayout {
  std::vector<Rec> names, structs, addresses;
};

void Put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v & 0xFF);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// Builds a full 96-byte record and emits its first size bytes. At 49 bytes, for the address table,
// it ends after the name (41) and four words (8), dropping the fields from 49 on. Zero filling
// terminates a shorter name; one of 41 characters gets no terminator, which a case below uses.
void Append(std::vector<std::uint8_t>& out, const Rec& r, std::size_t size) {
  std::vector<std::uint8_t> rec(96, 0);
  std::memcpy(rec.data(), r.name.data(), std::min<std::size_t>(r.name.size(), 41));
  Put16(rec, 41, static_cast<std::uint16_t>(r.kind));
  Put16(rec, 43, static_cast<std::uint16_t>(r.seg));
  Put16(rec, 45, r.off);
  Put16(rec, 47, r.size);
  Put16(rec, 49, r.f49);
  Put16(rec, 51, r.f51);
  // The structure name sits at 53 here but at 55 for kind 20, where its index takes the two bytes
  // before it.
  if (r.kind == 24) std::memcpy(rec.data() + 53, r.structName.data(), r.structName.size());
  if (r.kind == 20) {
    Put16(rec, 53, r.f53);
    std::memcpy(rec.data() + 55, r.structName.data(), r.structName.size());
  }
  out.insert(out.end(), rec.begin(), rec.begin() + static_cast<long>(size));
}

// The title is written without its terminator, then a 16-bit count, low byte first, which is
// present even for an empty table.
void Section(std::vector<std::uint8_t>& out, const char* title, const std::vector<Rec>& recs,
             std::size_t size) {
  out.insert(out.end(), title, title + std::strlen(title));
  out.push_back(static_cast<std::uint8_t>(recs.size() & 0xFF));
  out.push_back(static_cast<std::uint8_t>(recs.size() >> 8));
  for (const Rec& r : recs) Append(out, r, size);
}

// An empty layout gives 2 + 13 + 18 + 15 + 15 = 63 bytes: signature, heading, and three titles
// with their counts.
std::vector<std::uint8_t> Build(const DbgLayout& s) {
  std::vector<std::uint8_t> out = {0x9D, 0xFF};
  for (const char* head = "SYMBOL_TABLES"; *head; ++head) out.push_back(static_cast<std::uint8_t>(*head));
  Section(out, "NAMETOADDRSYMTBL", s.names, 96);
  Section(out, "STRUCTLISTTBL", s.structs, 96);
  Section(out, "ADDRTONAMETBL", s.addresses, 49);
  return out;
}

// An integer i, a structure S {a, b}, a variable v of S, an array of S,
// and a parameter f$x of a user function.
DbgLayout Sample() {
  DbgLayout s;
  // A definition (kind 23) is followed by as many members as its f49 says. S is record 0, with
  // sizes 2 + 4 = 6, and T is record 3. The member inner refers to S through f51 = 0.
  s.structs = {{"S", 23, 2, 0, 6, 2},
               {"a", 21, 0, 0, 2},
               {"b", 17, 0, 2, 4},
               {"T", 23, 2, 0, 6, 1},
               {"inner", 24, 0, 0, 6, 2, 0, 0, "S"}};
  // Sorted by name. The items in segment 2 adjoin: i at 468, v at 472, list at 478 with 2 elements
  // of 6 bytes, so 490 is the next free offset. Cases below depend on these positions.
  s.names = {{"f$x", 17, -2, 65516, 4},
             {"i", 17, 2, 468, 4},
             {"list", 20, 2, 478, 12, 2, 2, 0, "S"},
             {"v", 24, 2, 472, 6, 2, 0, 0, "S"}};
  // Sorted by address instead of name. The parameter f$x has no record here, and the layout still
  // counts as valid.
  s.addresses = {{"i", 17, 2, 468, 4}, {"v", 24, 2, 472, 6}, {"list", 20, 2, 478, 12}};
  return s;
}

TEST(DebugFile, SampleAndEmptyTablesAreValid) {
  for (const DbgLayout& layout : {Sample(), DbgLayout{}}) {
    std::vector<std::uint8_t> bytes = Build(layout);
    wkldump::Result r = Validate(bytes, Kind::Debug);
    EXPECT_TRUE(r.Valid()) << r.Text();
  }
  // A member array carries no element count in the structure list.
  DbgLayout member = Sample();
  // Record 1 is the member a, whose f49 is 0. The same count on an array in the name table is an
  // error, as the zero_element_array case shows.
  member.structs[1].kind = 2;
  wkldump::Result m = Validate(Build(member), Kind::Debug);
  EXPECT_TRUE(m.Valid()) << m.Text();
  std::string text = wkldump::Dump(Build(Sample()), Kind::Debug);
  EXPECT_NE(text.find("structure 0 \"S\""), std::string::npos) << text;
  // The parameter's segment -2 and offset 65516, shown as unsigned hex.
  EXPECT_NE(text.find("FFFE:FFEC"), std::string::npos) << text;
}

struct DbgFault {
  // Becomes part of the test name, so it must be unique and hold just letters, digits and
  // underscores.
  const char* name;
  std::function<std::vector<std::uint8_t>()> make;
  const char* expected;
};

class DebugFaults : public ::testing::TestWithParam<DbgFault> {};

// Looks for a part of the text, so a case may cause further errors besides the expected one.
TEST_P(DebugFaults, AreReported) {
  wkldump::Result r = Validate(GetParam().make(), Kind::Debug);
  ASSERT_FALSE(r.Valid());
  EXPECT_NE(r.Text().find(GetParam().expected), std::string::npos) << r.Text();
}

// For faults in the records, which are changed before the bytes are built; faults in the framing
// are made on the finished bytes.
std::vector<std::uint8_t> Edited(const std::function<void(DbgLayout&)>& edit) {
  DbgLayout s = Sample();
  edit(s);
  return Build(s);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DebugFaults,
    ::testing::Values(
        DbgFault{"signature",
                 [] {
                   auto b = Build(Sample());
                   b[0] = 0x9E;
                   return b;
                 },
                 "signature"},
        DbgFault{"section_name",
                 [] {
                   auto b = Build(Sample());
                   // Skips the signature (2) and heading (13) to reach the fourth letter of the
                   // first title.
                   b[2 + 13 + 3] = 'X';
                   return b;
                 },
                 "\"NAMETOADDRSYMTBL\" expected"},
        DbgFault{"table_cut_short",
                 [] {
                   auto b = Build(Sample());
                   b.resize(b.size() - 1);
                   return b;
                 },
                 "address table of 3 records runs past the end"},
        DbgFault{"trailing_bytes",
                 [] {
                   auto b = Build(Sample());
                   b.push_back(0);
                   return b;
                 },
                 "1 bytes after the address table"},
        DbgFault{"name_not_terminated",
                 [] { return Edited([](DbgLayout& s) { s.names[1].name = std::string(41, 'n'); }); },
                 "not terminated within 41 bytes"},
        DbgFault{"names_out_of_order",
                 [] { return Edited([](DbgLayout& s) { std::swap(s.names[1], s.names[2]); }); },
                 "name table out of order at i"},
        DbgFault{"addresses_out_of_order",
                 [] {
                   return Edited([](DbgLayout& s) { std::swap(s.addresses[0], s.addresses[1]); });
                 },
                 "address table out of order at i"},
        DbgFault{"address_without_name",
                 [] { return Edited([](DbgLayout& s) { s.addresses[0].off = 470; }); },
                 "i: address record without a matching name record"},
        DbgFault{"nameless_entry_listed",
                 [] {
                   // The tilde sorts after the letters in ASCII, so adding the record at the end
                   // keeps the name order intact.
                   return Edited([](DbgLayout& s) { s.names.push_back({"~_0001", 22, 2, 490, 4}); });
                 },
                 "nameless entry"},
        DbgFault{"function_listed",
                 [] { return Edited([](DbgLayout& s) { s.names[0].kind = 13; }); },
                 "kind 13 has no place"},
        DbgFault{"structure_index_wrong",
                 [] { return Edited([](DbgLayout& s) { s.names[3].f51 = 3; }); },
                 "v: structure index 3 does not name the definition of S"},
        DbgFault{"structure_index_past_list",
                 [] { return Edited([](DbgLayout& s) { s.names[2].f53 = 9; }); },
                 "list: structure index 9"},
        DbgFault{"member_count_past_list",
                 [] { return Edited([](DbgLayout& s) { s.structs[3].f49 = 4; }); },
                 "T: 4 members, more than the list holds"},
        DbgFault{"member_sizes_do_not_add_up",
                 [] { return Edited([](DbgLayout& s) { s.structs[0].size = 8; }); },
                 "S: members take 6 bytes, the definition 8"},
        DbgFault{"member_offset_wrong",
                 [] { return Edited([](DbgLayout& s) { s.structs[2].off = 3; }); },
                 "S.b at offset 3, expected 2"},
        DbgFault{"list_starts_with_a_member",
                 [] { return Edited([](DbgLayout& s) { s.structs.erase(s.structs.begin()); }); },
                 "where a definition belongs"},
        DbgFault{"zero_element_array",
                 [] {
                   return Edited([](DbgLayout& s) { s.names.push_back({"z", 2, 2, 490, 0, 0, 17}); });
                 },
                 "z: array of no elements"}),
    [](const auto& info) { return std::string(info.param.name); });

// Cuts the valid image at each length from 0 to one byte short. Dump runs on the same prefixes, so
// the listing code also meets partly decoded input.
TEST(DebugFile, EveryPrefixIsReportedWithoutCrash) {
  const std::vector<std::uint8_t> good = Build(Sample());
  for (std::size_t n = 0; n < good.size(); ++n) {
    std::vector<std::uint8_t> prefix(good.begin(), good.begin() + static_cast<long>(n));
    EXPECT_FALSE(Validate(prefix, Kind::Debug).Valid()) << n;
    (void)wkldump::Dump(prefix, Kind::Debug);
  }
}

}  // namespace
