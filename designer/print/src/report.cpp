// The DirezEdevo report, the voice and fax item printout and the block
// details report.
#include <print/report.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include <kx/paths.h>
#include <kxbuf/printstate.h>
#include <kxmodel/progfile.h>
#include <kxmodel/qrb.h>
#include <kxmodel/records.h>
#include <kxmodel/report.h>

#include <flow/dazozeroru.h>
#include <flow/program.h>

namespace print {

namespace {

constexpr int kEndBlockType = 181;

// The print session of one report over the platform's print state. The
// report opens its job and then asks for its first page; the print state
// starts that page with the job, so the first request takes the open page
// instead of ending it empty.
class ReportJob {
 public:
  explicit ReportJob(HWND owner) : state_(owner) {}
  ~ReportJob() {
    if (started_ && !ended_) state_.end_job();
  }
  ReportJob(const ReportJob&) = delete;
  ReportJob& operator=(const ReportJob&) = delete;

  // The job and the device context; false when either is refused.
  bool Begin(const char* name) {
    started_ = state_.begin_job(name) != 0;
    firstOpen_ = started_;
    return started_ && Dc();
  }
  HDC Dc() { return started_ ? state_.get_printer_dc(0) : nullptr; }
  bool StartPage() {
    if (firstOpen_) {
      firstOpen_ = false;
      return true;
    }
    return state_.new_page() != 0;
  }
  void EndPage() { state_.end_page(); }
  void End() {
    state_.end_job();
    ended_ = true;
  }
  kxbuf::PrintState* State() { return &state_; }

 private:
  kxbuf::PrintState state_;
  bool started_ = false, firstOpen_ = false, ended_ = false;
};

struct Layout {
  int charWidth = 0, lineHeight = 0, pageHeight = 0, pageWidth = 0;
  int hMargin = 0, vMargin = 0, indent = 0, top = 0;
  int page = 1;
  HFONT footer = nullptr;
};

// Heights in device units of the fixed table.
constexpr ReportFontHeights kFixed{121, 98, 82, 82, 82};
constexpr int kFixedLinesPerPage = 75;

enum FontRole { kTitle, kHeading, kSubheading, kBody, kComment, kRoles };

struct Fonts {
  HFONT f[kRoles] = {};
  explicit Fonts(const ReportFontHeights& h) {
    struct Style {
      int height, weight;
      bool italic, underline;
    };
    const Style styles[kRoles] = {{h.title, 700, false, false},
                                  {h.heading, 700, false, true},
                                  {h.subheading, 400, false, true},
                                  {h.body, 400, false, false},
                                  {h.comment, 200, true, false}};
    for (int i = 0; i < kRoles; ++i)
      f[i] = CreateFontA(styles[i].height, 0, 0, 0, styles[i].weight, styles[i].italic, styles[i].underline, 0,
                         DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH,
                         "Helv");
  }
  ~Fonts() {
    for (HFONT h : f)
      if (h) DeleteObject(h);
  }
  Fonts(const Fonts&) = delete;
  Fonts& operator=(const Fonts&) = delete;
  HFONT operator[](FontRole r) const { return f[r]; }
};

// The layout from the body font selected on the device.
void SetLayout(HDC dc, Layout& l, HFONT body) {
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  l.charWidth = tm.tmAveCharWidth;
  l.lineHeight = tm.tmHeight + tm.tmExternalLeading;
  l.pageHeight = GetDeviceCaps(dc, VERTRES);
  l.pageWidth = GetDeviceCaps(dc, HORZRES);
  l.hMargin = l.vMargin = 2 * l.lineHeight;
  l.indent = l.top = 4 * l.lineHeight;
  l.page = 1;
  l.footer = body;
}

void PrintPageFrame(HDC dc, Layout& l) {
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  RECT frame{l.hMargin, l.vMargin, l.pageWidth - l.hMargin, l.pageHeight - l.vMargin};
  FrameRect(dc, &frame, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  HGDIOBJ old = SelectObject(dc, l.footer);
  const std::string footer = "Page " + std::to_string(l.page);
  RECT strip{0, l.pageHeight + l.lineHeight - l.indent, l.pageWidth, l.pageHeight};
  DrawTextA(dc, footer.c_str(), -1, &strip, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  SelectObject(dc, old);
  SetBkMode(dc, oldMode);
  ++l.page;
}

class Printer {
 public:
  Printer(ReportJob& job, HDC dc, Layout& l) : job_(job), dc_(dc), l_(l) {}

  // One text from x at *y in the font; with advance *y moves below it.
  // Words wrap; a text that runs past the page goes on on the next one.
  // False when a page break's new page was refused (the rest is lost).
  bool Text(const std::string& text, int x, int* y, HFONT font, bool advance) {
    if (!dc_ || stopped_) return false;
    HGDIOBJ old = SelectObject(dc_, font);
    const bool ok = Print(text, x, y, advance);
    SelectObject(dc_, old);
    return ok;
  }
  bool Stopped() const { return stopped_; }
  // Frame, end of page and the next page; false when it was refused.
  bool NextPage() {
    PrintPageFrame(dc_, l_);
    job_.EndPage();
    if (!job_.StartPage()) stopped_ = true;
    return !stopped_;
  }

 private:
  static constexpr UINT kFormat = DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX;

  RECT Measure(const std::string& s, int x, int y) {
    RECT r{x, y, l_.pageWidth - l_.indent, l_.pageHeight};
    DrawTextA(dc_, s.c_str(), -1, &r, kFormat | DT_CALCRECT);
    return r;
  }
  bool Fits(const RECT& r) const { return r.bottom <= l_.pageHeight - 2 * l_.vMargin; }
  void Draw(const std::string& s, RECT r) { DrawTextA(dc_, s.c_str(), -1, &r, kFormat); }

  // A word wider than the line gets blanks inserted where it no longer fits.
  void BreakLongWords(std::string& text, int x, int y) {
    const int width = l_.pageWidth - l_.indent - x;
    RECT whole = Measure(text, x, y);
    if (whole.right - whole.left <= width) return;
    std::string out, word;
    for (char c : text) {
      if (c == ' ' || c == '\n') {
        word.clear();
      } else {
        word += c;
        SIZE sz{};
        GetTextExtentPoint32A(dc_, word.c_str(), static_cast<int>(word.size()), &sz);
        if (sz.cx > width && word.size() > 1) {
          out += ' ';
          word.assign(1, c);
        }
      }
      out += c;
    }
    text.swap(out);
  }

  bool Print(std::string text, int x, int* y, bool advance) {
    if (text.empty()) {
      if (advance) *y = Measure("dummy", x, *y).bottom;
      return true;
    }
    BreakLongWords(text, x, *y);
    RECT r = Measure(text, x, *y);
    if (Fits(r)) {
      Draw(text, r);
      if (advance) *y = r.bottom;
      return true;
    }
    char sep = '\n';
    if (text.find('\n') == std::string::npos) {
      if (l_.pageHeight - *y - 2 * l_.vMargin < 10 * l_.lineHeight) {
        if (*y == l_.top) return DrawCut(text, r, y, advance);  // a fresh page holds no more
        *y = l_.top;
        if (!NextPage()) return false;
        return Print(text, x, y, advance);
      }
      sep = ' ';
    }
    std::string head, tail;
    if (!Split(text, text.size(), sep, head, tail)) return DrawCut(text, r, y, advance);
    for (;;) {
      r = Measure(head, x, *y);
      if (Fits(r)) break;
      std::string h2, t2;
      if (!Split(head, head.size(), sep, h2, t2)) {
        // Nothing left to cut at: the head and then the tail, each on its own.
        if (!Print(head, x, y, advance)) return false;
        return Print(tail, x, y, advance);
      }
      head.swap(h2);
      tail = t2 + (sep == ' ' ? " " : "") + tail;
    }
    Draw(head, r);
    *y = l_.top;
    if (!NextPage()) return false;
    return Print(tail, x, y, advance);
  }

  // Cuts s at its last separator at or before end: the head before it (for a
  // line break also without the character before it), the tail from the line
  // break or after the blank. False when the head would be empty.
  static bool Split(const std::string& s, size_t end, char sep, std::string& head, std::string& tail) {
    const size_t at = end == 0 ? std::string::npos : s.rfind(sep, end - 1);
    if (at == std::string::npos || at == 0) return false;
    if (sep == '\n') {
      // The line end's carriage return stays out of the head.
      head = s.substr(0, s[at - 1] == '\r' ? at - 1 : at);
      tail = s.substr(at);
    } else {
      head = s.substr(0, at);
      tail = s.substr(at + 1);
    }
    return !head.empty();
  }

  // A text that no page can hold whole is drawn as far as the page goes.
  bool DrawCut(const std::string& s, RECT r, int* y, bool advance) {
    r.bottom = l_.pageHeight - 2 * l_.vMargin;
    Draw(s, r);
    if (advance) *y = r.bottom;
    return true;
  }

  ReportJob& job_;
  HDC dc_;
  Layout& l_;
  bool stopped_ = false;
};

std::string BaseName(const char* path) {
  std::string s = path ? path : "";
  const size_t cut = s.find_last_of("\\/:");
  return cut == std::string::npos ? s : s.substr(cut + 1);
}

std::string AppTitle(const ReportApp& app) { return "(" + app.name + "/" + std::to_string(app.id) + ")"; }

// The fonts of the item and block reports: scaled to the page when it is
// far from the fixed body height's 75 lines.
ReportFontHeights HeightsFor(HDC dc) { return ScaledFontHeights(GetDeviceCaps(dc, VERTRES)); }

const char* TypeNameOf(const flow::DazozEroru& b) {
  if (const char* t = b.GetTypeName()) return t;
  return b.GetInfo() && b.GetInfo()->Name ? b.GetInfo()->Name : "";
}

// The value tables of the block report, with their texts, ended by 0x7FFF.
struct ComboTables {
  std::vector<report::ComboStruct> t[5];
  std::vector<std::string> texts[5];
  explicit ComboTables(const ReportLists& lists) {
    const std::vector<ReportLists::Entry>* from[5] = {&lists.languages, &lists.prompts, &lists.resperms,
                                                      &lists.voice, &lists.fax};
    for (int i = 0; i < 5; ++i) {
      if (from[i]->empty()) continue;
      for (const ReportLists::Entry& e : *from[i]) texts[i].push_back(e.text);
      for (size_t k = 0; k < from[i]->size(); ++k)
        t[i].push_back({static_cast<std::int16_t>((*from[i])[k].value), texts[i][k].c_str()});
      t[i].push_back({report::kComboEnd, nullptr});
    }
  }
  report::ComboStruct* Table(int i) { return t[i].empty() ? nullptr : t[i].data(); }
};

}  // namespace

ReportFontHeights FixedFontHeights() { return kFixed; }

ReportFontHeights ScaledFontHeights(int pageHeight) {
  const int n = pageHeight / kFixed.body;
  const int d = n - kFixedLinesPerPage;
  if (d >= -1 && d <= 1) return kFixed;
  ReportFontHeights h{};
  h.body = pageHeight / kFixedLinesPerPage;
  h.heading = static_cast<int>(h.body * 1.195122);
  h.title = static_cast<int>(h.heading * 1.2346939);
  h.subheading = h.body;
  h.comment = h.body;
  return h;
}

int ComboModeOf(const char* typeName) {
  static const struct {
    const char* name;
    int mode;
  } kModes[] = {{"Language Select", 1}, {"Thru-Dial", 2}, {"Announcement", 3}, {"Menu", 4},
                {"Password Check", 5}, {"Call Transfer", 6}, {"Fax Select", 7}};
  for (const auto& m : kModes)
    if (typeName && std::strcmp(typeName, m.name) == 0) return m.mode;
  return 0;
}

namespace {

// One report: its job, fonts, layout and text routine, from the first page
// to the last page's frame.
class Report {
 public:
  explicit Report(HWND owner) : job_(owner) {}
  Report(const Report&) = delete;
  Report& operator=(const Report&) = delete;
  ~Report() {
    if (dc_) SelectObject(dc_, oldFont_);
  }

  // The job and its first page, the fonts (fixed or scaled to the page) and
  // the layout from the body font; false when the job or page was refused.
  bool Open(const char* job) {
    if (!job_.Begin(job) || !job_.StartPage()) return false;
    dc_ = job_.Dc();
    fonts_ = std::make_unique<Fonts>(HeightsFor(dc_));
    oldFont_ = SelectObject(dc_, Font(kBody));
    SetLayout(dc_, l_, Font(kBody));
    printer_ = std::make_unique<Printer>(job_, dc_, l_);
    y = l_.top;
    return true;
  }
  // The last page's frame and the end of the job.
  void Close() {
    if (!printer_->Stopped()) {
      PrintPageFrame(dc_, l_);
      job_.EndPage();
    }
    job_.End();
  }
  bool Text(const std::string& text, int x, FontRole font, bool advance = true) {
    return printer_->Text(text, x, &y, Font(font), advance);
  }
  bool NextPage() { return printer_->NextPage(); }
  bool Stopped() const { return printer_->Stopped(); }
  HFONT Font(FontRole r) const { return (*fonts_)[r]; }
  const Layout& L() const { return l_; }
  Layout& L() { return l_; }
  HDC Dc() const { return dc_; }
  ReportJob& Job() { return job_; }
  void Lines(int n) { y += n * l_.lineHeight; }

  int y = 0;

 private:
  ReportJob job_;
  HDC dc_ = nullptr;
  HGDIOBJ oldFont_ = nullptr;
  std::unique_ptr<Fonts> fonts_;
  Layout l_;
  std::unique_ptr<Printer> printer_;
};

}  // namespace

// The fixed heights fill a page of about 75 body lines only; on other pages
// the DirezEdevo report scales them as the other two reports do.
bool PrintDirezEdevoReport(const flow::Program& program, HWND owner) {
  Report r(owner);
  if (!r.Open("Printing DirezEdevos")) return false;
  const int x = r.L().indent, column = r.L().indent + 20 * r.L().charWidth;
  r.Text("Service Creation Environment DirezEdevo Report", x, kTitle);
  std::string name(1, '"');
  name += BaseName(program.GetName());
  name += '"';
  r.Text(name, x, kTitle);
  r.Lines(2);
  for (const flow::Page* page : program.Pages()) {
    r.Text(page->GetName(), x, kHeading);
    r.Lines(1);
    const std::string comment = page->GetComment();
    r.Text(comment.empty() ? "No DirezEdevo comments" : comment, x, kComment);
    r.Lines(1);
    r.Text("Return Vectors", x, kSubheading);
    bool any = false;
    for (const flow::DazozEroru* b : page->Blocks()) {
      if (b->GetType() != kEndBlockType) continue;
      any = true;
      r.Text(b->GetName(), x, kBody, false);
      r.Text(b->GetDescription() ? b->GetDescription() : "", column, kComment);
    }
    if (!any) r.Text("None", x, kBody);
    r.Lines(2);
    if (r.Stopped()) break;
  }
  r.Close();
  return true;
}

bool PrintVoiceFaxItems(const ReportApp& app, const std::vector<ReportItem>& voice,
                        const std::vector<ReportItem>& fax, HWND owner) {
  Report r(owner);
  if (!r.Open("Printing Voice and Fax Script")) return false;
  const int x = r.L().indent, column = r.L().indent + 53 * r.L().charWidth;
  auto quoted = [](const std::string& s) { return s.empty() ? std::string("<no description>") : "\"" + s + "\""; };
  auto section = [&](const char* title, const std::vector<ReportItem>& items, const char* none,
                     const char* label, bool confirmation) {
    r.Text(std::string(title) + AppTitle(app), x, kTitle);
    r.Lines(2);
    if (items.empty()) {
      r.Text(none, x, kComment);
      r.Lines(2);
    }
    for (const ReportItem& item : items) {
      if (r.Stopped()) return;
      r.Text(item.name + "/" + std::to_string(item.id), x, kHeading);
      r.Text(label, x, kBody, false);
      r.Text(quoted(item.description), column, kComment);
      if (confirmation) {
        r.Text("Fax Confirmation Description:", x, kBody, false);
        r.Text(quoted(item.confirmation), column, kComment);
      }
      r.Lines(2);
    }
  };
  section("Corvala Voice Items ", voice, "No voice items", "Voice Item Description:", false);
  // The fax items start a page of their own; the footer goes on counting.
  if (!r.Stopped() && r.NextPage()) {
    r.y = r.L().top;
    section("Corvala Fax Items ", fax, "No fax items", "Fax Item Description:", true);
  }
  r.Close();
  return true;
}

bool PrintBlockDetails(const flow::Program& program, const ReportApp& app, const ReportLists& lists, HWND owner) {
  Report r(owner);
  if (!r.Open("Printing Blocks")) return false;
  const int x = r.L().indent, column = r.L().indent + 35 * r.L().charWidth;
  r.Text("Corvala Block Report \"" + app.name + " (" + std::to_string(app.id) + ")\"", x, kTitle);
  r.Lines(2);
  const_cast<flow::Program&>(program).Activate();
  for (const flow::Page* page : program.Pages()) {
    ComboTables tables(lists);
    for (const flow::DazozEroru* b : page->Blocks()) {
      if (r.Stopped()) break;
      r.Text(b->GetName(), x, kHeading);
      r.Text("Block Type", x, kBody, false);
      r.Text(TypeNameOf(*b), column, kBody);
      r.Text("Completed?", x, kBody, false);
      r.Text(b->IsFinished() ? "Yes" : "No", column, kBody);
      r.Text("Comments", x, kBody, false);
      const char* comment = b->GetDescription();
      r.Text(comment && *comment ? comment : "None", column, kComment);
      r.Text("Block Fields", x, kSubheading);
      if (r.Stopped()) break;
      char name[2 * 64 + 2];
      if (page->GetKind() == flow::Page::kMain)
        std::snprintf(name, sizeof name, "%s", b->GetName());
      else
        std::snprintf(name, sizeof name, "%s$%s", page->GetName(), b->GetName());
      qrbSetupComboString(ComboModeOf(TypeNameOf(*b)), tables.Table(0), tables.Table(1), tables.Table(2),
                          tables.Table(3), tables.Table(4));
      SelectObject(r.Dc(), r.Font(kBody));
      qrbPrintAppPB(name, r.Dc(), r.Job().State(), r.y, r.L().page);
      r.Lines(1);
    }
    r.Lines(1);
    if (r.Stopped()) break;
  }
  r.Close();
  return true;
}

}  // namespace print
