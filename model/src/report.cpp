// Texts of the DazozEroru reports.
#include <kxmodel/report.h>

#include <cstdlib>
#include <cstring>
#include <functional>

#include <kxmodel/catalogue.h>
#include <kxmodel/entries.h>
#include <kxmodel/program.h>
#include <kxmodel/symtree.h>
#include <kxmodel/types.h>

namespace report {
namespace {

const char* CodeText(const ComboStruct* table, int code) {
  for (const ComboStruct* e = table; e && e->Code != kComboEnd; ++e)
    if (e->Code == code) return e->Text;
  return nullptr;
}

// The n-th button text of a radio row (from 1), or null.
std::string RadioText(const PBV& row, int word) {
  const int n = std::abs(word);
  if (!row.RadioNames || n < 1 || n > std::abs(static_cast<int>(row.NumRadioInArray))) return "";
  const char* t = row.RadioNames;
  for (int i = 1; i < n && t; ++i) {
    t = std::strchr(t, '|');
    if (t) ++t;
  }
  if (!t) return "";
  const char* end = std::strchr(t, '|');
  return end ? std::string(t, end) : std::string(t);
}

bool Contains(const char* s, const char* part) { return std::strstr(s, part) != nullptr; }

bool IsVoiceRow(int kind, const char* label) {
  switch (kind) {
    case 5: return std::strcmp(label, "Password Voice Item") == 0;
    case 6: return std::strcmp(label, "Prompt to play before transfer") == 0;
    case 4:
      return std::strcmp(label, "Menu choices") == 0 || std::strcmp(label, "No response") == 0 ||
             std::strcmp(label, "Invalid choice") == 0;
    case 2: return std::strcmp(label, "Thru-Dial greeting") == 0;
    case 3: return std::strcmp(label, "Custom voice file") == 0;
    default: return false;
  }
}

// A password typed as a constant is never printed.
bool IsSecret(const PBV& row, const SymbolRef* slot) {
  return Contains(row.Name, "Password") && slot && slot->ConstPtr && !slot->SymbolPtr;
}

}  // namespace

std::string AppReportValue(TProgram* p, PBInstance* block, int row, const ReportTables& t) {
  TDazozEroruEntries e(block, 0, nullptr, 0, p);
  const PBV& r = e.Table()[row];
  if (r.UIElement == PBV_CHECKBOX) {
    int w = 0;
    e.Get(row, &w, sizeof w);
    return w ? "Enabled" : "Disabled";
  }
  if (r.UIElement == PBV_RADIO) {
    int w = 0;
    e.Get(row, &w, sizeof w);
    if (t.Kind == 1) {
      if (!t.Languages) return "";
      for (const ComboStruct* c = t.Languages; c->Code != kComboEnd; ++c)
        if (c->Code + 1 == std::abs(w)) return c->Text;
      return "No language selected";
    }
    if (t.Kind == 3) {
      if (std::strcmp(r.Name, "Prompt Type Selected") == 0)
        return w == 1 ? "Custom voice file" : w == 2 ? "System prompt" : "";
      if (std::strcmp(r.Name, "System prompt") == 0) {
        if (!t.SystemPrompts) return "";
        const int n = std::abs(w) - 1;
        int count = 0;
        while (t.SystemPrompts[count].Code != kComboEnd) ++count;
        return n >= 0 && n < count ? t.SystemPrompts[n].Text : "";
      }
      return "";
    }
    return RadioText(r, w);
  }
  if (r.UIElement != PBV_EDIT && r.UIElement != PBV_COMBO) return "????????";
  char text[300] = "";
  e.GetAsText(row, text, sizeof text);
  std::string v = text[0] == '\'' ? text + 1 : text;
  if (!v.empty() && IsSecret(r, FindInstanceSlot(block, r.FieldOffset))) return "******";
  const long number = std::strtol(v.c_str(), nullptr, 10);
  if (t.Kind == 2 && std::strcmp(r.Name, "Restriction/permission list") == 0) {
    if (number == 0) return "None Selected";
    if (const char* s = CodeText(t.Restrictions, static_cast<int>(number))) return s;
    return v;
  }
  if ((t.Kind == 3 || t.Kind == 4 || t.Kind == 5) &&
      (Contains(r.Name, "Password Entry") || Contains(r.Name, "Confirmation Entry")) && !v.empty())
    return "******";
  if (IsVoiceRow(t.Kind, r.Name)) {
    if (number == 5000) return "Default Prompt";
    if (number == 0) return "None Selected";
    if (!t.VoiceItems) return "";
    if (const char* s = CodeText(t.VoiceItems, static_cast<int>(number))) return s;
    return v;
  }
  if (t.Kind == 7 && std::strcmp(r.Name, "Fax Item") == 0) {
    if (number == 0 || !t.FaxItems) return "No fax selected";
    if (const char* s = CodeText(t.FaxItems, static_cast<int>(number))) return s;
  }
  return v;
}

std::vector<std::pair<std::string, std::string>> AppReportFields(TProgram* p, const char* name,
                                                                 const ReportTables& t) {
  std::vector<std::pair<std::string, std::string>> out;
  const int saved = p->ScopedLookup;
  p->ScopedLookup = 0;
  Symbol* s = p->FindSymbol(name, TYPE_DAZOZERORU);
  p->ScopedLookup = saved;
  if (!s || !s->Variable) {
    out.push_back({"Unknown", ""});
    return out;
  }
  PBInstance* b = static_cast<PBInstance*>(s->Variable);
  TDazozEroruEntries e(b, 0, nullptr, 0, p);
  for (int r = 0; r < e.RowCount(); ++r) out.push_back({e.Table()[r].Name, AppReportValue(p, b, r, t)});
  if (out.empty()) out.push_back({"None", ""});
  return out;
}

std::vector<std::string> BlockInfoReportLines(TProgram* p) {
  std::vector<std::string> lines{"DAZOZERORU REPORT"};
  std::vector<PBInstance*> blocks;
  std::function<void(Symbol*)> walk = [&](Symbol* n) {
    if (!n) return;
    walk(n->left);
    if (!n->Deleted && n->Variable) blocks.push_back(static_cast<PBInstance*>(n->Variable));
    walk(n->right);
  };
  walk(p->Trees[TYPE_DAZOZERORU]);
  for (PBInstance* b : blocks) {
    std::string kind;
    if (b->FuncType >= 0 && b->FuncType < kDazozEroruTypeCount) kind = DazozEroruDisplayName(b->FuncType);
    else kind = b->Comment && b->Comment[0] ? b->Comment : "User Defined";
    lines.push_back(std::string(b->Name) + " [" + kind + "]");
    TDazozEroruEntries e(b, 0, nullptr, 0, p);
    for (int r = 0; r < e.RowCount(); ++r) {
      const PBV& row = e.Table()[r];
      std::string value, what;
      if (row.UIElement == PBV_CHECKBOX) {
        int w = 0;
        e.Get(r, &w, sizeof w);
        value = w ? "checked" : "unchecked";
        what = "check box";
      } else if (row.UIElement == PBV_RADIO) {
        int w = 0;
        e.Get(r, &w, sizeof w);
        value = RadioText(row, w);
        if (value.empty() && w) value = std::to_string(w);
        what = "radio button";
      } else if (row.UIElement == PBV_EDIT || row.UIElement == PBV_COMBO) {
        char text[300] = "";
        e.GetAsText(r, text, sizeof text);
        value = text;
        const SymbolRef* slot = FindInstanceSlot(b, row.FieldOffset);
        if (!value.empty() && IsSecret(row, slot)) value = "******";
        if (!value.empty()) {
          const int type = slot ? p->SymbolRefType(slot, nullptr) : row.ScalarType;
          if (type >= 0 && type < kBuiltinTypeCount) what = TypeNames[type];
        }
      } else {
        value = "?????";
      }
      if (b->FuncType == 286 && std::strcmp(row.Name, "SQLStatement") == 0) {
        lines.push_back(std::string(row.Name) + " :");
        for (std::size_t at = 0; at < value.size(); at += 80) lines.push_back(value.substr(at, 80));
        continue;
      }
      lines.push_back(std::string(row.Name) + " : \t" + value + " \t" + what);
    }
    // References: every block one of whose edit rows names this one.
    std::string refs;
    bool first_line = true;
    auto flush = [&] {
      lines.push_back((first_line ? std::string("REFERENCES: ") : std::string()) + refs);
      first_line = false;
      refs.clear();
    };
    for (PBInstance* o : blocks) {
      TDazozEroruEntries oe(o, 0, nullptr, 0, p);
      bool names = false;
      for (int r = 0; r < oe.RowCount() && !names; ++r) {
        const PBV& row = oe.Table()[r];
        if (row.UIElement != PBV_EDIT) continue;
        char text[300] = "";
        oe.GetAsText(r, text, sizeof text);
        names = std::strcmp(text, b->Name) == 0;
      }
      if (!names) continue;
      if (!refs.empty()) refs += ", ";
      refs += o->Name;
      if (refs.size() > 60) flush();
    }
    if (!refs.empty() || first_line) flush();
  }
  return lines;
}

}  // namespace report
