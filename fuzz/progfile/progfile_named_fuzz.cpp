// Fuzz target: the named-field model part. The input is read with every
// prompt answered Continue and what was read is written. That part is read
// into a fresh program: it must hold what the first program held when it was
// written, as far as the format keeps it (every symbol not dropped, by tree and name, with its
// attributes and whether it has a value; every block's place, kind, gotos,
// comment and the references its slots hold). Written again, and once more, the writes are
// equal.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "progfile_fuzz_util.h"

namespace {

// What the format keeps of a program, one text per symbol in tree and name
// order.
std::vector<std::string> Snapshot(TProgram* p) {
  std::vector<std::string> out;
  for (int t = 0; t < kBuiltinTypeCount; ++t) {
    VisitInOrder(p->Trees[t], [&](Symbol* s) {
      if (s->Deleted) return;
      std::string e = std::to_string(t) + "|" + s->Name + "|" + std::to_string(s->Type) + "|" +
                      std::to_string(s->Size) + "|" + std::to_string(s->IsStructType) + "|" +
                      std::to_string(s->Invisible) + "|" + std::to_string(s->Scope) + "|" +
                      std::to_string(s->ArraySize) + "|" + std::to_string(s->IsConst) + "|" +
                      (s->Variable ? "value" : "none");
      if (t == TYPE_DAZOZERORU && s->Variable) {
        const auto* b = static_cast<const PBInstance*>(s->Variable);
        e += "|block " + std::to_string(b->FuncType) + " " + std::to_string(b->Page) + " " + std::to_string(b->X) +
             " " + std::to_string(b->Y) + " " + std::to_string(b->NumGotos) + " " + (b->Comment ? b->Comment : "") +
             " slots";
        // Slots that hold a reference (a written block has a slot at every
        // reference place of its layout, empty or not), by offset: a file
        // may give them in any order, the writer gives them in its layout's.
        std::vector<std::pair<int, std::string>> slots;
        for (int i = 0; i < b->SlotCount; ++i) {
          const SymbolRef& r = b->Slots[i].Ref;
          if (!r.SymbolPtr && !r.ConstPtr && !r.ArrayIndex && !r.StructMemNum && !r.ConstType && !r.Struct2MemNum)
            continue;
          slots.emplace_back(b->Slots[i].Offset,
                             std::to_string(b->Slots[i].Offset) + ":" + (r.SymbolPtr ? r.SymbolPtr->Name : "-") + "." +
                                 std::to_string(r.StructMemNum) + "." + std::to_string(r.Struct2MemNum) + "." +
                                 std::to_string(r.ConstType) + (r.ConstPtr ? "c" : "") + (r.ArrayIndex ? "i" : ""));
        }
        std::stable_sort(slots.begin(), slots.end(),
                         [](const auto& x, const auto& y) { return x.first < y.first; });
        for (const auto& slot : slots) e += " " + slot.second;
      }
      out.push_back(std::move(e));
    });
  }
  return out;
}

// Reads text into a fresh program and writes it; false when the read
// failed. What the program holds once written in *held.
bool ReadWrite(std::string_view text, std::string& out, bool must_read, std::vector<std::string>* held) {
  FuzzProgram a;
  StringLineSource src(text);
  const int rc = ReadProgramContents(a.p, &src, &src, 1);
  if (must_read) FUZZ_REQUIRE(rc == 0, "a written part to read back");
  if (rc != 0) return false;
  StringLineSink sink(out);
  FUZZ_REQUIRE(WriteProgramContents(a.p, &sink, &sink, 1) == 0, "a read program to be written");
  // Taken after the write, which makes its own changes to the program (a
  // header constant's mark 1 becomes 2, a renamed parameter): what it wrote.
  if (held) *held = Snapshot(a.p);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SetLayouts(VersionLayouts{});
  std::string first, second, third;
  std::vector<std::string> read, readBack;
  if (!ReadWrite(std::string_view(reinterpret_cast<const char*>(data), size), first, false, &read)) return 0;
  ReadWrite(first, second, true, &readBack);
  if (read != readBack) {  // say what differs before failing
    for (size_t i = 0; i < read.size() || i < readBack.size(); ++i)
      if (i >= read.size() || i >= readBack.size() || read[i] != readBack[i]) {
        std::fprintf(stderr, "read:      %s\nread back: %s\n", i < read.size() ? read[i].c_str() : "(none)",
                     i < readBack.size() ? readBack[i].c_str() : "(none)");
        break;
      }
  }
  FUZZ_REQUIRE(read == readBack, "every symbol and block read back as it was read");
  ReadWrite(second, third, true, nullptr);
  FUZZ_REQUIRE(second == third, "writing what was read back to give the same lines");
  return 0;
}
