// How a dialog looks, read from the pixels of the shown window: backgrounds,
// the closed combo box, the group caption, focus marks, the default button,
// list heights, mnemonics and the frame. Under a real X server the pictures
// come from the screen; each is saved as PNG in the test's work folder.
#include "fixture.h"
#include "ctltest_ids.h"

#include <win/templates.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFrame>
#include <QGuiApplication>
#include <QImage>
#include <QListWidget>
#include <QMouseEvent>
#include <QPixmap>
#include <QRegion>
#include <QScreen>
#include <QThread>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// The tests rely on this order: index 0 is the item chosen when the form is filled, and index 2 is
// the one picked from the open list. The strings are also in alphabetical order, so a sorting
// combo box would keep the same indexes.
const char* const kActions[] = {"Play", "Record a message", "Transfer the call"};

// The WM_COMMAND messages a dialog received, written as "control id:notification code" in decimal.
// LookTest empties it before each form is made.
std::vector<std::string> gNotes;

// Fills the form's controls and logs its notifications. ColorProc hands on to it whatever it does
// not answer itself, so a coloured form holds the same contents as a plain one.
INT_PTR FormProc(HWND dlg, UINT m, WPARAM wp, LPARAM) {
  switch (m) {
    case WM_INITDIALOG:
      SetDlgItemTextA(dlg, IDC_F_NAME, "Greeting");
      SetDlgItemTextA(dlg, IDC_F_NOTES, "Says hello.");
      for (const char* s : kActions) SendDlgItemMessageA(dlg, IDC_F_ACTION, CB_ADDSTRING, 0, LPARAM(s));
      SendDlgItemMessageA(dlg, IDC_F_ACTION, CB_SETCURSEL, 0, 0);
      // Adds ten one-character strings, "0" to "9"; the zero in the second array element ends each
      // string.
      for (char d = '0'; d <= '9'; ++d) {
        char s[2] = {d, 0};
        SendDlgItemMessageA(dlg, IDC_F_DIGITS, LB_ADDSTRING, 0, LPARAM(s));
      }
      CheckRadioButton(dlg, IDC_F_REPEAT, IDC_F_GOTO, IDC_F_REPEAT);
      CheckDlgButton(dlg, IDC_F_LOG, BST_CHECKED);
      return TRUE;
    case WM_COMMAND:
      // The low word of wParam is the control's id and the high word is the notification code, so
      // a changed combo selection is logged as IDC_F_ACTION, a colon and CBN_SELCHANGE.
      gNotes.push_back(std::to_string(LOWORD(wp)) + ":" + std::to_string(HIWORD(wp)));
      return TRUE;
    default: return FALSE;
  }
}

// Handles messages for at least `ms` milliseconds. The loop tests its time at the end, so even 0
// pumps once, and the short sleep gives timers and the display server time to deliver more events.
void PumpFor(int ms) {
  QElapsedTimer t;
  t.start();
  do {
    ctltest::Pump();
    QThread::msleep(10);
  } while (t.elapsed() < ms);
}

bool OnX() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

// The dialog's client area as shown: the screen's pixels under X, the
// widget's own rendering elsewhere.
QImage Shot(HWND dlg) {
  // Under X the window is mapped and drawn by way of another process, so the wait is longer there;
  // a picture taken too early could show an unfinished window.
  PumpFor(OnX() ? 150 : 30);
  QWidget* w = winui::WidgetOf(dlg);
  QImage img = OnX() ? w->screen()->grabWindow(w->winId()).toImage() : w->grab().toImage();
  // One common pixel format lets pictures be compared pixel by pixel without their alpha channel
  // playing a part.
  return img.convertToFormat(QImage::Format_RGB32);
}

// Writes to the folder named by the environment variable, or to the current folder if it is unset.
// A failed write fails the test but does not stop it.
void Save(const QImage& img, const std::string& name) {
  const char* dir = std::getenv("CORVALA_TEST_WORK");
  std::string path = std::string(dir ? dir : ".") + "/" + name + ".png";
  EXPECT_TRUE(img.save(QString::fromStdString(path))) << path;
}

// The control's rectangle in the dialog's client coordinates, which are also the coordinates in a
// Shot. A Win32 right edge is exclusive while QRect::right() is the last column inside: a control
// from 10 to 60 gives width 50 and right() 59. Loops over the result therefore run with <=.
QRect RectOf(HWND dlg, int id) {
  HWND c = GetDlgItem(dlg, id);
  RECT r;
  GetWindowRect(c, &r);
  POINT tl{r.left, r.top};
  ScreenToClient(dlg, &tl);
  return QRect(tl.x, tl.y, r.right - r.left, r.bottom - r.top);
}

// COLORREF and QRgb keep red and blue in opposite places, so the colour is rebuilt channel by
// channel.
QRgb Sys(int i) {
  COLORREF c = GetSysColor(i);
  return qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
}

// Judges brightness, not hue: black has grey level 0 and pure blue 39, so both are dark, while a
// middle grey of 128 is not.
bool Dark(QRgb p) { return qGray(p) < 96; }

// Counts the pixels of `r` for which `pred(pixel, ref)` holds. The rectangle must lie inside the
// image; an empty one gives 0. Predicates that need no reference colour ignore `ref`, and callers
// then pass 0.
int Count(const QImage& img, const QRect& r, bool (*pred)(QRgb, QRgb), QRgb ref) {
  int n = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      if (pred(img.pixel(x, y), ref)) ++n;
  return n;
}
// The mask drops the alpha byte, so only red, green and blue decide.
bool Same(QRgb a, QRgb b) { return (a & 0xFFFFFF) == (b & 0xFFFFFF); }
bool DarkPx(QRgb a, QRgb) { return Dark(a); }
// The threshold passes over faint smoothing at the edges of letters. It compares grey levels only:
// white (255) on yellow (215) differs by 40 and does not stand out, while blue (39) on yellow
// differs by 176 and does.
bool Differs(QRgb a, QRgb b) { return std::abs(qGray(a) - qGray(b)) > 60; }

// The bounding box of the pixels that stand out from `back`.
QRect InkBox(const QImage& img, const QRect& r, QRgb back) {
  // A null rectangle united with another gives the other one, so the box grows from the first
  // pixel found. With no ink it stays null and its width is 0.
  QRect box;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      if (Differs(img.pixel(x, y), back)) box |= QRect(x, y, 1, 1);
  return box;
}

// Exact comparison: a single differing pixel inside `r` makes it false.
bool Equal(const QImage& a, const QImage& b, const QRect& r) { return a.copy(r) == b.copy(r); }

// The metrics of the font the control's inner widget uses. Expected sizes are worked out from
// them, so the tests do not depend on which font the system supplies.
QFontMetrics MetricsOf(HWND dlg, int id) { return winui::InnerWidgetOf(GetDlgItem(dlg, id))->fontMetrics(); }

// A dialog template and the prefix for its saved pictures, which keeps the pictures of the two
// forms apart.
struct Form {
  int id;
  const char* name;
};
const Form kForms[] = {{IDD_FORM, "form-classic"}, {IDD_FORMEX, "form-shellfont"}};

// Makes a fresh, visible form for each test, with the focus on the name field. Tests compare later
// pictures with this starting state, so the focus must be set before the first Shot.
class LookTest : public ctltest::Test, public ::testing::WithParamInterface<Form> {
 protected:
  void SetUp() override {
    ctltest::Test::SetUp();
    // Emptied before the dialog is created, because filling the controls may already send
    // notifications.
    gNotes.clear();
    dlg = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(GetParam().id), nullptr, FormProc, 0);
    ASSERT_NE(dlg, nullptr);
    // Only the position changes; SWP_NOSIZE makes the two zeros for the size meaningless.
    SetWindowPos(dlg, nullptr, 20, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    ShowWindow(dlg, SW_SHOWNORMAL);
    SetFocus(GetDlgItem(dlg, IDC_F_NAME));
  }
  void TearDown() override {
    // A test may have destroyed the form itself, and then there is nothing left to close.
    if (IsWindow(dlg)) DestroyWindow(dlg);
    ctltest::Test::TearDown();
  }
  std::string Name(const char* what) const { return std::string(GetParam().name) + "-" + what; }
  HWND dlg = nullptr;
};

TEST_P(LookTest, StaticsAndButtonsTakeTheDialogBackground) {
  QImage img = Shot(dlg);
  Save(img, Name("shown"));
  QRgb face = Sys(COLOR_BTNFACE);
  EXPECT_TRUE(Same(img.pixel(1, 1), face));
  for (int id : {IDC_F_NAMELBL, IDC_F_ACTIONLBL, IDC_F_DIGITSLBL, IDC_F_NOTESLBL, IDC_F_AMP, IDC_F_RAW}) {
    QRect r = RectOf(dlg, id);
    EXPECT_EQ(Count(img, r, Same, qRgb(255, 255, 255)), 0) << "a white bar behind label " << id;
    // The background must cover more than half of the label; the remaining pixels are left to its
    // text.
    EXPECT_GT(Count(img, r, Same, face), r.width() * r.height() / 2) << id;
  }
  // Check boxes and radio buttons: the strip past their text.
  for (int id : {IDC_F_LOG, IDC_F_BARGE, IDC_F_REPEAT, IDC_F_HANGUP, IDC_F_GOTO}) {
    QRect r = RectOf(dlg, id);
    // The last 8 columns of the control. If it spans columns 10 to 109, the strip runs from 102 to
    // 109. All its pixels must have the dialog's colour, so the text must end before it.
    QRect strip(r.right() - 7, r.top(), 8, r.height());
    EXPECT_EQ(Count(img, strip, Same, face), strip.width() * strip.height()) << "button " << id;
  }
  // The group box: inside its frame and between its caption and the frame.
  QRect g = RectOf(dlg, IDC_F_GROUP);
  // The radio buttons are cut out of the region, so what is counted is the box's own surface and
  // its frame.
  QRegion inside = QRegion(g);
  for (int id : {IDC_F_REPEAT, IDC_F_HANGUP, IDC_F_GOTO}) inside -= QRegion(RectOf(dlg, id));
  int white = 0;
  for (const QRect& r : inside) white += Count(img, r, Same, qRgb(255, 255, 255));
  // A line one pixel wide around the box has at most about 2 * (width + height) pixels. For a box
  // of 200 by 100 the limit is 600, far below what a white fill would give.
  EXPECT_LE(white, 2 * (g.width() + g.height())) << "only the frame's highlight line is white";
}

// The parent's WM_CTLCOLORSTATIC answer paints labels and a check box: a
// solid brush with blue transparent text, a hollow brush (the dialog shows
// through), a pattern brush, and opaque text on white cells.
struct Answer {
  int id;
  HBRUSH brush;
  bool opaque = false;  // leaves the background mode opaque, with a white background colour
};
// The answers ColorProc gives, looked up by control id. The list must be filled before the dialog
// is shown, and its brushes must live as long as the dialog can paint; the list does not own them.
std::vector<Answer> gAnswers;
// wParam carries the control's device context and lParam its window. Colours and background mode
// are set on that context, and the brush is the message's return value. Controls that are not in
// the list go on to FormProc, which leaves the message unhandled.
INT_PTR ColorProc(HWND dlg, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_CTLCOLORSTATIC)
    for (const Answer& a : gAnswers)
      if (GetDlgCtrlID(HWND(lp)) == a.id) {
        SetTextColor(HDC(wp), RGB(0, 0, 255));
        if (a.opaque)
          SetBkColor(HDC(wp), RGB(255, 255, 255));
        else
          SetBkMode(HDC(wp), TRANSPARENT);
        return INT_PTR(a.brush);
      }
  return FormProc(dlg, m, wp, lp);
}

TEST_P(LookTest, TheParentsColourAnswerPaintsTheControl) {
  // The fixture's form runs with FormProc, so it is replaced by one that runs with ColorProc.
  DestroyWindow(dlg);
  HBRUSH yellow = CreateSolidBrush(RGB(255, 255, 0));
  // An 8x8 pattern: red lines on white.
  HDC screen = GetDC(nullptr), mem = CreateCompatibleDC(screen);
  // Made from the screen's context: a new memory context holds a monochrome bitmap, and a tile
  // compatible with that one would have no red.
  HBITMAP tile = CreateCompatibleBitmap(screen, 8, 8);
  HGDIOBJ old = SelectObject(mem, tile);
  // Right and bottom are exclusive, so `line` covers just the top row of the 8 by 8 tile.
  RECT all{0, 0, 8, 8}, line{0, 0, 8, 1};
  FillRect(mem, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  HBRUSH redBrush = CreateSolidBrush(RGB(255, 0, 0));
  FillRect(mem, &line, redBrush);
  // Takes the tile out of the context before that is deleted, so that the tile is free for the
  // pattern brush and can be deleted at the end.
  SelectObject(mem, old);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  DeleteObject(redBrush);
  HBRUSH hatch = CreatePatternBrush(tile);
  // One entry per case: yellow behind a label and a check box, a hollow brush, the pattern, and
  // opaque text in a label and a check box. IDC_F_AMP is left out on purpose and later shows that
  // a control without an answer keeps its look.
  gAnswers = {{IDC_F_NAMELBL, yellow},
              {IDC_F_LOG, yellow},
              {IDC_F_ACTIONLBL, static_cast<HBRUSH>(GetStockObject(NULL_BRUSH))},
              {IDC_F_DIGITSLBL, hatch},
              {IDC_F_NOTESLBL, yellow, true},
              {IDC_F_BARGE, yellow, true}};
  dlg = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(GetParam().id), nullptr, ColorProc, 0);
  ShowWindow(dlg, SW_SHOWNORMAL);
  QImage img = Shot(dlg);
  Save(img, Name("coloured"));
  // The limits are loose so that smoothed edges of the blue text count too. White and yellow fail
  // because of their red and green. The lambda captures nothing, so it converts to the function
  // pointer Count takes.
  auto blue = [](QRgb p, QRgb) { return qBlue(p) > 150 && qRed(p) < 100 && qGreen(p) < 100; };
  for (int id : {IDC_F_NAMELBL, IDC_F_LOG}) {
    QRect r = RectOf(dlg, id);
    EXPECT_GT(Count(img, r, Same, qRgb(255, 255, 0)), r.width() * r.height() / 2) << id;
    EXPECT_GT(Count(img, r, blue, 0), 10) << "blue text in " << id;
  }
  QRect hollow = RectOf(dlg, IDC_F_ACTIONLBL);
  // The hollow brush paints nothing, so the dialog's colour has to remain behind the text.
  EXPECT_GT(Count(img, hollow, Same, Sys(COLOR_BTNFACE)), hollow.width() * hollow.height() / 2);
  EXPECT_EQ(Count(img, hollow, Same, qRgb(255, 255, 255)), 0) << "the dialog shows through";
  EXPECT_GT(Count(img, hollow, blue, 0), 10);
  QRect hatched = RectOf(dlg, IDC_F_DIGITSLBL);
  int red = Count(img, hatched, Same, qRgb(255, 0, 0));
  // One row in eight is red. A label of 100 by 16 shows about two red rows, some 200 pixels less
  // what the text covers: more than its width of 100, and far below half its area, 800.
  EXPECT_GT(red, hatched.width());
  EXPECT_LT(red, hatched.width() * hatched.height() / 2) << "the pattern, not a fill";
  // Opaque text: white cells behind the text, the brush around them.
  for (int id : {IDC_F_NOTESLBL, IDC_F_BARGE}) {
    QRect r = RectOf(dlg, id);
    // The last six columns lie past the text, so they must be pure yellow. White there would mean
    // that the text background fills the whole control and not just the cells behind the letters.
    QRect right(r.right() - 5, r.top(), 6, r.height());
    EXPECT_EQ(Count(img, right, Same, qRgb(255, 255, 0)), right.width() * right.height()) << id;
    // For the check box the search starts past its mark, which is taken to be about as wide as the
    // control is high. White on yellow is no ink to InkBox, so the box closes around the blue
    // letters, and the white inside it is then counted.
    QRect cells = InkBox(img, QRect(r.left() + (id == IDC_F_BARGE ? r.height() + 2 : 0), r.top(), r.width() / 2, r.height()),
                         qRgb(255, 255, 0));
    EXPECT_GT(Count(img, cells, Same, qRgb(255, 255, 255)), cells.width() * cells.height() / 3) << id;
  }
  EXPECT_EQ(Count(img, RectOf(dlg, IDC_F_AMP), Same, qRgb(255, 255, 0)), 0) << "other labels unchanged";
  // The dialog goes first, because its controls may use the brushes while they exist. The answers
  // are cleared next, so no later dialog is handed a deleted brush.
  DestroyWindow(dlg);
  gAnswers.clear();
  DeleteObject(yellow);
  DeleteObject(hatch);
  DeleteObject(tile);
}

TEST_P(LookTest, ClosedComboIsOneLineAndShowsItsText) {
  QImage img = Shot(dlg);
  QRect c = RectOf(dlg, IDC_F_ACTION);
  QRect e = RectOf(dlg, IDC_F_NAME);
  // Heights are measured against one line of text: 4 to 10 extra pixels leave room for the border
  // and reject a box that keeps the height of its dropped list.
  int line = MetricsOf(dlg, IDC_F_ACTION).height();
  EXPECT_GE(c.height(), line + 4);
  EXPECT_LE(c.height(), line + 10);
  EXPECT_LE(std::abs(c.height() - e.height()), 4) << "as high as the edit above it";
  // Between the combo and the group box below, only the dialog shows.
  QRect below(c.left(), c.bottom() + 1, c.width(), RectOf(dlg, IDC_F_GROUP).top() - c.bottom() - 1);
  ASSERT_GT(below.height(), 0);
  EXPECT_EQ(Count(img, below, Same, Sys(COLOR_BTNFACE)), below.width() * below.height());
  // Steps 3 pixels in from the border and keeps the left two thirds, so that the drop-down arrow
  // at the right does not count as ink.
  QRect field(c.left() + 3, c.top() + 3, c.width() * 2 / 3, c.height() - 6);
  // The background colour is read from the picture itself, at the field's left edge, where no
  // letter is expected.
  QRect ink = InkBox(img, field, img.pixel(field.left(), field.center().y()));
  int advance = MetricsOf(dlg, IDC_F_ACTION).horizontalAdvance(QString::fromLatin1(kActions[0]));
  // The ink is usually a little narrower than the advance width, which includes the space beside
  // the first and last letters; hence the tolerance.
  EXPECT_NEAR(ink.width(), advance, 3) << "the current item's text";
}

TEST_P(LookTest, GroupCaptionSitsOnTheFrameLine) {
  QImage img = Shot(dlg);
  QRect g = RectOf(dlg, IDC_F_GROUP);
  int line = MetricsOf(dlg, IDC_F_GROUP).height();
  QRgb shadow = Sys(COLOR_3DSHADOW);
  int frameY = -1, best = 0;
  for (int y = g.top(); y < g.top() + line; ++y) {
    // Looks only at the right half, past the caption, where an unbroken frame line gives the
    // highest count. In a box 200 wide each row has 98 pixels to check, and the winning row needs
    // more than 66.
    int n = Count(img, QRect(g.center().x(), y, g.width() / 2 - 2, 1), Same, shadow);
    if (n > best) best = n, frameY = y;
  }
  ASSERT_GT(best, g.width() / 3) << "the frame's top line";
  QRect caption = InkBox(img, QRect(g.left() + 1, g.top(), g.width() / 2, line), Sys(COLOR_BTNFACE));
  caption = QRect();
  // Collects dark pixels only, so a frame line in middle grey does not stretch the caption's box.
  for (int y = g.top(); y < g.top() + line; ++y)
    for (int x = g.left() + 2; x < g.left() + g.width() / 2; ++x)
      if (Dark(img.pixel(x, y))) caption |= QRect(x, y, 1, 1);
  ASSERT_FALSE(caption.isEmpty());
  // The line must pass through the height of the letters: the caption starts above it and ends
  // below it.
  EXPECT_LT(caption.top(), frameY);
  EXPECT_GT(caption.bottom(), frameY);
  EXPECT_LT(frameY, RectOf(dlg, IDC_F_REPEAT).top() - 2) << "the frame clears the first radio button";
}

TEST_P(LookTest, FocusMarkAndDefaultLookFollowTab) {
  QImage base = Shot(dlg);
  std::map<int, QImage> shots;
  std::map<int, LONG> okType, focusType;
  std::vector<int> order;
  HWND prev = GetFocus();
  // Sixteen steps are more than the ten stops expected, so a focus that never gets back to the
  // name field ends the loop and then fails the comparison of the order.
  for (int step = 0; step < 16; ++step) {
    // The Tab message is built by hand and given straight to the dialog's key handling, without
    // passing through the message queue.
    MSG msg{GetFocus(), WM_KEYDOWN, VK_TAB, 0, 0, {0, 0}};
    ASSERT_TRUE(IsDialogMessageA(dlg, &msg));
    HWND f = GetFocus();
    // A Tab that leaves the focus where it was stops the test at once.
    ASSERT_NE(f, prev);
    int id = GetDlgCtrlID(f);
    if (id == IDC_F_NAME) break;
    order.push_back(id);
    // Picture and button styles are taken at the same stop, because the next Tab changes both.
    shots[id] = Shot(dlg);
    okType[id] = GetWindowLongA(GetDlgItem(dlg, IDOK), GWL_STYLE) & BS_TYPEMASK;
    focusType[id] = GetWindowLongA(f, GWL_STYLE) & BS_TYPEMASK;
    prev = f;
  }
  // The radio buttons form one stop, reached at the checked one, so the other two are missing from
  // the order. The name field is missing because the loop ends there.
  std::vector<int> want = {IDC_F_ACTION, IDC_F_REPEAT, IDC_F_LOG,        IDC_F_BARGE, IDC_F_DIGITS, IDC_F_NOTES,
                           IDOK,         IDCANCEL,     IDC_F_HELP,       IDC_F_NEXT};
  ASSERT_EQ(order, want);
  Save(shots[IDCANCEL], Name("focus-cancel"));
  Save(shots[IDC_F_ACTION], Name("focus-combo"));
  Save(shots[IDC_F_DIGITS], Name("focus-list"));
  Save(shots[IDC_F_LOG], Name("focus-check"));
  // The notes field is not in this list: its mark would be a blinking caret, which a single
  // picture may miss.
  for (int id : {IDC_F_ACTION, IDC_F_REPEAT, IDC_F_LOG, IDC_F_BARGE, IDC_F_DIGITS, IDOK, IDCANCEL, IDC_F_HELP,
                 IDC_F_NEXT}) {
    QRect r = RectOf(dlg, id);
    EXPECT_FALSE(Equal(shots[id], base, r)) << "no focus mark on " << id;
  }
  // A control that loses the focus looks as before.
  for (size_t i = 1; i < order.size(); ++i) {
    // The control left by the last Tab is compared in the picture of the stop that follows it.
    int was = order[i - 1];
    if (was == IDC_F_NOTES || was == IDOK) continue;  // the caret blinks; OK keeps the default look
    bool same = Equal(shots[order[i]], base, RectOf(dlg, was));
    EXPECT_TRUE(same) << was << " after the focus left it";
    if (!same) Save(shots[order[i]], Name(("left-" + std::to_string(was)).c_str()));
  }
  // The default look: on OK while an edit has the focus, on the focused push
  // button, back on OK when the focus leaves the push buttons.
  auto type = [&](int id) { return GetWindowLongA(GetDlgItem(dlg, id), GWL_STYLE) & BS_TYPEMASK; };
  QRect ok = RectOf(dlg, IDOK), cancel = RectOf(dlg, IDCANCEL);
  EXPECT_FALSE(Equal(shots[IDCANCEL], base, ok)) << "OK lost the default look";
  // Two checks that belong together: OK looks the same whichever other push button has the focus,
  // while Cancel looks different once the focus moves on to Help.
  EXPECT_TRUE(Equal(shots[IDCANCEL], shots[IDC_F_HELP], ok)) << "OK plain while Cancel or Help has the focus";
  EXPECT_FALSE(Equal(shots[IDCANCEL], shots[IDC_F_HELP], cancel));
  // The style type follows the focus: a push button that has it is the default button. While a
  // control of another kind has it, OK is the default.
  for (int id : {IDOK, IDCANCEL, IDC_F_HELP, IDC_F_NEXT}) EXPECT_EQ(focusType[id], BS_DEFPUSHBUTTON) << id;
  for (int id : {IDC_F_ACTION, IDC_F_LOG, IDC_F_NOTES, IDOK}) EXPECT_EQ(okType[id], BS_DEFPUSHBUTTON) << id;
  for (int id : {IDCANCEL, IDC_F_HELP, IDC_F_NEXT}) EXPECT_EQ(okType[id], BS_PUSHBUTTON) << id;
  QImage back = Shot(dlg);  // the focus is on the name again
  EXPECT_EQ(type(IDOK), BS_DEFPUSHBUTTON);
  EXPECT_EQ(type(IDC_F_NEXT), BS_PUSHBUTTON);
  EXPECT_TRUE(Equal(back, base, ok));
  EXPECT_TRUE(Equal(back, base, RectOf(dlg, IDC_F_NEXT)));
  // The focus moves the default look between buttons, but the dialog's own default id must still
  // be OK. The low word of the answer holds the id.
  EXPECT_EQ(LOWORD(SendMessageA(dlg, DM_GETDEFID, 0, 0)), IDOK);
}

TEST_P(LookTest, ListBoxShowsWholeLines) {
  HWND lb = GetDlgItem(dlg, IDC_F_DIGITS);
  auto* view = qobject_cast<QListWidget*>(winui::InnerWidgetOf(lb));
  ASSERT_NE(view, nullptr);
  int item = int(SendMessageA(lb, LB_GETITEMHEIGHT, 0, 0));
  // The list's size in the template, in dialog units. MapDialogRect turns it into pixels with the
  // dialog's own font, so the limits below fit both forms.
  RECT tpl{0, 0, 64, 45};
  MapDialogRect(dlg, &tpl);
  QRect r = RectOf(dlg, IDC_F_DIGITS);
  EXPECT_LE(r.height(), tpl.bottom);
  // The list may give up less than one row to avoid a cut line. With 73 pixels from the template
  // and rows of 13, heights from 61 to 73 pass.
  EXPECT_GT(r.height(), tpl.bottom - item);
  PumpFor(20);
  EXPECT_EQ(view->viewport()->height() % item, 0) << view->viewport()->height() << " / " << item;
  // The last row that fits must end on the viewport's last pixel row. A viewport of 65 with rows
  // of 13 gives index 4, which ends at 64. This needs the list scrolled to its top.
  QRect last = view->visualItemRect(view->item(view->viewport()->height() / item - 1));
  EXPECT_EQ(last.bottom(), view->viewport()->height() - 1);
}

TEST_P(LookTest, StaticLabelsUnderlineTheirMnemonic) {
  QImage img = Shot(dlg);
  QRgb face = Sys(COLOR_BTNFACE);
  // `shown` is the text expected on screen, which can differ from the template's text where an
  // ampersand marks a mnemonic.
  struct Case {
    int id;
    const char* shown;
    bool underline;
  } cases[] = {{IDC_F_NAMELBL, "Name:", true}, {IDC_F_AMP, "Fish & Chips", false}, {IDC_F_RAW, "&Raw text", false}};
  for (const Case& c : cases) {
    QRect r = RectOf(dlg, c.id);
    QRect ink = InkBox(img, r, face);
    QFontMetrics fm = MetricsOf(dlg, c.id);
    EXPECT_NEAR(ink.width(), fm.horizontalAdvance(QString::fromLatin1(c.shown)), 3) << c.shown;
    // The lowest inked row: an underline lies under the first letter only.
    int first = fm.horizontalAdvance(QString::fromLatin1(c.shown).left(1));
    // Dark pixels of the lowest inked row, split at the width of the first letter. If that letter
    // is 8 wide, an underline needs at least 6 in `under` and none in `beyond`; the feet of
    // ordinary letters along the row put some in `beyond`.
    int under = 0, beyond = 0;
    for (int x = ink.left(); x <= ink.right(); ++x)
      if (Dark(img.pixel(x, ink.bottom()))) (x <= ink.left() + first ? under : beyond)++;
    EXPECT_EQ(under >= first - 2 && beyond == 0, c.underline) << c.shown << ": " << under << ", " << beyond;
  }
}

TEST_P(LookTest, DisabledTextIsGreyed) {
  for (int id : {IDC_F_NAMELBL, IDC_F_BARGE, IDC_F_GROUP, IDC_F_HELP}) EnableWindow(GetDlgItem(dlg, id), FALSE);
  QImage img = Shot(dlg);
  Save(img, Name("disabled"));
  for (int id : {IDC_F_NAMELBL, IDC_F_BARGE, IDC_F_HELP}) {
    QRect r = RectOf(dlg, id);
    if (id == IDC_F_BARGE) r.setLeft(r.left() + r.height() + 2);  // the text, not the box
    // Accepts grey levels from 105 to 151, which includes the partly smoothed edges of grey text.
    auto grey = [](QRgb p, QRgb) { return std::abs(qGray(p) - 128) < 24; };
    EXPECT_GT(Count(img, r, grey, 0), 10) << id;
    // A push button has a dark edge of its own, so for Help the dark pixels must be exactly those
    // in the edge colour; the others may have none.
    EXPECT_EQ(Count(img, r, DarkPx, 0), id == IDC_F_HELP ? Count(img, r, Same, Sys(COLOR_3DDKSHADOW)) : 0)
        << "no black text in " << id;
  }
}

// Both drop-down kinds close to one line; the editable one types into its field.
TEST(EveryControl, DropDownCombosAreOneLine) {
  HWND dlg = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(IDD_ALL), nullptr, FormProc, 0);
  ASSERT_NE(dlg, nullptr);
  ShowWindow(dlg, SW_SHOWNORMAL);
  // For the editable combo box this sets the text of its field, without a list item.
  SetDlgItemTextA(dlg, IDC_COMBO, "Typed");
  SendDlgItemMessageA(dlg, IDC_DROPLIST, CB_ADDSTRING, 0, LPARAM("Listed"));
  SendDlgItemMessageA(dlg, IDC_DROPLIST, CB_SETCURSEL, 0, 0);
  QImage img = Shot(dlg);
  Save(img, "every-control");
  for (int id : {IDC_COMBO, IDC_DROPLIST}) {
    QRect c = RectOf(dlg, id);
    int line = MetricsOf(dlg, id).height();
    EXPECT_GE(c.height(), line + 4) << id;
    EXPECT_LE(c.height(), line + 10) << id;
    QRect field(c.left() + 3, c.top() + 3, c.width() * 2 / 3, c.height() - 6);
    QRect ink = InkBox(img, field, Sys(COLOR_WINDOW));
    QString shown = QString::fromLatin1(id == IDC_COMBO ? "Typed" : "Listed");
    EXPECT_NEAR(ink.width(), MetricsOf(dlg, id).horizontalAdvance(shown), 3) << id;
  }
  DestroyWindow(dlg);
}

// What the X server holds for the window manager, when xprop is there.
std::string NormalHints(QWidget* w) {
  // An empty result means there is nothing to check: either the platform is not X or the command
  // printed nothing. The caller then skips the comparison of hints.
  if (!OnX()) return std::string();
  std::string cmd = "xprop -id " + std::to_string(w->winId()) + " WM_NORMAL_HINTS 2>/dev/null";
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[256];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  return out;
}

TEST(DialogFrame, TitleButtonsAndSizingFollowTheStyle) {
  // `fixed` is true for the styles without WS_THICKFRAME, whose size the user must not be able to
  // change.
  struct Case {
    const char* name;
    DWORD style;
    bool minimize, maximize, fixed;
  } cases[] = {
      {"modal frame", DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU, false, false, true},
      {"with a minimize box", DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, true, false, true},
      {"sizing border", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX, true,
       true, false},
  };
  for (const Case& c : cases) {
    wintpl::DialogTemplate t;
    // DS_SETFONT makes the template's point size and face count; without it a dialog uses the
    // system font.
    t.style = c.style | DS_SETFONT;
    t.cx = 160;
    t.cy = 80;
    t.caption = c.name;
    t.pointSize = 8;
    t.face = "MS Sans Serif";
    HWND dlg = CreateDialogIndirectParamA(nullptr, &t, nullptr, FormProc, 0);
    ASSERT_NE(dlg, nullptr) << c.name;
    ShowWindow(dlg, SW_SHOWNORMAL);
    PumpFor(OnX() ? 100 : 10);
    QWidget* w = winui::WidgetOf(dlg);
    EXPECT_EQ((w->windowFlags() & Qt::WindowType_Mask), Qt::Dialog) << c.name;
    EXPECT_EQ(bool(w->windowFlags() & Qt::WindowMinimizeButtonHint), c.minimize) << c.name;
    EXPECT_EQ(bool(w->windowFlags() & Qt::WindowMaximizeButtonHint), c.maximize) << c.name;
    // A window is fixed when its smallest and largest allowed sizes both equal its present size.
    EXPECT_EQ(w->minimumSize() == w->size() && w->maximumSize() == w->size(), c.fixed) << c.name;
    // The program may still size a fixed dialog; the new size is fixed in turn.
    RECT r;
    GetClientRect(dlg, &r);
    // Passes the client size plus 30 and 12 as the window's size. The checks below expect the
    // client area to grow by exactly that, so the size given here has no room for a title bar or
    // border in it.
    SetWindowPos(dlg, nullptr, 0, 0, r.right + 30, r.bottom + 12, SWP_NOMOVE | SWP_NOZORDER);
    PumpFor(OnX() ? 100 : 10);
    RECT n;
    GetClientRect(dlg, &n);
    EXPECT_EQ(n.right, r.right + 30) << c.name;
    EXPECT_EQ(n.bottom, r.bottom + 12) << c.name;
    QSize now(n.right, n.bottom);
    EXPECT_EQ(w->minimumSize() == now && w->maximumSize() == now, c.fixed) << c.name;
    std::string hints = NormalHints(w);
    // For a fixed dialog the window manager must have been told the new size as well; limits left
    // over from before the resize would not match the numbers searched for.
    if (!hints.empty() && c.fixed) {
      std::string size = std::to_string(n.right) + " by " + std::to_string(n.bottom);
      EXPECT_NE(hints.find("minimum size: " + size), std::string::npos) << hints;
      EXPECT_NE(hints.find("maximum size: " + size), std::string::npos) << hints;
    }
    DestroyWindow(dlg);
  }
}

TEST_P(LookTest, PickingAComboItemShowsItInTheClosedBox) {
  HWND cb = GetDlgItem(dlg, IDC_F_ACTION);
  auto* box = qobject_cast<QComboBox*>(winui::InnerWidgetOf(cb));
  ASSERT_NE(box, nullptr);
  SetFocus(cb);
  box->showPopup();
  // The popup is a window of its own and needs time to appear before its rows are located.
  PumpFor(OnX() ? 400 : 50);
  QAbstractItemView* view = box->view();
  ASSERT_TRUE(view->isVisible());
  EXPECT_GE(view->height(), 3 * MetricsOf(dlg, IDC_F_ACTION).height()) << "the list has the template's room";
  QImage open = Shot(dlg);
  Save(open, Name("combo-dropped"));
  // Row 2 is the third item, "Transfer the call". The point is relative to the view's viewport,
  // which is also where the events are sent.
  QPoint at = view->visualRect(box->model()->index(2, 0)).center();
  // The pointer moves onto the row before the button goes down, as a real one would; move, press
  // and release must come in this order.
  QMouseEvent move(QEvent::MouseMove, at, view->viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QCoreApplication::sendEvent(view->viewport(), &move);
  QMouseEvent press(QEvent::MouseButtonPress, at, view->viewport()->mapToGlobal(at), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(view->viewport(), &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, view->viewport()->mapToGlobal(at), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(view->viewport(), &release);
  PumpFor(50);
  EXPECT_FALSE(view->isVisible());
  char text[64] = "";
  GetWindowTextA(cb, text, sizeof text);
  EXPECT_STREQ(text, kActions[2]);
  EXPECT_EQ(SendMessageA(cb, CB_GETCURSEL, 0, 0), 2);
  // A pick by mouse must also reach the dialog as a notification, not just change the text.
  EXPECT_NE(std::find(gNotes.begin(), gNotes.end(), std::to_string(IDC_F_ACTION) + ":" + std::to_string(CBN_SELCHANGE)),
            gNotes.end());
  // Moves the focus away first, so that a focus mark in the field is not measured as ink.
  SetFocus(GetDlgItem(dlg, IDC_F_NAME));
  QImage img = Shot(dlg);
  Save(img, Name("combo-picked"));
  QRect c = RectOf(dlg, IDC_F_ACTION);
  QRect field(c.left() + 3, c.top() + 3, c.width() * 2 / 3, c.height() - 6);
  QRect ink = InkBox(img, field, img.pixel(field.left(), field.center().y()));
  int advance = MetricsOf(dlg, IDC_F_ACTION).horizontalAdvance(QString::fromLatin1(kActions[2]));
  EXPECT_NEAR(ink.width(), advance, 3) << "the picked item's text in the closed box";
  EXPECT_LE(c.height(), MetricsOf(dlg, IDC_F_ACTION).height() + 10);
}

// A modal dialog's bare background, between and around its controls, shows
// the dialog brush: on screen through the modal loop a user gets, and in the
// picture a scripted answer takes of the dialog it fills.
QImage gPicked;
// Tells PickProc whether to take the picture itself, from a timer. It must be set before the
// dialog is created, since WM_INITDIALOG reads it.
bool gShootOnTimer = false;

// In the timer run this is the usual Shot. In the scripted run the pending painting is carried out
// first, and then the widget renders itself, on X as well.
QImage PickPicture(HWND dlg) {
  if (gShootOnTimer) return Shot(dlg);
  UpdateWindow(dlg);
  ctltest::Pump();
  return winui::WidgetOf(dlg)->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The spots of bare background: the corners and the gap between the list
// and the buttons.
std::vector<QPoint> BareSpots(HWND dlg, const QImage& img) {
  // The corner spots lie 2 pixels in from the edges. The fifth lies halfway across the gap: with
  // the list ending at 100 and OK starting at 110 it is at x 105, level with the middle of the
  // list.
  QRect list = RectOf(dlg, IDC_K_LIST), ok = RectOf(dlg, IDOK);
  return {QPoint(2, 2), QPoint(img.width() - 3, 2), QPoint(img.width() - 3, img.height() - 3),
          QPoint(2, img.height() - 3), QPoint((list.right() + ok.left()) / 2, list.center().y())};
}
// Worked out while the dialog is alive, because its controls' positions are gone by the time the
// pixels are checked.
std::vector<QPoint> gSpots;

INT_PTR PickProc(HWND dlg, UINT m, WPARAM wp, LPARAM) {
  switch (m) {
    case WM_INITDIALOG:
      for (const char* s : {"Total", "count", "Caller"})
        SendDlgItemMessageA(dlg, IDC_K_LIST, LB_ADDSTRING, 0, LPARAM(s));
      // The timer message arrives only when the modal loop handles messages, so the picture shows
      // the dialog as that loop presents it.
      if (gShootOnTimer) SetTimer(dlg, 1, 1, nullptr);
      return TRUE;
    case WM_TIMER:
      // Stopped before the picture is taken: Shot handles messages while it waits, and another
      // WM_TIMER would enter this case again.
      KillTimer(dlg, 1);
      gPicked = PickPicture(dlg);
      gSpots = BareSpots(dlg, gPicked);
      EndDialog(dlg, IDOK);
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL) EndDialog(dlg, LOWORD(wp));
      return TRUE;
    default: return FALSE;
  }
}

// Sets an environment variable for one scope.
class EnvFor {
 public:
  // A null `value` removes the variable for the scope. The old value is copied into a string,
  // because the pointer from getenv may not outlive the change.
  EnvFor(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) {
      old_ = old;
      had_ = true;
    }
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~EnvFor() {
    // had_ tells a variable that was unset from one that was set to an empty text, so each is put
    // back as it was.
    if (had_)
      setenv(name_.c_str(), old_.c_str(), 1);
    else
      unsetenv(name_.c_str());
  }

 private:
  std::string name_, old_;
  bool had_ = false;
};

struct Run {
  const char* name;
  bool scripted;
};
const Run kRuns[] = {{"modal-loop", false}, {"scripted", true}};

class DialogBackground : public ctltest::Test, public ::testing::WithParamInterface<Run> {
 protected:
  void TearDown() override {
    // The results are globals, so they are emptied after each run; otherwise a run that took no
    // picture could pass on the one before it.
    gPicked = QImage();
    gSpots.clear();
    gShootOnTimer = false;
    ctltest::Test::TearDown();
  }
};

TEST_P(DialogBackground, BareClientShowsTheDialogBrush) {
  if (GetParam().scripted) {
    // The script is registered first, because DialogBoxParamA does not return until the dialog has
    // ended. Pressing OK sends the command on which PickProc ends it.
    wintest::ExpectDialog("#600", [](HWND dlg) {
      gPicked = PickPicture(dlg);
      gSpots = BareSpots(dlg, gPicked);
      wintest::PressButton(dlg, IDOK);
    });
    EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(IDD_PICK), nullptr, PickProc, 0), IDOK);
  } else {
    // Removes the variable until the end of this branch, so that the dialog goes through the modal
    // loop and the timer takes the picture.
    EnvFor real("CORVALA_SCRIPTED_ANSWERS", nullptr);
    gShootOnTimer = true;
    EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(IDD_PICK), nullptr, PickProc, 0), IDOK);
  }
  ASSERT_FALSE(gPicked.isNull());
  Save(gPicked, std::string("pick-") + GetParam().name);
  const QRgb face = Sys(COLOR_BTNFACE);
  for (QPoint p : gSpots) {
    ASSERT_TRUE(gPicked.rect().contains(p));
    EXPECT_TRUE(Same(gPicked.pixel(p), face))
        << "at " << p.x() << "," << p.y() << ": " << std::hex << (gPicked.pixel(p) & 0xFFFFFF);
  }
}

// What a modal dialog over an owner window saw while it ran.
struct OwnedSeen {
  // The defaults are the opposite of what the test expects, so a run in which the timer never
  // fired cannot pass.
  bool seen = false;
  bool ownerEnabled = true;
  bool dialogTakesInput = false;
  bool buttonTakesInput = false;
};
OwnedSeen gOwned;

INT_PTR OwnedProc(HWND dlg, UINT m, WPARAM, LPARAM) {
  switch (m) {
    // The state is read from a timer and not here, since by then the modal loop is running.
    case WM_INITDIALOG: SetTimer(dlg, 1, 1, nullptr); return TRUE;
    case WM_TIMER: {
      KillTimer(dlg, 1);
      QWidget* button = winui::WidgetOf(GetDlgItem(dlg, IDOK));
      // Read before EndDialog, after which the owner takes input again.
      gOwned = OwnedSeen{true, IsWindowEnabled(GetWindow(dlg, GW_OWNER)) != FALSE, winui::WidgetOf(dlg)->isEnabled(),
                         button && button->isEnabled()};
      EndDialog(dlg, IDOK);
      return TRUE;
    }
    default: return FALSE;
  }
}

class OwnedDialog : public ctltest::Test {};

// The owner is disabled while its modal dialog runs; the dialog, made after
// that, takes input (it is no part of what was disabled), and the owner
// takes input again once it ends.
TEST_F(OwnedDialog, AModalDialogOverItsDisabledOwnerTakesInput) {
  HWND owner = ctltest::MakeRecorder();
  ASSERT_NE(owner, nullptr);
  gOwned = OwnedSeen{};
  {
    EnvFor real("CORVALA_SCRIPTED_ANSWERS", nullptr);
    EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(IDD_PICK), owner, OwnedProc, 0), IDOK);
  }
  ASSERT_TRUE(gOwned.seen);
  EXPECT_FALSE(gOwned.ownerEnabled) << "the owner is disabled while the dialog runs";
  EXPECT_TRUE(gOwned.dialogTakesInput);
  EXPECT_TRUE(gOwned.buttonTakesInput);
  // Checked both as the Win32 state and on the widget below, since the two could come apart.
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_TRUE(winui::WidgetOf(owner)->isEnabled());
  DestroyWindow(owner);
}

INSTANTIATE_TEST_SUITE_P(Runs, DialogBackground, ::testing::ValuesIn(kRuns),
                         [](const ::testing::TestParamInfo<Run>& i) {
                           // Test names may hold only letters, digits and underscores, so the
                           // hyphenated picture name cannot be used.
                           return std::string(i.param.scripted ? "Scripted" : "ModalLoop");
                         });

INSTANTIATE_TEST_SUITE_P(Forms, LookTest, ::testing::ValuesIn(kForms),
                         [](const ::testing::TestParamInfo<Form>& i) {
                           return std::string(i.param.id == IDD_FORM ? "Classic" : "ShellFont");
                         });

}  // namespace
