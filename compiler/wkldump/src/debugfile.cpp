// Decoding and checking of debug-symbol files.
#include <cstring>
#include <map>
#include <tuple>

#include "reader.h"
#include "wkldump.h"

namespace wkldump {
namespace {

// Decodes a debug-symbol file in one forward pass and then checks the decoded records against each
// other. The reader's position carries the parse from the signature through the section names and
// the three tables, and each table is appended to the decoded file held by the decoder. A fault in
// the signature, a section name or a table's length ends the work early with what was read so far.
// Only when all three tables are in do the name, structure and address checks run, since they look
// records up across tables.
constexpr std::size_t kNameField = 41;

// Kinds that never get a record of their own: reserved, the library root,
// structure definitions (only in the structure list) and functions.
bool KindWithoutRecord(std::int16_t kind) {
  // 23 is the kind that opens a definition in the structure list, so it is refused in the name
  // table but required by CheckStructs.
  return kind == 0 || kind == 5 || kind == 11 || kind == 13 || kind == 23 || kind == 30;
}

// Good for one Run: the reader's position only moves forward and the tables are appended to, never
// cleared.
class DebugDecoder {
 public:
  DebugDecoder(const std::vector<std::uint8_t>& bytes, Result* result) : in_(bytes, result) {}

  DebugFile Run() {
    std::uint16_t signature = 0;
    // Stored little-endian, so the file starts with the bytes 9D FF. A file shorter than two bytes
    // fails the read and gets the same message.
    if (!in_.U16(signature) || signature != kDebugSignature) {
      in_.Fail(0, "signature is not 0xFF9D");
      return file_;
    }
    if (!Literal("SYMBOL_TABLES") || !Literal("NAMETOADDRSYMTBL")) return file_;
    if (!Table(file_.names, kNameRecordSize, "name")) return file_;
    if (!Literal("STRUCTLISTTBL")) return file_;
    if (!Table(file_.structs, kNameRecordSize, "structure")) return file_;
    if (!Literal("ADDRTONAMETBL")) return file_;
    if (!Table(file_.addresses, kAddrRecordSize, "address")) return file_;
    // Trailing bytes are reported but don't stop the checks, because the tables themselves were
    // read whole.
    if (in_.pos() != in_.size())
      in_.Fail(in_.pos(), std::to_string(in_.size() - in_.pos()) +
                              " bytes after the address table");
    CheckNames();
    CheckStructs();
    CheckAddresses();
    return file_;
  }

 private:
  // Section names are stored without terminator or length, so exactly strlen bytes are compared
  // and skipped. On a mismatch the position stays put and the error points at the place where the
  // name should start.
  bool Literal(const char* text) {
    std::size_t n = std::strlen(text);
    if (!in_.Has(n) || std::memcmp(in_.data() + in_.pos(), text, n) != 0) {
      in_.Fail(in_.pos(), std::string("section name \"") + text + "\" expected");
      return false;
    }
    in_.Skip(n);
    return true;
  }

  bool Table(std::vector<DebugRecord>& out, std::size_t recordSize, const char* what) {
    std::size_t at = in_.pos();
    std::uint16_t count = 0;
    if (!in_.U16(count)) {
      in_.Fail(at, std::string(what) + " table count is missing");
      return false;
    }
    // The whole table is checked before any record is read, because Record takes raw pointers into
    // the image and relies on these bytes being there. Two name records, for instance, need 192
    // bytes after the count.
    if (!in_.Has(count * recordSize)) {
      in_.Fail(at, std::string(what) + " table of " + std::to_string(count) +
                       " records runs past the end of the file");
      return false;
    }
    for (unsigned i = 0; i < count; ++i) {
      out.push_back(Record(in_.pos(), recordSize));
      in_.Skip(recordSize);
    }
    return true;
  }

  // Reads by absolute offset and leaves the position alone; Table moves on afterwards. An address
  // record ends after the size at 47 (41 + 4 * 2 = 49 bytes), so its later fields keep their
  // zeros.
  DebugRecord Record(std::size_t at, std::size_t recordSize) {
    DebugRecord r;
    r.fileOffset = at;
    const char* text = reinterpret_cast<const char*>(in_.data() + at);
    // The terminator must lie within the field, which leaves at most 40 characters for a name.
    std::size_t len = strnlen(text, kNameField);
    if (len == kNameField)
      in_.Fail(at, "record name is not terminated within 41 bytes");
    else if (len == 0)
      in_.Fail(at, "record without a name");
    r.name.assign(text, len);
    r.kind = static_cast<std::int16_t>(in_.U16At(at + 41));
    r.segment = static_cast<std::int16_t>(in_.U16At(at + 43));
    r.offset = in_.U16At(at + 45);
    r.size = in_.U16At(at + 47);
    if (recordSize == kNameRecordSize) {
      r.field49 = in_.U16At(at + 49);
      r.field51 = in_.U16At(at + 51);
      r.field53 = in_.U16At(at + 53);
      // The structure name starts where the numeric fields of that kind end: at 53 for kind 24,
      // leaving 43 bytes, and at 55 for kind 20, leaving 41. For kind 24, field53 therefore holds
      // the first two bytes of the name and must not be used as an index.
      std::size_t nameAt = r.kind == 24 ? 53 : r.kind == 20 ? 55 : 0;
      if (nameAt) {
        const char* s = reinterpret_cast<const char*>(in_.data() + at + nameAt);
        std::size_t room = kNameRecordSize - nameAt;
        std::size_t n = strnlen(s, room);
        if (n == room) in_.Fail(at + nameAt, "structure name of " + r.name + " is not terminated");
        r.structName.assign(s, n);
      }
    }
    return r;
  }

  // Byte order as strcmp sees it, case included. Equal names are not before each other, so
  // duplicates pass the order check.
  static bool NameBefore(const std::string& a, const std::string& b) {
    return std::strcmp(a.c_str(), b.c_str()) < 0;
  }

  // The index counts every entry of the structure list, members included: after a definition with
  // two members at 0, the next definition has index 3. Index 0 is also accepted when no definition
  // has the name, but is a fault when the definition stands elsewhere in the list.
  void CheckStructIndex(const DebugRecord& r, std::uint16_t index) {
    if (index < file_.structs.size() && file_.structs[index].kind == 23 &&
        file_.structs[index].name == r.structName)
      return;
    if (index == 0) {
      bool defined = false;
      for (const DebugRecord& s : file_.structs)
        if (s.kind == 23 && s.name == r.structName) defined = true;
      if (!defined) return;  // 0 stands for a structure the list does not hold
    }
    in_.Fail(r.fileOffset, r.name + ": structure index " + std::to_string(index) +
                               " does not name the definition of " + r.structName);
  }

  // A structure member's record carries its name, place, kind, size and
  // structure only: no element count, so only variables are held to one.
  void CheckKindFields(const DebugRecord& r, bool member = false) {
    if (r.kind == 24) CheckStructIndex(r, r.field51);
    if (r.kind == 20) CheckStructIndex(r, r.field53);
    if (member) return;
    if (r.kind == 2 && r.field49 == 0)
      in_.Fail(r.fileOffset, r.name + ": array of no elements");
    if (r.kind == 20 && r.field51 == 0)
      in_.Fail(r.fileOffset, r.name + ": array of structures of no elements");
  }

  void CheckNames() {
    for (std::size_t i = 0; i < file_.names.size(); ++i) {
      const DebugRecord& r = file_.names[i];
      if (KindWithoutRecord(r.kind) || r.kind < 0 || r.kind > 34)
        in_.Fail(r.fileOffset, r.name + ": kind " + std::to_string(r.kind) +
                                   " has no place in the name table");
      if (r.name.compare(0, 2, "~_") == 0)
        in_.Fail(r.fileOffset, "nameless entry " + r.name + " in the name table");
      if (i > 0 && NameBefore(r.name, file_.names[i - 1].name))
        in_.Fail(r.fileOffset, "name table out of order at " + r.name);
      CheckKindFields(r);
    }
  }

  // Walks the list as groups, each a definition followed by as many members as its field49 says.
  // Once a group can't be delimited, the start of the next one is unknown, so the walk stops
  // there.
  void CheckStructs() {
    std::size_t i = 0;
    while (i < file_.structs.size()) {
      const DebugRecord& def = file_.structs[i];
      if (def.kind != 23) {
        in_.Fail(def.fileOffset, def.name + ": structure list entry where a definition belongs");
        return;
      }
      std::size_t members = def.field49;
      if (i + 1 + members > file_.structs.size()) {
        in_.Fail(def.fileOffset, def.name + ": " + std::to_string(members) +
                                     " members, more than the list holds");
        return;
      }
      std::size_t total = 0;
      for (std::size_t m = i + 1; m <= i + members; ++m) {
        const DebugRecord& r = file_.structs[m];
        if (r.kind == 23) in_.Fail(r.fileOffset, r.name + ": a definition among members");
        if (r.segment != 0)
          in_.Fail(r.fileOffset, r.name + ": member with segment " + std::to_string(r.segment));
        // Members are packed without padding: sizes 2, 4 and 8 must stand at offsets 0, 2 and 6,
        // and the definition's size must be 14. The expected offset comes from the sizes alone, so
        // one wrong offset doesn't spread to the members after it.
        if (r.offset != total)
          in_.Fail(r.fileOffset, def.name + "." + r.name + " at offset " +
                                     std::to_string(r.offset) + ", expected " + std::to_string(total));
        total += r.size;
        CheckKindFields(r, true);
      }
      if (total != def.size)
        in_.Fail(def.fileOffset, def.name + ": members take " + std::to_string(total) +
                                     " bytes, the definition " + std::to_string(def.size));
      i += 1 + members;
    }
  }

  // Each address record must agree with a name record in name, kind, segment, offset and size. The
  // test goes one way: a name record without an address record is not reported.
  void CheckAddresses() {
    using Key = std::tuple<std::string, std::int16_t, std::int16_t, std::uint16_t, std::uint16_t>;
    std::map<Key, int> named;
    for (const DebugRecord& r : file_.names) named[{r.name, r.kind, r.segment, r.offset, r.size}]++;
    for (std::size_t i = 0; i < file_.addresses.size(); ++i) {
      const DebugRecord& r = file_.addresses[i];
      if (i > 0) {
        const DebugRecord& p = file_.addresses[i - 1];
        // Segments compare as signed numbers, so 0xFFFE counts as -2 and sorts ahead of segment 0.
        // Records with equal segment and offset may follow in any order.
        if (r.segment < p.segment || (r.segment == p.segment && r.offset < p.offset))
          in_.Fail(r.fileOffset, "address table out of order at " + r.name);
      }
      if (!named.count({r.name, r.kind, r.segment, r.offset, r.size}))
        in_.Fail(r.fileOffset, r.name + ": address record without a matching name record");
    }
  }

  Reader in_;
  DebugFile file_;
};

}  // namespace

DebugFile DecodeDebugFile(const std::vector<std::uint8_t>& bytes, Result* result) {
  DebugDecoder d(bytes, result);
  return d.Run();
}

}  // namespace wkldump
