// The property forms driven by a block's parameter rows.
#include <modeldlg/genform.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <new>

#include <win/dialog.h>
#include <win/msgbox.h>
#include <win/user.h>

#include <kxmodel/catalogue.h>
#include <kxmodel/changerule.h>
#include <kxmodel/codes.h>
#include <kxmodel/constants.h>
#include <kxmodel/entries.h>
#include <kxmodel/forms.h>
#include <kxmodel/messages.h>
#include <kxmodel/program.h>
#include <kxmodel/qrb.h>
#include <kxmodel/records.h>
#include <kxmodel/types.h>

using namespace formids;

namespace {

constexpr int kCaptionLimit = 80;
constexpr int kEditTextSize = 128;
constexpr int kComboTextSize = 512;
constexpr int kBusyTextSize = 256;

void OutOfMemory(HWND owner) { ModelMessageBox(owner, ModelErrorText(kErrOutOfMemory), "", MB_OK | MB_ICONSTOP); }

HWND Handle(const TWindow* w) { return w ? w->GetHandle() : nullptr; }

// State codes of a change action: 0 enables, 1 disables, 2 hides, 3 shows, and any other value
// leaves the window alone. Enabling and showing are separate, so a hidden control given 0 stays
// hidden.
void ApplyState(HWND h, int state) {
  if (!h) return;
  switch (state) {
    case 0: EnableWindow(h, TRUE); break;
    case 1: EnableWindow(h, FALSE); break;
    case 2: ShowWindow(h, SW_HIDE); break;
    case 3: ShowWindow(h, SW_SHOW); break;
    default: break;
  }
}

// Tells that an action leaves a text as it is: null or a leading '^'. An empty string is not such
// a mark and clears the target.
bool Keeps(const char* text) { return !text || text[0] == '^'; }

// Leading digits of a text; 0 when none.
int LeadingNumber(const char* text) {
  // Reading stops at the first character that is not a digit, so "12ab" gives 12, while "-3", ""
  // and null give 0.
  int v = 0;
  for (const char* p = text; p && *p >= '0' && *p <= '9'; ++p) v = v * 10 + (*p - '0');
  return v;
}

// Reads at most limit characters; the buffer has one more for the terminator, and the final resize
// cuts the string at it. A null window gives an empty string.
std::string WindowText(HWND h, int limit) {
  std::string s(static_cast<std::size_t>(limit) + 1, '\0');
  if (h) GetWindowTextA(h, s.data(), limit + 1);
  s.resize(std::strlen(s.c_str()));
  return s;
}

}  // namespace

// Counts rows up to the empty name. The byte size includes that last row, so three named rows give
// four row images, and a null table still gives one. Each result pointer may be null.
void CountParmTableRows(const PBV* table, int* bytes, int* edits, int* checks, int* combos) {
  int rows = 0, e = 0, c = 0, b = 0;
  for (; table && table[rows].Name[0]; ++rows) {
    if (table[rows].UIElement == PBV_EDIT) ++e;
    if (table[rows].UIElement == PBV_CHECKBOX) ++c;
    if (table[rows].UIElement == PBV_COMBO) ++b;
  }
  if (bytes) *bytes = static_cast<int>(kPBVImageSize) * (rows + 1);
  if (edits) *edits = e;
  if (checks) *checks = c;
  if (combos) *combos = b;
}

// Copies the rows with their end row; the caller frees the array with delete[]. Pointers inside
// the rows are copied as they are, so labels stay shared with the source. The count leaves out the
// end row and is 0 when nothing was copied.
PBV* CopyRowTable(const PBV* table, int* count) {
  int n = 0;
  while (table && table[n].Name[0]) ++n;
  PBV* rows = table ? new (std::nothrow) PBV[static_cast<std::size_t>(n) + 1]() : nullptr;
  if (rows)
    for (int i = 0; i <= n; ++i) rows[i] = table[i];
  if (count) *count = rows ? n : 0;
  return rows;
}

// False means the input was refused. True covers two outcomes, told apart by *stored: the values
// went into the block, or reading them failed and the user has seen the message.
bool ValidateAndStoreRows(TProgram* p, PBV* rows, PBInstance* instance, HWND window, int* incomplete,
                          int* only_exits, bool* stored) {
  *stored = false;
  // Validation of the whole table comes first, so a refused field leaves the block untouched.
  if (!ValidateFormFields(p, rows, incomplete, only_exits, window)) return false;
  if (const int rc = ReadFormFields(p, rows, instance)) {
    ModelMessageBox(window, ModelErrorText(rc), "", MB_OK | MB_ICONSTOP);
    return true;
  }
  *stored = true;
  return true;
}

// TGenEdit ---------------------------------------------------------------

bool TGenEdit::Find(TEventInfo& ev) {
  if (ev.Msg == WM_KEYDOWN) {
    EvKeyDown(static_cast<UINT>(ev.WParam), LOWORD(ev.LParam), HIWORD(ev.LParam));
    return false;  // the edit control handles the key as usual
  }
  return TEdit::Find(ev);
}

void TGenEdit::EvKeyDown(UINT key, UINT, UINT) { SendBusyText(key, (GetKeyState(VK_CONTROL) & 0x8000) != 0); }

bool TGenEdit::SendBusyText(UINT key, bool control) {
  if (key != 'I' || !control) return false;
  TWindow* form = GetParent();
  TWindow* owner = form ? form->GetParent() : nullptr;
  if (!owner || !owner->GetHandle()) return false;
  char text[kBusyTextSize + 1] = {};
  GetWindowTextA(HWindow, text, sizeof text);
  owner->SendMessage(UM_BUSYTEXT, 0, reinterpret_cast<LPARAM>(text));
  return true;
}

// TGenForm ---------------------------------------------------------------

TGenForm::TGenForm(TWindow* parent, const char* name, PBInstance* instance, const PBV* rows, int, int edit_rows,
                   int check_rows, const char*, int output_id_base)
    : TGenericForm(parent, name) {
  Instance = instance;
  EditRows = edit_rows;
  CheckRows = check_rows;
  OutputIdBase = output_id_base;
  // A block with a private table is edited by that table rather than by the rows passed in, so
  // rule changes kept by an earlier TGrayForm::CanClose show up again.
  const PBV* source = instance && instance->Tab && instance->Tab->Rows ? instance->Tab->Rows : rows;
  while (source && source[rowCount_].Name[0]) ++rowCount_;
  // The form works on its own copy, with one zeroed row more as the end mark, so actions can
  // change rules without touching the source.
  Rows = new (std::nothrow) PBV[static_cast<std::size_t>(rowCount_) + 1]();
  if (!Rows) {
    rowCount_ = 0;
    OutOfMemory(nullptr);
    return;
  }
  for (int i = 0; i <= rowCount_; ++i) Rows[i] = source ? source[i] : PBV{};
  // Handles in the source rows do not belong to this form; BindRowControls fills in the new ones
  // once the windows exist.
  for (int i = 0; i <= rowCount_; ++i) Rows[i].ControlPtr = nullptr;

  // Edit rows in table order, at most the opener's count and the form's.
  const int max_edits = std::min(std::max(edit_rows, 0), kMaxEdits);
  int counter = 0;
  for (int i = 0; i < rowCount_ && editCount_ < max_edits; ++i) {
    PBV& r = Rows[i];
    if (r.UIElement != PBV_EDIT) continue;
    const int j = editCount_;
    // The first row with GotoStrs jumps to the output numbers. With base 24 and three edits before
    // it, those have numbers 0, 1 and 2, the first output gets 24 and the next 25, while
    // FirstOutputRow_ keeps index 3. After the jump the counter is above the base, so the jump
    // happens once.
    if (r.GotoStrs && counter <= OutputIdBase && OutputIdBase > 0) {
      counter = OutputIdBase;
      FirstOutputRow_ = j;
    }
    if (counter >= kMaxEdits) break;  // no control numbers left
    editRow_[j] = i;
    editNumber_[j] = counter;
    Edits[j] = new (std::nothrow) TGenEdit(this, kEdit + counter);
    if (!Edits[j]) {
      OutOfMemory(nullptr);
      return;
    }
    // The label moves into a fixed-size buffer of the form, listed in labelCopies_. ApplyAction
    // may write into such a buffer, and CanClose recognizes by that list which labels would die
    // with the form.
    if (r.GotoStrs) {
      char* copy = new (std::nothrow) char[kLabelCopySize];
      if (!copy) {
        OutOfMemory(nullptr);
        return;
      }
      CopyBounded(copy, kLabelCopySize, r.GotoStrs);
      labelCopies_.push_back(copy);
      r.GotoStrs = copy;
    }
    // Raised after the edit and its label are complete, so an early return on lack of memory
    // leaves counts that cover finished entries alone.
    ++editCount_;
    ++counter;
  }
  const int max_checks = std::min(std::max(check_rows, 0), kMaxChecks);
  for (int i = 0; i < rowCount_ && checkCount_ < max_checks; ++i) {
    if (Rows[i].UIElement != PBV_CHECKBOX) continue;
    checkRow_[checkCount_] = i;
    Checks[checkCount_] = new (std::nothrow) TCheckBox(this, kCheck + checkCount_);
    if (!Checks[checkCount_]) {
      OutOfMemory(nullptr);
      return;
    }
    ++checkCount_;
  }
  // A caption takes the number of its edit rather than its index, so both follow the same jump to
  // the output numbers.
  for (int j = 0; j < editCount_; ++j) {
    Captions[j] = new (std::nothrow) TStatic(this, kCaption + editNumber_[j], kCaptionLimit);
    if (!Captions[j]) {
      OutOfMemory(nullptr);
      return;
    }
  }
}

TGenForm::~TGenForm() {
  // Row labels may point into these buffers, so nothing may keep a GotoStrs of this form past this
  // point without copying it.
  for (char* c : labelCopies_) delete[] c;
  if (ownsRows_) delete[] Rows;
  Rows = nullptr;
}

// The field functions receive the row table and not the control arrays, so ControlPtr is their way
// from a row to its window. Call it after the base SetupWindow, when the handles exist.
void TGenForm::BindRowControls() {
  for (int j = 0; j < editCount_; ++j) Rows[editRow_[j]].ControlPtr = Handle(Edits[j]);
  for (int k = 0; k < checkCount_; ++k) Rows[checkRow_[k]].ControlPtr = Handle(Checks[k]);
}

// Decides which numbered controls FitTemplateToRows keeps. A derived form that creates further
// controls has to add their numbers in its own version, or they are hidden.
bool TGenForm::UsesControl(int id) const {
  for (int j = 0; j < editCount_; ++j) {
    const int n = editNumber_[j];
    if (id == kEdit + n || id == kCaption + n || id == kPick + n) return true;
  }
  return id >= kCheck && id < kCheck + checkCount_;
}

// Adapts a template with more controls than the table has rows: hides the unused ones, closes the
// tall vertical gaps this leaves, then moves the bottom buttons up and shortens the dialog by the
// same amount.
void TGenForm::FitTemplateToRows() {
  // The controls of the form's numbering that this table leaves unused.
  struct Item {
    HWND h;
    RECT r;
    int id;
  };
  std::vector<Item> shown;
  std::vector<HWND> buttons;
  for (HWND c = GetWindow(HWindow, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    const int id = GetDlgCtrlID(c);
    // The ranges cover the control numbering of the forms. Controls outside them, such as fixed
    // texts, are kept whatever the table holds.
    const bool numbered = (id >= kPick && id < kPick + 40) || (id >= kCheck && id < kCheck + 40) ||
                          (id >= kCaption && id < kCaption + kMaxCaptions) || (id >= kEdit && id < kEdit + 40) ||
                          (id >= kRadio && id < kRadio + 128) || (id >= kCombo && id < kCombo + 55) ||
                          (id >= 1000 && id < 1000 + 20);
    if (numbered && !UsesControl(id)) {
      ::ShowWindow(c, SW_HIDE);
      continue;
    }
    // The control's own style bit is tested, since IsWindowVisible would also be false while the
    // dialog itself is not shown yet.
    if (!(GetWindowLongA(c, GWL_STYLE) & WS_VISIBLE)) continue;
    RECT r{};
    ::GetWindowRect(c, &r);
    // From screen to client coordinates, which SetWindowPos expects for a child window; a RECT is
    // passed as two points.
    MapWindowPoints(nullptr, HWindow, reinterpret_cast<POINT*>(&r), 2);
    if (id == IDOK || id == IDCANCEL || id == kHelpButtonId)
      buttons.push_back(c);
    else
      shown.push_back({c, r, id});
  }
  if (shown.empty() && buttons.empty()) return;
  // Close the vertical gaps wider than the template's own spacing.
  RECT unit{0, 0, 4, 4};
  // Four dialog units turned into pixels for the dialog's font, so the spacing scales with it.
  MapDialogRect(HWindow, &unit);
  const int gap = unit.bottom > 0 ? unit.bottom : 6;
  std::vector<std::pair<int, int>> bands;
  for (const Item& it : shown) bands.push_back({it.r.top, it.r.bottom});
  // Sorting by top lets the merge compare each band with the last merged one alone. Overlapping or
  // touching bands become one: 10-20 and 18-30 give 10-30, so controls on the same line move
  // together.
  std::sort(bands.begin(), bands.end());
  std::vector<std::pair<int, int>> merged;
  for (auto b : bands) {
    if (!merged.empty() && b.first <= merged.back().second)
      merged.back().second = std::max(merged.back().second, b.second);
    else
      merged.push_back(b);
  }
  // Adds up the excess space above a given top. With gap 6 up to 12 pixels may stay between bands:
  // for bands 0-10, 50-60 and 100-110 each space of 40 has 28 too many, so the second moves up by
  // 28 and the third by 56. The first band keeps its place.
  auto shift_of = [&](int top) {
    int shift = 0;
    int prev_bottom = -1;
    for (auto m : merged) {
      if (m.first > top) break;
      if (prev_bottom >= 0 && m.first - prev_bottom > gap * 2) shift += m.first - prev_bottom - gap * 2;
      prev_bottom = m.second;
    }
    return shift;
  };
  // Shifts come from the rectangles taken before any move, so the order of moving does not matter.
  for (const Item& it : shown) {
    const int s = shift_of(it.r.top);
    if (s) SetWindowPos(it.h, nullptr, it.r.left, it.r.top - s, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  }
  if (buttons.empty()) return;
  int content_bottom = 0;
  // The stored rectangles still hold the old places, so the shift has to be taken off again to
  // find the new bottom.
  for (const Item& it : shown) content_bottom = std::max<int>(content_bottom, it.r.bottom - shift_of(it.r.top));
  RECT first{};
  ::GetWindowRect(buttons.front(), &first);
  MapWindowPoints(nullptr, HWindow, reinterpret_cast<POINT*>(&first), 2);
  // Content ending at 100 with gap 6 puts the buttons at 112; if the first one stands at 180,
  // delta is 68.
  const int target_top = content_bottom + gap * 2;
  const int delta = first.top - target_top;
  // The dialog shrinks or stays; it is not made taller when the buttons already sit close to the
  // content.
  if (delta <= 0) return;
  // One delta for all the buttons keeps their places relative to each other.
  for (HWND b : buttons) {
    RECT r{};
    ::GetWindowRect(b, &r);
    MapWindowPoints(nullptr, HWindow, reinterpret_cast<POINT*>(&r), 2);
    SetWindowPos(b, nullptr, r.left, r.top - delta, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  }
  RECT wr{};
  ::GetWindowRect(HWindow, &wr);
  SetWindowPos(HWindow, nullptr, 0, 0, wr.right - wr.left, wr.bottom - wr.top - delta, SWP_NOMOVE | SWP_NOZORDER);
}

// The base call comes first because it gives the control objects their windows. Binding follows,
// then captions and layout, and the block's values go in last through the bound handles.
void TGenForm::SetupWindow() {
  TGenericForm::SetupWindow();
  if (!Rows) return;
  BindRowControls();
  for (int j = 0; j < editCount_; ++j) {
    const PBV& r = Rows[editRow_[j]];
    if (!r.Name[0]) continue;
    if (Captions[j] && Captions[j]->GetHandle()) Captions[j]->SetText(r.Name);
    if (Edits[j] && Edits[j]->GetHandle()) EnableWindow(Edits[j]->GetHandle(), TRUE);
    // Pick buttons have no object in this class and are fetched from the template by number; one
    // that the template lacks is skipped.
    if (HWND b = GetDlgItem(HWindow, kPick + editNumber_[j])) EnableWindow(b, TRUE);
  }
  for (int k = 0; k < checkCount_; ++k)
    if (Checks[k] && Checks[k]->GetHandle()) SetWindowTextA(Checks[k]->GetHandle(), Rows[checkRow_[k]].Name);
  FitTemplateToRows();
  ShowFormFields(Program(), Rows, Instance);
}

// Undoes the numbering of the constructor. With base 24 and FirstOutputRow_ 3, button 2 is edit 2,
// and button 25 is edit 25 - (24 - 3) = 4.
void TGenForm::PickRow(int button) {
  if (button < 0 || button >= kMaxEdits) return;
  const int j = button < OutputIdBase ? button : button - (OutputIdBase - FirstOutputRow_);
  const int row = EditRow(j);
  if (row < 0 || !Edits[j]) return;
  PickField(row, Edits[j]->GetHandle(), Rows[row].NumRadioInArray == 0 ? 1 : 0);
}

// Takes clicks on the pick buttons itself and leaves every other message to the base class.
bool TGenForm::Find(TEventInfo& ev) {
  if (ev.Msg == WM_COMMAND && ev.Id >= UINT(kPick) && ev.Id < UINT(kPick + kMaxEdits) &&
      HIWORD(ev.WParam) == BN_CLICKED) {
    PickRow(static_cast<int>(ev.Id) - kPick);
    ev.Result = 0;
    return true;
  }
  return TGenericForm::Find(ev);
}

bool TGenForm::ValidateAndStore() {
  if (!Rows) return false;
  int incomplete = 0, only_exits = 0;
  bool stored = false;
  if (!ValidateAndStoreRows(Program(), Rows, Instance, HWindow, &incomplete, &only_exits, &stored)) return false;
  // Updated after a successful store alone, so the block's flag still matches its values when
  // reading them failed.
  if (stored && Instance) Instance->JustGotosLeft = static_cast<std::int16_t>(only_exits);
  return true;
}

// Runs when the form is about to close with OK; false keeps it open so the user can correct the
// field.
bool TGenForm::CanClose() { return ValidateAndStore(); }

// TGenFormPlus -----------------------------------------------------------

TGenFormPlus::TGenFormPlus(TWindow* parent, const char* name, PBInstance* instance, const PBV* rows, int bytes,
                           int edit_rows, int check_rows, int combo_rows, const char* ignored)
    : TGenForm(parent, name, instance, rows, bytes, edit_rows, check_rows, ignored, 0) {
  // The base constructor gets output base 0, so edit numbers run on without a jump in this form
  // and those derived from it.
  ComboRows = combo_rows;
  if (!Rows) return;
  const int max_combos = std::min(std::max(combo_rows, 0), kMaxCombos);
  for (int i = 0; i < rowCount_ && comboCount_ < max_combos; ++i) {
    if (Rows[i].UIElement != PBV_COMBO) continue;
    comboRow_[comboCount_] = i;
    Combos[comboCount_] = new (std::nothrow) TComboBox(this, kCombo + comboCount_);
    if (!Combos[comboCount_]) {
      OutOfMemory(nullptr);
      return;
    }
    ++comboCount_;
  }
  // Combo captions follow the edit captions, counted from the opener's edit count: with 5 edit
  // rows and 2 combos they are captions 5 and 6. Combos whose caption would pass the array's end
  // have none.
  for (int i = 0; i < comboCount_ && EditRows + i < kMaxCaptions; ++i) {
    Captions[EditRows + i] = new (std::nothrow) TStatic(this, kCaption + EditRows + i, kCaptionLimit);
    if (!Captions[EditRows + i]) {
      OutOfMemory(nullptr);
      return;
    }
  }
  CollectRadioGroups();
}

// A run-time radio row holds its button count as a negative NumRadioInArray. Rows with -3 and -2
// give groups starting at buttons 0 and 3 and a radioCount_ of 5. A group that does not fit whole
// ends the collection, so no group is cut short.
void TGenFormPlus::CollectRadioGroups() {
  radioRows_.clear();
  radioFirst_.clear();
  int first = 0;
  for (int i = 0; i < rowCount_; ++i) {
    if (!IsRunTimeRadio(Rows[i])) continue;
    const int n = -Rows[i].NumRadioInArray;
    if (first + n > kMaxRadios) break;  // no buttons left
    radioRows_.push_back(i);
    radioFirst_.push_back(first);
    first += n;
  }
  radioCount_ = first;
}

int TGenFormPlus::RadioGroupSize(int g) const {
  const int row = RadioGroupRow(g);
  return row < 0 ? 0 : -Rows[row].NumRadioInArray;
}

bool TGenFormPlus::UsesControl(int id) const {
  if (TGenForm::UsesControl(id)) return true;
  if (id >= kCombo && id < kCombo + comboCount_) return true;
  if (id >= kCaption + EditRows && id < kCaption + EditRows + comboCount_) return true;
  if (id >= kRadio && id < kRadio + radioCount_) return true;
  return id >= 1000 && id < 1000 + RadioGroupCount();
}

void TGenFormPlus::BindRowControls() {
  TGenForm::BindRowControls();
  for (int i = 0; i < comboCount_; ++i) Rows[comboRow_[i]].ControlPtr = Handle(Combos[i]);
}

// Has to run before the base SetupWindow so that the buttons get their windows together with the
// other controls. TGrayForm extends this step with its group boxes.
void TGenFormPlus::CreateRadioButtons() {
  for (int a = 0; a < radioCount_; ++a) {
    Radios[a] = new (std::nothrow) TRadioButton(this, kRadio + a);
    if (!Radios[a]) {
      OutOfMemory(nullptr);
      return;
    }
  }
}

void TGenFormPlus::SetupWindow() {
  CreateRadioButtons();
  // Skips the SetupWindow of TGenForm on purpose: that one writes each row name into its caption,
  // while here a name starting with '^' leaves the template's text in place.
  TGenericForm::SetupWindow();
  if (!Rows) return;
  BindRowControls();
  for (int j = 0; j < editCount_; ++j) {
    const PBV& r = Rows[editRow_[j]];
    if (r.Name[0] && r.Name[0] != '^' && Captions[j] && Captions[j]->GetHandle()) Captions[j]->SetText(r.Name);
  }
  for (int k = 0; k < checkCount_; ++k) {
    const PBV& r = Rows[checkRow_[k]];
    if (r.Name[0] != '^' && Checks[k] && Checks[k]->GetHandle()) SetWindowTextA(Checks[k]->GetHandle(), r.Name);
  }
  for (int i = 0; i < comboCount_; ++i) {
    const PBV& r = Rows[comboRow_[i]];
    TStatic* caption = EditRows + i < kMaxCaptions ? Captions[EditRows + i] : nullptr;
    if (r.Name[0] != '^' && caption && caption->GetHandle()) caption->SetText(r.Name);
    // Lists are filled before ShowData, which then puts the block's value over the default choice.
    if (Combos[i] && Combos[i]->GetHandle()) FillCombo(Combos[i], comboRow_[i]);
  }
  FitTemplateToRows();
  ShowData();
}

void TGenFormPlus::FillCombo(TComboBox* combo, int row) {
  if (!combo || row < 0 || row >= rowCount_) return;
  // In a combo row NumRadioInArray is no button count but the number of the list to show.
  const ComboEntry& list = ComboTableEntry(Rows[row].NumRadioInArray);
  combo->ClearList();
  if (!list.Display) return;
  for (int i = 0; list.Display[i] && list.Display[i][0]; ++i) combo->AddString(list.Display[i]);
  // Preselects the first entry; the start index -1 makes the search cover the list from its top.
  if (list.Display[0] && list.Display[0][0])
    combo->SendMessage(CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(list.Display[0]));
}

void TGenFormPlus::ShowData() {
  ShowFormFields(Program(), Rows, Instance);
  ShowRadioGroups();
}

// Stored positions count from 1, so position 2 checks the second button, with b equal to 1, and
// clears the others. A group whose value can't be read keeps its buttons as they are.
void TGenFormPlus::ShowRadioGroups() {
  if (!Instance) return;
  TDazozEroruEntries entries(Instance, 0, Rows, 0, Program());
  for (int g = 0; g < RadioGroupCount(); ++g) {
    int position = 0;
    if (!entries.Get(radioRows_[size_t(g)], &position, sizeof position)) continue;
    const int n = RadioGroupSize(g);
    for (int b = 0; b < n; ++b)
      if (TRadioButton* button = Radios[radioFirst_[size_t(g)] + b]; button && button->GetHandle())
        button->SetCheck(b + 1 == position ? BST_CHECKED : BST_UNCHECKED);
  }
}

// Writes the 1-based position of the first checked button in each group. A group with none checked
// keeps its stored value.
void TGenFormPlus::StoreRadioGroups() {
  if (!Instance) return;
  TDazozEroruEntries entries(Instance, 1, Rows, 0, Program());
  for (int g = 0; g < RadioGroupCount(); ++g) {
    const int n = RadioGroupSize(g);
    for (int b = 0; b < n; ++b) {
      TRadioButton* button = Radios[radioFirst_[size_t(g)] + b];
      if (button && button->GetHandle() && button->GetCheck() == BST_CHECKED) {
        const int position = b + 1;
        entries.Set(radioRows_[size_t(g)], &position);
        break;
      }
    }
  }
}

// Radio groups are not part of the row validation, so they are written after it has passed; a
// refused form leaves them unstored.
bool TGenFormPlus::CanClose() {
  if (!TGenForm::CanClose()) return false;
  StoreRadioGroups();
  return true;
}

// TGrayGroupBox ----------------------------------------------------------

TGrayGroupBox::TGrayGroupBox(TWindow* parent, int id, int group)
    : TGroupBox(parent, id, "", 0, 0, 0, 0), GroupNumber(static_cast<std::int16_t>(group)) {}

// Passes the choice on to the form with both the control id and the button number. Under a parent
// of another class nothing happens.
void TGrayGroupBox::SelectionChanged(int button_id) {
  if (auto* form = dynamic_cast<TGrayForm*>(GetParent())) form->RadioClicked(GroupNumber, button_id, button_id - kRadio);
}

// TGrayForm --------------------------------------------------------------

TGrayForm::TGrayForm(TWindow* parent, const char* name, PBInstance* instance, const PBV* rows, int bytes,
                     int edit_rows, int check_rows, int combo_rows, const char* ignored)
    : TGenFormPlus(parent, name, instance, rows, bytes, edit_rows, check_rows, combo_rows, ignored) {
  TableBytes = static_cast<std::int16_t>(bytes);
  if (!Rows) return;
  // ControlIndex is the row's place among the rows of its own sort, the same order as the control
  // arrays: edit, checkbox, edit give 0, 0, 1. ApplyAction goes from a target row to its control
  // by it. Radio rows get the number of their first button.
  int edits = 0, checks = 0, combos = 0, buttons = 0;
  for (int i = 0; i < rowCount_; ++i) {
    PBV& r = Rows[i];
    switch (r.UIElement) {
      case PBV_EDIT: r.ControlIndex = static_cast<std::int16_t>(edits++); break;
      case PBV_CHECKBOX: r.ControlIndex = static_cast<std::int16_t>(checks++); break;
      case PBV_COMBO: r.ControlIndex = static_cast<std::int16_t>(combos++); break;
      default:
        r.ControlIndex = static_cast<std::int16_t>(buttons);
        if (IsRunTimeRadio(r)) buttons += -r.NumRadioInArray;
        break;
    }
  }
  for (int j = 0; j < editCount_; ++j) {
    // These objects take the pick buttons that TGenForm leaves to the template, so that an action
    // can enable or hide them.
    PickButtons[j] = new (std::nothrow) TButton(this, kPick + editNumber_[j]);
    if (!PickButtons[j]) {
      OutOfMemory(nullptr);
      return;
    }
  }
}

void TGrayForm::CreateRadioButtons() {
  for (int g = 0; g < RadioGroupCount() && g < kMaxGroups; ++g) {
    GroupBoxes[g] = new (std::nothrow) TGrayGroupBox(this, kGroupBox + g, g);
    if (!GroupBoxes[g]) {
      OutOfMemory(nullptr);
      return;
    }
  }
  TGenFormPlus::CreateRadioButtons();
}

// Filling the controls sends the same notifications as typing, so ready_ keeps Find from running
// rules on half-filled fields. Afterwards each control's rules run once, so the form opens in the
// state its values call for. Control numbers passed here count from 1.
void TGrayForm::SetupWindow() {
  ready_ = false;
  TGenFormPlus::SetupWindow();
  ready_ = true;
  for (int k = 1; k <= editCount_; ++k) EditChanged(k);
  for (int k = 1; k <= checkCount_; ++k) CheckChanged(k);
  for (int k = 1; k <= comboCount_; ++k) ComboChanged(k);
  for (int g = 0; g < RadioGroupCount(); ++g)
    for (int b = 0; b < RadioGroupSize(g); ++b) {
      const int a = RadioGroupFirst(g) + b;
      // One button of a group stands for its value, so the unchecked ones must not fire.
      if (Radios[a] && Radios[a]->GetHandle() && Radios[a]->GetCheck() == BST_CHECKED) RadioClicked(g, kRadio + a, a);
    }
}

bool TGrayForm::Find(TEventInfo& ev) {
  if (ev.Msg == WM_COMMAND && ready_) {
    const int id = static_cast<int>(ev.Id);
    const UINT code = HIWORD(ev.WParam);
    // Setting the text of a single-line edit sends EN_UPDATE too, so a value written by an action
    // also runs the conditions of its target.
    if (code == EN_UPDATE && id >= kEdit && id < kEdit + kMaxEdits) {
      for (int j = 0; j < editCount_; ++j)
        if (editNumber_[j] == id - kEdit) EditChanged(j + 1);
      return true;
    }
    if (code == BN_CLICKED && id >= kCheck && id < kCheck + checkCount_) {
      CheckChanged(id - kCheck + 1);
      return true;
    }
    if (code == CBN_SELCHANGE && id >= kCombo && id < kCombo + comboCount_) {
      ComboChanged(id - kCombo + 1);
      return true;
    }
    if (code == BN_CLICKED && id >= kRadio && id < kRadio + radioCount_) {
      for (int g = 0; g < RadioGroupCount(); ++g)
        if (id - kRadio >= RadioGroupFirst(g) && id - kRadio < RadioGroupFirst(g) + RadioGroupSize(g)) {
          // A group with a box goes through it and comes back to RadioClicked; groups past
          // kMaxGroups have no box and are called directly. Either way the rules run once.
          if (g < kMaxGroups && GroupBoxes[g])
            GroupBoxes[g]->SelectionChanged(id);
          else
            RadioClicked(g, id, id - kRadio);
        }
      return true;
    }
  }
  return TGenFormPlus::Find(ev);
}

// The list ends at Row -1, and null counts as empty. source_edit is the 1-based number of the edit
// that fired, or 0 for another control, and decides whether label and kind rules can apply.
void TGrayForm::FireActions(const ChangeAction* actions, int source_edit) {
  for (const ChangeAction* a = actions; a && a->Row != -1; ++a) ApplyAction(a->Row, *a, source_edit);
}

// Walks the conditions of the row in order and stops at the first that matches, so their order in
// the table matters.
void TGrayForm::EditChanged(int edit) {
  const int row = EditRow(edit - 1);
  if (row < 0 || !Edits[edit - 1]) return;
  const PBV& r = Rows[row];
  if (!r.GrayTab) return;
  HWND field = Edits[edit - 1]->GetHandle();
  const std::string text = WindowText(field, kEditTextSize);
  // A text counts as empty when it has no character below 128, not just when its length is 0.
  bool empty = true;
  for (unsigned char c : text)
    if (c < 128) empty = false;
  TProgram* p = Program();
  for (const ChangeCondition* c = r.GrayTab; c->Test != -1; ++c) {
    // The low byte of Test picks the kind of test and the rest gives the symbol type: 0x0502 asks
    // for a symbol of type 5. A failed symbol test moves on to the next condition.
    if ((c->Test & 0xFF) == 2) {
      // A symbol test: the field names a symbol of the type in the high byte.
      if (p && !empty && p->FindSymbol(text.c_str(), c->Test >> 8)) {
        FireActions(c->Actions, edit);
        return;
      }
      continue;
    }
    // A nonzero value asks for an empty field and 0 for a filled one; Test 0 turns this round. So
    // Test 0 with "1" gives v = 0 and matches a filled field.
    int v = LeadingNumber(c->ValueText);
    if (c->Test == 0) v = v == 0 ? 1 : 0;
    if ((empty && v != 0) || (!empty && v == 0)) {
      // A disabled field still uses up its matching condition but fires nothing, so rules of
      // controls that are switched off have no effect.
      if (field && IsWindowEnabled(field)) FireActions(c->Actions, edit);
      return;
    }
  }
}

void TGrayForm::CheckChanged(int check) {
  const int row = CheckRow(check - 1);
  if (row < 0 || !Checks[check - 1]) return;
  const PBV& r = Rows[row];
  if (!r.GrayTab) return;
  HWND box = Checks[check - 1]->GetHandle();
  const UINT state = Checks[check - 1]->GetCheck();
  for (const ChangeCondition* c = r.GrayTab; c->Test != -1; ++c) {
    // A nonzero value asks for a checked box and 0 for an unchecked one, with Test 0 reversing it:
    // Test 0 and "1" match the unchecked box. A box in a third state matches nothing.
    int v = LeadingNumber(c->ValueText);
    if (c->Test == 0) v = v == 0 ? 1 : 0;
    if ((state == BST_CHECKED && v != 0) || (state == BST_UNCHECKED && v == 0)) {
      if (box && IsWindowEnabled(box)) FireActions(c->Actions, 0);
      return;
    }
  }
}

void TGrayForm::ComboChanged(int combo) {
  const int row = ComboRow(combo - 1);
  if (row < 0 || !Combos[combo - 1]) return;
  const PBV& r = Rows[row];
  if (!r.GrayTab) return;
  HWND box = Combos[combo - 1]->GetHandle();
  const std::string text = WindowText(box, kComboTextSize);
  for (const ChangeCondition* c = r.GrayTab; c->Test != -1; ++c) {
    const bool equal = text == (c->ValueText ? c->ValueText : "");
    // Test 2 matches any text and so works as the closing default, 1 wants the same text and 0 a
    // different one. The comparison is exact, case included, and a null ValueText stands for the
    // empty string.
    if (c->Test == 2 || (c->Test == 1 && equal) || (c->Test == 0 && !equal)) {
      if (box && IsWindowEnabled(box)) FireActions(c->Actions, 0);
      return;
    }
  }
}

void TGrayForm::RadioClicked(int group, int button_id, int) {
  const int row = RadioGroupRow(group);
  if (row < 0) return;
  const PBV& r = Rows[row];
  if (!r.GrayTab) return;
  // Position within the group, counted from 1 like the stored value: with a group starting at
  // button 3, button 4 gives p = 2.
  const int p = button_id - (kRadio + RadioGroupFirst(group)) + 1;
  if (p < 1 || p > RadioGroupSize(group)) return;
  HWND button = GetDlgItem(HWindow, button_id);
  for (const ChangeCondition* c = r.GrayTab; c->Test != -1; ++c) {
    const int v = LeadingNumber(c->ValueText);
    if ((c->Test != 0 && p == v) || (c->Test == 0 && p != v)) {
      if (button && IsWindowEnabled(button)) FireActions(c->Actions, 0);
      return;
    }
  }
}

// Radio rows have no caption object, so the label is found by its text being equal to the row
// name. The search begins at the second child window.
HWND TGrayForm::RowCaptionWindow(const PBV& r) const {
  HWND first = GetWindow(HWindow, GW_CHILD);
  for (HWND c = first ? GetWindow(first, GW_HWNDNEXT) : nullptr; c; c = GetWindow(c, GW_HWNDNEXT))
    if (WindowText(c, 64) == r.Name) return c;
  return nullptr;
}

// Works in two halves. The switch changes the target's control on screen, then the rules of its
// row are changed, and this second half runs even if the control is missing.
void TGrayForm::ApplyAction(int target_row, const ChangeAction& a, int source_edit) {
  if (target_row < 0 || target_row >= rowCount_) return;
  PBV& r = Rows[target_row];
  const int index = r.ControlIndex;
  switch (a.ValueKind) {
    case PBV_CHECKBOX: {
      if (index < 0 || index >= checkCount_ || !Checks[index]) break;
      HWND h = Checks[index]->GetHandle();
      if (!Keeps(a.ValueText)) Checks[index]->SetCheck(LeadingNumber(a.ValueText) ? BST_CHECKED : BST_UNCHECKED);
      if (!Keeps(a.Caption) && h) SetWindowTextA(h, a.Caption);
      ApplyState(h, a.ControlState);
      break;
    }
    case PBV_RADIO: {
      int g = -1;
      for (int k = 0; k < RadioGroupCount(); ++k)
        if (RadioGroupRow(k) == target_row) g = k;
      if (g < 0) break;
      const int first = RadioGroupFirst(g), n = RadioGroupSize(g);
      // The value counts buttons from 0 here: "1" checks the second button of the group.
      if (!Keeps(a.ValueText)) {
        const int v = LeadingNumber(a.ValueText);
        for (int b = 0; b < n; ++b)
          if (Radios[first + b]) Radios[first + b]->SetCheck(b == v ? BST_CHECKED : BST_UNCHECKED);
      }
      // Button -1 applies the state to the whole group, another number to that single button.
      // Reserved holds the state of the label.
      for (int b = 0; b < n; ++b)
        if (a.Button == -1 || a.Button == b) ApplyState(Handle(Radios[first + b]), a.ControlState);
      ApplyState(RowCaptionWindow(r), a.Reserved);
      break;
    }
    case PBV_EDIT: {
      if (index < 0 || index >= editCount_) break;
      if (!Keeps(a.ValueText) && Edits[index]) {
        // A constant shows without its quote, as the block's values do.
        const char* shown = a.ValueText;
        if ((r.FieldRepresentation == PBV_CONSTANT || r.FieldRepresentation == PBV_EITHER) && shown[0] == '\'')
          ++shown;
        SetWindowTextA(Edits[index]->GetHandle(), shown);
      }
      if (!Keeps(a.Caption) && Captions[index]) Captions[index]->SetText(a.Caption);
      // For an edit target the three state fields serve three windows: ControlState the edit,
      // Button its pick button and Reserved its caption.
      ApplyState(Handle(Edits[index]), a.ControlState);
      ApplyState(Handle(PickButtons[index]), a.Button);
      ApplyState(Handle(Captions[index]), a.Reserved);
      break;
    }
    case PBV_COMBO: {
      if (index < 0 || index >= comboCount_) break;
      if (!Keeps(a.ValueText) && Combos[index]) Combos[index]->SetText(a.ValueText);
      ApplyState(Handle(Combos[index]), a.ControlState);
      if (EditRows + index < kMaxCaptions) ApplyState(Handle(Captions[EditRows + index]), a.Reserved);
      break;
    }
    default:
      break;
  }
  // Values other than 0 and 1 leave the blank rule as it is. RowsChanged makes CanClose validate
  // with these changed rows in place of the block's table.
  if (a.BlankRule == 0 || a.BlankRule == 1) {
    r.CanFieldBeBlank = static_cast<std::uint8_t>(a.BlankRule);
    RowsChanged = 1;
  }
  const unsigned mask = a.ChangeMask;
  // OutputsChanged is kept apart from RowsChanged because it makes CanClose rewrite stored labels
  // and notify the program.
  if (ApplyChangeMask(r, a)) OutputsChanged = 1;
  if (mask & kChangeMaskRowFields) RowsChanged = 1;
  // The label and kind rules read the edit field that fired them; fired by
  // another control they have no field to follow.
  const int source_row = source_edit > 0 ? EditRow(source_edit - 1) : -1;
  HWND source = source_row >= 0 && Edits[source_edit - 1] ? Edits[source_edit - 1]->GetHandle() : nullptr;
  if ((mask & CHG_MAKE_EXIT) && source) {
    // The label may be written if it lies in one of the form's own buffers. Otherwise it can
    // belong to the source table, so a buffer is made first.
    bool own = false;
    for (char* c : labelCopies_) own = own || c == r.GotoStrs;
    if (!own) {
      char* copy = new (std::nothrow) char[kLabelCopySize];
      if (copy) {
        // Starts with the old label so that the comparison further down still sees whether the
        // text really changed.
        CopyBounded(copy, kLabelCopySize, r.GotoStrs ? r.GotoStrs : "");
        labelCopies_.push_back(copy);
        r.GotoStrs = copy;
        own = true;
      }
    }
    if (own) {
      RowsChanged = 1;
      char* label = const_cast<char*>(r.GotoStrs);
      // One character less than the buffer, so the text fits with its terminator and the
      // comparison with the label is not upset by a cut.
      const std::string text = WindowText(source, kLabelCopySize - 1);
      // A blank source empties the label. Both branches set OutputsChanged for a real difference
      // alone, which spares the program a needless notice.
      if (IsBlankText(text.c_str()) || text.empty()) {
        if (label[0]) {
          label[0] = '\0';
          OutputsChanged = 1;
        }
      } else if (text != label) {
        CopyBounded(label, kLabelCopySize, text.c_str());
        OutputsChanged = 1;
      }
    }
  }
  // Makes the target accept the kinds that fit the symbol named in the source edit. The text is
  // parsed by the source row's kinds, since that is the row it was typed for.
  if ((mask & CHG_DERIVE_KINDS) && source) {
    RowsChanged = 1;
    const std::string text = WindowText(source, kEditTextSize);
    bool has_text = false;
    for (unsigned char c : text)
      if (c < 128) has_text = true;
    int t = -1;
    bool resolved = false;
    if (has_text && Program()) {
      SymbolRef parsed{};
      const SymbolKindMask kinds = RowKinds(Rows[source_row]);
      Program()->ParseSymbolRef(text.c_str(), &parsed, &kinds, &t);
      resolved = parsed.SymbolPtr != nullptr;
      // The symbol's own type stands in when parsing gave none. This has to happen before the
      // parsed data is released.
      if (resolved && t < 0) t = parsed.SymbolPtr->Type;
      ReleaseSymbolRefData(parsed);
    }
    if (!resolved) {
      r.Allowed1 = 0x18007E;
      r.Allowed2 = 0x200000;
    } else if (t >= 0) {
      // Outside the type sets listed first, a type has one bit: below 32 it is bit t of Allowed1,
      // from 32 to 63 bit t - 32 of Allowed2. Such a type 35 gives Allowed2 = 1 << 3 = 8. From 64
      // up both masks stay 0.
      r.ScalarType = static_cast<std::int16_t>(t);
      r.Allowed1 = 0;
      r.Allowed2 = 0;
      if ((t >= TYPE_CHARACTER && t <= TYPE_NUMBER) || t == TYPE_MAILBOX)
        r.Allowed1 = 62;
      else if (t == TYPE_STRING || t == TYPE_DATESTRING)
        r.Allowed1 = 0x100040;
      else if (t == TYPE_DATENUMBER)
        r.Allowed1 = 0x8003E;
      else if (t == TYPE_BOOLEAN)
        r.Allowed2 = 0x200000;
      else if (t < 32)
        r.Allowed1 = 1u << t;
      else if (t < 64)
        r.Allowed2 = 1u << (t - 32);
    }
  }
}

// Stores the form and then keeps its changed rules with the block. The steps are ordered so that
// the block never holds on to memory of the form: table lent and taken back, rows copied, labels
// moved to buffers of the block's table, notice sent.
bool TGrayForm::CanClose() {
  if (!Rows || !Instance) return TGenFormPlus::CanClose();
  PrivateTable* saved = Instance->Tab;
  PrivateTable working{Rows, rowCount_, nullptr, 0};
  // Lends the form's rows to the block while the base class validates and stores, so code that
  // asks the block for its table sees the changed rules.
  if (RowsChanged) Instance->Tab = &working;
  const bool ok = TGenFormPlus::CanClose();
  // Comes before the test of ok, because working lives on the stack and must not stay in the block
  // on either path.
  Instance->Tab = saved;
  if (!ok) return false;
  if (saved && saved->Rows && saved->Count == rowCount_) {
    // The block keeps its own table; its label buffers stay its own.
    for (int i = 0; i < rowCount_; ++i) {
      // own is the label in the block's table, wanted the one in the form. The row is copied with
      // own put back, since wanted may lie in a buffer that the form's destructor frees.
      const char* own = saved->Rows[i].GotoStrs;
      const char* wanted = Rows[i].GotoStrs;
      PBV row = Rows[i];
      row.ControlPtr = nullptr;
      row.GotoStrs = own;
      if (OutputsChanged && Rows[i].UIElement == PBV_EDIT && (own || wanted)) {
        bool owned = false;
        // A label may be overwritten if it is among the texts of the table; any other pointer is
        // treated as borrowed and replaced by a new buffer from that table.
        for (int k = 0; k < saved->TextCount; ++k) owned = owned || saved->Texts[k] == own;
        char* label = owned ? const_cast<char*>(own) : nullptr;
        if (!label && wanted) {
          label = PrivateTableText(saved, kLabelCopySize);
          if (!label) {
            OutOfMemory(HWindow);
            return false;
          }
        }
        if (label) {
          // With no wanted label an owned buffer is emptied instead of dropped, so it can be used
          // again later.
          CopyBounded(label, kLabelCopySize, wanted ? wanted : "");
          row.GotoStrs = label;
        }
      }
      saved->Rows[i] = row;
    }
  } else if (!saved) {
    // A block without a table receives one at each successful close, whether or not a rule has
    // changed.
    PrivateTable* t = NewPrivateTable(Rows);
    if (!t) {
      OutOfMemory(HWindow);
      return false;
    }
    for (int i = 0; i < rowCount_ && i < t->Count; ++i) {
      t->Rows[i].ControlPtr = nullptr;
      bool copied = false;
      for (char* c : labelCopies_) copied = copied || c == Rows[i].GotoStrs;
      // Labels in the form's buffers need a copy inside the new table; the others keep the pointer
      // they have there.
      if (!copied) continue;
      char* label = PrivateTableText(t, kLabelCopySize);
      if (!label) {
        // The new table is not yet attached to the block, so it has to be deleted here.
        DeletePrivateTable(t);
        OutOfMemory(HWindow);
        return false;
      }
      CopyBounded(label, kLabelCopySize, Rows[i].GotoStrs);
      t->Rows[i].GotoStrs = label;
    }
    // Attached as the last step, once all labels are in place, so the block does not see a
    // half-built table.
    Instance->Tab = t;
  }
  // Sent after the table is updated, so a receiver that looks at the block finds the new labels.
  if (OutputsChanged) {
    TProgram* p = Program();
    qrbBlockNotice notice{p, Instance};
    if (p) SendModelNotification(p->Window, qrbNotifyBlockData, &notice);
  }
  return true;
}

// TWholeTab --------------------------------------------------------------

TWholeTab::TWholeTab(TWindow* parent, const char* name, PBInstance* instance, const PBV* rows, int bytes,
                     int edit_rows, int check_rows, const char* ignored)
    : TGenForm(parent, name, instance, rows, bytes, edit_rows, check_rows, ignored, 0) {}

bool TWholeTab::UsesControl(int id) const {
  if (TGenForm::UsesControl(id)) return true;
  return (id >= kRadio && id < kRadio + int(Radios.size())) || (id >= 1000 && id < 1000 + int(groupFirst_.size()));
}

// Radio buttons are made from the rows before the base call, which gives them their windows. The
// lists are cleared first, as they are filled by appending.
void TWholeTab::SetupWindow() {
  Radios.clear();
  groupFirst_.clear();
  groupSize_.clear();
  for (int i = 0; Rows && i < rowCount_; ++i) {
    if (Rows[i].UIElement != PBV_RADIO) continue;
    const int n = Rows[i].NumRadioInArray < 0 ? -Rows[i].NumRadioInArray : 0;
    groupFirst_.push_back(int(Radios.size()));
    groupSize_.push_back(n);
    // At most 128 buttons are made in all. groupSize_ keeps the full count of a row, so loops over
    // a group also have to check against Radios.size().
    for (int b = 0; b < n && Radios.size() < 128; ++b)
      Radios.push_back(new TRadioButton(this, kRadio + int(Radios.size())));
  }
  TGenForm::SetupWindow();
  if (!Instance) return;
  for (size_t g = 0; g < groupFirst_.size(); ++g) {
    // Each group keeps its choice in the block as a 16-bit word, two bytes apart: group 2 lies at
    // kChoiceOffset + 4. The number counts buttons from 0, unlike the positions in TGenFormPlus.
    const int chosen = ReadInstanceWord(Instance, kChoiceOffset + 2 * int(g));
    for (int b = 0; b < groupSize_[g] && groupFirst_[g] + b < int(Radios.size()); ++b)
      if (TRadioButton* button = Radios[size_t(groupFirst_[g] + b)]; button->GetHandle())
        button->SetCheck(b == chosen ? BST_CHECKED : BST_UNCHECKED);
  }
}

bool TWholeTab::CanClose() {
  if (!TGenForm::CanClose()) return false;
  for (size_t g = 0; Instance && g < groupFirst_.size(); ++g)
    for (int b = 0; b < groupSize_[g] && groupFirst_[g] + b < int(Radios.size()); ++b) {
      TRadioButton* button = Radios[size_t(groupFirst_[g] + b)];
      // The first checked button is written. With none checked the word in the block stays as it
      // was.
      if (button->GetHandle() && button->GetCheck() == BST_CHECKED) {
        WriteInstanceWord(Instance, kChoiceOffset + 2 * int(g), static_cast<std::int16_t>(b));
        break;
      }
    }
  return true;
}

// TRecForm ---------------------------------------------------------------

TRecForm::TRecForm(TWindow* parent, const char* name, PBInstance* instance, const PBV* rows, int bytes,
                   int edit_rows, int check_rows, const char* ignored)
    : TGenForm(parent, name, instance, rows, bytes, edit_rows, check_rows, ignored, 0) {
  // The array has room for 25 buttons; edits past that have none, and ApplyToggle checks the same
  // limit.
  for (int j = 0; j < editCount_ && j < 25; ++j) {
    RowButtons[j] = new (std::nothrow) TButton(this, kPick + editNumber_[j]);
    if (!RowButtons[j]) {
      OutOfMemory(nullptr);
      return;
    }
  }
}

void TRecForm::SetupWindow() {
  TGenForm::SetupWindow();
  const PBV* sw = RowAt(kSwitchRow);
  // Read from the checkbox after the base call has shown the block's value in it. Without that row
  // or its control the form starts switched off.
  On = sw && sw->ControlPtr && ::SendMessageA(static_cast<HWND>(sw->ControlPtr), BM_GETCHECK, 0, 0) == BST_CHECKED;
  ApplyToggle();
}

void TRecForm::Toggle() {
  // Flips its own flag without asking the checkbox, so both have to start out equal, which
  // SetupWindow sees to.
  On = !On;
  ApplyToggle();
}

// Brings the rows that depend on the switch in line with On. Switching off marks them to be
// skipped, empties their edits and disables edit, caption and button. The texts are gone then;
// switching on again enables empty fields.
void TRecForm::ApplyToggle() {
  static const int kSwitched[] = {4, 5, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
  for (int row : kSwitched) {
    PBV* r = RowAt(row);
    if (!r) continue;
    r->SkipMe = static_cast<std::uint8_t>(!On);
    for (int j = 0; j < editCount_; ++j) {
      if (editRow_[j] != row) continue;
      HWND edit = Handle(Edits[j]);
      if (!On && edit) SetWindowTextA(edit, "");
      EnableWindow(edit, On ? TRUE : FALSE);
      EnableWindow(Handle(Captions[j]), On ? TRUE : FALSE);
      EnableWindow(j < 25 ? Handle(RowButtons[j]) : nullptr, On ? TRUE : FALSE);
    }
  }
}

bool TRecForm::Find(TEventInfo& ev) {
  if (ev.Msg == WM_COMMAND && ev.Id == UINT(kRecordSwitch) && HIWORD(ev.WParam) == BN_CLICKED) {
    Toggle();
    ev.Result = 0;
    return true;
  }
  return TGenForm::Find(ev);
}

bool TRecForm::CanClose() {
  // The rules depend on what is typed and on the switch, so they are set right before the
  // validation that reads them.
  ApplyBlankRules();
  return TGenForm::CanClose();
}

void TRecForm::ApplyBlankRules() {
  auto edit_of = [&](int row) -> HWND {
    for (int j = 0; j < editCount_; ++j)
      if (editRow_[j] == row) return Handle(Edits[j]);
    return nullptr;
  };
  // Row 2 may stay blank while row 3 is empty and needs a value as soon as row 3 has text. Four
  // characters are enough to tell.
  if (PBV* r2 = RowAt(2)) r2->CanFieldBeBlank = WindowText(edit_of(3), 4).empty() ? 1 : 0;
  // These rows need a value while the switch is on and may be blank while it is off.
  for (int row : {5, 10, 11, 17, 18, 19})
    if (PBV* r = RowAt(row)) r->CanFieldBeBlank = static_cast<std::uint8_t>(!On);
}

// TMultiForm -------------------------------------------------------------

TMultiForm::TMultiForm(TWindow* parent, const char* name, PBInstance* instance, const PBV* rows, int bytes,
                       int edit_rows, int check_rows, const char* ignored)
    : TGenForm(parent, name, instance, rows, bytes, edit_rows, check_rows, ignored, 0) {}

bool TMultiForm::CanClose() {
  // Has to come before the base call, which validates by the blank rule set here.
  ApplyBlankRules();
  return TGenForm::CanClose();
}

void TMultiForm::ApplyBlankRules() {
  // Row 6 has to exist before it is written. It needs a value when the edit of row 5 has text; if
  // row 5 has no edit, the null handle reads as empty and row 6 may be blank.
  if (rowCount_ > 6) {
    HWND five = nullptr;
    for (int j = 0; j < editCount_; ++j)
      if (editRow_[j] == 5) five = Handle(Edits[j]);
    Rows[6].CanFieldBeBlank = WindowText(five, 4).empty() ? 1 : 0;
  }
}
