// Writes the rows every block property form shows, one type after another,
// for the layout script of the form templates (layout_forms.py):
//   T <type> <form kind> <form class> <template> <display name> <internal name>
//   R <control kind> <radio/combo number> <exit> <label> <radio texts> <longest combo text>
// Fields are tab-separated; texts carry no tabs.
#include <cstdio>
#include <cstring>
#include <string>

#include <kxedit/tables.h>
#include <kxmodel/catalogue.h>
#include <kxmodel/program.h>

namespace {

constexpr int kMessageType = 1;
constexpr int kEntryType = 2;
constexpr int kListenType = 218;

std::string Clean(const char* t) {
  std::string s = t ? t : "";
  for (char& c : s)
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  return s;
}

void WriteRows(std::FILE* out, const PBV* rows) {
  for (int i = 0; rows && rows[i].Name[0]; ++i) {
    const PBV& r = rows[i];
    std::string longest;
    if (r.UIElement == PBV_COMBO)
      if (const char* const* list = kxedit::ComboDisplayList(r.NumRadioInArray))
        for (std::size_t k = 0; k < kxedit::ComboListLength(list); ++k)
          if (std::strlen(list[k]) > longest.size()) longest = list[k];
    std::fprintf(out, "R\t%d\t%d\t%d\t%s\t%s\t%s\n", r.UIElement, r.NumRadioInArray, r.GotoStrs ? 1 : 0,
                 Clean(r.Name).c_str(), Clean(r.RadioNames).c_str(), Clean(longest.c_str()).c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::FILE* out = argc > 1 ? std::fopen(argv[1], "w") : stdout;
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  EnsureCatalogue();
  for (int t = 0; t < kDazozEroruTypeCount; ++t) {
    const PBType* type = DazozEroruType(t);
    // The End Page dialog, the message and digit-entry forms have templates
    // of their own.
    if (!type || t == kEndBlockType || t == kMessageType || t == kEntryType) continue;
    const char* cls = DazozEroruFormClass(t);
    std::fprintf(out, "T\t%d\t%d\t%s\t%s\t%s\t%s\n", t, type->FormKind, cls ? cls : "-",
                 t == kListenType ? "DIALOG_LISTEN"
                 : type->DialogName && type->DialogName[0] ? type->DialogName : "-",
                 Clean(type->DisplayName).c_str(), Clean(type->InternalName).c_str());
    WriteRows(out, DazozEroruVerifyTable(t, nullptr));
  }
  // Custom blocks: their one exit row.
  std::fprintf(out, "T\t%d\t1\t-\tDIALOG_0_1\tCustom\tCustom\n", kCustomDazozEroruType);
  WriteRows(out, CustomDazozEroruTable());
  // Calls of DirezEdevo pages: up to ten parameters of the called page.
  std::fprintf(out, "T\t%d\t1\t-\tIDD_BLK_DIREZEDEVO\tDirezEdevo Call\tDirezEdevo\n", kPageCallType);
  for (int i = 1; i <= 10; ++i) std::fprintf(out, "R\t3\t0\t0\tParameter Of The Called Page %02d\t\t\n", i);
  if (out != stdout) std::fclose(out);
  return 0;
}
