// Controls: framework windows over the layer's standard control classes,
// made by the framework or bound to a dialog's item by id.
#pragma once
#include <owl/window.h>

#include <string>

// Edit commands a TEdit answers (menu command ids).
enum : UINT {
  // The values are explicit because menu resources refer to commands by number. Changing one here
  // needs the same change in the menus that send it.
  CM_EDITUNDO = 24321,
  CM_EDITCUT = 24322,
  CM_EDITCOPY = 24323,
  CM_EDITPASTE = 24324,
  // Deletes the selected text, whereas CM_EDITCLEAR empties the whole control.
  CM_EDITDELETE = 24325,
  CM_EDITCLEAR = 24326,
  // The handlers for the search commands are declared in TEditSearch, not in TEdit.
  CM_EDITFIND = 24351,
  CM_EDITREPLACE = 24352,
  CM_EDITFINDNEXT = 24353,
  // The file operations these ids stand for are declared in TEditFile.
  CM_FILENEW = 24331,
  CM_FILEOPEN = 24332,
  CM_FILESAVE = 24333,
  CM_FILESAVEAS = 24334,
  CM_EXIT = 24310,
};

// Serves two origins of a control: one made from the text and rectangle passed in, and one that
// already exists as a dialog item and is found by its id. The derived classes offer constructors
// for both or for the bound kind with extra settings.
class TControl : public TWindow {
 public:
  TControl(TWindow* parent, int id, const char* text, int x, int y, int w, int h, TModule* module = nullptr);
  // Bound to the dialog item with that id when the parent's window exists.
  TControl(TWindow* parent, int resourceId, TModule* module = nullptr);
  bool Create() override;
  bool IsResourceBound() const { return bound_; }
  int GetId() const { return Attr.Id; }

 protected:
  // Binds to the parent's item once the parent exists (dialogs call this).
  bool BindToItem();
  // False until the control is tied to a dialog item. TDialog is a friend so that it can reach the
  // protected binding step.
  bool bound_ = false;
  friend class TDialog;
};

class TStatic : public TControl {
 public:
  TStatic(TWindow* parent, int id, const char* text, int x, int y, int w, int h, UINT textLimit = 0,
          TModule* module = nullptr);
  TStatic(TWindow* parent, int resourceId, UINT textLimit = 0, TModule* module = nullptr);
  const char* GetClassName() override { return "Static"; }
  std::string GetText() const;
  void SetText(const char* s);
  UINT TextLimit;
};

// Check boxes and radio buttons inherit the "Button" window class from here, so what tells them
// apart for the system is the window style.
class TButton : public TControl {
 public:
  TButton(TWindow* parent, int id, const char* text, int x, int y, int w, int h, bool isDefault = false,
          TModule* module = nullptr);
  TButton(TWindow* parent, int resourceId, TModule* module = nullptr);
  const char* GetClassName() override { return "Button"; }
};

class TCheckBox : public TButton {
 public:
  TCheckBox(TWindow* parent, int resourceId, TModule* module = nullptr);
  TCheckBox(TWindow* parent, int id, const char* text, int x, int y, int w, int h, TModule* module = nullptr);
  // The state is kept in the control itself and not copied into a member, so it has to be read
  // while the window exists.
  UINT GetCheck() const { return UINT(::SendMessageA(HWindow, BM_GETCHECK, 0, 0)); }
  void SetCheck(UINT state) { ::SendMessageA(HWindow, BM_SETCHECK, state, 0); }
  void Check() { SetCheck(BST_CHECKED); }
  void Uncheck() { SetCheck(BST_UNCHECKED); }
  // A box in the third, indeterminate state becomes checked, because it does not equal
  // BST_CHECKED.
  void Toggle() { SetCheck(GetCheck() == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED); }
};

// The inherited check methods send their message to this one button; no code in the class clears
// the others of its group.
class TRadioButton : public TCheckBox {
 public:
  TRadioButton(TWindow* parent, int resourceId, TModule* module = nullptr);
  TRadioButton(TWindow* parent, int id, const char* text, int x, int y, int w, int h, TModule* module = nullptr);
};

// A group box is a style of the system's "Button" class, yet this type does not derive from
// TButton, so code that handles TButton objects does not accept it.
class TGroupBox : public TControl {
 public:
  TGroupBox(TWindow* parent, int resourceId, TModule* module = nullptr);
  TGroupBox(TWindow* parent, int id, const char* text, int x, int y, int w, int h, TModule* module = nullptr);
  const char* GetClassName() override { return "Button"; }
};

class TListBox : public TControl {
 public:
  TListBox(TWindow* parent, int resourceId, TModule* module = nullptr);
  TListBox(TWindow* parent, int id, int x, int y, int w, int h, TModule* module = nullptr);
  const char* GetClassName() override { return "ListBox"; }
  // Returns the index of the new entry, which in a sorted list need not be the last, or a negative
  // value on failure.
  int AddString(const char* s) { return int(SendMessage(LB_ADDSTRING, 0, LPARAM(s))); }
  int GetCount() { return int(SendMessage(LB_GETCOUNT)); }
  int GetSelIndex() { return int(SendMessage(LB_GETCURSEL)); }
  // Passing -1 removes the selection. The message then returns LB_ERR as well, so a negative
  // result is not a failure in that case.
  int SetSelIndex(int i) { return int(SendMessage(LB_SETCURSEL, WPARAM(i))); }
  void ClearList() { SendMessage(LB_RESETCONTENT); }
  std::string GetString(int i);
};

class TComboBox : public TControl {
 public:
  TComboBox(TWindow* parent, int resourceId, UINT textLimit = 0, TModule* module = nullptr);
  TComboBox(TWindow* parent, int id, int x, int y, int w, int h, DWORD style, UINT textLimit,
            TModule* module = nullptr);
  const char* GetClassName() override { return "ComboBox"; }
  void SetupWindow() override;
  int AddString(const char* s) { return int(SendMessage(CB_ADDSTRING, 0, LPARAM(s))); }
  int GetCount() { return int(SendMessage(CB_GETCOUNT)); }
  // Gives CB_ERR, which is -1, when no entry is selected; check for it before using the result as
  // an index.
  int GetSelIndex() { return int(SendMessage(CB_GETCURSEL)); }
  int SetSelIndex(int i) { return int(SendMessage(CB_SETCURSEL, WPARAM(i))); }
  void ClearList() { SendMessage(CB_RESETCONTENT); }
  std::string GetText();
  void SetText(const char* s) { ::SetWindowTextA(HWindow, s); }
  UINT TextLimit;
};

// Inherits the text access and the limit of TStatic and replaces the window class name, so the two
// share an interface but are different system controls.
class TEdit : public TStatic {
 public:
  TEdit(TWindow* parent, int id, const char* text, int x, int y, int w, int h, UINT textLimit = 0,
        bool multiline = false, TModule* module = nullptr);
  TEdit(TWindow* parent, int resourceId, UINT textLimit = 0, TModule* module = nullptr);
  const char* GetClassName() override { return "Edit"; }
  void SetupWindow() override;
  bool Find(TEventInfo& ev) override;

  // The end is exclusive: 2 and 5 select the characters at 2, 3 and 4. With 0 and -1 the whole
  // text is selected.
  void SetSelection(int start, int end) { SendMessage(EM_SETSEL, WPARAM(start), LPARAM(end)); }
  void GetSelection(int& start, int& end);
  // Gives the character index at which the line starts. Lines count from zero, -1 stands for the
  // line with the caret, and a line past the end gives -1.
  int GetLineIndex(int line) { return int(SendMessage(EM_LINEINDEX, WPARAM(line))); }
  // An empty control still counts as one line, so the result does not tell whether there is text.
  int GetNumLines() { return int(SendMessage(EM_GETLINECOUNT)); }
  int GetTextLen() { return ::GetWindowTextLengthA(HWindow); }
  void ScrollCaret() { SendMessage(EM_SCROLLCARET); }
  // Replaces the selection, or inserts at the caret when nothing is selected. TRUE lets the user
  // undo it.
  void Insert(const char* s) { SendMessage(EM_REPLACESEL, TRUE, LPARAM(s)); }
  // The flag is held by the control, which sets it when the user edits the text, and it stays set
  // until it is cleared.
  bool IsModified() { return SendMessage(EM_GETMODIFY) != 0; }
  void ClearModify() { SendMessage(EM_SETMODIFY, FALSE); }
  // Replaces the whole text whatever is selected, while DeleteSelection below removes just the
  // selected part.
  void Clear() { ::SetWindowTextA(HWindow, ""); }
  void DeleteSelection() { SendMessage(WM_CLEAR); }

  void CmEditUndo() { SendMessage(WM_UNDO); }
  void CmEditCut() { SendMessage(WM_CUT); }
  void CmEditCopy() { SendMessage(WM_COPY); }
  void CmEditPaste() { SendMessage(WM_PASTE); }
  void CmEditDelete() { SendMessage(WM_CLEAR); }
  void CmEditClear() { Clear(); }
};

// An edit control with find and replace through the layer's modeless
// find and replace dialogs.
class TEditSearch : public TEdit {
 public:
  TEditSearch(TWindow* parent, int id, const char* text, int x, int y, int w, int h, TModule* module = nullptr);
  ~TEditSearch() override;
  bool Find(TEventInfo& ev) override;
  void CmEditFind();
  void CmEditReplace();
  void CmEditFindNext();
  // Searches from the selection; true when found (the match is selected).
  bool DoSearch();
  HWND GetSearchDialog() const { return SearchDialog; }
  const FINDREPLACEA& GetSearchData() const { return SearchData; }

 protected:
  // The second parameter carries a pointer to the FINDREPLACE structure of the dialog that sent
  // the message.
  LRESULT EvFindMsg(WPARAM, LPARAM lp);
  // The dialogs are modeless and keep using this structure and its text buffers after the call
  // that opens them has returned. They are members and not locals for that reason, and must
  // outlive an open dialog.
  FINDREPLACEA SearchData{};
  // Room for 255 characters and the terminator; the replacement buffer has the same size.
  char FindWhat[256] = "";
  char ReplaceWith[256] = "";
  // Null while there is no dialog, which GetSearchDialog passes on to its caller.
  HWND SearchDialog = nullptr;
  bool searched_ = false;
};

// An edit control over a text file: new, open, save and save as.
class TEditFile : public TEditSearch {
 public:
  // The file name is optional: null, the default, means that none was given.
  TEditFile(TWindow* parent, int id, const char* text, int x, int y, int w, int h,
            const char* fileName = nullptr, TModule* module = nullptr);
  bool Find(TEventInfo& ev) override;
  bool CanClose() override;
  // Asks to save a modified text; false when the user cancels.
  bool CanClear();
  void NewFile();
  void Open();
  bool Save();
  bool SaveAs();
  bool Read(const char* file);
  bool Write(const char* file);
  // Returns a reference to the member, so it follows later changes of the name and must not be
  // kept beyond the life of the control.
  const std::string& GetFileName() const { return FileName; }
  void SetFileName(const char* name);

 protected:
  std::string FileName;
};
