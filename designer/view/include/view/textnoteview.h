// Text notes in place: the edit control over a note while the user types
// its text, with a sizing frame to make the note larger or smaller.
#pragma once
#include <windows.h>

#include <flow/textnote.h>

namespace kxview {

// The in-place edit control of a note (kept in the note's text base while
// it is edited).
class NoteEdit : public flow::NoteEditor {
 public:
  explicit NoteEdit(HWND edit, HFONT font) : m_hEdit(edit), m_hFont(font) {}
  ~NoteEdit() override;
  HWND Window() const { return m_hEdit; }

 private:
  HWND m_hEdit;
  HFONT m_hFont;
};

// KXTextBase::BeginEditAt: the control over the given rectangle (window
// coordinates) or the stored one, widened by the frame on every side.
bool BeginNoteEditAt(flow::KXTextBase& base, HWND parent, bool useStored, int left, int top, int right, int bottom,
                     int zoom);
// KXTextBase::BeginEdit; false when the control cannot be made.
bool BeginNoteEdit(flow::KXTextBase& base, HWND parent, int x, int y, int width, int height, int zoom);
// KXTextBase::EndEdit: the text back into the note, the control's rectangle
// (less its frame, at least four frame widths and heights) into the note's
// rectangle (store) or to the caller.
void EndNoteEdit(flow::KXTextBase& base, bool store, RECT* out);
bool IsInNoteEdit(const flow::KXTextBase& base, int x, int y);
HWND NoteEditWindow(const flow::KXTextBase& base);

}  // namespace kxview
