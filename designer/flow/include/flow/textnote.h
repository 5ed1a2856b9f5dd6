// Text notes: free text on a page in a rectangle and a font of its own; the
// designer alone keeps them (no model twin). The in-place edit and the view
// of a note belong to the page views.
#pragma once
#include <memory>
#include <string>

#include <windows.h>

#include <flow/flowobject.h>

class FontObject;

namespace flow {

// The in-place edit control of a note (the page views make it).
class NoteEditor {
 public:
  virtual ~NoteEditor();
};

// The note's text and rectangle (page units), the font handle it draws with
// (borrowed from the note's font) and the edit control while it is edited.
class KXTextBase {
 public:
  KXTextBase() = default;
  KXTextBase(const KXTextBase&) = delete;
  KXTextBase& operator=(const KXTextBase&) = delete;
  ~KXTextBase();

  std::string text;
  std::int32_t left = 0, right = 0, top = 0, bottom = 0;
  HFONT font = nullptr;
  // Owned while the note is edited in place.
  std::unique_ptr<NoteEditor> edit;
};

class KXTextUI : public ProgramObject {
 public:
  KXTextUI();  // for readers
  // A new note with an empty text, owning the font (may be null).
  KXTextUI(Page* page, int left, int right, int top, int bottom, FontObject* font);
  ~KXTextUI() override;

  bids::classType isA() const override { return kTextNoteClass; }
  Program* GetProgram() const override;
  Page* GetPage() const override;
  int SaveRecord() override;
  int LoadRecord() override;

  void GetRect(int& left, int& right, int& top, int& bottom) const;
  void SetRect(int left, int right, int top, int bottom);
  void SetText(const char* text);
  const char* GetText() const { return base_.text.c_str(); }
  KXTextBase& Base() { return base_; }
  const KXTextBase& Base() const { return base_; }
  FontObject* GetFont() const { return font_; }
  // Replaces the font (owned); the text base draws with its handle.
  void SetFont(FontObject* font);

 private:
  KXTextBase base_;
  FontObject* font_ = nullptr;
};

}  // namespace flow
