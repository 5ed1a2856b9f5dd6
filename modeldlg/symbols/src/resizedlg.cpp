// The resize dialog of string and array variables and string members.
#include <modeldlg/resizedlg.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <windows.h>

#include <kxmodel/messages.h>
#include <kxmodel/program.h>
#include <modeldlg/pageiface.h>
#include <modeldlg/paramform.h>

namespace {
// Shows the current size and element count of a variable or structure member and applies the new
// ones when the dialog closes. EvInitDialog disables the fields that do not apply, and CanClose
// takes the same branches again: member, single string, array. Numbers are checked first, then the
// value is reallocated, and the recorded sizes change last, so a refusal leaves the symbol as it
// was. A member takes precedence over a variable; with neither, the dialog closes without changes.
constexpr long kMaxArrayBytes = 64000;

// The value resized: the common part kept, the rest zero; null when the new
// block cannot be made (the old one is kept then).
bool Resize(Symbol* s, std::size_t old_size, std::size_t new_size) {
  // A symbol without a stored value needs no new block; its recorded sizes may still change.
  if (!s->Variable) return true;
  // calloc may return null for zero bytes, which would look like a failed allocation, so at least
  // one byte is requested.
  void* v = std::calloc(new_size ? new_size : 1, 1);
  if (!v) return false;
  std::memcpy(v, s->Variable, old_size < new_size ? old_size : new_size);
  // The old block is freed once its bytes are copied, and the symbol owns the new one.
  std::free(s->Variable);
  s->Variable = v;
  return true;
}
}  // namespace

TResizeDialog::TResizeDialog(TWindow* parent, Symbol* variable, StructMember* member)
    : TBaseDialog(parent, "DIALOG_RESIZE"), var_(variable), member_(member) {}

bool TResizeDialog::EvInitDialog(HWND focus) {
  TBaseDialog::EvInitDialog(focus);
  SetHelpID("Resize");
  auto enable = [&](std::initializer_list<int> ids, bool on) {
    for (int id : ids) ::EnableWindow(::GetDlgItem(HWindow, id), on);
  };
  char text[64];
  if (member_) {
    ::SetDlgItemTextA(HWindow, kResizeName, member_->Name);
    enable({kResizeOldCountLabel, kResizeOldCount, kResizeNewCountLabel, kResizeNewCount}, false);
    if (member_->Type == TYPE_STRING) {
      ::SetDlgItemTextA(HWindow, kResizeType, "*STRING");
      std::snprintf(text, sizeof text, "%d", member_->Size);
      ::SetDlgItemTextA(HWindow, kResizeOldSize, text);
      ::SetDlgItemTextA(HWindow, kResizeNewSize, text);
    }
    return true;
  }
  if (!var_) return true;
  ::SetDlgItemTextA(HWindow, kResizeName, var_->Name);
  if (var_->Type == TYPE_STRING) {
    std::snprintf(text, sizeof text, "%d", var_->Size);
    ::SetDlgItemTextA(HWindow, kResizeOldSize, text);
    ::SetDlgItemTextA(HWindow, kResizeNewSize, text);
    // For an array the type text is set further down, where the element type is named.
    if (var_->ArraySize <= 1) ::SetDlgItemTextA(HWindow, kResizeType, "*STRING");
  } else {
    enable({kResizeOldSizeLabel, kResizeOldSize, kResizeNewSizeLabel, kResizeNewSize}, false);
  }
  if (var_->ArraySize <= 1) {
    enable({kResizeOldCountLabel, kResizeOldCount, kResizeNewCountLabel, kResizeNewCount}, false);
  } else {
    TProgram* p = ActiveProgram();
    const char* type = nullptr;
    if (var_->Type >= kFirstUserStructType) {
      const StructDef* def = p ? p->FindStructDef(var_->Type) : nullptr;
      type = def ? def->Name : nullptr;
      // Without a known definition type is null; the format then has no %s, and the surplus
      // argument is ignored.
      std::snprintf(text, sizeof text, type ? "Array of %s's" : "Array of Structures", type);
    } else {
      // A negative type would index before the table, so it is shown as entry 0.
      std::snprintf(text, sizeof text, "Array of %s's", BuiltinTypeNames[var_->Type >= 0 ? var_->Type : 0]);
    }
    ::SetDlgItemTextA(HWindow, kResizeType, text);
    std::snprintf(text, sizeof text, "%d", var_->ArraySize);
    ::SetDlgItemTextA(HWindow, kResizeOldCount, text);
    ::SetDlgItemTextA(HWindow, kResizeNewCount, text);
  }
  return true;
}

bool TResizeDialog::ReadNumber(int id, long* out) const {
  char text[16] = {};
  ::GetDlgItemTextA(HWindow, id, text, sizeof text);
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  // The whole text must be a number: "12" passes, while an empty field and "12a" are refused. On
  // refusal *out stays as it was.
  if (end == text || (end && *end)) return false;
  *out = v;
  return true;
}

void TResizeDialog::Refuse(const char* text, int focus) {
  ModelMessageBox(HWindow, text, "", MB_OK | MB_ICONSTOP);
  ::SetFocus(::GetDlgItem(HWindow, focus));
}

bool TResizeDialog::CanClose() {
  const char* size_message = ModelErrorText(-107);
  long size = 0, count = 0;
  if (member_) {
    if (!ReadNumber(kResizeNewSize, &size) || size < 2 || size > 1000) {
      Refuse(size_message, kResizeNewSize);
      return false;
    }
    // A member has no value of its own here, so just the size in the definition changes.
    member_->Size = static_cast<std::int16_t>(size);
    return TBaseDialog::CanClose();
  }
  if (!var_) return TBaseDialog::CanClose();
  TProgram* p = ActiveProgram();
  const bool string = var_->Type == TYPE_STRING;
  if (var_->ArraySize <= 1) {
    // A single variable that is not a string has nothing to resize.
    if (!string) return TBaseDialog::CanClose();
    if (!ReadNumber(kResizeNewSize, &size) || size < 2 || size > 1000) {
      Refuse(size_message, kResizeNewSize);
      return false;
    }
    // The value is kept one byte longer than the size, as strings are.
    if (!Resize(var_, static_cast<std::size_t>(var_->Size) + 1, static_cast<std::size_t>(size) + 1)) {
      Refuse(ModelErrorText(-102), kResizeNewSize);
      return false;
    }
    var_->Size = static_cast<std::int16_t>(size);
    // A page parameter also has its size in the page interface. The row carries the page-local
    // name, so for "Page1$Text" the lookup uses "Text".
    if (var_->Scope == 2 && p && p->CurrentPage) {
      PageInterfaceCursor c;
      InitPageInterface(&c, p->CurrentPage, p);
      const char* d = std::strchr(var_->Name, '$');
      SetPageParameterSize(&c, d ? d + 1 : var_->Name, static_cast<int>(size));
    }
    return TBaseDialog::CanClose();
  }
  // An array of strings takes Size bytes per element, without the extra byte a single string gets.
  // Other types ask the program for their size, which counts as 0 when no program is active.
  const long old_element = string ? var_->Size : (p ? p->TypeSize(var_->Type) : 0);
  long element = old_element;
  if (string) {
    // ReadNumber comes before the comparisons, so they see a parsed value. With size 1000 a count
    // of 64 gives exactly 64000 bytes and passes; 65 is refused.
    if (!ReadNumber(kResizeNewSize, &size) || size < 2 || size > 1000 || !ReadNumber(kResizeNewCount, &count) ||
        count < 2 || count * size > kMaxArrayBytes) {
      Refuse(size_message, kResizeNewSize);
      return false;
    }
    element = size;
  } else {
    // The largest count shown in the message, rounded down: elements of 24 bytes give 64000 / 24 =
    // 2666. The test on element avoids a division by zero.
    const long most = element > 0 ? kMaxArrayBytes / element : 0;
    if (!ReadNumber(kResizeNewCount, &count) || count < 2 || count * element > kMaxArrayBytes) {
      char text[96];
      std::snprintf(text, sizeof text, "Invalid Array Size:  Value must be between 2 and %ld", most);
      Refuse(text, kResizeNewCount);
      return false;
    }
  }
  // The old byte count needs the old Size and ArraySize, so both are updated after this call. If
  // it fails, they still describe the block that was kept.
  if (!Resize(var_, static_cast<std::size_t>(old_element) * var_->ArraySize, static_cast<std::size_t>(element) * count)) {
    Refuse(ModelErrorText(-102), kResizeNewCount);
    return false;
  }
  if (string) var_->Size = static_cast<std::int16_t>(size);
  var_->ArraySize = static_cast<std::int16_t>(count);
  return TBaseDialog::CanClose();
}
