// Texts of the DazozEroru reports.
#include <kxmodel/report.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

#include <kxbuf/printstate.h>
#include <win/gdi.h>

#include <kxmodel/catalogue.h>
#include <kxmodel/entries.h>
#include <kxmodel/program.h>
#include <kxmodel/symtree.h>
#include <kxmodel/types.h>

namespace report {
namespace {

// The table ends at the entry whose code is kComboEnd. A null table or an unknown code gives null,
// and callers then fall back to the raw text.
const char* CodeText(const ComboStruct* table, int code) {
  for (const ComboStruct* e = table; e && e->Code != kComboEnd; ++e)
    if (e->Code == code) return e->Text;
  return nullptr;
}

// The n-th button text of a radio row (from 1), or null.
std::string RadioText(const PBV& row, int word) {
  // The sign is ignored on both numbers. With the names "Yes|No|Maybe" and three buttons, -2 gives
  // "No", while 0 and 4 give an empty text.
  const int n = std::abs(word);
  if (!row.RadioNames || n < 1 || n > std::abs(static_cast<int>(row.NumRadioInArray))) return "";
  const char* t = row.RadioNames;
  // Steps over n - 1 bars. Fewer names than the button count says end in a null pointer and an
  // empty text.
  for (int i = 1; i < n && t; ++i) {
    t = std::strchr(t, '|');
    if (t) ++t;
  }
  if (!t) return "";
  const char* end = std::strchr(t, '|');
  return end ? std::string(t, end) : std::string(t);
}

bool Contains(const char* s, const char* part) { return std::strstr(s, part) != nullptr; }

// Picks the rows whose number AppReportValue looks up among the voice items. Labels are compared
// whole, so one renamed in the entry table must be renamed here too.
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
  // A slot that holds no constant, such as one naming a variable, is still printed.
  return Contains(row.Name, "Password") && SlotHoldsConstant(slot);
}

}  // namespace

// The row's control type is settled first, then t.Kind selects special handling by row label. The
// row number is not checked and must be below the block's RowCount.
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
      // The stored word is one above the table's code: a stored 1 or -1 matches the language with
      // code 0.
      for (const ComboStruct* c = t.Languages; c->Code != kComboEnd; ++c)
        if (c->Code + 1 == std::abs(w)) return c->Text;
      return "No language selected";
    }
    if (t.Kind == 3) {
      if (std::strcmp(r.Name, "Prompt Type Selected") == 0)
        return w == 1 ? "Custom voice file" : w == 2 ? "System prompt" : "";
      if (std::strcmp(r.Name, "System prompt") == 0) {
        if (!t.SystemPrompts) return "";
        // Here the word is a position in the list, not a code. The entries are counted first so
        // that a word past the end gives an empty text instead of reading beyond the table.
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
  // The leading quote is dropped so that strtol below can read the number behind it.
  std::string v = text[0] == '\'' ? text + 1 : text;
  // Tested before the lookups so that a constant password cannot leave through one of the later
  // returns.
  if (!v.empty() && IsSecret(r, RowSlot(block, r))) return "******";
  // An empty text gives 0, which the lookups below report as nothing selected.
  const long number = std::strtol(v.c_str(), nullptr, 10);
  if (t.Kind == 2 && std::strcmp(r.Name, "Restriction/permission list") == 0) {
    if (number == 0) return "None Selected";
    if (const char* s = CodeText(t.Restrictions, static_cast<int>(number))) return s;
    return v;
  }
  // Unlike IsSecret, this does not look at the slot, so a variable name is masked here as well.
  if ((t.Kind == 3 || t.Kind == 4 || t.Kind == 5) &&
      (Contains(r.Name, "Password Entry") || Contains(r.Name, "Confirmation Entry")) && !v.empty())
    return "******";
  if (IsVoiceRow(t.Kind, r.Name)) {
    // These two numbers are answered before the table is consulted and so print even when no voice
    // items were supplied.
    if (number == 5000) return "Default Prompt";
    if (number == 0) return "None Selected";
    if (!t.VoiceItems) return "";
    if (const char* s = CodeText(t.VoiceItems, static_cast<int>(number))) return s;
    return v;
  }
  if (t.Kind == 7 && std::strcmp(r.Name, "Fax Item") == 0) {
    if (number == 0 || !t.FaxItems) return "No fax selected";
    // A number missing from the table falls through and is printed as it stands.
    if (const char* s = CodeText(t.FaxItems, static_cast<int>(number))) return s;
  }
  return v;
}

std::vector<std::pair<std::string, std::string>> AppReportFields(TProgram* p, const char* name,
                                                                 const ReportTables& t) {
  std::vector<std::pair<std::string, std::string>> out;
  const int saved = p->ScopedLookup;
  // Cleared for this one lookup and restored before the first return, so that other code finds the
  // program's setting unchanged.
  p->ScopedLookup = 0;
  Symbol* s = p->FindSymbol(name, TYPE_DAZOZERORU);
  p->ScopedLookup = saved;
  if (!s || !s->Variable) {
    // PrintAppBlock recognises a missing block by exactly this single pair, so both places must
    // change together.
    out.push_back({"Unknown", ""});
    return out;
  }
  PBInstance* b = static_cast<PBInstance*>(s->Variable);
  TDazozEroruEntries e(b, 0, nullptr, 0, p);
  for (int r = 0; r < e.RowCount(); ++r) out.push_back({e.Table()[r].Name, AppReportValue(p, b, r, t)});
  if (out.empty()) out.push_back({"None", ""});
  return out;
}

std::vector<BlockInfo> BlockInfoEntries(TProgram* p) {
  std::vector<BlockInfo> out;
  // The blocks are collected before any is described, because the references of one block are
  // found by searching all the others.
  std::vector<PBInstance*> blocks;
  std::function<void(Symbol*)> walk = [&](Symbol* n) {
    if (!n) return;
    // Left subtree, node, right subtree: the report follows the order of the tree.
    walk(n->left);
    if (!n->Deleted && n->Variable) blocks.push_back(static_cast<PBInstance*>(n->Variable));
    walk(n->right);
  };
  walk(p->Trees[TYPE_DAZOZERORU]);
  for (PBInstance* b : blocks) {
    BlockInfo info;
    std::string kind;
    // The range test guards the name lookup. Types outside it take the block's comment, or "User
    // Defined" when that is null or empty.
    if (b->FuncType >= 0 && b->FuncType < kDazozEroruTypeCount) kind = DazozEroruDisplayName(b->FuncType);
    else kind = b->Comment && b->Comment[0] ? b->Comment : "User Defined";
    info.Heading = std::string(b->Name) + " [" + kind + "]";
    TDazozEroruEntries e(b, 0, nullptr, 0, p);
    for (int r = 0; r < e.RowCount(); ++r) {
      const PBV& row = e.Table()[r];
      BlockInfoRow line;
      line.Label = row.Name;
      if (row.UIElement == PBV_CHECKBOX) {
        int w = 0;
        e.Get(r, &w, sizeof w);
        line.Value = w ? "checked" : "unchecked";
        line.Kind = "check box";
      } else if (row.UIElement == PBV_RADIO) {
        int w = 0;
        e.Get(r, &w, sizeof w);
        line.Value = RadioText(row, w);
        // A number without a button text is shown as digits, so 7 in a row of three buttons prints
        // "7". Zero stays empty.
        if (line.Value.empty() && w) line.Value = std::to_string(w);
        line.Kind = "radio button";
      } else if (row.UIElement == PBV_EDIT || row.UIElement == PBV_COMBO) {
        char text[300] = "";
        e.GetAsText(r, text, sizeof text);
        line.Value = text;
        const SymbolRef* slot = RowSlot(b, row);
        if (!line.Value.empty() && IsSecret(row, slot)) line.Value = "******";
        if (!line.Value.empty()) {
          // An empty value gets no type. Without a slot the row's own scalar type is used, and the
          // range test below keeps a -1 from SymbolRefType out of TypeNames.
          const int type = slot ? p->SymbolRefType(slot, nullptr) : row.ScalarType;
          if (type >= 0 && type < kBuiltinTypeCount) line.Kind = TypeNames[type];
        }
      } else {
        line.Value = "?????";
      }
      // Marks the one row whose text is broken over several lines by the two functions that print
      // these entries.
      line.Statement = b->FuncType == kBlockSQLDefineStatement && std::strcmp(row.Name, "SQLStatement") == 0;
      info.Rows.push_back(line);
    }
    // References: every block one of whose edit rows names this one.
    std::string refs;
    // Searches the rows of all blocks again for each block, so the cost grows with the square of
    // their number. A block that names itself is listed too.
    for (PBInstance* o : blocks) {
      TDazozEroruEntries oe(o, 0, nullptr, 0, p);
      bool names = false;
      for (int r = 0; r < oe.RowCount() && !names; ++r) {
        const PBV& row = oe.Table()[r];
        if (row.UIElement != PBV_EDIT) continue;
        char text[300] = "";
        oe.GetAsText(r, text, sizeof text);
        // The whole text must equal the name, so a name inside a longer text does not count. One
        // match is enough and ends the search.
        names = std::strcmp(text, b->Name) == 0;
      }
      if (!names) continue;
      if (!refs.empty()) refs += ", ";
      refs += o->Name;
      // A line is closed once it has passed 60 characters, so it may be longer by part of a name.
      // The next one starts without a comma.
      if (refs.size() > 60) {
        info.References.push_back(refs);
        refs.clear();
      }
    }
    // Leaves at least one entry, possibly empty, so the REFERENCES label appears for a block
    // nobody names. It also avoids an empty last line when the final name has just closed one.
    if (!refs.empty() || info.References.empty()) info.References.push_back(refs);
    out.push_back(std::move(info));
  }
  return out;
}

std::vector<std::string> BlockInfoReportLines(TProgram* p) {
  std::vector<std::string> lines{"DAZOZERORU REPORT"};
  for (const BlockInfo& b : BlockInfoEntries(p)) {
    lines.push_back(b.Heading);
    for (const BlockInfoRow& r : b.Rows) {
      if (r.Statement) {
        lines.push_back(r.Label + " :");
        // Cuts at fixed widths without regard to words: 200 characters give lines of 80, 80 and
        // 40.
        for (std::size_t at = 0; at < r.Value.size(); at += 80) lines.push_back(r.Value.substr(at, 80));
        continue;
      }
      lines.push_back(r.Label + " : \t" + r.Value + " \t" + r.Kind);
    }
    for (std::size_t i = 0; i < b.References.size(); ++i)
      lines.push_back((i == 0 ? std::string("REFERENCES: ") : std::string()) + b.References[i]);
  }
  return lines;
}

// ---- drawing ----------------------------------------------------------------

ReportTables& NextBlockTables() {
  // One instance shared by the whole program. SetupComboTables fills it for the next block, and
  // PrintAppBlock reads it and resets Kind.
  static ReportTables t;
  return t;
}

// The array needs five entries in this order, and an entry may be null. The pointers are kept, not
// the tables, so the tables must outlive the PrintAppBlock call that follows.
int SetupComboTables(int mode, void* const tables[5]) {
  ReportTables& t = NextBlockTables();
  t.Kind = mode;
  t.Languages = static_cast<const ComboStruct*>(tables[0]);
  t.SystemPrompts = static_cast<const ComboStruct*>(tables[1]);
  t.Restrictions = static_cast<const ComboStruct*>(tables[2]);
  t.VoiceItems = static_cast<const ComboStruct*>(tables[3]);
  t.FaxItems = static_cast<const ComboStruct*>(tables[4]);
  return 0;
}

void PrintPageFrame(HDC dc, const PageLayout& l, int* page) {
  HGDIOBJ pen = SelectObject(dc, GetStockObject(BLACK_PEN));
  // The frame is drawn when the page is already full of text, so the rectangle must not be filled.
  HGDIOBJ brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  Rectangle(dc, l.LeftMargin, l.TopMargin, l.PageWidth - l.LeftMargin, l.PageHeight - l.TopMargin);
  SelectObject(dc, brush);
  SelectObject(dc, pen);
  HGDIOBJ font = l.Font ? SelectObject(dc, l.Font) : nullptr;
  const std::string footer = "Page " + std::to_string(*page);
  // The footer is centred in the last three line heights of the page.
  RECT r{0, l.PageHeight - 3 * l.LineHeight, l.PageWidth, l.PageHeight};
  DrawTextA(dc, footer.c_str(), static_cast<int>(footer.size()), &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  if (font) SelectObject(dc, font);
  // The caller's number moves on here, so one call belongs to one finished page.
  ++*page;
}

namespace {

// The state of one PrintAppBlock call. Cell does the layout: it measures a text, draws it if it
// fits, and otherwise divides it or moves it to a new page. Once stopped is set, further cells
// draw nothing.
struct AppReport {
  HDC dc;
  kxbuf::PrintState* state;
  PageLayout l;
  int page;
  bool stopped = false;

  // The margin is two line heights, so text ends four lines above the page edge, clear of the
  // frame and of the three-line footer.
  int Bottom() const { return l.PageHeight - 2 * l.TopMargin; }

  // A new page: the frame and footer of the one that ends, then the next.
  bool PageBreak(int* y) {
    *y = l.FirstLine;
    PrintPageFrame(dc, l, &page);
    // Without a print state there is no next page, and Cell drops the text that did not fit.
    if (!state) return false;
    state->end_page();
    if (!state->new_page()) {
      stopped = true;
      return false;
    }
    return true;
  }

  int Measure(const std::string& text, int x, int y) {
    // DT_CALCRECT draws nothing and only extends the rectangle. The rectangle and the other flags
    // must match those in Draw, or the measured height would not be that of the drawn text. The
    // result is a position on the page, not a height.
    RECT r{x, y, l.PageWidth - l.LabelColumn, l.PageHeight};
    DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS);
    return r.bottom;
  }

  void Draw(const std::string& text, int x, int y) {
    RECT r{x, y, l.PageWidth - l.LabelColumn, l.PageHeight};
    DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_WORDBREAK | DT_EXPANDTABS);
  }

  // One text with word wrap at (x, *y); with advance *y moves below it.
  void Cell(std::string text, int x, int* y, bool advance, bool fresh_page = false) {
    if (stopped) return;
    if (text.empty()) {
      // An empty value still has to move y down one line, because its label was drawn without
      // advancing.
      if (advance) *y = Measure("dummy", x, *y);
      return;
    }
    if (text.find_first_of("\n ") == std::string::npos && l.CharWidth > 0) {
      // Word wrap cannot break a text without blanks, so it is cut by average character width.
      // With a page width of 2400, a label column of 200 and a character width of 20, the limit is
      // 2000 / 20 - 10 = 90, and 200 characters become 90, 90 and 20.
      const int width = (l.PageWidth - 2 * l.LabelColumn) / l.CharWidth - 10;
      if (width > 0 && static_cast<int>(text.size()) > width) {
        Cell(text.substr(0, static_cast<std::size_t>(width)), x, y, true, fresh_page);
        Cell(text.substr(static_cast<std::size_t>(width)), x, y, advance, fresh_page);
        return;
      }
    }
    const int bottom = Measure(text, x, *y);
    if (bottom <= Bottom() || fresh_page) {
      // On a page of its own a text that still does not fit is drawn as far
      // as the page goes.
      Draw(text, x, *y);
      if (advance) *y = bottom;
      return;
    }
    // A text is divided at a newline wherever it starts, but at a blank only with ten or more
    // lines left. With 300 units left and a line height of 40 there are 7, so the text moves to
    // the next page whole.
    const int lines_left = l.LineHeight > 0 ? (Bottom() - *y) / l.LineHeight : 0;
    std::size_t cut = text.rfind('\n');
    if (cut == std::string::npos && lines_left >= 10) cut = text.rfind(' ');
    if (cut == std::string::npos || cut == 0) {
      // The fresh-page flag makes the repeated call draw whatever it gets, which keeps a text too
      // tall for a page from breaking pages forever.
      if (PageBreak(y)) Cell(text, x, y, advance, true);
      return;
    }
    // The first part is shortened at earlier separators until it fits.
    const char* separators = text.find('\n') != std::string::npos ? "\n" : " ";
    std::string first;
    for (;;) {
      first = text.substr(0, cut);
      // Cutting at the newline of a CR LF pair would leave the CR at the end of the first part.
      if (!first.empty() && first.back() == '\r') first.pop_back();
      if (Measure(first, x, *y) <= Bottom()) break;
      // Searching from cut - 1 moves past the current separator, so the loop gets shorter each
      // time and ends.
      const std::size_t earlier = cut > 0 ? text.find_last_of(separators, cut - 1) : std::string::npos;
      if (earlier == std::string::npos || earlier == 0) {
        first.clear();
        cut = 0;
        break;
      }
      cut = earlier;
    }
    // The separator at the cut is dropped. A cut of 0 means no part fitted, and the whole text
    // goes to the next page.
    std::string rest = text.substr(cut == 0 ? 0 : cut + 1);
    if (!first.empty()) Draw(first, x, *y);
    if (PageBreak(y)) Cell(rest, x, y, advance, true);
  }
};

int DeviceCapsOr(HDC dc, int index) {
  const int v = GetDeviceCaps(dc, index);
  return v > 0 ? v : 0;
}

}  // namespace

// Draws one block from *y down and leaves *y and *page where the next block continues. The tables
// must have been set beforehand. Page frames are drawn at page breaks, so the frame of the last
// page is not drawn here.
int PrintAppBlock(TProgram* p, const char* block_name, HDC dc, kxbuf::PrintState* state, int* y, int* page) {
  ReportTables& tables = NextBlockTables();
  if (!p || !dc || !y || !page) {
    // Kind is reset on this path too, so settings meant for this block do not reach the next one.
    tables.Kind = 0;
    return 0;
  }
  AppReport r{dc, state, {}, *page};
  PageLayout& l = r.l;
  const int height = DeviceCapsOr(dc, VERTRES);
  const int n = height / 82;
  // A height of 3300 gives n = 40 and a font height of 3300 / 75 = 44. Heights with n from 74 to
  // 76, such as 6150, get 82.
  const int font_height = std::abs(n - 75) > 1 ? height / 75 : 82;  // whole numbers: more than 1.5 is 2 or more
  l.Font = CreateFontA(font_height, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, "Helv");
  HGDIOBJ old = SelectObject(dc, l.Font);
  TEXTMETRICA tm{};
  // The font must be selected first, since the metrics describe the selected one and all distances
  // below are multiples of them.
  GetTextMetricsA(dc, &tm);
  l.CharWidth = tm.tmAveCharWidth;
  l.LineHeight = tm.tmHeight + tm.tmExternalLeading;
  l.PageWidth = DeviceCapsOr(dc, HORZRES);
  l.PageHeight = height;
  // With a line height of 50 the margins are 100, and the label column and the first line are at
  // 200.
  l.LeftMargin = l.TopMargin = 2 * l.LineHeight;
  l.LabelColumn = 4 * l.LineHeight;
  l.ValueColumn = 35 * l.CharWidth + 4 * l.LineHeight;
  l.FirstLine = 4 * l.LineHeight;
  const auto fields = AppReportFields(p, block_name ? block_name : "", tables);
  if (fields.size() == 1 && fields[0].first == "Unknown" && fields[0].second.empty()) {
    r.Cell("Unknown", l.LabelColumn, y, false);
  } else {
    for (const auto& [label, value] : fields) {
      // The label leaves y alone so that the value lands beside it. If the label moves to a new
      // page, y changes with it and the value follows.
      r.Cell(label, l.LabelColumn, y, false);
      r.Cell(value, l.ValueColumn, y, true);
    }
  }
  tables.Kind = 0;
  *page = r.page;
  // The font has to be out of the device context before it is deleted.
  SelectObject(dc, old);
  DeleteObject(l.Font);
  return 0;
}

namespace {

// The row line's tab stops and the statement's indent are device units of
// the 300 dots-per-inch printers the report was laid out for; they are
// scaled to the device's resolution so that the values stay on the page.
constexpr int kTabStops[3] = {800, 1400, 1700};
constexpr int kStatementIndent = 800;
constexpr int kLayoutDpi = 300;

// 800 units become 1600 at 600 dots per inch. A device that reports no resolution gets the units
// unscaled.
int Scaled(HDC dc, int units) {
  const int dpi = GetDeviceCaps(dc, LOGPIXELSX);
  return dpi > 0 ? units * dpi / kLayoutDpi : units;
}

HFONT ReportFont(int weight, bool italic) {
  // A height of 0 asks for the default size of the font mapper. The caller deletes the font.
  return CreateFontA(0, 0, 0, 0, weight, italic ? 1 : 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                     DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, "Helv");
}

void Tabbed(HDC dc, int x, int y, const std::string& text) {
  int stops[3];
  for (int i = 0; i < 3; ++i) stops[i] = Scaled(dc, kTabStops[i]);
  // The last argument measures the tab stops from the left edge of the page, not from x, so
  // indented text uses the same columns.
  TabbedTextOutA(dc, x, y, text.c_str(), static_cast<int>(text.size()), 3, stops, 0);
}

// The statement text in lines of at most 80 characters that fit the page,
// cut back to a blank where a piece ends inside a word; stops at the end of
// the page. The final y.
int WrappedText(HDC dc, const std::string& text, int x, int y, int line_height, int page_width, int usable) {
  std::size_t at = 0;
  while (at <= text.size() && y < usable) {
    std::size_t end = text.find('\r', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    // Skips the CR and, on the next line, an LF that follows it. An LF without a CR does not end a
    // line.
    at = end + 1;
    if (at < text.size() && text[at] == '\n') ++at;
    while (!line.empty() && y < usable) {
      std::string piece = line.substr(0, 80);
      auto width = [&](const std::string& t) {
        SIZE s{};
        GetTextExtentPoint32A(dc, t.c_str(), static_cast<int>(t.size()), &s);
        return static_cast<int>(s.cx);
      };
      while (piece.size() > 1 && width(piece) > page_width - x) piece.pop_back();
      // When "SELECT name" is cut after "SELECT na", the piece goes back to "SELECT" and the rest
      // starts with the blank, which is removed below. A blank at position 0 is ignored, because
      // an empty piece would never shorten the line.
      if (piece.size() < line.size() && line[piece.size()] != ' ') {
        const std::size_t blank = piece.rfind(' ');
        if (blank != std::string::npos && blank > 0) piece.resize(blank);
      }
      Tabbed(dc, x, y, piece);
      y += line_height;
      line.erase(0, piece.size());
      if (!line.empty() && line[0] == ' ' && piece.size() < 80) line.erase(0, 1);
    }
    if (end == text.size()) break;
  }
  return y;
}

}  // namespace

// Prints the same entries as BlockInfoReportLines straight to a printer, in bold headings, plain
// rows and italic references.
void PrintBlockInfoReport(TProgram* p) {
  if (!p) return;
  auto state = std::make_unique<kxbuf::PrintState>(p->Window);
  // The fonts are created after the job has begun, so this return has nothing to release.
  if (!state->begin_job("QRB Printing PB Info")) return;
  HDC dc = state->get_printer_dc(0);
  HFONT heading = ReportFont(FW_BOLD, false), rows = ReportFont(FW_NORMAL, false), refs = ReportFont(200, true);
  HGDIOBJ old = SelectObject(dc, heading);
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  // The spacing comes from the bold heading font and is used for the rows and references too.
  const int cw = tm.tmAveCharWidth, lh = tm.tmHeight + tm.tmExternalLeading;
  const int usable = DeviceCapsOr(dc, VERTRES) - 2 * lh, width = DeviceCapsOr(dc, HORZRES);
  auto release = [&] {
    SelectObject(dc, old);
    DeleteObject(heading);
    DeleteObject(rows);
    DeleteObject(refs);
  };
  const std::string title = "DAZOZERORU REPORT";
  TextOutA(dc, 0, 2 * lh, title.c_str(), static_cast<int>(title.size()));
  int y = 4 * lh;
  // A page that cannot be started ends the report there; the job is
  // abandoned with the print state.
  auto next_page = [&] {
    if (state->new_page()) {
      y = 2 * lh;
      return true;
    }
    return false;
  };
  for (const BlockInfo& b : BlockInfoEntries(p)) {
    int x = 0;
    SelectObject(dc, heading);
    y += lh;
    // A heading needs six free lines, or it starts on a new page, so that it is not left alone at
    // the bottom.
    if (y > usable - 6 * lh && !next_page()) return release();
    TextOutA(dc, x, y, b.Heading.c_str(), static_cast<int>(b.Heading.size()));
    y += lh + lh / 2;
    SelectObject(dc, rows);
    for (const BlockInfoRow& r : b.Rows) {
      if (r.Statement) {
        const std::string label = r.Label + " :";
        TextOutA(dc, x, y, label.c_str(), static_cast<int>(label.size()));
        // WrappedText returns the position below its last line, and one line is taken off because
        // the shared step below adds it again. Three lines of 50 from 1000 return 1150, become
        // 1100 and end at 1150.
        y = WrappedText(dc, r.Value, x + Scaled(dc, kStatementIndent), y, lh, width, usable) - lh;
      } else {
        Tabbed(dc, x, y, r.Label + " : \t" + r.Value + " \t" + r.Kind);
      }
      y += lh;
      if (y > usable && !next_page()) return release();
    }
    SelectObject(dc, refs);
    const std::string label = "REFERENCES: ";
    TextOutA(dc, x, y, label.c_str(), static_cast<int>(label.size()));
    x += 20 * cw;
    for (std::size_t i = 0; i < b.References.size(); ++i) {
      const std::string& t = b.References[i];
      TextOutA(dc, x, y, t.c_str(), static_cast<int>(t.size()));
      // Moves down between reference lines but not after the last, which is left to the step
      // behind the loop.
      if (i + 1 < b.References.size()) y += lh;
    }
    y += lh;
    if (y > usable && !next_page()) return release();
  }
  // Reached when all blocks were printed. The earlier returns skip it and release just the fonts.
  state->end_job();
  release();
}

}  // namespace report
