// The designer's named fonts, brushes, pens and bitmaps.
#pragma once
#include <windows.h>

#include <kx/object.h>

#include <vector>

// Rows of the built-in tables.
struct FontTableRow {
  const char* name;
  const char* face;  // null ends the table
  SHORT height;
  SHORT weight;
};
struct BrushTableRow {
  const char* name;  // null ends the table
  COLORREF color;
};
struct PenTableRow {
  const char* name;  // null ends the table
  SHORT style;
  SHORT width;
  COLORREF color;
};
extern const FontTableRow g_FontTable[];
extern const BrushTableRow g_BrushTable[];
extern PenTableRow g_PenTable[];  // the "divider" width is set at start-up
// Sets the width of the "divider" row to the border height.
void SetDividerPenWidth(PenTableRow* table);

// The element classes answer the container library's questions the same way.
class NamedObject : public KXObject {
 public:
  virtual int IsA() const { return 0; }
  virtual const char* nameOf() const = 0;
  virtual unsigned hashValue() const { return 0; }
  virtual int isEqual(const NamedObject& o) const { return this == &o; }
  virtual void printOn() const {}
};

class FontObject;

// A size of a font, measured on the screen the first time one of the
// font's sizes is read (a font made for a given device is measured on it at
// once). Reads as an int.
class FontMetric {
 public:
  explicit FontMetric(const FontObject* font) : m_pFont(font) {}
  operator int() const;

 private:
  friend class FontObject;
  const FontObject* m_pFont;
  mutable int m_nValue = 0;
};

class FontObject : public NamedObject {
 public:
  FontObject(const char* name, const char* face, int height, int weight, BYTE italic, HDC hdc);
  FontObject(const char* name, const FontObject& other);
  ~FontObject() override;
  FontObject(const FontObject&) = delete;
  FontObject& operator=(const FontObject&) = delete;
  const char* nameOf() const override { return "FONTOBJECT"; }
  // The font dialog on this font; a new font of this name, or null.
  FontObject* Choose(HWND owner) const;

  char* m_pszName = nullptr;
  HFONT m_hFont = nullptr;
  char* m_pszFace = nullptr;
  FontMetric m_nCharHeight{this};
  FontMetric m_nAveCharWidth{this};
  FontMetric m_nInternalLeading{this};
  FontMetric m_nWeight{this};
  int m_nRequestedHeight = 0;
  BYTE m_bItalic = 0;

 private:
  friend class FontMetric;
  void Make(const char* face, int height, int weight, BYTE italic, HDC hdc);
  // Measures the sizes on the device, the screen when it is null.
  void Measure(HDC hdc) const;
  mutable bool m_bMeasured = false;
};

class BrushObject : public NamedObject {
 public:
  BrushObject(HBRUSH h, COLORREF c, const char* name) : m_hBrush(h), m_crColor(c), m_pszName(name) {}
  ~BrushObject() override;
  const char* nameOf() const override { return "BRUSHOBJECT"; }
  HBRUSH m_hBrush;
  COLORREF m_crColor;
  const char* m_pszName;
};

class PenObject : public NamedObject {
 public:
  PenObject(HPEN h, const char* name) : m_hPen(h), m_pszName(name) {}
  ~PenObject() override;
  const char* nameOf() const override { return "BRUSHOBJECT"; }
  HPEN m_hPen;
  const char* m_pszName;
};

class BitmapObject : public NamedObject {
 public:
  explicit BitmapObject(const char* name);
  ~BitmapObject() override;
  BitmapObject(const BitmapObject&) = delete;
  BitmapObject& operator=(const BitmapObject&) = delete;
  const char* nameOf() const override { return "BRUSHOBJECT"; }
  HBITMAP GetScaled(int width, int height);
  HBITMAP MakeScaledCopy(int width, int height);

  struct Entry {
    HBITMAP hBitmap;
    int width;
    int height;
  };
  char* m_pszName = nullptr;
  Entry m_entries[5] = {};
  int m_nLast = 0;
};

// An array that owns (deletes) its elements, lower bound 0, growing in steps.
template <class T>
class OwningArray {
 public:
  OwningArray(int upper, int delta) : m_nDelta(delta) { m_items.reserve(size_t(upper + 1)); }
  ~OwningArray() { Flush(); }
  OwningArray(const OwningArray&) = delete;
  OwningArray& operator=(const OwningArray&) = delete;
  void Add(T* t) {
    if (m_items.size() == m_items.capacity()) m_items.reserve(m_items.capacity() + size_t(m_nDelta));
    m_items.push_back(t);
  }
  int GetItemsInContainer() const { return int(m_items.size()); }
  int Capacity() const { return int(m_items.capacity()); }
  T* operator[](int i) const { return m_items[size_t(i)]; }
  // Removes and deletes the element.
  void Destroy(int i) {
    delete m_items[size_t(i)];
    m_items.erase(m_items.begin() + i);
  }
  void Flush() {
    for (T* t : m_items) delete t;
    m_items.clear();
  }

 protected:
  std::vector<T*> m_items;
  int m_nDelta;
};

class Fonts : public OwningArray<FontObject> {
 public:
  explicit Fonts(const FontTableRow* table);
  void Add(FontObject* font, int replace);
  FontObject* Find(const char* name) const;
};

class Brushes : public OwningArray<BrushObject> {
 public:
  explicit Brushes(const BrushTableRow* table);
  BrushObject* Find(const char* name) const;
};

class Pens : public OwningArray<PenObject> {
 public:
  explicit Pens(const PenTableRow* table);
  PenObject* Find(const char* name) const;
};

class BitmapList : public OwningArray<BitmapObject> {
 public:
  BitmapList() : OwningArray<BitmapObject>(20, 5) {}
  BitmapObject* Get(const char* name);
};
// The flow and page code name the list of named bitmaps so.
using Bitmaps = BitmapList;
