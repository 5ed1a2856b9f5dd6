// Helpers of the keyed records: a record built field by field whose values
// are read back by name, and the questions of the file under way.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>

#include <kx/fields.h>
#include <kx/records.h>

namespace flow {

class KeyedRecord {
 public:
  void Long(const char* name, std::int32_t v) {
    auto* f = new LONG_Field(name);
    f->Set(v);
    rec_.Add(f);
  }
  void Bool(const char* name, std::int32_t v) {
    const std::int32_t b = v ? 1 : 0;
    rec_.Add(new BOOL_Field(name, &b));
  }
  void UChar(const char* name, std::uint8_t v) { rec_.Add(new UCHAR_Field(name, &v)); }
  void Str(const char* name, int width, const char* text) {
    auto* f = new STRING_Field(name, static_cast<WORD>(width));
    f->SetValue(text ? text : "");
    rec_.Add(f);
  }

  std::int32_t GetLong(const char* name) const {
    const AbstrField* f = rec_.FindField(name);
    if (!f) return 0;
    if (f->GetWidth() == 1) return f->GetValue()[0];
    std::int32_t v = 0;
    std::memcpy(&v, f->GetValue(), sizeof v);
    return v;
  }
  std::string GetStr(const char* name) const {
    const AbstrField* f = rec_.FindField(name);
    if (!f) return std::string();
    const char* p = reinterpret_cast<const char*>(f->GetValue());
    return std::string(p, strnlen(p, f->GetWidth()));
  }

  // 1 written, 0 failed.
  int Write(int section) { return rec_.Write(section); }
  // 2 the section's end tag, 1 a record of this form, 0 anything else.
  int Read(int section) {
    delimiter d(section);
    if (!ReadRecordLine(line_)) return 0;
    if (line_ == GetSectionTag(static_cast<short>(section), 1)) return 2;
    return rec_.ParseLine(line_, d.Opening, d.Separator, d.Closing);
  }
  // Parses the line read last again (with other fields).
  int Reparse(int section) {
    delimiter d(section);
    return rec_.ParseLine(line_, d.Opening, d.Separator, d.Closing);
  }
  void Clear() { rec_.RemoveAllFields(); }

 private:
  AbstrRecord rec_;
  std::string line_;
};

}  // namespace flow
