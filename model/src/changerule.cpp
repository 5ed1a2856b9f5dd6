/*
 * Copies the field groups selected by the bits of a change mask from an action into a parameter
 * row, leaving the other groups as they are.
 */
#include <kxmodel/changerule.h>

#include <kxmodel/types.h>

bool ApplyChangeMask(PBV& row, const ChangeAction& a) {
  const unsigned mask = a.ChangeMask;
  if (mask & CHG_KINDS) {
    row.Allowed1 = a.Allowed1;
    row.Allowed2 = a.Allowed2;
    row.AddStructs = a.AddStructs;
    row.StructNum = a.StructNum;
    row.WholeArray = a.WholeArray;
    row.MinNumber = a.MinNumber;
  }
  if (mask & CHG_RANGE) {
    row.MinValRange = a.MinValRange;
    row.MaxValRange = a.MaxValRange;
    row.NeedItBeInRange = 1;
  }
  if (mask & CHG_STRSIZE) row.StrSize = a.StrSize;
  if (mask & CHG_TYPE) {
    row.ScalarType = a.ScalarType;
    row.NumRadioInArray = a.ScalarType == TYPE_VOICESENTENCE ? 1 : 0;
  }
  if (mask & CHG_VALIDATOR) row.SpecialRange = a.SpecialRange;
  bool exits_changed = false;
  // Only a value that really differs makes the result true; changes to the other groups are not
  // reported to the caller.
  if ((mask & CHG_EXITFLAGS) && row.GotoNotOnIcon != a.GotoNotOnIcon) {
    row.GotoNotOnIcon = a.GotoNotOnIcon;
    exits_changed = true;
  }
  if (mask & CHG_VALUEKIND) row.FieldRepresentation = a.FieldRepresentation;
  return exits_changed;
}
