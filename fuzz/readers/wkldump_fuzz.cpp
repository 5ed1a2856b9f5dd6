// Fuzz target: the compiler output reader over arbitrary bytes, as each of
// the run, library and debug kinds. Validation and the listing never crash,
// Dump never throws, and both are deterministic. "Valid" means a clean
// decode and nothing less: the decoder reports no fault exactly when the
// validator accepts, the listing ends in "valid" exactly then, and a valid
// file is decoded completely (its parts tile the file, every code segment is
// whole instructions from end to end).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <initializer_list>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "wkldump.h"

namespace {

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// A valid run or library file, decoded: every segment image inside the file,
// the images in table order ending at the file's end, and each code segment
// covered by its instructions exactly.
void CheckWholeRunFile(const std::vector<std::uint8_t>& bytes, const wkldump::RunFile& f, wkldump::Kind kind) {
  FUZZ_REQUIRE(f.magic[0] == (kind == wkldump::Kind::Run ? 'R' : 'L') && f.magic[1] == '#', "the kind's magic");
  FUZZ_REQUIRE(f.version == wkldump::kRunFileVersion, "version 256 in a valid file");
  FUZZ_REQUIRE(f.exports.size() == f.exportCount, "every listed export decoded");
  FUZZ_REQUIRE(f.segments.size() >= 4 && f.segments.size() <= wkldump::kMaxSegments, "4 to 100 segments");
  // Data images come first, then code images; each opens with its two-byte
  // segment number right after the one before.
  std::vector<std::pair<std::size_t, std::size_t>> images;
  for (const wkldump::Segment& s : f.segments) {
    if (s.size == 0 || s.kind == wkldump::kSegReserved) continue;
    FUZZ_REQUIRE(s.imageOffset >= 2 && s.imageOffset + s.size <= bytes.size(), "a segment image inside the file");
    images.emplace_back(s.imageOffset, s.imageOffset + s.size);
  }
  std::sort(images.begin(), images.end());
  for (std::size_t i = 1; i < images.size(); ++i)
    FUZZ_REQUIRE(images[i].first == images[i - 1].second + 2, "segment images one after another");
  FUZZ_REQUIRE(!images.empty() && images.back().second == bytes.size(), "the last image to end the file");
  std::size_t k = 0;
  for (std::size_t i = 0; i < f.segments.size(); ++i) {
    const wkldump::Segment& s = f.segments[i];
    if (s.kind != wkldump::kSegCode || s.size == 0) continue;
    std::size_t off = i == 1 ? 4 : 0;
    for (; k < f.code.size() && f.code[k].segment == i; ++k) {
      const wkldump::Instruction& ins = f.code[k];
      FUZZ_REQUIRE(ins.info != nullptr && ins.offset == off, "instructions one after another");
      FUZZ_REQUIRE(ins.operands.size() == std::strlen(ins.info->operands), "every operand decoded");
      off += wkldump::InstructionSize(*ins.info);
    }
    FUZZ_REQUIRE(off == s.size, "a code segment made of whole instructions");
  }
  FUZZ_REQUIRE(k == f.code.size(), "instructions only in code segments, in table order");
}

// A valid debug file: the three tables of their record sizes fill the file
// after the signature and section names, and every record has a name.
void CheckWholeDebugFile(const std::vector<std::uint8_t>& bytes, const wkldump::DebugFile& f) {
  const std::size_t fixed = 2 + std::strlen("SYMBOL_TABLES") + std::strlen("NAMETOADDRSYMTBL") +
                            std::strlen("STRUCTLISTTBL") + std::strlen("ADDRTONAMETBL") + 3 * 2;
  FUZZ_REQUIRE(bytes.size() == fixed + (f.names.size() + f.structs.size()) * wkldump::kNameRecordSize +
                                   f.addresses.size() * wkldump::kAddrRecordSize,
               "the debug tables to fill the file");
  for (const auto* table : {&f.names, &f.structs, &f.addresses})
    for (const wkldump::DebugRecord& r : *table)
      FUZZ_REQUIRE(!r.name.empty() && r.name.find('\0') == std::string::npos, "a named record");
}

void Check(const std::vector<std::uint8_t>& bytes, wkldump::Kind kind) {
  wkldump::Result first = wkldump::Validate(bytes, kind);
  wkldump::Result second = wkldump::Validate(bytes, kind);
  FUZZ_REQUIRE(first.Text() == second.Text(), "the same verdict twice");
  for (const wkldump::Error& e : first.errors) {
    FUZZ_REQUIRE(!e.message.empty(), "every fault to say what is wrong");
    FUZZ_REQUIRE(e.offset <= bytes.size(), "a fault's offset inside the file");
  }
  std::string listing;
  try {
    listing = wkldump::Dump(bytes, kind);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Dump threw: %s\n", e.what());
    std::abort();
  } catch (...) {
    std::fprintf(stderr, "Dump threw\n");
    std::abort();
  }
  FUZZ_REQUIRE(!listing.empty(), "a listing of every file");
  if (first.Valid())
    FUZZ_REQUIRE(EndsWith(listing, "valid\n"), "the listing of a valid file to end in \"valid\"");
  else
    FUZZ_REQUIRE(EndsWith(listing, std::to_string(first.errors.size()) + " error(s):\n" + first.Text()),
                 "the listing of an invalid file to end in its faults");
  wkldump::Result decoded;
  if (kind != wkldump::Kind::Debug) {
    wkldump::RunFile f = wkldump::DecodeRunFile(bytes, &decoded);
    const bool magicFits = bytes.size() >= 2 && bytes[1] == '#' && bytes[0] == (kind == wkldump::Kind::Run ? 'R' : 'L');
    FUZZ_REQUIRE(first.Valid() == (decoded.Valid() && magicFits), "valid exactly when the decode is clean");
    if (first.Valid()) CheckWholeRunFile(bytes, f, kind);
  } else {
    wkldump::DebugFile f = wkldump::DecodeDebugFile(bytes, &decoded);
    FUZZ_REQUIRE(first.Valid() == decoded.Valid(), "valid exactly when the decode is clean");
    if (first.Valid()) CheckWholeDebugFile(bytes, f);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::uint8_t> bytes(data, data + size);
  for (wkldump::Kind kind : {wkldump::Kind::Run, wkldump::Kind::Library, wkldump::Kind::Debug}) Check(bytes, kind);
  (void)wkldump::DetectKind(bytes);
  return 0;
}
