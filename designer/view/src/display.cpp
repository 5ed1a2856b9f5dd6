/*
 * Keeps a display object on its model's list for exactly its own lifetime, so the model must
 * outlive it, and answers hit tests on the bounds with all four edges counted as inside.
 */
#include <view/display.h>

DisplayObject::DisplayObject(ObjectChild* pane, UIObject* model, const RECT& bounds)
    : m_pPane(pane), m_pModel(model), m_rcBounds(bounds) {
  if (m_pModel) m_pModel->AddDisplayObject(this);
}

DisplayObject::~DisplayObject() {
  if (m_pModel) m_pModel->RemoveDisplayObject(this);
}

int DisplayObject::OnMouse(int, int, int) { return 0; }
void DisplayObject::Draw(HDC, const PrintPlacement*, const RECT*) {}

int DisplayObject::IntersectsRect(const RECT& r) const { return RectsMeet(m_rcBounds, r); }

int DisplayObject::ContainsPoint(int x, int y) const {
  return m_rcBounds.left <= x && x <= m_rcBounds.right && m_rcBounds.top <= y && y <= m_rcBounds.bottom;
}
