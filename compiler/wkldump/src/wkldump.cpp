// Validation entry points, listings and expected-output images.
#include "wkldump.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <sstream>

namespace wkldump {
namespace {

// Declared separately to carry the attribute, which GCC does not accept in this place on a
// definition. It makes the compiler check arguments against the format.
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Text beyond 255 characters is cut off by vsnprintf. Result::Text appends its message outside
// this call, so the message stays whole.
std::string Format(const char* fmt, ...) {
  char buf[256];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  return buf;
}

// Escapes quotes and backslashes too, so a name cannot be confused with the quotes around it: a"b
// becomes a\x22b. The unsigned loop variable keeps bytes from 80 up from turning negative.
std::string Printable(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\')
      out += static_cast<char>(c);
    else
      out += Format("\\x%02X", c);
  }
  return out;
}

// Copies the bits, since reading them through a cast pointer would break the aliasing rules.
double AsDouble(std::uint64_t bits) {
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

// Takes the raw value as DecodeCode packed it, segment in the low word and offset in the high
// word. The same segment number means two things: for a data address it marks a frame offset, for
// a code operand a relative jump. So an offset of FFEC prints as "frame -20" or "rel -20", while
// segment 2, offset 468 prints as 0002:01D4.
std::string OperandText(Operand kind, std::uint64_t v) {
  switch (kind) {
    case Operand::U16: return Format("%u", static_cast<unsigned>(v));
    case Operand::I16: return Format("%d", static_cast<int>(static_cast<std::int16_t>(v)));
    case Operand::U32:
      return Format("0x%08" PRIX32 " (%" PRId32 ")", static_cast<std::uint32_t>(v),
                    static_cast<std::int32_t>(v));
    case Operand::F64: return Format("%.17g", AsDouble(v));
    default: {
      unsigned seg = static_cast<unsigned>(v & 0xFFFF);
      unsigned off = static_cast<unsigned>((v >> 16) & 0xFFFF);
      if (seg == kFrameSegment && kind != Operand::DataAddress)
        return Format("rel %+d", static_cast<int>(static_cast<std::int16_t>(off)));
      if (seg == kFrameSegment || seg == kExportFrameSegment)
        return Format("frame%s %d", seg == kExportFrameSegment ? "(export)" : "",
                      static_cast<int>(static_cast<std::int16_t>(off)));
      return Format("%04X:%04X", seg, off);
    }
  }
}

// Line labels count from the start of the segment, not of the file. With a count of 20 there are
// two lines, 0000 with 16 bytes and 0010 with 4; a position past the end of the input prints as
// 00.
void HexLines(std::ostringstream& out, const std::vector<std::uint8_t>& bytes, std::size_t from,
              std::size_t count) {
  for (std::size_t i = 0; i < count; i += 16) {
    out << Format("    %04zX ", i);
    for (std::size_t j = i; j < i + 16 && j < count; ++j) {
      std::size_t at = from + j;
      out << Format(" %02X", at < bytes.size() ? bytes[at] : 0);
    }
    out << "\n";
  }
}

const char* SegmentKindName(std::uint16_t kind) {
  switch (kind) {
    case kSegReserved: return "reserved";
    case kSegCode: return "code";
    case kSegData: return "data";
    case kSegVoice: return "voice";
    case kSegNamed: return "named";
    default: return "?";
  }
}

// Also has to work on a file whose decoding stopped early, so it lists what was filled in and
// assumes no particular number of segments.
void DumpRun(std::ostringstream& out, const std::vector<std::uint8_t>& bytes, const RunFile& f) {
  // A zero magic byte, left when the header was too short, is replaced because it would end the C
  // string that Format returns.
  out << Format("magic \"%c%c\"  version %u  timestamp %u  exports %u  export bytes %u\n",
                f.magic[0] ? f.magic[0] : '?', f.magic[1] ? f.magic[1] : '?', f.version,
                f.timestamp, f.exportCount, f.exportBytes);
  for (const ExportEntry& e : f.exports) {
    out << Format("export \"%s\"  return type %u  address %04X:%04X\n", Printable(e.name).c_str(),
                  e.returnType, e.codeSegment, e.codeOffset);
    for (const ExportParam& p : e.params)
      out << Format("  param \"%s\"  type %u  size %u\n", Printable(p.name).c_str(), p.type, p.size);
    for (const ExportValue& v : e.values)
      out << Format("  value \"%s\" = %d\n", Printable(v.name).c_str(), v.value);
  }
  out << Format("segments %zu\n", f.segments.size());
  for (std::size_t i = 0; i < f.segments.size(); ++i) {
    const Segment& s = f.segments[i];
    out << Format("  %2zu  %-8s size %5u", i, SegmentKindName(s.kind), s.size);
    if (!s.name.empty()) out << "  name \"" << Printable(s.name) << "\"";
    out << "\n";
  }
  for (std::size_t i = 0; i < f.segments.size(); ++i) {
    const Segment& s = f.segments[i];
    // Code is listed as instructions below. An offset of 0 means no image was read; a real one
    // lies behind the 16-byte header.
    if (s.kind == kSegCode || s.imageOffset == 0) continue;
    out << Format("data segment %zu (%u bytes)\n", i, s.size);
    HexLines(out, bytes, s.imageOffset, s.size);
  }
  // Cannot equal a real segment number, as the table is limited to 100, so the first instruction
  // prints a heading. One heading per segment is enough because the list is grouped by segment.
  std::uint16_t lastSeg = 0xFFFF;
  for (const Instruction& ins : f.code) {
    if (ins.segment != lastSeg) {
      lastSeg = ins.segment;
      out << Format("code segment %u (%u bytes)\n", ins.segment, f.segments[ins.segment].size);
      if (ins.segment == 1) {
        // A decoded instruction in segment 1 starts at offset 4 or later, so the four bytes read
        // here lie inside the image.
        std::size_t at = f.segments[1].imageOffset;
        out << Format("    0000  start address %04X:%04X\n",
                      bytes[at] | (bytes[at + 1] << 8), bytes[at + 2] | (bytes[at + 3] << 8));
      }
    }
    std::string line = Format("    %04X  %3u %-12s", ins.offset, ins.info->number, ins.info->mnemonic);
    std::size_t k = 0;
    for (const char* op = ins.info->operands; *op; ++op, ++k)
      line += (k ? ", " : " ") + OperandText(static_cast<Operand>(*op), ins.operands[k]);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out << line << "\n";
  }
}

// The numbered fields change meaning with the kind: field51 is an element kind for 2, a structure
// index for 24 and an element count for 20. Address records are printed with full off, leaving
// these fields out. The segment is shown unsigned, so -2 appears as FFFE.
void DumpRecord(std::ostringstream& out, const DebugRecord& r, bool full) {
  out << Format("  %-40s kind %2d  %04X:%04X  size %5u", Printable(r.name).c_str(), r.kind,
                static_cast<unsigned>(static_cast<std::uint16_t>(r.segment)), r.offset, r.size);
  if (full) {
    if (r.kind == 2) out << Format("  elements %u of kind %u", r.field49, r.field51);
    if (r.kind == 23) out << Format("  members %u", r.field49);
    if (r.kind == 24)
      out << Format("  members %u  structure %u \"%s\"", r.field49, r.field51,
                    Printable(r.structName).c_str());
    if (r.kind == 20)
      out << Format("  members %u  elements %u  structure %u \"%s\"", r.field49, r.field51,
                    r.field53, Printable(r.structName).c_str());
  }
  out << "\n";
}

void DumpDebug(std::ostringstream& out, const DebugFile& f) {
  out << Format("name table %zu\n", f.names.size());
  for (const DebugRecord& r : f.names) DumpRecord(out, r, true);
  out << Format("structure list %zu\n", f.structs.size());
  for (const DebugRecord& r : f.structs) DumpRecord(out, r, true);
  out << Format("address table %zu\n", f.addresses.size());
  for (const DebugRecord& r : f.addresses) DumpRecord(out, r, false);
}

}  // namespace

std::string Result::Text() const {
  std::string out;
  for (const Error& e : errors) out += Format("%zu: ", e.offset) + e.message + "\n";
  return out;
}

std::optional<Kind> DetectKind(const std::vector<std::uint8_t>& bytes) {
  if (bytes.size() < 2) return std::nullopt;
  if (bytes[0] == 'R' && bytes[1] == '#') return Kind::Run;
  if (bytes[0] == 'L' && bytes[1] == '#') return Kind::Library;
  if ((bytes[0] | (bytes[1] << 8)) == kDebugSignature) return Kind::Debug;
  return std::nullopt;
}

// DecodeRunFile accepts both magics, so the match with the requested kind is tested here. An L#
// file checked as Kind::Run gets an error saying that R# was expected, placed first because it
// concerns the whole file. A file under 16 bytes has no stored magic and skips this test.
Result Validate(const std::vector<std::uint8_t>& bytes, Kind kind) {
  Result result;
  if (kind == Kind::Debug) {
    DecodeDebugFile(bytes, &result);
    return result;
  }
  RunFile f = DecodeRunFile(bytes, &result);
  const char want = kind == Kind::Run ? 'R' : 'L';
  if (bytes.size() >= 2 && f.magic[1] == '#' && f.magic[0] != want)
    result.errors.insert(result.errors.begin(),
                         Error{0, std::string("magic \"") + f.magic[0] + "#\" where \"" + want +
                                      "#\" was expected"});
  return result;
}

std::string Dump(const std::vector<std::uint8_t>& bytes, Kind kind) {
  std::ostringstream out;
  Result result;
  if (kind == Kind::Debug) {
    DumpDebug(out, DecodeDebugFile(bytes, &result));
  } else {
    DumpRun(out, bytes, DecodeRunFile(bytes, &result));
    // Replaces the errors of the decoding above, since a magic of the wrong kind is found only by
    // Validate.
    result = Validate(bytes, kind);
  }
  if (result.Valid())
    out << "valid\n";
  else
    out << Format("%zu error(s):\n", result.errors.size()) << result.Text();
  return out.str();
}

HexImage ParseHexImage(const std::string& text) {
  HexImage image;
  std::size_t line = 1;
  for (std::size_t i = 0; i < text.size();) {
    char c = text[i];
    // Tested before the general white-space case so that lines are counted. The comment branch
    // stops at the newline and leaves it for this one.
    if (c == '\n') {
      ++line;
      ++i;
    } else if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (c == '#') {
      while (i < text.size() && text[i] != '\n') ++i;
    } else {
      std::size_t j = i;
      while (j < text.size() && !std::isspace(static_cast<unsigned char>(text[j])) && text[j] != '#')
        ++j;
      std::string token = text.substr(i, j - i);
      // The 0 is a placeholder that keeps bytes and masked the same length, which CompareWithImage
      // needs to use one index for both.
      if (token == "??") {
        image.bytes.push_back(0);
        image.masked.push_back(true);
      } else if (token.size() == 2 && std::isxdigit(static_cast<unsigned char>(token[0])) &&
                 std::isxdigit(static_cast<unsigned char>(token[1]))) {
        image.bytes.push_back(static_cast<std::uint8_t>(std::stoi(token, nullptr, 16)));
        image.masked.push_back(false);
      } else {
        image.error = "line " + std::to_string(line) + ": \"" + token +
                      "\" is neither a hex byte nor ??";
        return image;
      }
      i = j;
    }
  }
  return image;
}

// Returns an empty string for a match, otherwise the first difference. Bytes are compared before
// lengths, so two equal bytes against three expected give "length 2, expected 3", while an earlier
// wrong byte is reported instead of the length.
std::string CompareWithImage(const HexImage& expected, const std::vector<std::uint8_t>& actual) {
  std::size_t n = std::min(expected.bytes.size(), actual.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (!expected.masked[i] && expected.bytes[i] != actual[i])
      return Format("byte %zu (0x%zX): expected %02X, got %02X", i, i, expected.bytes[i], actual[i]);
  }
  if (expected.bytes.size() != actual.size())
    return Format("length %zu, expected %zu", actual.size(), expected.bytes.size());
  return "";
}

}  // namespace wkldump
