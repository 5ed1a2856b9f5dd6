// Opens the property form of a block by its type's form kind, and plugs the
// forms into the library's hooks at load.
#include <map>
#include <memory>
#include <string>

#include <win/user.h>

#include <kxmodel/catalogue.h>
#include <kxmodel/hooks.h>
#include <kxmodel/program.h>
#include <modeldlg/genform.h>
#include <modeldlg/pathdlg.h>
#include <modeldlg/promptdlg.h>
#include <modeldlg/vflist.h>

namespace {

std::map<int, BlockFormRunner>& Runners() {
  static std::map<int, BlockFormRunner> runners;
  return runners;
}

// The parent window object of a form over a window handle of the program.
struct OwnerAlias {
  std::unique_ptr<TWindow> alias;
  TWindow* Get(HWND owner) {
    if (!owner) return nullptr;
    if (TWindow* w = TWindow::FromHandle(owner)) return w;
    alias = std::make_unique<TWindow>(owner);
    return alias.get();
  }
};

}  // namespace

void RegisterBlockForm(int type, BlockFormRunner runner) {
  if (runner)
    Runners()[type] = runner;
  else
    Runners().erase(type);
}

std::string BlockFormTemplate(const PBType* type) {
  if (!type) return {};
  if (type->DialogName && type->DialogName[0]) return type->DialogName;
  return std::string("FORM_") + (type->InternalName ? type->InternalName : "");
}

int RunBlockForm(TProgram* program, PBInstance* instance, const PBType* type, HWND owner) {
  if (!instance || (!type && instance->FuncType != kCustomDazozEroruType)) return 0;
  OwnerAlias alias;
  TWindow* parent = alias.Get(owner);
  const char* type_name = type && type->DisplayName ? type->DisplayName : "";
  std::string caption = std::string(type_name) + " / " + instance->Name;
  const std::string help_key = type_name;

  if (type)
    if (auto it = Runners().find(type->Type); it != Runners().end())
      return it->second(program, instance, type, parent, caption.c_str(), help_key.c_str()) == 1 ? 1 : 0;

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
  int bytes = 0, edits = 0, checks = 0, combos = 0;
  CountParmTableRows(table, &bytes, &edits, &checks, &combos);
  const char* cls = type ? DazozEroruFormClass(type->Type) : nullptr;
  const std::string form_class = cls ? cls : "";
  std::unique_ptr<TGenForm> form;
  switch (kind) {
    case 1: form = std::make_unique<TGenForm>(parent, name.c_str(), instance, table, bytes, edits, checks, "", 0); break;
    case 2:
      form = std::make_unique<TGenFormPlus>(parent, name.c_str(), instance, table, bytes, edits, checks, combos, "");
      break;
    case 3: form = std::make_unique<TWholeTab>(parent, name.c_str(), instance, table, bytes, edits, checks, ""); break;
    default:
      if (form_class == "TRecForm")
        form = std::make_unique<TRecForm>(parent, name.c_str(), instance, table, bytes, edits, checks, "");
      else if (form_class == "TMultiForm")
        form = std::make_unique<TMultiForm>(parent, name.c_str(), instance, table, bytes, edits, checks, "");
      else if (form_class == "TAssign" || form_class == "TCompare" || form_class == "TAdd" ||
               form_class == "TSubtract")
        form = std::make_unique<TGenForm>(parent, name.c_str(), instance, table, bytes, edits, checks, "", 0);
      else
        form = std::make_unique<TGrayForm>(parent, name.c_str(), instance, table, bytes, edits, checks, combos, "");
      break;
  }
  form->SetCaption(caption.c_str());
  form->SetHelpID(help_key.c_str());
  return form->Execute() == IDOK ? 1 : 0;
}

void InstallBlockFormHooks() {
  Hooks().RunBlockForm = RunBlockForm;
  Hooks().RunVoiceFileList = RunVoiceFileList;
  Hooks().RunFaxDocumentList = RunFaxItemList;
  TPromptDialog::SetPathBrowser(BrowseForDirectory);
}

namespace {
struct InstallForms {
  InstallForms() { InstallBlockFormHooks(); }
} g_install;
}  // namespace
