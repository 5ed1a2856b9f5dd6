// Pixel counts for tests that look at drawn or printed pages.
#pragma once
#include <QImage>
#include <QRect>

namespace wintest {

// Pixels darker than mid-grey in a rectangle of the image (clipped to it).
inline int DarkPixels(const QImage& img, QRect r) {
  int n = 0;
  r = r.intersected(img.rect());
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      if (qGray(img.pixel(x, y)) < 128) ++n;
  return n;
}

}  // namespace wintest
