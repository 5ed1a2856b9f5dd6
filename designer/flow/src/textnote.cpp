/*
 * Keeps a text note's rectangle, text and font for a page; changing the rectangle or text marks
 * the note modified, while changing the font does not.
 */
#include <flow/textnote.h>

#include <kx/named.h>

#include <flow/program.h>

namespace flow {

NoteEditor::~NoteEditor() = default;
KXTextBase::~KXTextBase() = default;

KXTextUI::KXTextUI() = default;

KXTextUI::KXTextUI(Page* page, int left, int right, int top, int bottom, FontObject* font) {
  owner_ = page;
  base_.left = left;
  base_.right = right;
  base_.top = top;
  base_.bottom = bottom;
  SetFont(font);
}

KXTextUI::~KXTextUI() {
  id_ = -1;
  base_.edit.reset();
  delete font_;
}

Page* KXTextUI::GetPage() const { return static_cast<Page*>(owner_); }
// A note without an owner yields null, so callers must check.
Program* KXTextUI::GetProgram() const { return owner_ ? owner_->GetProgram() : nullptr; }

void KXTextUI::GetRect(int& left, int& right, int& top, int& bottom) const {
  left = base_.left;
  right = base_.right;
  top = base_.top;
  bottom = base_.bottom;
}

void KXTextUI::SetRect(int left, int right, int top, int bottom) {
  base_.left = left;
  base_.right = right;
  base_.top = top;
  base_.bottom = bottom;
  SetModified();
}

void KXTextUI::SetText(const char* text) {
  // Null text is stored as an empty string.
  base_.text = text ? text : "";
  SetModified();
}

// Takes ownership of the font, which the destructor deletes.
void KXTextUI::SetFont(FontObject* font) {
  // Without this return, passing the current font again would delete it and then store the
  // dangling pointer.
  if (font == font_) return;
  delete font_;
  font_ = font;
  base_.font = font ? font->m_hFont : nullptr;
}

}  // namespace flow
