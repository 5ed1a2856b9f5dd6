// Edit controls, single- and multi-line.
#include "controls_impl.h"

#include <QFrame>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>
#include <QTextBlock>
#include <QTextCursor>

#include <algorithm>
#include <cstring>

namespace winctl::controls {

// A multi-line edit keeps "\n" line ends in its Qt document and reports CR LF
// to the program: every character index the program sees counts two
// characters per line end.

struct EditView {
  // At most one of the two is set, because qobject_cast yields null for a widget of the other
  // class. Both are null when the control has no widget, so callers test each pointer before using
  // it.
  QPlainTextEdit* multi = nullptr;
  QLineEdit* single = nullptr;
};

EditView ViewOf(Ctl* c) {
  return EditView{qobject_cast<QPlainTextEdit*>(c->w.data()), qobject_cast<QLineEdit*>(c->w.data())};
}

QString QtText(Ctl* c) {
  EditView v = ViewOf(c);
  if (v.multi) return v.multi->toPlainText();
  if (v.single) return v.single->text();
  return QString();
}

// The text as the program sees it, in bytes of the converted string. A multi-line "a\nb" comes out
// as the four bytes a, CR, LF, b.
std::string WinText(Ctl* c) {
  std::string s = wintext::FromQt(QtText(c));
  if (!ViewOf(c).multi) return s;
  std::string out;
  out.reserve(s.size() + s.size() / 16);
  for (char ch : s) {
    if (ch == '\n') out.push_back('\r');
    out.push_back(ch);
  }
  return out;
}

// The reverse of WinText. A multi-line edit folds CR LF and a lone CR into one "\n", so
// "a\r\nb\rc" becomes "a\nb\nc"; a single-line edit drops both characters and joins the pieces.
QString FromWin(const std::string& s, bool multi) {
  if (!multi) {
    std::string one;
    for (char ch : s)
      if (ch != '\r' && ch != '\n') one.push_back(ch);
    return wintext::ToQt(one);
  }
  std::string t;
  t.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r') {
      // The LF that follows is copied on the next pass, so pushing one here as well would double
      // the line end.
      if (i + 1 < s.size() && s[i + 1] == '\n') continue;
      t.push_back('\n');
      continue;
    }
    t.push_back(s[i]);
  }
  return wintext::ToQt(t);
}

// Adds one for each line end before the position. In "ab\ncd" the Qt position 3, before c, becomes
// 4.
int ToWinIndex(Ctl* c, int qpos) {
  if (!ViewOf(c).multi) return qpos;
  QString t = QtText(c);
  qpos = std::clamp(qpos, 0, int(t.size()));
  return qpos + int(t.left(qpos).count('\n'));
}

// Walks the text, adding up program-side widths until the next character would pass wpos. In
// "ab\ncd" index 4 gives 3, and index 3, between CR and LF, gives 2, the place before the line
// end. A negative index gives 0, one past the end gives the text's length.
int ToQtIndex(Ctl* c, int wpos) {
  QString t = QtText(c);
  if (!ViewOf(c).multi) return std::clamp(wpos, 0, int(t.size()));
  int w = 0;
  for (int i = 0; i < t.size(); ++i) {
    int step = t[i] == '\n' ? 2 : 1;
    if (w + step > wpos) return i;
    w += step;
  }
  return int(t.size());
}

// Reports the selection in program indexes with a <= b, whichever way it was made. Without a
// selection both are the caret.
void GetSel(Ctl* c, int& a, int& b) {
  EditView v = ViewOf(c);
  if (v.multi) {
    QTextCursor cur = v.multi->textCursor();
    a = cur.selectionStart();
    b = cur.selectionEnd();
  } else if (v.single) {
    if (v.single->hasSelectedText()) {
      a = v.single->selectionStart();
      b = a + int(v.single->selectedText().size());
    } else {
      a = b = v.single->cursorPosition();
    }
  } else {
    a = b = 0;
  }
  a = ToWinIndex(c, a);
  b = ToWinIndex(c, b);
}

// Takes program indexes. Only a start of -1 deselects; otherwise a negative value stands for the
// end of the text, so 0 and -1 select everything.
void SetSel(Ctl* c, int start, int end) {
  EditView v = ViewOf(c);
  int len = int(QtText(c).size());
  if (start == -1) {
    // Removes the selection, keeping the caret.
    if (v.multi) {
      QTextCursor cur = v.multi->textCursor();
      cur.clearSelection();
      v.multi->setTextCursor(cur);
    } else if (v.single) {
      v.single->deselect();
    }
    return;
  }
  int a = start < 0 ? len : ToQtIndex(c, start);
  int b = end < 0 ? len : ToQtIndex(c, end);
  if (v.multi) {
    QTextCursor cur = v.multi->textCursor();
    // The first call drops the anchor at a, the second moves only the caret to b, so the caret
    // ends at b even when b lies before a.
    cur.setPosition(a);
    cur.setPosition(b, QTextCursor::KeepAnchor);
    v.multi->setTextCursor(cur);
  } else if (v.single) {
    // The length may be negative, which QLineEdit takes as a selection running backwards from a.
    v.single->setSelection(a, b - a);
  }
}

void EditChanged(Ctl* c) {
  winctl::NotifyParent(c->h, EN_UPDATE);
  winctl::NotifyParent(c->h, EN_CHANGE);
}

// Leaves notifying the parent to the caller: WM_SETTEXT does it afterwards, creation does not. The
// text counts as unmodified once set.
void SetEditText(Ctl* c, const std::string& s) {
  EditView v = ViewOf(c);
  {
    Quiet q(c);
    if (v.multi) v.multi->setPlainText(FromWin(s, true));
    if (v.single) v.single->setText(FromWin(s, false));
  }
  if (v.multi) v.multi->document()->setModified(false);
  if (v.single) v.single->setModified(false);
}

// Replaces the selection, or inserts at the caret when there is none. The edit raises textChanged
// like typing does, so it goes through UserChanged with its limit check and notifications.
void ReplaceSel(Ctl* c, const std::string& s) {
  EditView v = ViewOf(c);
  QString t = FromWin(s, v.multi != nullptr);
  if (v.multi) v.multi->textCursor().insertText(t);
  if (v.single) v.single->insert(t);
}

int WinLength(Ctl* c) { return int(WinText(c).size()); }

// A user's change that passes the limit is taken back.
void UserChanged(Ctl* c) {
  if (c->programmatic) return;
  EditView v = ViewOf(c);
  // The limit is measured in the program's count, so "ab\ncd" is 6 long and fails a limit of 5. A
  // single-line edit is held to its limit by setMaxLength instead.
  if (v.multi && WinLength(c) > c->limit) {
    {
      // Undoing changes the text again and raises textChanged while this handler is still running.
      Quiet q(c);
      v.multi->undo();
    }
    winctl::NotifyParent(c->h, EN_MAXTEXT);
    return;
  }
  EditChanged(c);
}

// An edit without the focus hides its selection unless ES_NOHIDESEL.
void ShowSelection(Ctl* c, bool show) {
  if (!c->w || (StyleOf(c->h) & ES_NOHIDESEL)) return;
  QPalette p = ClassicPalette();
  if (show) {
    c->w->setPalette(p);
    return;
  }
  // Painting the highlight in the plain text colours makes the selection invisible without
  // dropping it, so EM_GETSEL still reports it. Both groups are set because Qt picks one by
  // whether the window is active, not by which control has the focus.
  for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
    p.setColor(g, QPalette::Highlight, p.color(g, QPalette::Base));
    p.setColor(g, QPalette::HighlightedText, p.color(g, QPalette::Text));
  }
  c->w->setPalette(p);
}

QWidget* MakeEdit(HWND h, QWidget* host) {
  DWORD st = StyleOf(h);
  char text[1] = "";
  (void)text;
  QWidget* w = nullptr;
  if (st & ES_MULTILINE) {
    auto* e = new QPlainTextEdit(host);
    // Lines wrap at the control's width unless a style asks for horizontal scrolling.
    bool wrap = !(st & (ES_AUTOHSCROLL | WS_HSCROLL));
    e->setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    e->setVerticalScrollBarPolicy((st & WS_VSCROLL) ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    e->setHorizontalScrollBarPolicy((st & WS_HSCROLL) ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    e->setReadOnly(st & ES_READONLY);
    e->setTabChangesFocus(false);
    e->setFrameShape(QFrame::NoFrame);  // the window's border or edge is the frame
    w = e;
  } else {
    auto* e = new QLineEdit(host);
    if (st & ES_PASSWORD) e->setEchoMode(QLineEdit::Password);
    if (st & ES_CENTER) e->setAlignment(Qt::AlignHCenter);
    if (st & ES_RIGHT) e->setAlignment(Qt::AlignRight);
    e->setReadOnly(st & ES_READONLY);
    if (st & ES_NUMBER) e->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), e));
    e->setFrame(false);  // the window's border or edge is the frame
    e->setMaxLength(32767);
    w = e;
  }
  w->setFocusPolicy(Qt::StrongFocus);
  // The handlers below capture c, so the control must be attached before they are connected.
  Ctl* c = Attach(h, Kind::Edit, w);
  ShowSelection(c, false);
  if (auto* e = qobject_cast<QPlainTextEdit*>(w)) {
    QObject::connect(e, &QPlainTextEdit::textChanged, e, [c]() { UserChanged(c); });
  } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
    QObject::connect(e, &QLineEdit::textChanged, e, [c]() { UserChanged(c); });
  }
  // The creation text.
  char buf[4096] = "";
  // The creation text is held by the default window procedure; asking through EditProc would read
  // the still empty widget.
  int n = int(DefWindowProcA(h, WM_GETTEXTLENGTH, 0, 0));
  if (n > 0) {
    // One byte more than the text, for the terminator WM_GETTEXT writes; the resize then cuts it
    // off. A text of 3 needs a buffer of 4.
    std::string s(size_t(n) + 1, '\0');
    DefWindowProcA(h, WM_GETTEXT, WPARAM(n + 1), LPARAM(s.data()));
    s.resize(size_t(n));
    SetEditText(c, s);
  }
  (void)buf;
  return w;
}

// A line is a document block, that is, text up to a hard line end. Wrapped rows of one block count
// once, and an empty document still has one line.
int LineCount(Ctl* c) {
  EditView v = ViewOf(c);
  return v.multi ? v.multi->document()->blockCount() : 1;
}

int LineOfQt(Ctl* c, int qpos) {
  EditView v = ViewOf(c);
  if (!v.multi) return 0;
  return v.multi->document()->findBlock(qpos).blockNumber();
}

// The caret itself, which is the start of the selection when that was made backwards.
int CaretQt(Ctl* c) {
  EditView v = ViewOf(c);
  if (v.multi) return v.multi->textCursor().position();
  if (v.single) return v.single->cursorPosition();
  return 0;
}

LRESULT EditProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  Ctl* c = CtlOf(h);
  // No control is attached while the window is being created, nor after WM_NCDESTROY.
  if (!c) return DefWindowProcA(h, m, wp, lp);
  LRESULT r = 0;
  if (Common(c, m, wp, lp, r)) {
    // Common may have run other code, so c is used only if it is still the one registered for h.
    if (m == WM_SETFOCUS && CtlOf(h) == c) ShowSelection(c, true);
    if (m == WM_SETFOCUS) winctl::NotifyParent(h, EN_SETFOCUS);
    return r;
  }
  EditView v = ViewOf(c);
  switch (m) {
    case WM_SETTEXT: {
      std::string s = TextArg(lp);
      // Empties the default procedure's copy, leaving the widget as the holder of the text.
      DefWindowProcA(h, WM_SETTEXT, 0, LPARAM(""));
      SetEditText(c, s);
      EditChanged(c);
      return TRUE;
    }
    case WM_GETTEXT: return GetTextInto(WinText(c), wp, lp);
    case WM_GETTEXTLENGTH: return WinLength(c);
    case WM_KILLFOCUS:
      ShowSelection(c, false);
      winctl::NotifyParent(h, EN_KILLFOCUS);
      return 0;
    case EM_GETSEL: {
      int a, b;
      GetSel(c, a, b);
      if (wp) *reinterpret_cast<DWORD*>(wp) = DWORD(a);
      if (lp) *reinterpret_cast<DWORD*>(lp) = DWORD(b);
      // Each half of the result holds 16 bits, so a position of 70000 is returned as 65535 here,
      // while the pointers receive it in full.
      return MAKELONG(std::min(a, 0xFFFF), std::min(b, 0xFFFF));
    }
    case EM_SETSEL: SetSel(c, int(wp), int(lp)); return 0;
    case EM_REPLACESEL: ReplaceSel(c, TextArg(lp)); return 0;
    case EM_GETLINECOUNT: return LineCount(c);
    case EM_LINEINDEX: {
      int line = int(wp);
      // A negative line asks for the one holding the caret.
      if (line < 0) line = LineOfQt(c, CaretQt(c));
      if (line >= LineCount(c)) return -1;
      if (!v.multi) return 0;
      return ToWinIndex(c, v.multi->document()->findBlockByNumber(line).position());
    }
    case EM_LINEFROMCHAR: {
      int i = int(wp);
      int q = i < 0 ? CaretQt(c) : ToQtIndex(c, i);
      return LineOfQt(c, q);
    }
    case EM_LINELENGTH: {
      int i = int(wp);
      if (!v.multi) return int(wintext::FromQt(QtText(c)).size());
      int q = i < 0 ? CaretQt(c) : ToQtIndex(c, i);
      return int(v.multi->document()->findBlock(q).text().size());
    }
    case EM_GETLINE: {
      int line = int(wp);
      auto* buf = reinterpret_cast<char*>(lp);
      if (!buf || line < 0 || line >= LineCount(c)) return 0;
      WORD cap;
      // The caller passes the buffer's capacity in its first two bytes, so it must be read before
      // the text overwrites them. No terminator is added: with a capacity of 4, "hello" gives
      // "hell" and returns 4.
      std::memcpy(&cap, buf, sizeof cap);
      std::string s = v.multi ? wintext::FromQt(v.multi->document()->findBlockByNumber(line).text())
                              : wintext::FromQt(QtText(c));
      size_t n = std::min<size_t>(cap, s.size());
      std::memcpy(buf, s.data(), n);
      return LRESULT(n);
    }
    case EM_LIMITTEXT: {
      int n = int(wp);
      // Zero or less lifts the limit to a very large value. A multi-line text already longer is
      // not cut; the limit is tested at the next change.
      c->limit = n <= 0 ? 0x7FFFFFFE : n;
      if (v.single) v.single->setMaxLength(std::min(c->limit, 32767 * 1024));
      return 0;
    }
    case EM_GETLIMITTEXT: return c->limit;
    case EM_CANUNDO:
      if (v.multi) return v.multi->document()->isUndoAvailable();
      if (v.single) return v.single->isUndoAvailable();
      return FALSE;
    case EM_UNDO:
    case WM_UNDO:
      if (v.multi) v.multi->undo();
      if (v.single) v.single->undo();
      return TRUE;
    case EM_EMPTYUNDOBUFFER:
      if (v.multi) v.multi->document()->clearUndoRedoStacks();
      return 0;
    case EM_GETMODIFY:
      if (v.multi) return v.multi->document()->isModified();
      if (v.single) return v.single->isModified();
      return FALSE;
    case EM_SETMODIFY:
      if (v.multi) v.multi->document()->setModified(wp != 0);
      if (v.single) v.single->setModified(wp != 0);
      return 0;
    case EM_SETREADONLY: {
      DWORD st = StyleOf(h);
      // Keeps the window style in step with the widget's own read-only state.
      SetWindowLongA(h, GWL_STYLE, LONG_PTR(wp ? st | ES_READONLY : st & ~ES_READONLY));
      if (v.multi) v.multi->setReadOnly(wp != 0);
      if (v.single) v.single->setReadOnly(wp != 0);
      return TRUE;
    }
    case EM_SETPASSWORDCHAR:
      if (v.single) v.single->setEchoMode(wp ? QLineEdit::Password : QLineEdit::Normal);
      return 0;
    case EM_GETPASSWORDCHAR:
      // The character the program set is not stored, only whether there is one, so an asterisk
      // stands for it.
      return v.single && v.single->echoMode() == QLineEdit::Password ? '*' : 0;
    case EM_SCROLLCARET:
      if (v.multi) v.multi->ensureCursorVisible();
      return TRUE;
    case EM_GETFIRSTVISIBLELINE:
      // Looks up the block under a point just inside the top left corner of the viewport.
      if (v.multi) return v.multi->cursorForPosition(QPoint(2, 2)).blockNumber();
      return 0;
    case EM_SETTABSTOPS: return TRUE;
    case WM_CUT:
      if (v.multi) v.multi->cut();
      if (v.single) v.single->cut();
      return 0;
    case WM_COPY:
      if (v.multi) v.multi->copy();
      if (v.single) v.single->copy();
      return 0;
    case WM_PASTE:
      if (v.multi) v.multi->paste();
      if (v.single) v.single->paste();
      return 0;
    case WM_CLEAR:
      if (v.multi) v.multi->textCursor().removeSelectedText();
      if (v.single) v.single->del();
      return 0;
    case WM_KEYDOWN:
      // Keys the program sends (the Delete key of a menu command).
      if (wp == VK_DELETE) {
        if (v.multi) {
          QTextCursor cur = v.multi->textCursor();
          if (cur.hasSelection())
            cur.removeSelectedText();
          else
            cur.deleteChar();
          // textCursor returns a copy, so the moved cursor has to be handed back to the widget.
          v.multi->setTextCursor(cur);
        }
        if (v.single) v.single->del();
      }
      // The caret keys the program hands on (scrolling commands while a
      // note is edited in place).
      if (v.multi) {
        QTextCursor::MoveOperation op = QTextCursor::NoMove;
        switch (wp) {
          case VK_LEFT: op = QTextCursor::Left; break;
          case VK_RIGHT: op = QTextCursor::Right; break;
          case VK_UP: op = QTextCursor::Up; break;
          case VK_DOWN: op = QTextCursor::Down; break;
          case VK_HOME: op = QTextCursor::StartOfLine; break;
          case VK_END: op = QTextCursor::EndOfLine; break;
          // The page keys jump to the start or end of the whole text, not by a page.
          case VK_PRIOR: op = QTextCursor::Start; break;
          case VK_NEXT: op = QTextCursor::End; break;
          default: break;
        }
        if (op != QTextCursor::NoMove) {
          QTextCursor cur = v.multi->textCursor();
          cur.movePosition(op);
          v.multi->setTextCursor(cur);
        }
      }
      if (v.single) switch (wp) {
          case VK_LEFT: v.single->cursorBackward(false); break;
          case VK_RIGHT: v.single->cursorForward(false); break;
          case VK_HOME:
          case VK_PRIOR: v.single->home(false); break;
          case VK_END:
          case VK_NEXT: v.single->end(false); break;
          default: break;
        }
      return 0;
    case WM_CHAR: {
      // Edits made through a cursor or insert ignore the widget's read-only state, so it is tested
      // here.
      if (v.multi && v.multi->isReadOnly()) return 0;
      if (v.single && v.single->isReadOnly()) return 0;
      // Must come before the control character filter below, which would discard backspace.
      if (wp == VK_BACK) {
        if (v.multi) v.multi->textCursor().deletePreviousChar();
        if (v.single) v.single->backspace();
        return 0;
      }
      char ch = char(wp);
      if (wp == VK_RETURN && v.multi) ch = '\n';
      // The unsigned cast keeps bytes from 0x80 up, which are negative where char is signed, from
      // being taken for control characters.
      if (static_cast<unsigned char>(ch) < 0x20 && ch != '\t' && ch != '\n') return 0;
      std::string s(1, ch);
      ReplaceSel(c, ch == '\n' ? std::string("\r\n") : s);
      return 0;
    }
    case WM_GETDLGCODE: {
      LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
      // Claims Enter for the edit, so that a dialog does not use it for its default button.
      if (v.multi && (StyleOf(h) & ES_WANTRETURN)) code |= DLGC_WANTALLKEYS;
      return code;
    }
    // Once the entry is erased, c must not be used; later messages for h take the default path.
    case WM_NCDESTROY: Ctls().erase(h); return DefWindowProcA(h, m, wp, lp);
    default: return DefWindowProcA(h, m, wp, lp);
  }
}

}  // namespace winctl::controls
