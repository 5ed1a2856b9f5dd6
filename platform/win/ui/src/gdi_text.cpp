// Text: fonts realised as Qt fonts, metrics, TextOut, ExtTextOut, DrawText
// and tabbed text.
#include "gdiimpl.h"

#include <win/qtext.h>
#include <win/uiqt.h>

#include <QFontMetrics>
#include <QPainter>
#include <QStaticText>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace winui {

namespace {

// When this is set, DrawTextAt offers it the text for non-monochrome targets first, and a true
// return means the text is drawn and the painter is skipped.
TextHook g_textHook = nullptr;

// Matching ignores case, a null or empty face gets the sans font, and a face outside the lists
// goes to Qt under its own name. GetTextMetricsA searches the result for "Mono" and "Serif", so
// changing a substitute also changes the family it reports.
QString MapFace(const char* face) {
  std::string f;
  // The cast matters because tolower is undefined for negative values, which a signed char holds
  // for bytes above 0x7F.
  for (const char* p = face; p && *p; ++p) f += char(tolower((unsigned char)*p));
  if (f.empty() || f == "ms sans serif" || f == "helv" || f == "helvetica" || f == "arial" ||
      f == "ms shell dlg" || f == "ms shell dlg 2" || f == "system" || f == "small fonts" ||
      f == "tahoma" || f == "verdana")
    return QStringLiteral("Liberation Sans");
  if (f == "times new roman" || f == "tms rmn" || f == "times" || f == "ms serif")
    return QStringLiteral("Liberation Serif");
  if (f == "courier new" || f == "courier" || f == "fixedsys" || f == "terminal" || f == "lucida console")
    return QStringLiteral("Liberation Mono");
  return wintext::ToQt(face);
}

// The font at device pixel height h (the scaled LOGFONT height).
QFont Realise(Font* f, int h) {
  QFont q(MapFace(f->lf.lfFaceName));
  q.setStyleStrategy(QFont::StyleStrategy(QFont::PreferMatch));
  q.setHintingPreference(QFont::PreferFullHinting);
  int weight = f->lf.lfWeight <= 0 ? 400 : std::clamp<int>(f->lf.lfWeight, 100, 900);
  q.setWeight(QFont::Weight(weight));
  q.setItalic(f->lf.lfItalic);
  q.setUnderline(f->lf.lfUnderline);
  q.setStrikeOut(f->lf.lfStrikeOut);
  if (f->lf.lfHeight > 0) {
    // A positive height is the cell height: ascent plus descent.
    QFont probe = q;
    // Measuring at 100 pixels gives the ratio of cell to em. If the cell is 115 there, a requested
    // height of 23 becomes lround(23 * 100 / 115) = 20 pixels.
    probe.setPixelSize(100);
    QFontMetricsF fm(probe);
    double cell = fm.ascent() + fm.descent();
    int px = cell > 0 ? int(std::lround(h * 100.0 / cell)) : h;
    q.setPixelSize(std::max(1, px));
  } else {
    // A negative or zero lfHeight means h is already the em height. The lower bound of 1 covers a
    // scale that rounds it to 0, a size setPixelSize does not accept.
    q.setPixelSize(std::max(1, h));
  }
  return q;
}

// Callers use the result without a null check, so the SYSTEM_FONT stock entry has to exist before
// any text is measured or drawn.
Font* CurrentFont(DC* dc) {
  Font* f = GdiAs<Font>(dc->st.font, GdiKind::Font);
  if (!f) f = GdiAs<Font>(G().stock[SYSTEM_FONT], GdiKind::Font);
  return f;
}

// All values are device pixels; the public functions convert them to logical units.
struct Metrics {
  int ascent, descent, height, internalLeading, externalLeading, ave, max;
};

}  // namespace

// A label's text as this font lays it out: its advance and its glyphs, made
// once, so that a page drawn again does not shape every label again.
struct ShapedText {
  int advance = 0;
  QStaticText glyphs;
  bool drawable = false;  // single-line text the glyph cache can draw
};

struct RealisedFont {
  QFont font;
  QFontMetrics fm;
  Metrics m;
  // The shaped texts, dropped all at once when they grow past the bound.
  static constexpr std::size_t kShapedMax = 8192;
  mutable std::unordered_map<QString, ShapedText> shaped;
  // The map does not move its entries when it grows, so the returned reference lasts until a later
  // call finds the map full and clears it.
  const ShapedText& Shape(const QString& s) const {
    auto it = shaped.find(s);
    if (it != shaped.end()) return it->second;
    // Clearing comes before the insert, so the entry about to be returned survives.
    if (shaped.size() >= kShapedMax) shaped.clear();
    ShapedText t;
    t.advance = fm.horizontalAdvance(s);
    // Text with control characters such as tab or newline keeps only its advance, and DrawTextAt
    // sends it through drawText instead.
    t.drawable = std::none_of(s.begin(), s.end(), [](QChar c) { return c.unicode() < 0x20; });
    if (t.drawable) {
      t.glyphs.setText(s);
      // Without this, QStaticText guesses the format, and a label such as "<b>" could be taken for
      // markup.
      t.glyphs.setTextFormat(Qt::PlainText);
      t.glyphs.setPerformanceHint(QStaticText::AggressiveCaching);
      t.glyphs.prepare(QTransform(), font);
    }
    return shaped.emplace(s, std::move(t)).first->second;
  }
  // The font must be sized in pixels, as Realise does, because pixelSize() returns -1 for one
  // sized in points. A cell of 23 on a 20 pixel em gives an internal leading of 3.
  explicit RealisedFont(const QFont& q) : font(q), fm(q) {
    m.ascent = fm.ascent();
    m.descent = fm.descent();
    m.height = m.ascent + m.descent;
    int em = q.pixelSize();
    m.internalLeading = std::max(0, m.height - em);
    m.externalLeading = std::max(0, fm.leading());
    m.ave = fm.averageCharWidth();
    m.max = fm.maxWidth();
  }
};

namespace {

// The font realised for this DC's scale (and, for a monochrome target,
// without antialiasing), made once per font, height and kind.
const RealisedFont& RealisedOn(DC* dc, Font* f, bool mono = false) {
  // The sign is dropped here and read again in Realise. The cache key can leave it out because
  // each Font holds its own cache.
  int h = ScaleY(dc, f->lf.lfHeight < 0 ? -f->lf.lfHeight : f->lf.lfHeight);
  // A zero height means a default em of 13 device pixels, whatever the scale of the DC.
  if (f->lf.lfHeight == 0) h = 13;
  auto& slot = f->realised[{h, mono}];
  if (!slot) {
    QFont q = Realise(f, h);
    // This replaces the whole strategy set in Realise, PreferMatch included.
    if (mono) q.setStyleStrategy(QFont::NoAntialias);
    slot = std::make_shared<const RealisedFont>(q);
  }
  return *slot;
}

Metrics MetricsOf(DC* dc, Font* f) { return RealisedOn(dc, f).m; }

// Measuring fills the same cache that DrawTextAt reads, so text measured and then drawn on a
// colour target is shaped once.
int TextWidth(DC* dc, Font* f, const QString& s) { return RealisedOn(dc, f).Shape(s).advance; }

// Draws text with its top-left corner at device (x, y).
// `width` is the text's advance when the caller measured it already.
void DrawTextAt(DC* dc, int x, int y, const QString& s, const QRect* clipTo, bool opaque, int width = -1) {
  QImage* t = dc->target();
  if (!t) return;
  Font* f = CurrentFont(dc);
  bool mono = dc->monoTarget();
  const RealisedFont& rf = RealisedOn(dc, f, mono);
  const QFont& q = rf.font;
  const QFontMetrics& fm = rf.fm;
  if (mono) width = -1;  // measured with the antialiased font
  // Transparent text clipped to a rectangle changes nothing outside it, so
  // it is not measured just to say where it drew.
  bool unmeasured = width < 0 && !opaque && !mono && clipTo && g_fastDrawing;
  const ShapedText& shaped = rf.Shape(s);
  if (width < 0 && !unmeasured) width = shaped.advance;
  // QRect::right() is the last column inside, hence the + 1. With a clip covering 10 to 59 and x
  // at 20, the box is 40 wide and ends at column 59.
  QRect box(x, y, unmeasured ? std::max(0, clipTo->right() + 1 - x) : width, fm.ascent() + fm.descent());
  QRegion clip = dc->clipRegion();
  if (clipTo) clip &= *clipTo;
  // The background goes down before the hook or the painter runs, so both only add glyphs. Pixels
  // are written directly as 32-bit values with no bounds check here, so the clip region must lie
  // within the image.
  if (opaque) {
    QRgb bk = mono ? MonoOf(ToRgb(dc->st.bkColor)) : ToRgb(dc->st.bkColor);
    for (const QRect& c : clip & box) {
      for (int yy = c.top(); yy <= c.bottom(); ++yy) {
        QRgb* line = reinterpret_cast<QRgb*>(t->scanLine(yy));
        for (int xx = c.left(); xx <= c.right(); ++xx) line[xx] = bk;
      }
    }
  }
  // The hook gets the baseline origin, not the top-left corner. Monochrome text bypasses it
  // because the MonoOf pass at the end follows only the painter path.
  if (g_textHook && !mono) {
    const QRgb color = ToRgb(dc->st.textColor);
    if (g_textHook(dc->handle, q, QPoint(x, y + fm.ascent()), s, color, clip)) {
      // The margin of 2 pixels covers glyphs that reach outside their advance box, as slanted ones
      // do.
      dc->changed(box.adjusted(-2, -2, 2, 2));
      return;
    }
  }
  QPainter own;
  QPainter* p = g_fastDrawing ? TextPainter(dc, t) : nullptr;
  if (!p) {
    // An image takes one active painter at a time, so the shared one must let go before a local
    // one begins.
    if (!g_fastDrawing) ReleaseTextPainter();
    own.begin(t);
    p = &own;
  }
  // Clip, font and pen are set on every call because the shared painter still carries the state of
  // the previous text.
  if (clip.rectCount() == 1)
    p->setClipRect(clip.boundingRect());
  else
    p->setClipRegion(clip);
  p->setFont(q);
  QRgb tc = mono ? MonoOf(ToRgb(dc->st.textColor)) : ToRgb(dc->st.textColor);
  p->setPen(QColor(tc));
  if (shaped.drawable && g_fastDrawing)
    p->drawStaticText(QPoint(x, y), shaped.glyphs);  // its top-left corner
  else
    p->drawText(QPoint(x, y + fm.ascent()), s);
  if (p == &own) own.end();
  // Every pixel of the box inside the clip goes through MonoOf, including those the glyphs did not
  // touch.
  if (mono) {
    for (const QRect& c : clip & box)
      for (int yy = c.top(); yy <= c.bottom(); ++yy) {
        QRgb* line = reinterpret_cast<QRgb*>(t->scanLine(yy));
        for (int xx = c.left(); xx <= c.right(); ++xx) line[xx] = MonoOf(line[xx]);
      }
  }
  dc->changed(box.adjusted(-2, -2, 2, 2));
}

}  // namespace

TextHook SetTextHook(TextHook hook) {
  TextHook old = g_textHook;
  g_textHook = hook;
  return old;
}

}  // namespace winui

using namespace winui;

// --- text -------------------------------------------------------------------------------------

namespace {
void TextAt(DC* d, int x, int y, const QString& s, const QRect* clipTo, bool opaque) {
  Font* f = CurrentFont(d);
  Metrics m = MetricsOf(d, f);
  int w = TextWidth(d, f, s);
  UINT a = d->st.textAlign;
  // With TA_UPDATECP the x and y arguments are ignored and the current position is the reference
  // point.
  QPoint p = (a & TA_UPDATECP) ? ToDevice(d, d->st.pos.x, d->st.pos.y) : ToDevice(d, x, y);
  int dx = p.x(), dy = p.y();
  // TA_CENTER contains the TA_RIGHT bit, and TA_BASELINE contains the TA_BOTTOM bit, so the full
  // masks must be compared before the single bits.
  if ((a & TA_CENTER) == TA_CENTER)
    dx -= w / 2;
  else if (a & TA_RIGHT)
    dx -= w;
  if ((a & TA_BASELINE) == TA_BASELINE)
    dy -= m.ascent;
  else if (a & TA_BOTTOM)
    dy -= m.height;
  DrawTextAt(d, dx, dy, s, clipTo, opaque, w);
  // The move starts from the reference point p, not from the aligned dx, and leaves pos.y as it
  // was.
  if (a & TA_UPDATECP) {
    QPoint l = ToLogical(d, p.x() + ((a & TA_RIGHT) ? -w : w), p.y());
    d->st.pos.x = l.x();
  }
}
}  // namespace

BOOL TextOutA(HDC hdc, int x, int y, LPCSTR s, int n) {
  DC* d = DcFromHandle(hdc);
  if (!d || !s || n < 0) return FALSE;
  TextAt(d, x, y, wintext::ToQt(s, n), nullptr, d->st.bkMode == OPAQUE);
  return TRUE;
}

BOOL ExtTextOutA(HDC hdc, int x, int y, UINT opt, const RECT* r, LPCSTR s, UINT n, const INT* dx) {
  DC* d = DcFromHandle(hdc);
  if (!d) return FALSE;
  (void)dx;
  QRect dr;
  if (r) dr = LogicalToDevice(d, r->left, r->top, r->right, r->bottom);
  // The whole rectangle is filled whatever the background mode, and this happens even with no
  // text, so the call can serve as a plain fill.
  if ((opt & ETO_OPAQUE) && r) {
    Brush tmp;
    tmp.color = d->st.bkColor;
    FillRectPixels(d, dr, &tmp, R2_COPYPEN);
  }
  // After ETO_OPAQUE the text is drawn without its own background.
  if (s && n)
    TextAt(d, x, y, wintext::ToQt(s, int(n)), (opt & ETO_CLIPPED) && r ? &dr : nullptr,
           d->st.bkMode == OPAQUE && !(opt & ETO_OPAQUE));
  return TRUE;
}

BOOL GetTextMetricsA(HDC hdc, LPTEXTMETRICA tm) {
  DC* d = DcFromHandle(hdc);
  if (!d || !tm) return FALSE;
  Font* f = CurrentFont(d);
  Metrics m = MetricsOf(d, f);
  // Fields not assigned below, such as tmOverhang, are left at zero.
  memset(tm, 0, sizeof *tm);
  // Metrics are in logical units of the DC.
  auto ly = [&](int v) { return int(std::lround(double(v) * std::abs(d->st.winExt.cy) / std::max(1, std::abs(int(d->st.vpExt.cy))))); };
  auto lx = [&](int v) { return int(std::lround(double(v) * std::abs(d->st.winExt.cx) / std::max(1, std::abs(int(d->st.vpExt.cx))))); };
  tm->tmHeight = ly(m.height);
  tm->tmAscent = ly(m.ascent);
  tm->tmDescent = ly(m.descent);
  tm->tmInternalLeading = ly(m.internalLeading);
  tm->tmExternalLeading = ly(m.externalLeading);
  tm->tmAveCharWidth = lx(m.ave);
  tm->tmMaxCharWidth = lx(m.max);
  tm->tmWeight = f->lf.lfWeight ? f->lf.lfWeight : FW_NORMAL;
  tm->tmDigitizedAspectX = tm->tmDigitizedAspectY = 96;
  tm->tmFirstChar = 0x20;
  tm->tmLastChar = 0xFF;
  tm->tmDefaultChar = 0x1F;
  tm->tmBreakChar = 0x20;
  tm->tmItalic = f->lf.lfItalic;
  tm->tmUnderlined = f->lf.lfUnderline;
  tm->tmStruckOut = f->lf.lfStrikeOut;
  QString fam = MapFace(f->lf.lfFaceName);
  // The low bit means variable pitch, despite its Windows name TMPF_FIXED_PITCH, so the Mono case
  // leaves it clear.
  tm->tmPitchAndFamily = BYTE(fam.contains("Mono") ? FF_MODERN : (fam.contains("Serif") ? FF_ROMAN | 1 : FF_SWISS | 1));
  tm->tmCharSet = f->lf.lfCharSet;
  return TRUE;
}

BOOL GetTextExtentPoint32A(HDC hdc, LPCSTR s, int n, LPSIZE sz) {
  DC* d = DcFromHandle(hdc);
  if (!d || !sz || n < 0 || (n > 0 && !s)) return FALSE;
  Font* f = CurrentFont(d);
  Metrics m = MetricsOf(d, f);
  // An empty string may come with a null pointer; it has width 0 but still the full line height.
  int w = n ? TextWidth(d, f, wintext::ToQt(s, n)) : 0;
  sz->cx = LONG(std::lround(double(w) * std::abs(d->st.winExt.cx) / std::max(1, std::abs(int(d->st.vpExt.cx)))));
  sz->cy = LONG(std::lround(double(m.height) * std::abs(d->st.winExt.cy) / std::max(1, std::abs(int(d->st.vpExt.cy)))));
  return TRUE;
}
BOOL GetTextExtentPointA(HDC hdc, LPCSTR s, int n, LPSIZE sz) { return GetTextExtentPoint32A(hdc, s, n, sz); }

int GetTextFaceA(HDC hdc, int c, LPSTR name) {
  DC* d = DcFromHandle(hdc);
  if (!d) return 0;
  Font* f = CurrentFont(d);
  int len = int(strlen(f->lf.lfFaceName));
  // The size query counts the terminator, while the copy below returns the length without it. For
  // "Arial" the query gives 6, and a buffer of 4 receives "Ari" and returns 3.
  if (!name) return len + 1;
  if (c <= 0) return 0;
  int n = std::min(len, c - 1);
  memcpy(name, f->lf.lfFaceName, size_t(n));
  name[n] = 0;
  return n;
}

namespace {

// Expands tabs to the next multiple of the tab width (in pixels).
QString ExpandTabs(const QString& s, int tabPx, const QFontMetrics& fm) {
  QString out;
  int x = 0;
  for (QChar c : s) {
    if (c == '\t') {
      // With stops every 40 pixels, x = 15 goes to 40 and x = 40 goes on to 80. Whole spaces are
      // added, so 7 pixel spaces from 15 end at 43. A width of 0 drops the tab.
      int next = tabPx > 0 ? (x / tabPx + 1) * tabPx : x;
      while (x < next) {
        out += ' ';
        int sp = fm.horizontalAdvance(' ');
        // A space without width would never reach the stop, and the loop would not end.
        if (sp <= 0) break;
        x += sp;
      }
    } else {
      out += c;
      x += fm.horizontalAdvance(c);
    }
  }
  return out;
}

}  // namespace

// The text becomes a list of lines first, which is then either measured or drawn. The buffer is
// only read, which is what lets DrawTextA cast away const.
int DrawTextExA(HDC hdc, LPSTR text, int n, LPRECT r, UINT fmt, LPDRAWTEXTPARAMS params) {
  DC* d = DcFromHandle(hdc);
  if (!d || !text || !r) return 0;
  if (n < 0) n = int(strlen(text));
  QString s = wintext::ToQt(text, n);
  Font* f = CurrentFont(d);
  const RealisedFont& rf = RealisedOn(d, f);
  const QFontMetrics& fm = rf.fm;
  Metrics m = rf.m;
  int lineH = m.height + ((fmt & DT_EXTERNALLEADING) ? m.externalLeading : 0);
  // Prefix characters: "&x" underlines x (drawn without the underline here), "&&" is "&".
  if (!(fmt & DT_NOPREFIX)) {
    QString o;
    for (int i = 0; i < s.size(); ++i) {
      if (s[i] == '&' && i + 1 < s.size()) {
        ++i;
      } else if (s[i] == '&') {
        // A lone "&" at the very end has nothing to mark and is dropped.
        continue;
      }
      o += s[i];
    }
    s = o;
  }
  int tabChars = (fmt & DT_TABSTOP) ? int((fmt >> 8) & 0xFF) : 8;
  // A positive iTabLength overrides both the flag bits and the default of 8. The unit is the
  // average character width, so 8 at 7 pixels makes 56.
  if (params && params->iTabLength > 0) tabChars = params->iTabLength;
  int tabPx = tabChars * m.ave;
  QRect dr = LogicalToDevice(d, r->left, r->top, r->right, r->bottom);
  int width = dr.width();
  std::vector<QString> lines;
  if (fmt & DT_SINGLELINE) {
    QString one = s;
    one.replace('\r', ' ').replace('\n', ' ');
    lines.push_back((fmt & DT_EXPANDTABS) ? ExpandTabs(one, tabPx, fm) : one);
  } else {
    QString norm = s;
    // The pairs must go first, or each "\r\n" would turn into two line breaks.
    norm.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace('\r', '\n');
    const QStringList paras = norm.split('\n');
    // Tabs are expanded from the start of the line they end up on.
    auto expand = [&](const QString& l) { return (fmt & DT_EXPANDTABS) ? ExpandTabs(l, tabPx, fm) : l; };
    auto blank = [](QChar c) { return c == ' ' || c == '\t'; };
    auto trimmed = [&](QString l) {
      while (!l.isEmpty() && blank(l.back())) l.chop(1);
      return l;
    };
    for (const QString& para : paras) {
      if (!(fmt & DT_WORDBREAK)) {
        lines.push_back(expand(para));
        continue;
      }
      // Break at blanks so that each line fits; a word wider than the
      // rectangle stays whole on its own line. The blanks between words
      // stay as typed (runs and tabs too); those where a line breaks go.
      QString cur;
      // Each round takes the word from i to j and the blanks from j to k.
      int i = 0;
      while (i < para.size()) {
        int j = i;
        while (j < para.size() && !blank(para[j])) ++j;
        int k = j;
        while (k < para.size() && blank(para[k])) ++k;
        const QString word = para.mid(i, j - i);
        // At 10 pixels a character and a width of 70, "ab cd efg" needs 90, so "ab cd" is pushed
        // and "efg" starts the next line. The check on trimmed(cur) prevents an empty line before
        // a first word that is too wide.
        if (!word.isEmpty() && !trimmed(cur).isEmpty() && fm.horizontalAdvance(expand(cur + word)) > width) {
          lines.push_back(expand(trimmed(cur)));
          cur = word;
        } else {
          cur += word;
        }
        // Blanks are added after the fit test, so they never force a break themselves.
        cur += para.mid(j, k - j);
        i = k;
      }
      // An empty paragraph still adds a line here, which keeps blank lines in the total height.
      lines.push_back(expand(cur));
    }
  }
  int maxW = 0;
  if (fmt & DT_CALCRECT)
    for (auto& l : lines) maxW = std::max(maxW, fm.horizontalAdvance(l));
  int totalH = int(lines.size()) * lineH;
  auto toLogicalH = [&](int v) {
    return int(std::lround(double(v) * std::abs(d->st.winExt.cy) / std::max(1, std::abs(int(d->st.vpExt.cy)))));
  };
  // Only right and bottom of r change, and nothing is drawn. With DT_WORDBREAK the incoming width
  // decides the breaks, then right moves to the longest resulting line.
  if (fmt & DT_CALCRECT) {
    int lw = int(std::lround(double(maxW) * std::abs(d->st.winExt.cx) / std::max(1, std::abs(int(d->st.vpExt.cx)))));
    if ((fmt & DT_SINGLELINE) || !(fmt & DT_WORDBREAK) || lw > r->right - r->left)
      r->right = r->left + lw;
    else if (fmt & DT_WORDBREAK)
      r->right = r->left + lw;
    r->bottom = r->top + toLogicalH(totalH);
    return toLogicalH(totalH);
  }
  int y = dr.top();
  // Vertical alignment applies to single lines only; a 16 pixel line centred in a height of 30
  // starts 7 down.
  if (fmt & DT_SINGLELINE) {
    if (fmt & DT_VCENTER) y = dr.top() + (dr.height() - lineH) / 2;
    else if (fmt & DT_BOTTOM) y = dr.bottom() + 1 - lineH;
  }
  bool opaque = d->st.bkMode == OPAQUE;
  for (auto& l : lines) {
    // Left-aligned text needs no measuring before it is drawn.
    int w = (fmt & (DT_CENTER | DT_RIGHT)) || !g_fastDrawing ? fm.horizontalAdvance(l) : -1;
    int x = dr.left();
    if (fmt & DT_CENTER) x = dr.left() + (width - w) / 2;
    else if (fmt & DT_RIGHT) x = dr.left() + width - w;
    DrawTextAt(d, x, y, l, (fmt & DT_NOCLIP) ? nullptr : &dr, opaque, w);
    y += lineH;
  }
  return toLogicalH(totalH);
}

int DrawTextA(HDC hdc, LPCSTR text, int n, LPRECT r, UINT fmt) {
  return DrawTextExA(hdc, const_cast<LPSTR>(text), n, r, fmt, nullptr);
}

namespace winui {

// Returning x itself means there is no further stop, which TabbedTextOutA tests for.
int NextTabStop(int x, int origin, int nTabs, const INT* tabs, int defaultStep) {
  auto every = [&](int step) {
    step = std::max(1, step);
    int from = x - origin;
    // Floor division: text may start left of the origin.
    int k = from >= 0 ? from / step + 1 : -((-from) / step);
    // The result must lie strictly past x. With origin 0 and step 50, x = -50 gives k = -1, which
    // is x itself, so k moves to 0.
    if (origin + k * step <= x) ++k;
    return origin + k * step;
  };
  if (nTabs <= 0 || !tabs) return every(defaultStep);
  if (nTabs == 1) return every(tabs[0]);
  // The first stop past x wins, so the list has to be in ascending order; its entries count from
  // origin.
  for (int k = 0; k < nTabs; ++k)
    if (origin + tabs[k] > x) return origin + tabs[k];
  return x;
}

}  // namespace winui

LONG TabbedTextOutA(HDC hdc, int x, int y, LPCSTR s, int n, int nTabs, const INT* tabs, int origin) {
  DC* d = DcFromHandle(hdc);
  if (!d || !s || n < 0) return 0;
  Font* f = CurrentFont(d);
  Metrics m = MetricsOf(d, f);
  const QFontMetrics& fm = RealisedOn(d, f).fm;
  int cx = x;
  int start = 0;
  for (int i = 0; i <= n; ++i) {
    // The end test comes first so that s[n] is not read, and running to n inclusive outputs the
    // part after the last tab.
    if (i == n || s[i] == '\t') {
      QString part = wintext::ToQt(s + start, i - start);
      TextOutA(hdc, cx, y, s + start, i - start);
      cx += fm.horizontalAdvance(part);
      if (i < n) {
        int next = winui::NextTabStop(cx, origin, nTabs, tabs, 8 * m.ave);
        // Past the last stop a tab is one space wide.
        cx = next > cx ? next : cx + fm.horizontalAdvance(' ');
      }
      start = i + 1;
    }
  }
  // The low word holds the total advance, tabs included, and the high word the line height.
  return MAKELONG(WORD(cx - x), WORD(m.height));
}

