// The validator on small hand-built run and library images.
#include <gtest/gtest.h>

#include <functional>

#include "image_builder.h"
#include "wkldump.h"

namespace {

using wkldump::Kind;
using wkldump::Validate;
using wkltest::Build;
using wkltest::Code;
using wkltest::FileLayout;
using wkltest::Minimal;

// Overwrites two bytes of a finished image, low byte first. Nothing is checked, so at + 1 must lie
// inside b.
void Put16At(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v & 0xFF);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// main at 1:4 calls f, which follows main's return.
//   0004 push 0; 000A stackaddr -4; 000E call f,4; 0016 drop4; 0018 return; f: 001A return
Code CallingPair() {
  // Offsets in the listing above are 4 higher than indexes into c.bytes, because CodeOne puts the
  // start address in front. The call at 000E therefore begins at c.bytes[10].
  Code c;
  c.Op(13).U32(0).Op(29).U16(static_cast<std::uint16_t>(-4)).Op(78).Addr(1, 0x1A).U16(4);
  // The first return ends main, and the instruction after it, at 001A, counts as the entry of f.
  // Adding or removing an instruction before it means changing the call operand 0x1A as well.
  c.Op(23).Op(80).Op(80);
  return c;
}

// if/while shapes: a forward relative jump, a backward absolute one.
//   0004 load.s 2:0; 000A jumpfalse rel +18 (-> 001C); 0010 push 1; 0016 jump 1:0004; 001C return
Code Branches() {
  Code c;
  // Segment 0xFFFE marks the jumpfalse target as relative, counted from the start of the jump
  // itself: 000A + 0x12 = 001C, the final return. The backward jump names segment 1 and offset 4
  // outright.
  c.Op(2).Addr(2, 0).Op(69).Addr(0xFFFE, 0x12).Op(13).U32(1).Op(65).Addr(1, 4).Op(80);
  return c;
}

FileLayout Library() {
  FileLayout layout = Minimal(Code().Op(80), 'L');
  // This single entry takes 13 bytes: six 16-bit fields and the one-letter name. The export length
  // cases rely on that number.
  layout.exports.push_back({"f", 17, 1, 4, {}, {}});
  return layout;
}

// Code that fills segment 1, chains to segment 5 past the named segment 4.
FileLayout Chained() {
  // The return sits at 0004 and the chaining jump at 0006. The jump must go to offset 0 of the
  // next code segment, which is 5 because number 4 is taken by the named segment.
  FileLayout layout = Minimal(Code().Op(80).Op(65).Addr(5, 0));
  layout.segs.push_back({4, std::vector<std::uint8_t>(6, 0), "G:", std::nullopt});
  // Only segment 1 carries a start address, so this one uses the bare bytes and its code begins at
  // offset 0. The push takes 6 bytes, which puts the return at 0006.
  layout.segs.push_back({1, Code().Op(13).U32(7).Op(80).bytes, "", std::nullopt});
  // The export points at the first instruction of segment 5. The value -1 is there to show that
  // values are read back as signed 16-bit numbers.
  layout.exports.push_back({"later", 0, 5, 0, {{"x", 17, 4}}, {{"version", 3}, {"level", -1}}});
  return layout;
}

// The name becomes part of the test name, so it may hold only letters, digits and underscores and
// must be unique within its suite. The layout comes from a function, so each test builds its own.
struct ValidCase {
  const char* name;
  std::function<FileLayout()> make;
  Kind kind;
};

class ValidImages : public ::testing::TestWithParam<ValidCase> {};

// Checks the validator and the listing on the same bytes, so a change that makes the two disagree
// shows up here. On failure the validator's own messages are printed.
TEST_P(ValidImages, PassWithoutErrors) {
  std::vector<std::uint8_t> bytes = Build(GetParam().make());
  wkldump::Result r = Validate(bytes, GetParam().kind);
  EXPECT_TRUE(r.Valid()) << r.Text();
  EXPECT_NE(wkldump::Dump(bytes, GetParam().kind).find("valid\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ValidImages,
    ::testing::Values(
        ValidCase{"minimal_program", [] { return Minimal(Code().Op(80)); }, Kind::Run},
        ValidCase{"call_of_a_later_function", [] { return Minimal(CallingPair()); }, Kind::Run},
        ValidCase{"branches", [] { return Minimal(Branches()); }, Kind::Run},
        ValidCase{"library_with_export", Library, Kind::Library},
        ValidCase{"chained_segments_and_named_segment", Chained, Kind::Run},
        ValidCase{"export_on_the_chaining_jump",
                  [] {
                    FileLayout s = Chained();
                    // Offset 6 is the chaining jump. It follows a return, so it stands where a
                    // function may begin, and an export there has to be accepted even though the
                    // function's body lies in segment 5.
                    s.exports[0].seg = 1;
                    s.exports[0].off = 6;
                    return s;
                  },
                  Kind::Run},
        ValidCase{"frame_operands_and_floats",
                  [] {
                    Code c;
                    // Operands with segment 0xFFFE or 0xFFFD carry a signed offset rather than a
                    // place in a listed segment, so the bounds check for data addresses must not
                    // be applied to -16 and -20.
                    c.Op(14).F64(2.5).Op(22).Addr(0xFFFE, static_cast<std::uint16_t>(-16));
                    c.Op(3).Addr(0xFFFD, static_cast<std::uint16_t>(-20)).Op(23).Op(80);
                    return Minimal(c);
                  },
                  Kind::Run},
        ValidCase{"ifinscope_and_writeback",
                  [] {
                    Code c;
                    // The load takes 0004 to 0009, instruction 167 takes 000A to 0013 and the 20
                    // bytes of instruction 174 run from 0014 to 0027. Address 1:0028 is thus the
                    // final return and 1:0004 the first instruction; changing any operand count
                    // moves the first of them.
                    c.Op(3).Addr(2, 12).Op(167).Addr(1, 0x28).Addr(1, 4);
                    c.Op(174).U16(1).U16(4).U16(1).U16(2).U32(0).U32(0x00080002).U16(0);
                    c.Op(80);
                    return Minimal(c);
                  },
                  Kind::Run}),
    [](const auto& info) { return std::string(info.param.name); });

struct FaultCase {
  const char* name;
  std::function<std::vector<std::uint8_t>()> make;
  Kind kind;
  const char* expected;  // part of the first matching error message
};

class FaultyImages : public ::testing::TestWithParam<FaultCase> {};

// The expected text may appear anywhere in the report, so further errors caused by the same fault
// do not fail the test. Validity is asserted first, because a valid result makes the text search
// pointless.
TEST_P(FaultyImages, AreReported) {
  wkldump::Result r = Validate(GetParam().make(), GetParam().kind);
  ASSERT_FALSE(r.Valid());
  EXPECT_NE(r.Text().find(GetParam().expected), std::string::npos) << r.Text();
}

std::vector<std::uint8_t> Program(const Code& body) { return Build(Minimal(body)); }

// Applies one change to a layout before it is built, so lengths and counts follow the change.
// Faults that Build cannot express are made by patching the finished bytes instead. The layout is
// taken by value, so edits never reach another case.
std::vector<std::uint8_t> Edited(const std::function<void(FileLayout&)>& edit,
                                   FileLayout layout = Minimal(Code().Op(80))) {
  edit(layout);
  return Build(layout);
}

// Offset of the first segment-table record: header plus export bytes plus N.
constexpr std::size_t kTable = 16 + 2;

INSTANTIATE_TEST_SUITE_P(
    Header, FaultyImages,
    ::testing::Values(
        FaultCase{"short_file", [] { return std::vector<std::uint8_t>(10, 0); }, Kind::Run,
                  "shorter than the 16-byte header"},
        FaultCase{"bad_magic",
                  [] {
                    auto b = Program(Code().Op(80));
                    b[0] = 'X';
                    return b;
                  },
                  Kind::Run, "magic is not"},
        FaultCase{"program_read_as_library", [] { return Program(Code().Op(80)); }, Kind::Library,
                  "where \"L#\" was expected"},
        FaultCase{"version", [] { return Edited([](FileLayout& s) { s.version = 255; }); },
                  Kind::Run, "version 255"},
        FaultCase{"export_length_wrong",
                  [] {
                    FileLayout s = Library();
                    // One more than the 13 bytes the entry really takes; the entry itself is left
                    // intact.
                    s.exportBytes = 14;
                    return Build(s);
                  },
                  Kind::Library, "export length 14 differs from the 13 bytes"},
        FaultCase{"export_length_never_patched",
                  [] {
                    FileLayout s = Library();
                    // A length of 0 beside an export count of 1 gets its own message, distinct
                    // from an ordinary mismatch.
                    s.exportBytes = 0;
                    return Build(s);
                  },
                  Kind::Library, "never completed"},
        FaultCase{"export_cut_short",
                  [] {
                    auto b = Build(Library());
                    // Keeps the 16-byte header and 6 of the 12 bytes of fixed fields, so the file
                    // ends inside the first entry.
                    b.resize(16 + 6);
                    return b;
                  },
                  Kind::Library, "export entry 0 is cut short"},
        FaultCase{"export_not_on_a_function_entry",
                  [] {
                    FileLayout s = Minimal(CallingPair(), 'L');
                    // 000A is the stackaddr instruction in the middle of main: a proper
                    // instruction start, but no function entry. The next case uses 000B, inside
                    // that same instruction, and must get the other message.
                    s.exports.push_back({"g", 0, 1, 0x0A, {}, {}});
                    return Build(s);
                  },
                  Kind::Library, "export g address 0001:000A is not a function entry"},
        FaultCase{"export_inside_an_instruction",
                  [] {
                    FileLayout s = Minimal(CallingPair(), 'L');
                    s.exports.push_back({"g", 0, 1, 0x0B, {}, {}});
                    return Build(s);
                  },
                  Kind::Library, "is not an instruction start"},
        FaultCase{"export_without_body",
                  [] {
                    FileLayout s = Library();
                    // Segment 0xFFFF stands for an address that was never resolved, and is
                    // reported as such rather than as a segment missing from the table.
                    s.exports[0].seg = 0xFFFF;
                    return Build(s);
                  },
                  Kind::Library, "unresolved"},
        FaultCase{"start_not_on_an_entry",
                  [] {
                    FileLayout s = Minimal(CallingPair());
                    // Index 2 is the low byte of the start offset. This moves the start from 0004
                    // to 000E, the call inside main.
                    s.segs[1].image[2] = 0x0E;
                    return Build(s);
                  },
                  Kind::Run, "start address 0001:000E is not a function entry"},
        FaultCase{"library_with_start_address",
                  [] {
                    FileLayout s = Library();
                    // Sets the start segment to 1 in a library, whose start address has to stay
                    // 0000:0000.
                    s.segs[1].image[0] = 1;
                    return Build(s);
                  },
                  Kind::Library, "zero expected"}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    SegmentTable, FaultyImages,
    ::testing::Values(
        FaultCase{"too_few_descriptors",
                  [] { return Edited([](FileLayout& s) { s.segs.pop_back(); }); }, Kind::Run,
                  "lists 3 descriptors"},
        FaultCase{"descriptor_zero_in_use",
                  [] {
                    auto b = Program(Code().Op(80));
                    // With no exports, the table begins at 18, after the 16-byte header and the
                    // 2-byte count. Each unnamed record is 6 bytes: size, name length, kind. This
                    // write gives descriptor 0 a size of 2.
                    Put16At(b, kTable, 2);
                    return b;
                  },
                  Kind::Run, "descriptor 0 must be reserved"},
        FaultCase{"unknown_kind",
                  [] { return Edited([](FileLayout& s) { s.segs[3].kind = 7; }); }, Kind::Run,
                  "kind 7 is not"},
        FaultCase{"free_descriptor_listed",
                  [] {
                    return Edited([](FileLayout& s) {
                      // The kind is read as signed, so 0xFFFF is reported as -1.
                      s.segs.push_back({0xFFFF, {}, "", std::nullopt});
                    });
                  },
                  Kind::Run, "kind -1 is not"},
        FaultCase{"name_on_a_data_segment",
                  [] { return Edited([](FileLayout& s) { s.segs[3].name = "V:"; }); }, Kind::Run,
                  "a name on a segment of kind 3"},
        FaultCase{"name_too_long",
                  [] {
                    return Edited([](FileLayout& s) {
                      // The terminator counts, so 40 letters give a length of 41, one over the
                      // limit.
                      s.segs.push_back({4, {1}, std::string(40, 'N'), std::nullopt});
                    });
                  },
                  Kind::Run, "name length 41 outside 2 to 40"},
        FaultCase{"name_not_terminated",
                  [] {
                    FileLayout s = Minimal(Code().Op(80));
                    s.segs.push_back({4, {1}, "G:", std::nullopt});
                    auto b = Build(s);
                    // Four unnamed records of 6 bytes put record 4 at 42. Its own fields take 6
                    // more, so "G:" is at 48 and its terminator at 50.
                    b[kTable + 4 * 6 + 6 + 2] = 'x';  // the terminator of "G:"
                    return b;
                  },
                  Kind::Run, "name is not terminated"},
        FaultCase{"system_segment_too_small",
                  [] {
                    return Edited([](FileLayout& s) { s.segs[2].image.resize(400); });
                  },
                  Kind::Run, "at least 468 bytes"},
        FaultCase{"voice_segment_too_small",
                  [] { return Edited([](FileLayout& s) { s.segs[3].image.resize(2); }); },
                  Kind::Run, "smaller than its 4 reserved bytes"},
        FaultCase{"segment_over_capacity",
                  [] {
                    return Edited([](FileLayout& s) {
                      // One byte over the limit of 65512, yet still within the 16-bit size field,
                      // so the listed size does not wrap.
                      s.segs.push_back({2, std::vector<std::uint8_t>(65513, 0), "", std::nullopt});
                    });
                  },
                  Kind::Run, "size 65513 exceeds 65512"},
        FaultCase{"images_out_of_order",
                  [] {
                    auto b = Program(Code().Op(80));
                    // The first image follows the four records, at 18 + 24 = 42, and starts with
                    // its segment number. Segment 2 comes first because code is written last;
                    // changing the number to 3 breaks the order without moving any bytes.
                    std::size_t firstImage = kTable + 4 * 6;
                    Put16At(b, firstImage, 3);
                    return b;
                  },
                  Kind::Run, "image of segment 3 where segment 2 was expected"},
        FaultCase{"image_cut_short",
                  [] {
                    auto b = Program(Code().Op(80));
                    // The last image is the code of segment 1, so the cut takes half of its return
                    // instruction.
                    b.resize(b.size() - 1);
                    return b;
                  },
                  Kind::Run, "runs past the end of the file"},
        FaultCase{"listed_size_larger_than_file",
                  [] { return Edited([](FileLayout& s) { s.segs[2].size = 500; }); }, Kind::Run,
                  "image of segment"},
        FaultCase{"trailing_bytes",
                  [] { return Edited([](FileLayout& s) { s.trailer = {0, 0, 0}; }); }, Kind::Run,
                  "3 bytes after the last segment image"}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Code, FaultyImages,
    ::testing::Values(
        FaultCase{"unknown_instruction", [] { return Program(Code().Op(41).Op(80)); }, Kind::Run,
                  "unknown instruction 41 at 0001:0004"},
        FaultCase{"instruction_past_segment_end",
                  [] { return Program(Code().Op(80).Op(65).U16(1)); }, Kind::Run,
                  "jump at 0001:0006 runs past the end of its segment"},
        FaultCase{"odd_byte_at_segment_end",
                  [] {
                    Code c;
                    c.Op(80);
                    // A lone byte cannot hold a 16-bit instruction number, which is a different
                    // fault from an instruction with missing operands.
                    c.bytes.push_back(0);
                    return Program(c);
                  },
                  Kind::Run, "ends inside an instruction word"},
        FaultCase{"unresolved_jump",
                  [] { return Program(Code().Op(65).Addr(0xFFFF, 0).Op(80)); }, Kind::Run,
                  "jump at 0001:0004 refers to an unresolved address"},
        FaultCase{"unresolved_call",
                  [] { return Program(Code().Op(78).Addr(0xFFFF, 0).U16(4).Op(80)); }, Kind::Run,
                  "unresolved"},
        FaultCase{"unresolved_data_address",
                  [] { return Program(Code().Op(3).Addr(0xFFFF, 0).Op(23).Op(80)); }, Kind::Run,
                  "load.w at 0001:0004 refers to an unresolved address"},
        FaultCase{"jump_inside_an_instruction",
                  [] { return Program(Code().Op(65).Addr(1, 0x0B).Op(13).U32(0).Op(80)); },
                  Kind::Run, "targets 0001:000B, which is not the start of an instruction"},
        FaultCase{"relative_jump_inside_an_instruction",
                  [] {
                    Code c = Branches();
                    // Index 10 is the low byte of the displacement. From the jump at 000A, 8 leads
                    // to 0012, while the push occupies 0010 to 0015.
                    c.bytes[10] = 0x08;  // displacement 8 lands inside push
                    return Program(c);
                  },
                  Kind::Run, "targets 0001:0012, which is not the start"},
        FaultCase{"jump_into_the_start_slot",
                  [] { return Program(Code().Op(65).Addr(1, 0).Op(80)); }, Kind::Run,
                  "not the start of an instruction"},
        FaultCase{"jump_into_data",
                  [] { return Program(Code().Op(65).Addr(2, 0).Op(80)); }, Kind::Run,
                  "which is not in a code segment"},
        FaultCase{"call_of_a_non_entry",
                  [] {
                    Code c = CallingPair();
                    // Index 14 holds the low byte of the call's offset: the call begins at index
                    // 10, then come 2 bytes of number and 2 of segment. 000A is a real instruction
                    // start, so only the stricter rule for calls can refuse it.
                    c.bytes[14] = 0x0A;  // call target 1:000A, inside main
                    return Program(c);
                  },
                  Kind::Run, "call at 0001:000E targets 0001:000A, which is not a function entry"},
        FaultCase{"ifinscope_function_relative",
                  [] {
                    // The first address, 1:000E, is the return and is correct. Only the second
                    // one, with segment 0xFFFE, is at fault, as this instruction takes absolute
                    // addresses.
                    return Program(Code().Op(167).Addr(1, 0x0E).Addr(0xFFFE, 0).Op(80));
                  },
                  Kind::Run, "relative address where an absolute one belongs"},
        FaultCase{"data_address_past_segment",
                  [] { return Program(Code().Op(3).Addr(3, 5).Op(23).Op(80)); }, Kind::Run,
                  "addresses 0003:0005, past the end of its segment"},
        FaultCase{"data_address_in_reserved_segment",
                  [] { return Program(Code().Op(3).Addr(0, 0).Op(23).Op(80)); }, Kind::Run,
                  "addresses segment 0"},
        FaultCase{"data_address_in_unlisted_segment",
                  [] { return Program(Code().Op(17).Addr(9, 0).Op(80)); }, Kind::Run,
                  "addresses segment 9"},
        FaultCase{"code_falls_off_the_end",
                  [] { return Program(Code().Op(80).Op(23)); }, Kind::Run,
                  "code ends with drop4 rather than a return"},
        FaultCase{"segment_not_chained",
                  [] {
                    FileLayout s = Chained();
                    // The jump leads to segment 4, the next number in the table, but that is the
                    // named segment and holds no code. The chain has to skip it and go to 5.
                    s.segs[1].image = wkltest::CodeOne(1, 4, Code().Op(80).Op(65).Addr(4, 0));
                    return Build(s);
                  },
                  Kind::Run, "code segment 1 does not end with a jump to 0005:0000"},
        FaultCase{"segment_chained_past_its_start",
                  [] {
                    FileLayout s = Chained();
                    // 5:0006 is the return in segment 5, a proper instruction start, so the jump
                    // is refused only because a chain must enter at offset 0.
                    s.segs[1].image = wkltest::CodeOne(1, 4, Code().Op(80).Op(65).Addr(5, 6));
                    return Build(s);
                  },
                  Kind::Run, "does not end with a jump to 0005:0000"}),
    [](const auto& info) { return std::string(info.param.name); });

// A reader of outside files must survive any prefix and any corrupted byte.
TEST(RunFileRobustness, EveryPrefixAndByteFlipIsReportedWithoutCrash) {
  // Chained is used because it has exports with parameters and values, a named segment and two
  // code segments, so cuts and changed bytes reach many parts of the reader. It must be valid to
  // begin with, or the prefix checks would prove nothing.
  const std::vector<std::uint8_t> good = Build(Chained());
  ASSERT_TRUE(Validate(good, Kind::Run).Valid());
  // Stops short of the full size, since the whole file is valid. Length 0 is included, so an empty
  // input must be refused too.
  for (std::size_t n = 0; n < good.size(); ++n) {
    std::vector<std::uint8_t> prefix(good.begin(), good.begin() + static_cast<long>(n));
    EXPECT_FALSE(Validate(prefix, Kind::Run).Valid()) << "prefix of " << n << " bytes";
    (void)wkldump::Dump(prefix, Kind::Run);
  }
  for (std::size_t i = 0; i < good.size(); ++i) {
    // Results are ignored here because some changes leave a valid file, such as those to the time
    // stamp or a byte that already has the value. The test only requires that both calls return.
    for (std::uint8_t v : {std::uint8_t{0x00}, std::uint8_t{0xFF}, std::uint8_t{0x80}}) {
      std::vector<std::uint8_t> bad = good;
      bad[i] = v;
      (void)Validate(bad, Kind::Run);
      (void)wkldump::Dump(bad, Kind::Run);
    }
  }
}

// Looks for separate fragments rather than the whole listing, so other lines may change freely,
// but the spacing inside each fragment is fixed. The jump at 0006 shows an address in hex beside
// an instruction number in decimal.
TEST(RunFileDump, ListsHeaderSegmentsAndInstructions) {
  std::string text = wkldump::Dump(Build(Chained()), Kind::Run);
  for (const char* part : {"magic \"R#\"  version 256", "export \"later\"", "value \"level\" = -1",
                           "name \"G:\"", "start address 0001:0004", "0006   65 jump         0005:0000",
                           "0000   13 push.w       0x00000007 (7)", "valid\n"})
    EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
}

}  // namespace
