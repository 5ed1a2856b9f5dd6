// wkldump: an independent reader of the block-script compiler's output.
//
// Decodes run files ("R#"), library files ("L#") and debug-symbol files and
// checks them: magic, sizes and length fields, the segment table and the
// segment images, every instruction and its operands, the chaining of code
// segments, resolved addresses, jump targets on instruction starts, and start,
// call and export addresses on function entries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace wkldump {

enum class Kind {
  Run,      // program with a start function, magic "R#"
  Library,  // library without a start function, magic "L#"
  Debug,    // debug-symbol file, signature 0xFF9D
};

struct Error {
  std::size_t offset = 0;  // byte offset in the file where the fault was found
  std::string message;
};

struct Result {
  std::vector<Error> errors;  // empty: the file is valid
  bool Valid() const { return errors.empty(); }
  std::string Text() const;   // one line per error, "offset: message"
};

// Validates a whole file image of the given kind.
Result Validate(const std::vector<std::uint8_t>& bytes, Kind kind);

// A readable listing of the file (as far as it can be decoded), followed by
// the validation errors, if any.
std::string Dump(const std::vector<std::uint8_t>& bytes, Kind kind);

// The kind named by the first two bytes, if they name one.
std::optional<Kind> DetectKind(const std::vector<std::uint8_t>& bytes);

// ---- decoded run and library files -------------------------------------

// Segment numbers with a meaning of their own in an address.
inline constexpr std::uint16_t kUnresolvedSegment = 0xFFFF;
inline constexpr std::uint16_t kFrameSegment = 0xFFFE;   // also: relative jump
inline constexpr std::uint16_t kExportFrameSegment = 0xFFFD;

inline constexpr std::size_t kSegmentCapacity = 65512;
inline constexpr std::size_t kMaxSegments = 100;
inline constexpr std::size_t kMaxSegmentNameBytes = 40;  // 39 characters and NUL
inline constexpr std::size_t kSystemSegmentSize = 468;
inline constexpr std::uint32_t kRunFileVersion = 256;

enum SegmentKind : std::uint16_t {
  kSegReserved = 0,
  kSegCode = 1,
  kSegData = 2,
  kSegVoice = 3,
  kSegNamed = 4,
};

struct ExportParam {
  std::string name;
  std::uint16_t type = 0;
  std::uint16_t size = 0;
};

struct ExportValue {
  std::string name;
  std::int16_t value = 0;
};

struct ExportEntry {
  std::size_t fileOffset = 0;
  std::string name;
  std::uint16_t returnType = 0;
  std::uint16_t codeSegment = 0;
  std::uint16_t codeOffset = 0;
  std::vector<ExportParam> params;
  std::vector<ExportValue> values;
};

struct Segment {
  std::size_t recordOffset = 0;  // file offset of its table record
  std::uint16_t size = 0;
  std::uint16_t kind = 0;
  std::string name;              // named global segment, without terminator
  std::size_t imageOffset = 0;   // file offset of the image bytes; 0 without image
};

// Operand layouts of an instruction.
enum class Operand : char {
  DataAddress = 'a',  // u16 segment, u16 offset; a frame slot or a segment
  JumpTarget = 't',   // code address, relative form allowed
  FuncTarget = 'f',   // code address of a function entry, relative form allowed
  FuncAddress = 'F',  // absolute code address of a function entry
  U16 = 'w',
  I16 = 'i',
  U32 = 'd',
  F64 = 'n',
};

struct OpcodeInfo {
  std::uint16_t number;
  const char* mnemonic;
  const char* operands;  // one Operand character per operand, in order
};

// The instruction table; nullptr for a number the compiler never emits.
const OpcodeInfo* FindOpcode(std::uint16_t number);
// Bytes an instruction with this table entry occupies, instruction word included.
std::size_t InstructionSize(const OpcodeInfo& info);

struct Instruction {
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;
  const OpcodeInfo* info = nullptr;
  std::vector<std::uint64_t> operands;  // raw operand values, as read
};

struct RunFile {
  char magic[2] = {0, 0};
  std::uint32_t version = 0;
  std::uint32_t timestamp = 0;
  std::uint16_t exportCount = 0;
  std::uint32_t exportBytes = 0;
  std::vector<ExportEntry> exports;
  std::vector<Segment> segments;
  std::vector<Instruction> code;  // every decoded instruction, segment by segment
};

// Decodes a run or library file; faults go to `result` (which may be null).
// Returns the file as far as it could be read.
RunFile DecodeRunFile(const std::vector<std::uint8_t>& bytes, Result* result);

// ---- decoded debug-symbol files ----------------------------------------

inline constexpr std::uint16_t kDebugSignature = 0xFF9D;
inline constexpr std::size_t kNameRecordSize = 96;
inline constexpr std::size_t kAddrRecordSize = 49;

struct DebugRecord {
  std::size_t fileOffset = 0;
  std::string name;
  std::int16_t kind = 0;
  std::int16_t segment = 0;
  std::uint16_t offset = 0;
  std::uint16_t size = 0;
  std::uint16_t field49 = 0;  // element or member count
  std::uint16_t field51 = 0;  // element kind, structure index or element count
  std::uint16_t field53 = 0;  // structure index of an array of structures
  std::string structName;     // structure variable (53) or array of structures (55)
};

struct DebugFile {
  std::vector<DebugRecord> names;
  std::vector<DebugRecord> structs;
  std::vector<DebugRecord> addresses;
};

DebugFile DecodeDebugFile(const std::vector<std::uint8_t>& bytes, Result* result);

// ---- expected-output files ---------------------------------------------

// A text image of a file: pairs of hex digits, or "??" for a byte that is
// not compared (the time stamp), separated by white space; '#' starts a
// comment that runs to the end of the line.
struct HexImage {
  std::vector<std::uint8_t> bytes;  // masked bytes read as 0
  std::vector<bool> masked;         // true where the text held "??"
  std::string error;                // empty when the text was read whole
};

HexImage ParseHexImage(const std::string& text);

// "" when `actual` has the expected length and equals it at every byte that
// is not masked; otherwise where and how they first differ.
std::string CompareWithImage(const HexImage& expected,
                             const std::vector<std::uint8_t>& actual);

}  // namespace wkldump
