// Helpers of the keyed records: a record built field by field whose values
// are read back by name, and the questions of the file under way.
#pragma once
#include <charconv>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include <kx/fields.h>
#include <kx/records.h>

namespace flow {

// A record line made straight from the values, in the order of its fields,
// as a keyed record of the same fields writes it: numbers in decimal, texts
// cut to one less than their width and escaped as a text field escapes them
// (a text with nothing to escape is copied as it stands). The names stand
// for the fields the reader expects.
class RecordLine {
 public:
  // Lines are made one at a time: the first one open uses storage kept from
  // the lines before, any other its own.
  explicit RecordLine(int section) : d_(Known(section)) {
    if (!d_) d_ = &other_.emplace(section);
    static std::string kept;
    static bool kept_in_use = false;
    if (!kept_in_use) {
      kept_in_use = true;
      in_use_ = &kept_in_use;
      line_ = &kept;
    }
    line_->assign(d_->Opening);
  }
  ~RecordLine() {
    if (in_use_) *in_use_ = false;
  }
  RecordLine(const RecordLine&) = delete;
  RecordLine& operator=(const RecordLine&) = delete;
  void Long(const char*, std::int32_t v) { Number(v); }
  void UChar(const char*, std::uint8_t v) { Number(v); }
  void Str(const char* name, int width, const char* text) {
    if (!text) text = "";
    const std::size_t n = width > 0 ? strnlen(text, static_cast<std::size_t>(width) - 1) : 0;
    if (std::memchr(text, ',', n) || std::memchr(text, '\n', n) || std::memchr(text, '~', n)) {
      STRING_Field f(name, static_cast<WORD>(width), text);
      f.AppendText(*line_);
    } else {
      line_->append(text, n);
    }
    line_->append(d_->Separator);
  }
  // 1 written; 0 when the section has no delimiters or the write failed.
  int Write() {
    if (!d_->HasDelimiters()) return 0;
    line_->append(d_->Closing);
    return WriteRecordLine(*line_);
  }

 private:
  void Number(long long v) {
    if (v >= 0 && v < 10) {
      line_->push_back(static_cast<char>('0' + v));
    } else {
      char digits[24];
      line_->append(digits, std::to_chars(digits, digits + sizeof digits, v).ptr);
    }
    if (d_->Separator.size() == 1) line_->push_back(d_->Separator[0]);
    else line_->append(d_->Separator);
  }
  // The delimiters of the flow objects' sections, made once; null for
  // another section.
  static const delimiter* Known(int section) {
    static const int kCodes[] = {0, 1, 2, 3, 4, 5, 22};
    static const delimiter kSections[] = {delimiter(0), delimiter(1), delimiter(2), delimiter(3),
                                          delimiter(4), delimiter(5), delimiter(22)};
    for (std::size_t i = 0; i < sizeof kCodes / sizeof kCodes[0]; ++i)
      if (kCodes[i] == section) return &kSections[i];
    return nullptr;
  }

  std::optional<delimiter> other_;
  const delimiter* d_;
  std::string own_;
  std::string* line_ = &own_;
  bool* in_use_ = nullptr;
};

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
