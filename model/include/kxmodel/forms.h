// Moving values between the controls of a hand-written property form and a
// block's parameter data, and the validators that a row's SpecialRange
// names. The form keeps its own copy of the rows, each row's ControlPtr
// being the window of its control (for a radio group, the first of its
// buttons, the others following it as siblings).
#pragma once

#include <win/types.h>

#include <kxedit/pbv.h>

class TProgram;
struct PBInstance;

// 0, or the code of the message table the text fails with.
int CheckSpecialRange(const PBV& row, const char* text);

// 1 valid, 0 not (the message was shown and the focus put on the control).
int ValidateFormFields(TProgram* program, const PBV* rows, int* incomplete, int* only_exits_missing,
                       HWND window);
// 0, or -102 when memory runs out.
int ReadFormFields(TProgram* program, const PBV* rows, PBInstance* data);
void ShowFormFields(TProgram* program, const PBV* rows, PBInstance* data);
