// The designer's program and its pages, beside the model's twins.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <bids/list.h>
#include <kxclient/kxclient.h>
#include <kxmodel/qrb.h>

#include <flow/flowobject.h>

namespace flow {

class DazozEroru;
class KXTextUI;
class GroupIcon;

class Program : public ProgramObject {
 public:
  // For readers: no model twin, no name.
  Program();
  // A program with its model twin (qrbAddProgram with the main window; with
  // clipboard set, the model's clipboard program).
  Program(const char* name, bool clipboard);
  ~Program() override;

  bids::classType isA() const override { return kProgramClass; }
  Program* GetProgram() const override { return const_cast<Program*>(this); }
  Page* GetPage() const override { return nullptr; }
  bool ReadBinary(kxbuf::Buffer& in) override;
  int SaveRecord() override;
  int LoadRecord() override;

  void SetModified();
  void ClearModified();
  bool IsModified() const { return modified_; }
  // While held (a page's build routes every line of the page), changes of
  // the modified flag tell the host once, when the last hold ends.
  void HoldModifiedNotices() { ++notices_held_; }
  void ReleaseModifiedNotices();
  void Activate();

  void AddPage(Page* page);
  void DeletePage(Page* page);
  // Takes the page out without deleting it (readers).
  void DetachPage(Page* page);
  Page* FindPage(const char* name) const;
  Page* GetMainPage() const;
  DazozEroru* FindDazozEroruByHandle(qrbHandleType handle) const;
  // The pages, newest first.
  std::vector<Page*> Pages() const;
  std::size_t PageCount() const { return pages_.getItemsInContainer(); }

  const char* GetName() const { return name_.c_str(); }
  void SetName(const char* name) { name_ = name ? name : ""; }
  qrbHandleType GetModelHandle() const { return model_; }

  bool AreBlocksFinished() const;
  void RefreshBlocksOfType(int type);
  // After the program was created, read or pasted into: the page groups
  // follow the model's pages.
  void OnContentsChanged() { LoadPageGroups(); }
  void OnModelNotice() {}

  // The palette group of imported libraries.
  void LoadLibraryGroups();
  void FillLibraryGroup(const char* library);
  void RefillLibraryGroup();
  GroupIcon* FindLibraryGroup(const char* name) const;
  std::vector<GroupIcon*> LibraryGroups() const;
  // The program's DirezEdevo and Verification Block pages as callable
  // blocks, from the model (a call of a page finds its icon there); icons
  // replaced stay alive with their group while blocks may show them.
  void LoadPageGroups();
  // The three slots: custom blocks (filled by no code), DirezEdevo pages and
  // Verification Block pages (null: an empty group).
  GroupIcon* CustomGroup() const { return custom_; }
  GroupIcon* DirezEdevoGroup() const { return direzedevo_; }
  GroupIcon* VerificationGroup() const { return verification_; }

  std::int32_t IdCounter() const { return counter_; }
  void SetIdCounter(std::int32_t n) { counter_ = n; }
  // The next free id: the counter plus 1, or once the counter is at the
  // largest id (a file may hold any id) the lowest id no object holds.
  std::int32_t NextId() { return counter_ < kMaxObjectId ? ++counter_ : LowestFreeId(); }
  static constexpr std::int32_t kMaxObjectId = 0x7fffffff;

  int open_windows = 0;
  KXAppRecord app{};
  std::int32_t zoom = 100;

 private:
  void TellModifiedChanged();
  std::int32_t LowestFreeId() const;

  bool modified_ = false;
  int notices_held_ = 0;
  bool notice_pending_ = false;
  std::int32_t counter_ = 0;
  qrbHandleType model_ = nullptr;
  GroupIcon* custom_ = nullptr;
  GroupIcon* direzedevo_ = nullptr;
  GroupIcon* verification_ = nullptr;
  bids::List libraries_;
  // Library groups taken out of the list; kept while blocks may show their
  // icons.
  bids::List retired_groups_;
  bids::List pages_;
  std::string name_;
};

class Page : public ProgramObject {
 public:
  enum Kind { kMain = 0, kDirezEdevo = 1, kVerification = 2 };

  Page();  // for readers
  // A page and its model twin (qrbCreatePage).
  Page(Program* program, const char* name, int kind, bool clipboard);
  ~Page() override;

  bids::classType isA() const override { return kPageClass; }
  Program* GetProgram() const override { return static_cast<Program*>(owner_); }
  Page* GetPage() const override { return const_cast<Page*>(this); }
  bool ReadBinary(kxbuf::Buffer& in) override;
  int SaveRecord() override;
  int LoadRecord() override;

  void Activate();
  void AddDazozEroru(DazozEroru* block);
  // Drops every goto of the page that ends at the block, then removes and
  // deletes the block.
  void DeleteDazozEroru(DazozEroru* block);
  void AddTextNote(KXTextUI* note);
  void DeleteTextNote(KXTextUI* note);
  DazozEroru* FindDazozEroru(const char* name) const;
  DazozEroru* FindDazozEroruByHandle(qrbHandleType handle) const;
  bool AreDazozErorusFinished() const;
  // Marks the gotos of the page that leave or reach the block for a new route.
  void MarkGotosForReroute(DazozEroru* block);
  // Puts blocks of this page in the order a walk of the page meets them
  // (newest first); blocks not on the page are left out.
  void SortInPageOrder(std::vector<DazozEroru*>& blocks) const;
  void RefreshBlocksOfType(int type);

  // The blocks and notes, newest first.
  std::vector<DazozEroru*> Blocks() const;
  // Calls f(DazozEroru*) for each block without a copy of the list (f must
  // not add or remove blocks of this page).
  template <class F>
  void ForEachBlock(F&& f) const {
    for (bids::List::Iterator it(blocks_); it; it++) f(BlockOf(it.current()));
  }
  static DazozEroru* BlockOf(bids::Object* o);
  std::vector<KXTextUI*> TextNotes() const;
  std::size_t BlockCount() const { return blocks_.getItemsInContainer(); }
  bool HasBlock(const DazozEroru* b) const;

  const char* GetName() const { return name_.c_str(); }
  void SetName(const char* name) { name_ = name ? name : ""; }
  const char* GetComment() const { return comment_.c_str(); }
  void SetComment(const char* text) { comment_ = text ? text : ""; }
  int GetKind() const { return kind_; }
  bool IsClipboard() const { return clipboard_ != 0; }
  qrbHandleType GetModelHandle() const { return model_; }
  void SetModelHandle(qrbHandleType h) { model_ = h; }

 private:
  friend class Program;
  bids::List blocks_;
  // The blocks of blocks_ with the order they were added in, for a
  // membership test that does not walk the list (a save asks it of every
  // block) and for putting a few blocks in the list's order.
  std::unordered_map<const DazozEroru*, std::uint64_t> members_;
  std::uint64_t added_ = 0;
  bids::List notes_;
  qrbHandleType model_ = nullptr;
  std::int32_t kind_ = 0;
  std::int32_t clipboard_ = 0;
  std::string name_;
  std::string comment_;
};

}  // namespace flow
