/*
 * Lets the user edit a note on the page in place. A double click on the drawn note leads to
 * EditChild::BeginNoteEdit, which lays a Windows edit control over it; EditChild::EndNoteEdit
 * later reads text and frame back into the model. The kxview functions work in the parent window's
 * pixels on the control held by base.edit, while EditChild converts units and remembers which note
 * is open.
 */
#include <view/displayobjects.h>
#include <view/editchild.h>
#include <view/textnoteview.h>
#include <view/viewhost.h>

#include <flow/textnote.h>

#include <kx/named.h>

#include <algorithm>
#include <string>

#include "named_sets.h"

namespace kxview {

namespace {
constexpr int kNoteTextLimit = 2048;
int FrameW() { return GetSystemMetrics(SM_CXFRAME); }
int FrameH() { return GetSystemMetrics(SM_CYFRAME); }
}  // namespace

// A parent window destroys its children, so the handle may already be dead here. The window goes
// before the font, which it uses but does not own.
NoteEdit::~NoteEdit() {
  if (m_hEdit && IsWindow(m_hEdit)) DestroyWindow(m_hEdit);
  if (m_hFont) DeleteObject(m_hFont);
}

// The rectangle is the text area and the sizing frame lies outside it. With a frame of 4, left 100
// and right 300 give x 96 and width 208; EndNoteEdit takes the same 4 off again.
bool BeginNoteEditAt(flow::KXTextBase& base, HWND parent, bool useStored, int left, int top, int right, int bottom,
                     int zoom) {
  if (useStored) {
    left = base.left, top = base.top, right = base.right, bottom = base.bottom;
  }
  int x = left - FrameW(), y = top - FrameH();
  return BeginNoteEdit(base, parent, x, y, right - left + 2 * FrameW(), bottom - top + 2 * FrameH(), zoom);
}

bool BeginNoteEdit(flow::KXTextBase& base, HWND parent, int x, int y, int width, int height, int zoom) {
  base.edit.reset();
  HWND edit = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE | WS_THICKFRAME | ES_MULTILINE | ES_AUTOVSCROLL, x,
                              y, width, height, parent, nullptr, nullptr, nullptr);
  if (!edit) return false;
  HFONT font = nullptr;
  LOGFONTA lf{};
  if (base.font && GetObjectA(base.font, sizeof lf, &lf)) {
    // Zoom is a percentage: a height of -16 at zoom 50 becomes -8. Only this copy is scaled,
    // base.font stays as it is.
    lf.lfHeight = lf.lfHeight * zoom / 100;
    font = CreateFontIndirectA(&lf);
    if (font) SendMessageA(edit, WM_SETFONT, WPARAM(font), FALSE);
  }
  // From here NoteEdit owns both handles, and resetting base.edit frees them.
  base.edit = std::make_unique<NoteEdit>(edit, font);
  // This limits typing only; a longer stored text is still loaded whole by SetWindowTextA.
  SendMessageA(edit, EM_LIMITTEXT, kNoteTextLimit, 0);
  SetWindowTextA(edit, base.text.c_str());
  LPARAM at = MAKELPARAM(2 * FrameW(), 2 * FrameH());
  // A simulated click sets the caret near the top left corner. The button-up must follow, or the
  // control would keep the mouse captured.
  SendMessageA(edit, WM_LBUTTONDOWN, MK_LBUTTON, at);
  SendMessageA(edit, WM_LBUTTONUP, 0, at);
  // The user types into the note at once.
  SetFocus(edit);
  return true;
}

HWND NoteEditWindow(const flow::KXTextBase& base) {
  auto* e = dynamic_cast<NoteEdit*>(base.edit.get());
  return e ? e->Window() : nullptr;
}

// Without an open control, out is left untouched, so the caller must initialise it.
void EndNoteEdit(flow::KXTextBase& base, bool store, RECT* out) {
  HWND edit = NoteEditWindow(base);
  if (!edit) {
    base.edit.reset();
    return;
  }
  int n = GetWindowTextLengthA(edit);
  // One extra character holds the terminating null that GetWindowTextA writes; the resize below
  // drops it.
  std::string text(size_t(std::max(0, n)) + 1, '\0');
  GetWindowTextA(edit, text.data(), n + 1);
  text.resize(size_t(std::max(0, n)));
  base.text = text;
  RECT r;
  GetWindowRect(edit, &r);
  POINT tl{r.left, r.top}, br{r.right, r.bottom};
  HWND parent = GetParent(edit);
  ScreenToClient(parent, &tl);
  ScreenToClient(parent, &br);
  RECT in{tl.x + FrameW(), tl.y + FrameH(), br.x - FrameW(), br.y - FrameH()};
  // A frame dragged too small grows to the right and down, keeping its top left corner: with a
  // frame of 4 the text area is at least 16 wide.
  if (in.right - in.left < 4 * FrameW()) in.right = in.left + 4 * FrameW();
  if (in.bottom - in.top < 4 * FrameH()) in.bottom = in.top + 4 * FrameH();
  // Storing puts pixels straight into the note. EditChild passes false and converts them to page
  // units itself.
  if (store) {
    base.left = in.left, base.top = in.top, base.right = in.right, base.bottom = in.bottom;
  } else if (out) {
    *out = in;
  }
  base.edit.reset();
}

bool IsInNoteEdit(const flow::KXTextBase& base, int x, int y) {
  HWND edit = NoteEditWindow(base);
  if (!edit) return false;
  RECT r;
  GetWindowRect(edit, &r);
  POINT tl{r.left, r.top}, br{r.right, r.bottom};
  ScreenToClient(GetParent(edit), &tl);
  ScreenToClient(GetParent(edit), &br);
  // The control's frame counts as inside; the right and bottom edges do not.
  return x >= tl.x && x < br.x && y >= tl.y && y < br.y;
}

}  // namespace kxview

// --- the note's display object ------------------------------------------------------

KXTextDObj::KXTextDObj(ObjectChild* pane, flow::KXTextUI* note, const RECT& bounds) : DisplayObject(pane, note, bounds) {}

flow::KXTextUI* KXTextDObj::Note() const { return static_cast<flow::KXTextUI*>(m_pModel); }

int KXTextDObj::OnMouse(int, int, int event) {
  if (event != kMouseLeftDblClk && event != kMouseCtrlLeftDblClk) return 0;
  auto* e = dynamic_cast<EditChild*>(m_pPane);
  if (!e) return 0;
  e->BeginNoteEdit(Note());  // this object leaves the view
  return 1;
}

void KXTextDObj::Draw(HDC dc, const PrintPlacement*, const RECT*) {
  flow::KXTextUI* n = Note();
  FontObject* f = n->GetFont();
  HGDIOBJ oldFont = f ? ::SelectObject(dc, f->m_hFont) : nullptr;
  int oldMode = SetBkMode(dc, TRANSPARENT);
  COLORREF oldText = SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  if (m_pPane->IsSelected(n)) FrameRect(dc, &m_rcBounds, kxview::BrushOr("text_note", BLACK_BRUSH));
  RECT r = m_rcBounds;
  // DT_EDITCONTROL wraps lines as a multiline edit control does, and DT_NOPREFIX shows an
  // ampersand as typed.
  DrawTextA(dc, n->GetText(), -1, &r, DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX | DT_EDITCONTROL);
  SetTextColor(dc, oldText);
  SetBkMode(dc, oldMode);
  if (oldFont) ::SelectObject(dc, oldFont);
}

const char* KXTextDObj::GetHoverText() { return kxview::NoteHoverText(Note()->GetText()); }

// --- the page editor's part -----------------------------------------------------------

void EditChild::BeginNoteEdit(flow::KXTextUI* note) {
  if (!note || !HWindow) return;
  // Must come before FindView: if this same note is being edited, its view is back only once that
  // edit has ended.
  EndNoteEdit();
  DisplayObject* v = FindView(note, kTextDObjId, this);
  if (!v) return;
  POINT p[2] = {{v->m_rcBounds.left, v->m_rcBounds.top}, {v->m_rcBounds.right, v->m_rcBounds.bottom}};
  LogicalToDevice(p, 2);
  if (!kxview::BeginNoteEditAt(note->Base(), HWindow, false, p[0].x, p[0].y, p[1].x, p[1].y, m_nZoom)) return;
  // Kept in pixels, so that EndNoteEdit can tell which edges the user moved.
  m_rcEditStart = RECT{p[0].x, p[0].y, p[1].x, p[1].y};
  m_pEditedNote = note;
  m_nMouseMode = kMouseNoteEdit;
  UpdateObject(note, 5, 0);
}

void EditChild::EndNoteEdit() {
  flow::KXTextUI* note = m_pEditedNote;
  if (!note) return;
  // Cleared first, so a nested call made while the control is being destroyed returns at once.
  m_pEditedNote = nullptr;
  if (m_nMouseMode == kMouseNoteEdit) m_nMouseMode = kMouseIdle;
  RECT r{0, 0, 0, 0};
  kxview::EndNoteEdit(note->Base(), false, &r);
  std::string text = note->GetText();
  POINT p[2] = {{r.left, r.top}, {r.right, r.bottom}};
  DeviceToLogical(p, 2);
  RECT page = RectToPage(RECT{p[0].x, p[0].y, p[1].x, p[1].y});
  // An edge the user left where it was keeps its page value: the way to
  // the screen and back rounds at most zooms, and would move the note.
  int l, rt, t, b;
  // GetRect and SetRect take left, right, top, bottom, unlike the order in RECT.
  note->GetRect(l, rt, t, b);
  // Each edge is judged alone: dragging just the right border changes only page.right.
  if (r.left == m_rcEditStart.left) page.left = l;
  if (r.right == m_rcEditStart.right) page.right = rt;
  if (r.top == m_rcEditStart.top) page.top = t;
  if (r.bottom == m_rcEditStart.bottom) page.bottom = b;
  note->SetRect(page.left, page.right, page.top, page.bottom);
  note->SetText(text.c_str());
  UpdateObject(note, 6, 0);
}
