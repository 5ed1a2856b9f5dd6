// The conversion table of older program files: structure value conversions,
// read from the table data once and linked into the built-in type records.
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <corvala/bytes.h>
#include <corvala/cnum.h>

#include <kxmodel/convert.h>
#include <kxmodel/types.h>

extern const char* const kConversionTableText;

namespace {

struct Table {
  std::deque<StructConversion> conversions;
  std::deque<std::vector<StructConversionEntry>> entries;
  std::deque<std::string> texts;
  std::deque<TypeConversionRule> rules;
};

// After all entries of bRecordEditParms: the masks of the new members.
void RecordEditMasks(const unsigned char*, unsigned char* v, const StructConversion*) {
  const std::uint32_t term = le::Get32(v + 56);
  if (term == 0xFFFFF) {
    le::Put32(v + 130, 0);
    le::Put32(v + 56, 0);
    le::Put32(v + 134, 0x1FFFF);
  } else {
    le::Put32(v + 134, 0);
    le::Put32(v + 130, (term ^ 0x1FFFFu) | 0x10000u);
  }
}

std::vector<std::string_view> Split(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', pos);
    out.push_back(line.substr(pos, tab == std::string_view::npos ? std::string_view::npos : tab - pos));
    if (tab == std::string_view::npos) return out;
    pos = tab + 1;
  }
}

int Int(std::string_view s) {
  long long v = 0;
  cnum::ParseInt(s, v);
  return static_cast<int>(v);
}

Table& Build() {
  static Table t;
  std::map<std::pair<int, std::string>, std::size_t> index;  // (type, version) -> conversion
  std::string_view text(kConversionTableText);
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == '#') continue;
    const auto f = Split(line);
    if (f.size() < 4) continue;
    const int type = Int(f[1]);
    const std::string version(f[2]);
    auto key = std::make_pair(type, version);
    auto it = index.find(key);
    if (it == index.end()) {
      double v = 0;
      cnum::ParseDouble(version, v);
      t.conversions.push_back(StructConversion{type, static_cast<float>(v), nullptr, nullptr});
      t.entries.emplace_back();
      it = index.emplace(key, t.conversions.size() - 1).first;
    }
    StructConversion& c = t.conversions[it->second];
    if (f[0] == "callback") {
      if (f[3] == "RecordEditMasks") c.Callback = RecordEditMasks;
      continue;
    }
    if (f.size() < 10) continue;
    StructConversionEntry e{};
    e.Kind = f[3] == "copy" ? 1 : f[3] == "scale" ? 2 : f[3] == "const" ? 3 : f[3] == "text" ? 4 : 0;
    e.SourceOffset = Int(f[4]);
    e.SourceLength = Int(f[5]);
    if (e.Kind == 2 || e.Kind == 3) e.Value = Int(f[6]);
    if (e.Kind == 4) {
      t.texts.emplace_back(f[6] == "\"\"" ? std::string() : std::string(f[6]));
      e.Text = t.texts.back().c_str();
    }
    e.DestOffset = Int(f[7]);
    e.DestLength = Int(f[8]);
    e.Options = Int(f[9]);
    t.entries[it->second].push_back(e);
  }
  for (std::size_t i = 0; i < t.conversions.size(); ++i) {
    t.entries[i].push_back(StructConversionEntry{});
    t.conversions[i].Entries = t.entries[i].data();
    t.rules.push_back(TypeConversionRule{nullptr, t.conversions[i].Version, &t.conversions[i]});
    RegisterTypeConversion(&t.rules.back(), t.conversions[i].DataType, &t.conversions[i]);
  }
  return t;
}

}  // namespace

void RegisterConversionTables() { static Table& t = Build(); (void)t; }

const StructConversion* FindStructConversion(int type, float v) {
  RegisterConversionTables();
  for (TypeConversionRule* r = ConversionRules(type); r; r = r->Next)
    if (static_cast<float>(r->Version) >= v) return static_cast<const StructConversion*>(r->Data);
  return nullptr;
}

int ApplyStructConversion(const StructConversion* c, const unsigned char* old_value, std::size_t old_size,
                          unsigned char* new_value, std::size_t new_size) {
  std::memset(new_value, 0, new_size);
  for (const StructConversionEntry* e = c->Entries; e && e->Kind; ++e) {
    if (e->DestOffset < 0 || e->DestLength <= 0 ||
        static_cast<std::size_t>(e->DestOffset) + e->DestLength > new_size)
      continue;  // not carried out past the new value
    unsigned char* dst = new_value + e->DestOffset;
    if (e->Kind == 4) {
      const std::size_t n = std::strlen(e->Text);
      if (n >= static_cast<std::size_t>(e->DestLength)) {
        std::memcpy(dst, e->Text, e->DestLength - 1);
        dst[e->DestLength - 1] = 0;
      } else {
        std::memcpy(dst, e->Text, n + 1);
      }
      continue;
    }
    // The source bytes: a field of the old value (zeros past its end), or
    // the constant itself.
    unsigned char src[4096] = {};
    int src_len = e->SourceLength;
    if (src_len < 0) continue;
    if (src_len > static_cast<int>(sizeof src)) src_len = sizeof src;
    if (e->Kind == 3) {
      if (src_len > 4) src_len = 4;
      le::Put32(src, static_cast<std::uint32_t>(e->Value));
    } else {
      for (int i = 0; i < src_len; ++i) {
        const std::size_t at = static_cast<std::size_t>(e->SourceOffset) + i;
        if (e->SourceOffset >= 0 && at < old_size) src[i] = old_value[at];
      }
    }
    if (e->DestLength > src_len) {
      std::memset(dst, 0, e->DestLength);
      std::memcpy(dst + ((e->Options & 1) ? e->DestLength - src_len : 0), src, src_len);
    } else {
      std::memcpy(dst, src, e->DestLength);
    }
    if (e->Kind == 2) {
      if (e->DestLength == 1) dst[0] = static_cast<unsigned char>(dst[0] * e->Value);
      else if (e->DestLength == 2) le::Put16(dst, static_cast<std::uint16_t>(le::Get16(dst) * e->Value));
      else if (e->DestLength >= 4)
        le::Put32(dst, static_cast<std::uint32_t>(static_cast<std::int64_t>(le::GetS32(dst)) * e->Value));
    }
  }
  if (c->Callback && new_size >= 138) c->Callback(old_value, new_value, c);
  return 1;
}
