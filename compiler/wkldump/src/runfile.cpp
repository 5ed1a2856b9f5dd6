// Decoding and checking of run and library files.
#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <sstream>

#include "reader.h"
#include "wkldump.h"

namespace wkldump {
namespace {

using Address = std::pair<std::uint16_t, std::uint16_t>;  // segment, offset

// Keeps the low 16 bits, so the text has four uppercase digits whatever is passed in; 468 gives
// 01D4.
std::string Hex4(unsigned v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04X", v & 0xFFFFu);
  return buf;
}

std::string AddrText(std::uint16_t seg, std::uint16_t off) {
  return Hex4(seg) + ":" + Hex4(off);
}

// Decodes one file in a forward pass over in_, then checks the instructions against tables built
// from all the code. Header, Exports, SegmentTable and Images must run in that order, since each
// starts where the one before stopped. A false return means the position can no longer be relied
// on; a plain Fail reports a problem and decoding goes on, so one run can report several. The
// tables are filled once and not cleared, so an object serves for one file.
class Decoder {
 public:
  Decoder(const std::vector<std::uint8_t>& bytes, Result* result)
      : in_(bytes, result) {}

  // When a section stops early, the part decoded so far is returned, so a listing can still show
  // it. The code passes wait until all four sections have succeeded, because they read through the
  // image offsets that Images sets.
  RunFile Run() {
    if (!Header()) return file_;
    if (!Exports()) return file_;
    if (!SegmentTable()) return file_;
    if (!Images()) return file_;
    if (in_.pos() != in_.size())
      in_.Fail(in_.pos(), std::to_string(in_.size() - in_.pos()) +
                              " bytes after the last segment image");
    // Must finish for all segments before either check: a jump may lead forward or into a later
    // segment, whose starts_ and entries_ have to be present by then.
    DecodeCode();
    CheckCode();
    CheckEntries();
    return file_;
  }

 private:
  // Reads 16 fixed bytes: magic at 0, version at 2, timestamp at 6, export count at 10, export
  // length at 12. A bad magic stops decoding, while a wrong version is reported and the rest is
  // read with the same layout.
  bool Header() {
    if (in_.size() < 16) {
      in_.Fail(0, "file of " + std::to_string(in_.size()) +
                      " bytes is shorter than the 16-byte header");
      return false;
    }
    file_.magic[0] = static_cast<char>(in_.byte(0));
    file_.magic[1] = static_cast<char>(in_.byte(1));
    in_.Skip(2);
    if (!((file_.magic[0] == 'R' || file_.magic[0] == 'L') && file_.magic[1] == '#')) {
      in_.Fail(0, "magic is not \"R#\" or \"L#\"");
      return false;
    }
    in_.U32(file_.version);
    in_.U32(file_.timestamp);
    in_.U16(file_.exportCount);
    in_.U32(file_.exportBytes);
    if (file_.version != kRunFileVersion)
      in_.Fail(2, "version " + std::to_string(file_.version) + ", expected 256");
    return true;
  }

  // Reads a name whose length came earlier and moves past it. Length 3 advances by 3 with no
  // terminator expected; length 0 leaves out empty but still advances by 1. Only a name that does
  // not fit returns false; a misplaced zero byte is reported and decoding goes on.
  bool Name(std::size_t length, std::string& out, const char* what) {
    // A missing name is written as one zero byte.
    std::size_t at = in_.pos();
    std::size_t n = length == 0 ? 1 : length;
    if (!in_.Has(n)) {
      in_.Fail(at, std::string(what) + " name runs past the end of the file");
      return false;
    }
    out.assign(reinterpret_cast<const char*>(in_.data() + at), length);
    if (length == 0 && in_.byte(at) != 0)
      in_.Fail(at, std::string("empty ") + what + " name is not a single zero byte");
    if (out.find('\0') != std::string::npos)
      in_.Fail(at, std::string(what) + " name holds a zero byte");
    in_.Skip(n);
    return true;
  }

  // Each entry has 12 fixed bytes, then its name, parameters and named values. An export F with
  // one parameter x and no values takes 12 + 1 + 6 + 1 = 20 bytes. The count drives the loop and
  // the header's export length is just compared at the end, so a wrong length does not shift what
  // follows.
  bool Exports() {
    std::size_t start = in_.pos();
    for (unsigned i = 0; i < file_.exportCount; ++i) {
      ExportEntry e;
      // Lets CheckEntries point at this entry if its address turns out to be wrong.
      e.fileOffset = in_.pos();
      std::uint16_t nameLength = 0, paramCount = 0, valueCount = 0;
      if (!in_.Has(12)) {
        in_.Fail(in_.pos(), "export entry " + std::to_string(i) + " is cut short");
        return false;
      }
      in_.U16(nameLength);
      in_.U16(paramCount);
      in_.U16(valueCount);
      in_.U16(e.returnType);
      in_.U16(e.codeSegment);
      in_.U16(e.codeOffset);
      if (!Name(nameLength, e.name, "export")) return false;
      for (unsigned p = 0; p < paramCount; ++p) {
        ExportParam param;
        std::uint16_t len = 0;
        if (!in_.Has(6)) {
          in_.Fail(in_.pos(), "parameter of export " + e.name + " is cut short");
          return false;
        }
        in_.U16(len);
        in_.U16(param.type);
        in_.U16(param.size);
        if (!Name(len, param.name, "parameter")) return false;
        e.params.push_back(std::move(param));
      }
      for (unsigned v = 0; v < valueCount; ++v) {
        ExportValue value;
        std::uint16_t len = 0, raw = 0;
        if (!in_.Has(4)) {
          in_.Fail(in_.pos(), "named value of export " + e.name + " is cut short");
          return false;
        }
        in_.U16(len);
        in_.U16(raw);
        value.value = static_cast<std::int16_t>(raw);
        if (!Name(len, value.name, "value")) return false;
        e.values.push_back(std::move(value));
      }
      file_.exports.push_back(std::move(e));
    }
    std::size_t total = in_.pos() - start;
    if (total != file_.exportBytes) {
      if (file_.exportBytes == 0 && total != 0)
        in_.Fail(12, "export length is 0 (the file was never completed); the entries take " +
                         std::to_string(total) + " bytes");
      else
        in_.Fail(12, "export length " + std::to_string(file_.exportBytes) +
                         " differs from the " + std::to_string(total) +
                         " bytes the entries take");
    }
    return true;
  }

  // Each descriptor is 6 bytes of size, name length and kind, followed by the name if there is
  // one; unlike in Name, a missing name takes no byte. Wrong values are reported and reading goes
  // on, since the next descriptor can still be found.
  bool SegmentTable() {
    std::size_t at = in_.pos();
    std::uint16_t count = 0;
    if (!in_.U16(count)) {
      in_.Fail(at, "segment table is missing");
      return false;
    }
    if (count < 4 || count > kMaxSegments) {
      in_.Fail(at, "segment table lists " + std::to_string(count) +
                       " descriptors; 4 to 100 expected");
      // A count below 4 is still read, so the code that follows must cope with a short table.
      if (count > kMaxSegments) return false;
    }
    for (unsigned i = 0; i < count; ++i) {
      Segment s;
      s.recordOffset = in_.pos();
      std::uint16_t nameLength = 0;
      if (!in_.Has(6)) {
        in_.Fail(in_.pos(), "descriptor " + std::to_string(i) + " is cut short");
        return false;
      }
      in_.U16(s.size);
      in_.U16(nameLength);
      in_.U16(s.kind);
      std::string where = "descriptor " + std::to_string(i);
      if (nameLength != 0) {
        std::size_t nameAt = in_.pos();
        if (!in_.Has(nameLength)) {
          in_.Fail(nameAt, where + ": name runs past the end of the file");
          return false;
        }
        const char* text = reinterpret_cast<const char*>(in_.data() + nameAt);
        if (s.kind != kSegNamed)
          in_.Fail(s.recordOffset, where + ": a name on a segment of kind " +
                                       std::to_string(s.kind));
        if (nameLength < 2 || nameLength > kMaxSegmentNameBytes)
          in_.Fail(s.recordOffset, where + ": name length " + std::to_string(nameLength) +
                                       " outside 2 to 40");
        if (text[nameLength - 1] != '\0')
          in_.Fail(nameAt, where + ": name is not terminated");
        // The length includes the terminator. AB stored with length 3 gives 2 + 1, which is not
        // below 3; A followed by two zeros gives 1 + 1 and is reported. strnlen keeps the scan
        // inside the field when the terminator is missing.
        s.name.assign(text, strnlen(text, nameLength));
        if (s.name.size() + 1 < nameLength)
          in_.Fail(nameAt, where + ": name holds a zero byte before its end");
        in_.Skip(nameLength);
      }
      if (i == 0) {
        if (s.kind != kSegReserved || s.size != 0)
          in_.Fail(s.recordOffset, "descriptor 0 must be reserved and empty");
      } else if (s.kind < kSegCode || s.kind > kSegNamed) {
        in_.Fail(s.recordOffset, where + ": kind " + std::to_string(static_cast<std::int16_t>(s.kind)) +
                                     " is not code, data, voice or named data");
      }
      if (s.size > kSegmentCapacity)
        in_.Fail(s.recordOffset, where + ": size " + std::to_string(s.size) +
                                     " exceeds 65512");
      file_.segments.push_back(std::move(s));
    }
    // Guards the fixed indexes against a short table. Segment 1 needs 4 bytes because it opens
    // with the start address, a segment word and an offset word.
    if (file_.segments.size() >= 4) {
      const Segment& code = file_.segments[1];
      if (code.kind != kSegCode || code.size < 4)
        in_.Fail(code.recordOffset, "descriptor 1 must be a code segment of at least 4 bytes");
      const Segment& sys = file_.segments[2];
      if (sys.kind != kSegData || sys.size < kSystemSegmentSize)
        in_.Fail(sys.recordOffset, "descriptor 2 must be a data segment of at least 468 bytes");
    }
    for (std::size_t i = 1; i < file_.segments.size(); ++i) {
      const Segment& s = file_.segments[i];
      if (s.kind == kSegVoice && s.size < 4)
        in_.Fail(s.recordOffset, "voice segment " + std::to_string(i) +
                                     " is smaller than its 4 reserved bytes");
    }
    return true;
  }

  // Checks the segment number written in front of an image and records where the content begins. A
  // wrong number ends decoding, as the size to skip would belong to another segment. The content
  // is not copied; later passes read it through imageOffset, and the Has test here is what lets
  // them do so without asking again.
  bool Image(std::size_t number) {
    Segment& s = file_.segments[number];
    std::size_t at = in_.pos();
    std::uint16_t tag = 0;
    if (!in_.U16(tag)) {
      in_.Fail(at, "image of segment " + std::to_string(number) + " is missing");
      return false;
    }
    if (tag != number) {
      in_.Fail(at, "image of segment " + std::to_string(tag) + " where segment " +
                       std::to_string(number) + " was expected");
      return false;
    }
    if (!in_.Has(s.size)) {
      in_.Fail(in_.pos(), "image of segment " + std::to_string(number) +
                              " runs past the end of the file");
      return false;
    }
    s.imageOffset = in_.pos();
    in_.Skip(s.size);
    return true;
  }

  // Data, voice and named segments come first, then code, each group in table order. With code in
  // 1 and 4 and data in 2 and 3, the file holds 2, 3, 1, 4. An empty segment has no image, not
  // even the number in front of it.
  bool Images() {
    for (std::size_t i = 0; i < file_.segments.size(); ++i) {
      const Segment& s = file_.segments[i];
      if ((s.kind == kSegData || s.kind == kSegVoice || s.kind == kSegNamed) && s.size != 0 &&
          !Image(i))
        return false;
    }
    for (std::size_t i = 0; i < file_.segments.size(); ++i) {
      const Segment& s = file_.segments[i];
      if (s.kind == kSegCode && s.size != 0 && !Image(i)) return false;
    }
    return true;
  }

  // Reads the low byte first, so 34 12 gives hex 1234. There is no bounds check: the caller must
  // know that off + 2 does not exceed the segment size.
  std::uint16_t CodeU16(const Segment& s, std::size_t off) const {
    return static_cast<std::uint16_t>(in_.byte(s.imageOffset + off) |
                                      (in_.byte(s.imageOffset + off + 1) << 8));
  }

  // Steps from instruction to instruction by the length the opcode gives, filling the list and the
  // address tables. A bad instruction ends its segment, because without a length the next start is
  // unknown; later segments are still decoded. A second loop over the finished list derives
  // entries_.
  void DecodeCode() {
    for (std::size_t i = 0; i < file_.segments.size(); ++i) {
      const Segment& s = file_.segments[i];
      if (s.kind != kSegCode || s.size == 0) continue;
      codeSegments_.push_back(i);
      std::size_t off = (i == 1) ? 4 : 0;  // segment 1 opens with the start address
      std::size_t segStart = file_.code.size();
      while (off < s.size) {
        std::size_t fileAt = s.imageOffset + off;
        if (off + 2 > s.size) {
          in_.Fail(fileAt, "code segment " + std::to_string(i) + " ends inside an instruction word");
          break;
        }
        std::uint16_t number = CodeU16(s, off);
        const OpcodeInfo* info = FindOpcode(number);
        if (!info) {
          in_.Fail(fileAt, "unknown instruction " + std::to_string(number) + " at " +
                               AddrText(static_cast<std::uint16_t>(i), static_cast<std::uint16_t>(off)));
          break;
        }
        std::size_t size = InstructionSize(*info);
        if (off + size > s.size) {
          in_.Fail(fileAt, std::string("instruction ") + info->mnemonic + " at " +
                               AddrText(static_cast<std::uint16_t>(i), static_cast<std::uint16_t>(off)) +
                               " runs past the end of its segment");
          break;
        }
        Instruction ins;
        ins.segment = static_cast<std::uint16_t>(i);
        ins.offset = static_cast<std::uint16_t>(off);
        ins.info = info;
        std::size_t p = off + 2;
        // Pushes one value per letter of the operand string, so the checks and the listing can
        // walk both with one index.
        for (const char* op = info->operands; *op; ++op) {
          switch (static_cast<Operand>(*op)) {
            case Operand::U16:
            case Operand::I16:
              ins.operands.push_back(CodeU16(s, p));
              p += 2;
              break;
            case Operand::F64: {
              std::uint64_t v = 0;
              // Starts at the last byte, which ends up on top, as the eight bytes are
              // little-endian. The bits stay an integer until AsDouble converts them for the
              // listing.
              for (int b = 7; b >= 0; --b) v = (v << 8) | in_.byte(s.imageOffset + p + b);
              ins.operands.push_back(v);
              p += 8;
              break;
            }
            default:
              // The first word goes into the low half. For an address this puts the segment in the
              // low 16 bits and the offset in the high 16: bytes 02 00 D4 01 become 01D40002,
              // segment 2, offset 468. A 32-bit number comes out right the same way. The cast
              // before the shift keeps a second word of 8000 or more from overflowing int.
              ins.operands.push_back(CodeU16(s, p) | (static_cast<std::uint64_t>(CodeU16(s, p + 2)) << 16));
              p += 4;
              break;
          }
        }
        starts_.insert({ins.segment, ins.offset});
        file_.code.push_back(std::move(ins));
        off += size;
      }
      segmentRanges_[i] = {segStart, file_.code.size()};
    }
    // Function entries: the first byte after the start-address slot, and the
    // instruction after every return (a chaining jump there leads on to the
    // next segment's start).
    entries_.insert({1, 4});
    for (std::size_t k = 0; k < file_.code.size(); ++k) {
      const Instruction& ins = file_.code[k];
      if (ins.info->number != 80) continue;
      // After a return that closes its segment, the next list element belongs to another segment
      // and does not become an entry by this rule.
      if (k + 1 < file_.code.size() && file_.code[k + 1].segment == ins.segment) {
        const Instruction& next = file_.code[k + 1];
        entries_.insert({next.segment, next.offset});
        // When all that follows the return is the closing jump, the function begins at the jump's
        // target, so both addresses count. The target is added unchecked; users of entries_ must
        // test starts_ first, as both checks do.
        if (next.info->number == 65 && IsLastIn(k + 1)) {
          Address target = Target(next, 0);
          entries_.insert(target);
        }
      }
    }
  }

  bool IsLastIn(std::size_t k) const {
    return k + 1 >= file_.code.size() || file_.code[k + 1].segment != file_.code[k].segment;
  }

  // The code address an operand designates, resolving the relative form.
  Address Target(const Instruction& ins, std::size_t operand) const {
    std::uint64_t raw = ins.operands[operand];
    std::uint16_t seg = static_cast<std::uint16_t>(raw & 0xFFFF);
    std::uint16_t off = static_cast<std::uint16_t>(raw >> 16);
    // The displacement is signed and counts from the start of the instruction, not its end: at
    // offset 0010 a stored FFF8 means -8 and leads to 0008.
    if (seg == kFrameSegment)
      return {ins.segment, static_cast<std::uint16_t>(ins.offset + static_cast<std::int16_t>(off))};
    return {seg, off};
  }

  std::size_t FileOffset(const Instruction& ins) const {
    return file_.segments[ins.segment].imageOffset + ins.offset;
  }

  bool IsCodeSegment(std::uint16_t seg) const {
    return seg < file_.segments.size() && file_.segments[seg].kind == kSegCode;
  }

  // Goes from the coarsest test to the finest and stops at the first failure, so an operand gives
  // at most one message. The unresolved and the disallowed relative form must be caught before
  // Target is called, since Target resolves a relative form into an ordinary address. With
  // functionEntry set, reaching an instruction is not enough; it must be an entry.
  void CheckCodeAddress(const Instruction& ins, std::size_t operand, bool relativeAllowed,
                        bool functionEntry) {
    std::uint64_t raw = ins.operands[operand];
    std::uint16_t seg = static_cast<std::uint16_t>(raw & 0xFFFF);
    std::string where = std::string(ins.info->mnemonic) + " at " + AddrText(ins.segment, ins.offset);
    if (seg == kUnresolvedSegment) {
      in_.Fail(FileOffset(ins), where + " refers to an unresolved address (segment FFFF)");
      return;
    }
    if (seg == kFrameSegment && !relativeAllowed) {
      in_.Fail(FileOffset(ins), where + " carries a relative address where an absolute one belongs");
      return;
    }
    Address t = Target(ins, operand);
    if (!IsCodeSegment(t.first)) {
      in_.Fail(FileOffset(ins), where + " targets " + AddrText(t.first, t.second) +
                                    ", which is not in a code segment");
      return;
    }
    if (!starts_.count(t)) {
      in_.Fail(FileOffset(ins), where + " targets " + AddrText(t.first, t.second) +
                                    ", which is not the start of an instruction");
      return;
    }
    if (functionEntry && !entries_.count(t))
      in_.Fail(FileOffset(ins), where + " targets " + AddrText(t.first, t.second) +
                                    ", which is not a function entry");
  }

  void CheckDataAddress(const Instruction& ins, std::size_t operand) {
    std::uint64_t raw = ins.operands[operand];
    std::uint16_t seg = static_cast<std::uint16_t>(raw & 0xFFFF);
    std::uint16_t off = static_cast<std::uint16_t>(raw >> 16);
    std::string where = std::string(ins.info->mnemonic) + " at " + AddrText(ins.segment, ins.offset);
    if (seg == kUnresolvedSegment) {
      in_.Fail(FileOffset(ins), where + " refers to an unresolved address (segment FFFF)");
      return;
    }
    if (seg == kFrameSegment || seg == kExportFrameSegment) return;
    if (seg == 0 || seg >= file_.segments.size()) {
      in_.Fail(FileOffset(ins), where + " addresses segment " + std::to_string(seg) +
                                    ", which the table does not list");
      return;
    }
    // An offset equal to the size is accepted: with 468 bytes, 468 passes and 469 is reported.
    if (off > file_.segments[seg].size)
      in_.Fail(FileOffset(ins), where + " addresses " + AddrText(seg, off) +
                                    ", past the end of its segment");
  }

  void CheckCode() {
    for (const Instruction& ins : file_.code) {
      std::size_t k = 0;
      for (const char* op = ins.info->operands; *op; ++op, ++k) {
        switch (static_cast<Operand>(*op)) {
          case Operand::DataAddress: CheckDataAddress(ins, k); break;
          case Operand::JumpTarget: CheckCodeAddress(ins, k, true, false); break;
          case Operand::FuncTarget: CheckCodeAddress(ins, k, true, true); break;
          case Operand::FuncAddress: CheckCodeAddress(ins, k, false, true); break;
          default: break;
        }
      }
    }
    // Chaining: each code segment but the last ends with a jump to the start
    // of the next one; the last ends with a return.
    for (std::size_t c = 0; c < codeSegments_.size(); ++c) {
      std::size_t seg = codeSegments_[c];
      const Segment& s = file_.segments[seg];
      auto range = segmentRanges_[seg];
      std::size_t endAt = s.imageOffset + s.size;
      // Empty when the first instruction could not be decoded, or when segment 1 holds just the
      // start address. Without this test, range.second - 1 would pick an instruction of an earlier
      // segment or fall before the list.
      if (range.first == range.second) {
        if (c + 1 < codeSegments_.size())
          in_.Fail(endAt, "code segment " + std::to_string(seg) + " holds no instructions");
        continue;
      }
      std::size_t lastEnd = file_.code[range.second - 1].offset + InstructionSize(*file_.code[range.second - 1].info);
      if (lastEnd != s.size) continue;  // already reported as undecodable
      const Instruction& last = file_.code[range.second - 1];
      if (c + 1 < codeSegments_.size()) {
        std::uint16_t next = static_cast<std::uint16_t>(codeSegments_[c + 1]);
        // Compares the raw operand, so the chaining jump must be absolute; a relative one is not
        // accepted, wherever it leads.
        bool chained = last.info->number == 65 &&
                       (last.operands[0] & 0xFFFF) == next && (last.operands[0] >> 16) == 0;
        if (!chained)
          in_.Fail(FileOffset(last), "code segment " + std::to_string(seg) +
                                         " does not end with a jump to " + AddrText(next, 0));
      } else if (last.info->number != 80) {
        in_.Fail(FileOffset(last), "code ends with " + std::string(last.info->mnemonic) +
                                       " rather than a return");
      }
    }
  }

  // Applies the tests of CheckCodeAddress to an address stored outside the instructions; at is the
  // file position to report.
  void CheckEntry(std::uint16_t seg, std::uint16_t off, std::size_t at, const std::string& what) {
    Address a{seg, off};
    if (seg == kUnresolvedSegment)
      in_.Fail(at, what + " address is unresolved (segment FFFF)");
    else if (!IsCodeSegment(seg) || !starts_.count(a))
      in_.Fail(at, what + " address " + AddrText(seg, off) + " is not an instruction start");
    else if (!entries_.count(a))
      in_.Fail(at, what + " address " + AddrText(seg, off) + " is not a function entry");
  }

  // Checks the start address at the head of segment 1 and the address in each export. The guard is
  // needed because a wrong or missing descriptor 1 is reported but does not stop decoding.
  void CheckEntries() {
    if (file_.segments.size() < 2 || file_.segments[1].kind != kSegCode ||
        file_.segments[1].size < 4 || file_.segments[1].imageOffset == 0)
      return;
    std::size_t at = file_.segments[1].imageOffset;
    std::uint16_t seg = CodeU16(file_.segments[1], 0);
    std::uint16_t off = CodeU16(file_.segments[1], 2);
    if (file_.magic[0] == 'R')
      CheckEntry(seg, off, at, "start");
    else if (seg != 0 || off != 0)
      in_.Fail(at, "library file with a start address " + AddrText(seg, off) + "; zero expected");
    for (const ExportEntry& e : file_.exports)
      CheckEntry(e.codeSegment, e.codeOffset, e.fileOffset, "export " + e.name);
  }

  Reader in_;
  RunFile file_;
  // Numbers of the non-empty code segments in table order, which is also the order in which they
  // must chain.
  std::vector<std::size_t> codeSegments_;
  // Half-open index ranges into file_.code, one for each number in codeSegments_.
  std::map<std::size_t, std::pair<std::size_t, std::size_t>> segmentRanges_;
  std::set<Address> starts_;
  std::set<Address> entries_;
};

}  // namespace

// Returns a partly filled RunFile for a damaged file, so the caller has to consult result before
// relying on it.
RunFile DecodeRunFile(const std::vector<std::uint8_t>& bytes, Result* result) {
  Decoder d(bytes, result);
  return d.Run();
}

}  // namespace wkldump
