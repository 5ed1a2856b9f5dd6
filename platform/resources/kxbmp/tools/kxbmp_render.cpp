// Renders the designer's bitmaps from their vector sources at build time.
//
//   kxbmp-render <icons.tsv> <svg folder> <out folder> [--sheet <sheet.png>]
//
// The table names each bitmap and what it is drawn from, one a line:
//   bitmap <name> <icon> [<badge>]   a 40 x 40 palette bitmap named <name>
//   strip  <id>   <icon> [<badge>]   the next 40 x 40 image of the block
//                                    icon strip <id> (magenta transparent)
//   tool   <id>   <image>            the next 16 x 15 image of the tool-bar
//                                    strip <id> (light grey transparent)
// Icons are <svg folder>/<icon>.svg, badges <svg folder>/badge/<badge>.svg
// (drawn small at the bottom right), tool images <svg folder>/tool/<image>.svg.
// Writes 24-bit BMP files and the resource script kxbmp.rc that lists them;
// with --sheet, also a picture of every bitmap with its name.
#include <QColor>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QTextStream>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

struct Entry {
  QString kind, id, icon, badge;
};

QColor kMagenta(255, 0, 255), kSilver(192, 192, 192), kWhite(255, 255, 255);

bool Fail(const QString& what) {
  std::fprintf(stderr, "kxbmp-render: %s\n", what.toLocal8Bit().constData());
  return false;
}

// Draws the source into a w x h image over the background colour. With a mask
// colour, pixels the drawing leaves mostly clear take that colour exactly and
// the rest are made opaque over white, so the transparent colour never blends
// into an edge.
bool Draw(QImage& out, int x, int y, int w, int h, const QString& svg, const QString& badge, const QColor& bg,
          bool masked) {
  QSvgRenderer r(svg);
  if (!r.isValid()) return Fail("cannot read " + svg);
  QImage layer(w, h, QImage::Format_ARGB32_Premultiplied);
  layer.fill(Qt::transparent);
  {
    QPainter p(&layer);
    p.setRenderHint(QPainter::Antialiasing);
    r.render(&p, QRectF(0, 0, w, h));
    if (!badge.isEmpty()) {
      QSvgRenderer b(badge);
      if (!b.isValid()) return Fail("cannot read " + badge);
      const double s = w * 0.42;
      b.render(&p, QRectF(w - s - 0.5, h - s - 0.5, s, s));
    }
  }
  const QImage argb = layer.convertToFormat(QImage::Format_ARGB32);
  for (int j = 0; j < h; ++j) {
    for (int i = 0; i < w; ++i) {
      const QRgb c = argb.pixel(i, j);
      const int a = qAlpha(c);
      QColor px;
      if (masked && a < 110) {
        px = bg;
      } else {
        const QColor under = masked ? kWhite : bg;
        auto mix = [&](int v, int u) { return (v * a + u * (255 - a)) / 255; };
        px = QColor(mix(qRed(c), under.red()), mix(qGreen(c), under.green()), mix(qBlue(c), under.blue()));
      }
      out.setPixelColor(x + i, y + j, px);
    }
  }
  return true;
}

bool WriteBmp(const QImage& im, const QString& path) {
  const int w = im.width(), h = im.height();
  const int stride = (w * 3 + 3) & ~3;
  QByteArray data;
  auto u16 = [&](unsigned v) { data.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)); };
  auto u32 = [&](unsigned v) { u16(v & 0xFFFF); u16(v >> 16); };
  data.append("BM");
  u32(54 + stride * h);
  u32(0);
  u32(54);
  u32(40);
  u32(w);
  u32(h);
  u16(1);
  u16(24);
  u32(0);
  u32(stride * h);
  u32(2835);
  u32(2835);
  u32(0);
  u32(0);
  for (int y = h - 1; y >= 0; --y) {
    for (int x = 0; x < w; ++x) {
      const QRgb c = im.pixel(x, y);
      data.append(char(qBlue(c))).append(char(qGreen(c))).append(char(qRed(c)));
    }
    for (int k = w * 3; k < stride; ++k) data.append('\0');
  }
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size()) return Fail("cannot write " + path);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  if (argc != 4 && !(argc == 6 && std::string(argv[4]) == "--sheet")) {
    std::fprintf(stderr, "usage: kxbmp-render <icons.tsv> <svg folder> <out folder> [--sheet <sheet.png>]\n");
    return 2;
  }
  const QString table = argv[1], svg = argv[2], out = argv[3];
  QFile tf(table);
  if (!tf.open(QIODevice::ReadOnly | QIODevice::Text)) return Fail("cannot read " + table), 1;
  std::vector<Entry> entries;
  QTextStream ts(&tf);
  for (int line = 1; !ts.atEnd(); ++line) {
    const QString text = ts.readLine().trimmed();
    if (text.isEmpty() || text.startsWith('#')) continue;
    const QStringList f = text.split(QRegularExpression("\\s+"));
    if (f.size() < 3 || (f[0] != "bitmap" && f[0] != "strip" && f[0] != "tool"))
      return Fail(QString("%1:%2: bad line").arg(table).arg(line)), 1;
    entries.push_back({f[0], f[1], f[2], f.size() > 3 && f[3] != "-" ? f[3] : QString()});
  }

  // The strips first, in table order, then each named bitmap.
  std::map<QString, std::vector<const Entry*>> strips, tools;
  for (const Entry& e : entries) {
    if (e.kind == "strip") strips[e.id].push_back(&e);
    if (e.kind == "tool") tools[e.id].push_back(&e);
  }
  auto badge_of = [&](const Entry& e) { return e.badge.isEmpty() ? QString() : svg + "/badge/" + e.badge + ".svg"; };
  QString rc = "// The designer's bitmaps, rendered from their vector sources by kxbmp-render.\n";
  std::vector<std::pair<QString, QImage>> shown;
  for (const auto& [id, list] : strips) {
    QImage im(40 * int(list.size()), 40, QImage::Format_RGB32);
    for (std::size_t k = 0; k < list.size(); ++k)
      if (!Draw(im, 40 * int(k), 0, 40, 40, svg + "/" + list[k]->icon + ".svg", badge_of(*list[k]), kMagenta, true))
        return 1;
    const QString name = "blockicons" + id + ".bmp";
    if (!WriteBmp(im, out + "/" + name)) return 1;
    rc += id + " BITMAP \"" + name + "\"\n";
    for (std::size_t k = 0; k < list.size(); ++k) shown.push_back({id + "." + QString::number(k), im.copy(40 * int(k), 0, 40, 40)});
  }
  for (const auto& [id, list] : tools) {
    QImage im(16 * int(list.size()), 15, QImage::Format_RGB32);
    for (std::size_t k = 0; k < list.size(); ++k)
      if (!Draw(im, 16 * int(k), 0, 16, 15, svg + "/tool/" + list[k]->icon + ".svg", QString(), kSilver, true)) return 1;
    const QString name = "toolbar" + id + ".bmp";
    if (!WriteBmp(im, out + "/" + name)) return 1;
    rc += id + " BITMAP \"" + name + "\"\n";
    for (std::size_t k = 0; k < list.size(); ++k) shown.push_back({id + "." + QString::number(k), im.copy(16 * int(k), 0, 16, 15)});
  }
  for (const Entry& e : entries) {
    if (e.kind != "bitmap") continue;
    QImage im(40, 40, QImage::Format_RGB32);
    if (!Draw(im, 0, 0, 40, 40, svg + "/" + e.icon + ".svg", badge_of(e), kWhite, false)) return 1;
    const QString name = e.id.toLower() + ".bmp";
    if (!WriteBmp(im, out + "/" + name)) return 1;
    rc += e.id + " BITMAP \"" + name + "\"\n";
    shown.push_back({e.id, im});
  }
  QFile rf(out + "/kxbmp.rc");
  if (!rf.open(QIODevice::WriteOnly) || rf.write(rc.toUtf8()) < 0) return Fail("cannot write kxbmp.rc"), 1;

  if (argc == 6) {
    // Every bitmap twice its size with its name under it.
    const int cols = 10, cw = 120, ch = 112;
    const int rows = int((shown.size() + cols - 1) / cols);
    QImage sheet(cols * cw, rows * ch, QImage::Format_RGB32);
    sheet.fill(QColor(236, 236, 236));
    QPainter p(&sheet);
    QFont font = p.font();
    font.setPixelSize(10);
    p.setFont(font);
    for (std::size_t k = 0; k < shown.size(); ++k) {
      const int x = int(k % cols) * cw, y = int(k / cols) * ch;
      const QImage& im = shown[k].second;
      const int sw = im.width() > 80 ? 80 : im.width() * 2, sh = im.height() * sw / im.width();
      p.drawImage(QRect(x + (cw - sw) / 2, y + 8, sw, sh), im);
      p.drawText(QRect(x, y + 92, cw, 16), Qt::AlignHCenter, shown[k].first);
    }
    p.end();
    if (!sheet.save(argv[5])) return Fail(QString("cannot write ") + argv[5]), 1;
  }
  return 0;
}
