// Voice sentence printout.
#include <modeldlg/vsprint.h>

#include <cstdio>
#include <cstring>

#include <windows.h>
#include <kxbuf/printstate.h>

#include <kxmodel/program.h>
#include <kxmodel/symtree.h>
#include <modeldlg/sentence.h>

namespace {

// Prints the prompt databases with their values, then the voice sentences with their components
// and comments. Layout tracks the vertical position and the page; callers check for room, draw,
// then advance y themselves. Once a new page is refused, its stopped flag ends the remaining
// output. This optional trace receives a copy of the printed text; it is not owned, so it must
// stay alive until it is replaced or set to null.
std::vector<PrintedText>* g_trace = nullptr;

// Tab stops and the comment's left edge in units of a 300-dot-per-inch
// page, scaled to the device.
constexpr int kTabStops[] = {200, 600, 1000, 1200, 1400, 1600};
// Equal to the first tab stop, so comments line up with the component lines.
constexpr int kCommentLeft = 200;
constexpr int kLayoutDpi = 300;

struct Layout {
  kxbuf::PrintState& job;
  HDC dc;
  int h = 0, w = 0, last = 0, right = 0, y = 0, page = 1;
  int tabs[6] = {};
  int comment_left = 0;
  bool stopped = false;

  // At 600 dots per inch, 200 becomes 200 * 600 / 300 = 400. A device reporting no resolution gets
  // the value unscaled.
  int Scale(int v) const {
    const int dpi = GetDeviceCaps(dc, LOGPIXELSX);
    return dpi > 0 ? v * dpi / kLayoutDpi : v;
  }
  // Starts a new page when y is past the last line; false when printing stops.
  bool Check() {
    if (y <= last) return true;
    return NewPage();
  }
  bool NewPage() {
    // Back to the top margin of two lines; the page number advances only if the new page really
    // starts.
    y = 2 * h;
    if (!job.new_page()) {
      stopped = true;
      return false;
    }
    ++page;
    return true;
  }
  void Text(const char* text) {
    TabbedTextOutA(dc, 0, y, text, static_cast<int>(std::strlen(text)), 6, tabs, 0);
    if (g_trace) g_trace->push_back({page, y, text, false});
  }
};

}  // namespace

void SetVoicePrintTrace(std::vector<PrintedText>* trace) { g_trace = trace; }

void PrintVoiceSentences(TProgram* p) {
  if (!p) return;
  kxbuf::PrintState job(p->Window);
  // The job starts with its first page.
  if (!job.begin_job("QRB Printing Voice Sentences")) return;
  HDC dc = job.get_printer_dc(0);
  if (!dc) return;
  HFONT title = CreateFontA(0, 0, 0, 0, 700, 0, 1, 0, 0, 0, 0, 0, 0, "Helv");
  HFONT body = CreateFontA(0, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "Helv");
  HFONT comment = CreateFontA(0, 0, 0, 0, 200, 1, 0, 0, 0, 0, 0, 0, 0, "Helv");
  // The device's original font is kept so it can be selected again before the three fonts are
  // deleted.
  HGDIOBJ old = SelectObject(dc, title);
  Layout L{job, dc};
  TEXTMETRICA tm{};
  // Measured with the title font selected; its line height is used for the body lines as well.
  GetTextMetricsA(dc, &tm);
  L.h = tm.tmHeight + tm.tmExternalLeading;
  L.w = tm.tmAveCharWidth;
  L.last = GetDeviceCaps(dc, VERTRES) - 2 * L.h;
  L.right = GetDeviceCaps(dc, HORZRES) - 2 * L.w;
  for (int i = 0; i < 6; ++i) L.tabs[i] = L.Scale(kTabStops[i]);
  L.comment_left = L.Scale(kCommentLeft);
  L.y = 2 * L.h;

  const int saved_scope = p->ScopedLookup;
  p->ScopedLookup = 0;
  L.Text("Printout of Voice Sentences");
  L.y += 4 * L.h;
  L.Text("Prompt Databases");
  L.y += 2 * L.h;
  SelectObject(dc, body);
  for (int i = 0; i < kPromptDatabaseCount && !L.stopped; ++i) {
    Symbol* v = p->FindSymbol(PromptDatabaseVariable(i), TYPE_STRING);
    if (!v) continue;
    char line[300];
    std::snprintf(line, sizeof line, "%s    \t%s", v->Name, v->Variable ? static_cast<const char*>(v->Variable) : "");
    // The line is cut to 127 characters.
    line[127] = 0;
    if (!L.Check()) break;
    L.Text(line);
    L.y += L.h;
  }
  if (!L.stopped) {
    SelectObject(dc, title);
    L.y += 4 * L.h;
    L.Text("Voice Sentences");
    L.y += 2 * L.h;
    SelectObject(dc, body);
    VisitInOrder(p->Trees[TYPE_VOICESENTENCE], [&](Symbol* s) {
      // The visitor cannot end the walk, so after a stop it returns at once for the remaining
      // sentences.
      if (L.stopped || !L.Check()) return;
      auto* list = static_cast<SentenceComponent*>(s->Variable);
      if (list) {
        L.Text(s->Name);
        L.y += L.h;
      }
      for (SentenceComponent* c = list; c && !L.stopped; c = c->Next) {
        char line[600];
        // The leading tab moves the component to the first tab stop; ComponentLine gets the buffer
        // after it, one byte shorter.
        line[0] = '\t';
        ComponentLine(p, c, line + 1, sizeof line - 1);
        if (!L.Check()) return;
        L.Text(line);
        L.y += L.h;
        if (!c->Comment) continue;
        std::string text = std::string("<") + c->Comment + ">";
        SelectObject(dc, comment);
        RECT r{L.comment_left, L.y, L.right, L.y};
        // DT_CALCRECT draws nothing but extends r to the height of the wrapped text, so a comment
        // that would cross the bottom moves whole to the next page.
        DrawTextA(dc, text.c_str(), -1, &r, DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS);
        const int height = r.bottom - r.top;
        if (L.y + height > L.last) {
          if (!L.NewPage()) return;
        }
        r = RECT{L.comment_left, L.y, L.right, L.y + height};
        DrawTextA(dc, text.c_str(), -1, &r, DT_WORDBREAK | DT_EXPANDTABS);
        if (g_trace) g_trace->push_back({L.page, L.y, text, true});
        L.y += height;
        SelectObject(dc, body);
      }
      L.y += L.h;
    });
  }
  // The returns above leave only the visitor, so the lookup setting is restored after a stopped
  // printout too.
  p->ScopedLookup = saved_scope;
  if (!L.stopped) job.end_job();
  SelectObject(dc, old);
  DeleteObject(title);
  DeleteObject(body);
  DeleteObject(comment);
}
