// Opens the property form of a block by its type's form kind.
#include <map>
#include <memory>
#include <string>

#include <vector>

#include <win/msgbox.h>
#include <win/user.h>

#include <kxmodel/catalogue.h>
#include <kxmodel/messages.h>
#include <kxmodel/program.h>
#include <modeldlg/assignform.h>
#include <modeldlg/entryparm.h>
#include <modeldlg/genform.h>
#include <modeldlg/msgform.h>
#include <modeldlg/pageiface.h>
#include <modeldlg/pathdlg.h>
#include <modeldlg/promptdlg.h>
#include <modeldlg/vcrform.h>
#include <modeldlg/vflist.h>

namespace {

// Handed to the form as its output base: an edit row with GotoStrs takes a control number from 24
// up, and PickRow uses the same base to turn a button number back into an edit index.
constexpr int kPageCallOutputBase = 24;

// The parent window object of a form over a window handle of the program.
struct OwnerAlias {
  // Owns the wrapper made for a handle that has no window object yet. A dialog gets the raw
  // pointer as its parent, so this struct has to outlive the dialog.
  std::unique_ptr<TWindow> alias;
  TWindow* Get(HWND owner) {
    if (!owner) return nullptr;
    if (TWindow* w = TWindow::FromHandle(owner)) return w;
    alias = std::make_unique<TWindow>(owner);
    return alias.get();
  }
};


// The form of a call of a DirezEdevo page: the page's parameter rows; its
// exit rows are the call's outputs on the page and are not edited here.
int RunPageCallForm(TProgram* program, PBInstance* instance, TWindow* parent) {
  // Comment carries the page name of a call. With no name, or no interface under that name, the
  // user gets a message and the result is 0, as after a cancel.
  const PBV* table = instance->Comment ? GetPageInterface(instance->Comment) : nullptr;
  if (!table) {
    ModelMessageBox(parent ? parent->GetHandle() : nullptr, ModelErrorText(-180), "", MB_OK | MB_ICONSTOP);
    return 0;
  }
  // A private copy of the rows, since the loop sets SkipMe and the page interface is const.
  std::vector<PBV> rows;
  int parameters = 0;
  for (int i = 0; table[i].Name[0]; ++i) {
    PBV r = table[i];
    if (r.GotoStrs)
      r.SkipMe = 1;
    else if (r.UIElement == PBV_EDIT)
      ++parameters;
    rows.push_back(r);
  }
  // Empty name that ends the table; the form counts its rows up to this one, and the byte size
  // passed on includes it.
  rows.push_back(PBV{});
  const int bytes = static_cast<int>(kPBVImageSize * rows.size());
  TGenForm form(parent, "IDD_BLK_DIREZEDEVO", instance, rows.data(), bytes, parameters, 0, "", kPageCallOutputBase);
  const std::string caption = std::string(instance->Comment) + " / " + instance->Name;
  form.SetCaption(caption.c_str());
  form.SetHelpID("DirezEdevo");
  (void)program;
  return form.Execute() == IDOK ? 1 : 0;
}

}  // namespace

// Picks the dialog template name. The two fixed types win over everything else, then the type's
// own DialogName, then a name built from InternalName: with no DialogName and InternalName "X" the
// result is "FORM_X". A null type gives an empty string.
std::string BlockFormTemplate(const PBType* type) {
  if (!type) return {};
  if (type->Type == kEndBlockType) return "DIALOG_END_PAGE";
  if (type->Type == kBlockTListen) return "DIALOG_LISTEN";
  if (type->DialogName && type->DialogName[0]) return type->DialogName;
  return std::string("FORM_") + (type->InternalName ? type->InternalName : "");
}

// Runs the form modally and returns 1 when it ends with IDOK, otherwise 0, which also covers a
// missing instance or type.
int RunBlockForm(TProgram* program, PBInstance* instance, const PBType* type, HWND owner) {
  if (!instance) return 0;
  // A missing type is accepted for these two kinds alone, because their tables come from elsewhere
  // than the type.
  if (!type && instance->FuncType != kCustomDazozEroruType && instance->FuncType != kDirezEdevoCallType) return 0;
  // Declared ahead of the dialogs so that it is destroyed after them; parent may point into it.
  OwnerAlias alias;
  TWindow* parent = alias.Get(owner);
  const char* type_name = type && type->DisplayName ? type->DisplayName : "";
  std::string caption = std::string(type_name) + " / " + instance->Name;
  // The help topic of a type is named as its palette picture.
  const std::string help_key =
      type && type->BitmapName && type->BitmapName[0] && std::string(type->BitmapName) != "-" ? type->BitmapName
                                                                                              : type_name;

  // The kinds with a dialog class of their own are settled first and return here, before any
  // parameter table is looked up.
  if (instance->FuncType == kEndBlockType) {
    TEndPageDialog dialog(parent, instance);
    dialog.SetCaption(caption.c_str());
    dialog.SetHelpID(help_key.c_str());
    return dialog.Execute() == IDOK ? 1 : 0;
  }
  if (instance->FuncType == kDirezEdevoCallType) return RunPageCallForm(program, instance, parent);
  if (instance->FuncType == kBlockbVEntry && type) {
    TEntryForm form(parent, BlockFormTemplate(type).c_str(), instance);
    form.SetCaption(caption.c_str());
    form.SetHelpID(help_key.c_str());
    return form.Execute() == IDOK ? 1 : 0;
  }
  if (instance->FuncType == kBlockVMessage && type) {
    TMsgForm form(parent, BlockFormTemplate(type).c_str(), instance);
    form.SetCaption(caption.c_str());
    form.SetHelpID(help_key.c_str());
    return form.Execute() == IDOK ? 1 : 0;
  }

  // Kind 1, the plain form, stays in force for the custom block, which has no type to read
  // FormKind from.
  const PBV* table = nullptr;
  std::string name;
  int kind = 1;
  if (instance->FuncType == kCustomDazozEroruType || !type) {
    table = CustomDazozEroruTable();
    name = "DIALOG_0_1";
    caption = std::string("Custom / ") + instance->Name;
  } else {
    table = DazozEroruVerifyTable(type->Type, instance);
    name = BlockFormTemplate(type);
    kind = type->FormKind;
  }
  // The counts tell the form constructors how many controls of each sort to create, so they have
  // to come from the same table that is passed along.
  int bytes = 0, edits = 0, checks = 0, combos = 0;
  CountParmTableRows(table, &bytes, &edits, &checks, &combos);
  const char* cls = type ? DazozEroruFormClass(type->Type) : nullptr;
  const std::string form_class = cls ? cls : "";
  std::unique_ptr<TGenForm> form;
  // Kinds 1 to 3 name the form class directly. Any other kind goes by the class name of the type,
  // and a missing or unlisted name ends in TGrayForm, the form that runs change rules.
  switch (kind) {
    case 1: form = std::make_unique<TGenForm>(parent, name.c_str(), instance, table, bytes, edits, checks, "", 0); break;
    case 2:
      form = std::make_unique<TGenFormPlus>(parent, name.c_str(), instance, table, bytes, edits, checks, combos, "");
      break;
    case 3: form = std::make_unique<TWholeTab>(parent, name.c_str(), instance, table, bytes, edits, checks, ""); break;
    default:
      if (form_class == "TListenForm")
        form = std::make_unique<TListenForm>(parent, instance, table, bytes);
      else if (form_class == "TRecForm")
        form = std::make_unique<TRecForm>(parent, name.c_str(), instance, table, bytes, edits, checks, "");
      else if (form_class == "TMultiForm")
        form = std::make_unique<TMultiForm>(parent, name.c_str(), instance, table, bytes, edits, checks, "");
      else if (form_class == "TAssign")
        form = std::make_unique<TAssign>(parent, name.c_str(), instance, table, bytes, edits, checks);
      else if (form_class == "TCompare")
        form = std::make_unique<TCompare>(parent, name.c_str(), instance, table, bytes, edits, checks);
      else if (form_class == "TAdd")
        form = std::make_unique<TAdd>(parent, name.c_str(), instance, table, bytes, edits, checks);
      else if (form_class == "TSubtract")
        form = std::make_unique<TSubtract>(parent, name.c_str(), instance, table, bytes, edits, checks);
      else
        form = std::make_unique<TGrayForm>(parent, name.c_str(), instance, table, bytes, edits, checks, combos, "");
      break;
  }
  form->SetCaption(caption.c_str());
  form->SetHelpID(help_key.c_str());
  return form->Execute() == IDOK ? 1 : 0;
}

// Hands two dialogs to the form classes as callbacks through static calls, so no form has to exist
// yet and those classes need no direct link to the dialogs.
void InstallBlockFormHooks() {
  TPromptDialog::SetPathBrowser(BrowseForDirectory);
  TVCRForm::SetPlayKeysRunner(RunPlayKeyDefinitions);
}

