// The pages a library file offers: its export table, read with the one
// reader of the compiler's output files, which checks the whole file.
#include "qrb_libs.h"

#include <wkldump.h>

#include <kxmodel/types.h>

namespace {

// The run-time type codes of the four parameters of every page.
constexpr std::uint16_t kPageStructTypes[4] = {61, 60, 55, 59};  // MbxStruct, MsgStruct, AddrParm, BodyStruct
constexpr int kFirstExitCode = 100;

bool IsTemplateParam(const std::string& name) { return name.compare(0, 3, "_T_") == 0; }

// The types a page parameter of a library can have here: the built-in
// scalar and structure types (a user structure's type code is 0).
bool IsImportableType(int type) { return type > 0 && type < kBuiltinTypeCount; }

}  // namespace

int ReadLibraryPages(const std::vector<std::uint8_t>& image, std::vector<LibraryPage>& out) {
  out.clear();
  if (image.size() < 2 || image[0] != 'L' || image[1] != '#') return kLibraryFileDamaged;
  wkldump::Result checked;
  const wkldump::RunFile file = wkldump::DecodeRunFile(image, &checked);
  if (!checked.Valid() || !wkldump::Validate(image, wkldump::Kind::Library).Valid()) return kLibraryFileDamaged;
  for (const wkldump::ExportEntry& e : file.exports) {
    if (e.params.size() < 4) continue;
    bool page = true;
    for (int i = 0; i < 4 && page; ++i) page = e.params[static_cast<std::size_t>(i)].type == kPageStructTypes[i];
    if (!page) continue;
    LibraryPage p;
    p.name = e.name;
    for (std::size_t i = 4; i < e.params.size() && page; ++i) {
      const wkldump::ExportParam& q = e.params[i];
      if (IsTemplateParam(q.name)) continue;  // a sentence parameter's template
      if (!IsImportableType(q.type)) page = false;
      const std::size_t d = q.name.find('$');
      LibraryPage::Param param;
      param.name = d == std::string::npos ? q.name : q.name.substr(d + 1);
      param.type = q.type;
      param.size = q.type == TYPE_STRING && q.size > 0 ? q.size - 1 : q.size;
      p.params.push_back(param);
    }
    if (!page) continue;
    for (const wkldump::ExportValue& v : e.values)
      if (v.value >= kFirstExitCode) p.exits.push_back({v.name, v.value});
    out.push_back(std::move(p));
  }
  return kLibraryFileRead;
}

