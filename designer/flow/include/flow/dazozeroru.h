// The designer's DazozEroru: a block instance of the model with its position,
// palette icon and block information, its outgoing gotos and one GotoBlock
// (the connector stub) per output.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include <bids/array.h>
#include <bids/list.h>
#include <kxmodel/qrb.h>

#include <flow/flowobject.h>

namespace flow {

class Goto;
class DazozEroru;
class DazozEroruIcon;

// Type numbers with a meaning of their own.
enum BlockType : int {
  kCustomType = -100,
  kPageCallType = -101,
  kObsoleteType = 289,
  kImportedType = 409,
  kBeginType = 142,
  kEndType = 396,
  kVerifyEndType = 181,
};

// Output entry flags of the block information.
enum OutputFlag : std::uint8_t { kGroupOutput = 1, kImplicitOutput = 2 };

// Block flags.
enum BlockFlag : std::int32_t { kPrivateInfo = 1, kMarked = 2, kCurrentMark = 4 };

// The built-in information of an obsolete block ("Obsoleted", no outputs).
const DazozEroruInfo& ObsoletedInfo();
// Its icon, made on first use and shared.
DazozEroruIcon* ObsoletedIcon();

class GotoBlock : public ProgramObject {
 public:
  GotoBlock() = default;  // for readers
  GotoBlock(DazozEroru* block, const char* label);

  bids::classType isA() const override { return kGotoBlockClass; }
  Program* GetProgram() const override;
  Page* GetPage() const override;
  bool ReadBinary(kxbuf::Buffer& in) override;
  int SaveRecord() override;
  int LoadRecord() override;

  DazozEroru* GetBlock() const;
  const char* GetLabel() const { return label_.c_str(); }
  bool HasLabel() const { return has_label_; }
  void SetLabel(const char* label);
  std::int32_t offset = 0;
  bool shown = true;

 private:
  std::string label_;
  bool has_label_ = false;
};

class DazozEroru : public ProgramObject {
 public:
  DazozEroru();  // for readers
  // A block on the page. Without a model handle the model block is created
  // (qrbCreateDazozEroru); when the model refuses, refused is set and the
  // block keeps no handle. saved_gotoblocks (may be null) give the GotoBlocks'
  // shown flags by index.
  DazozEroru(Page* page, const char* name, const DazozEroruInfo* info, DazozEroruIcon* icon, int x, int y,
             int& refused, qrbHandleType handle = nullptr, bool no_twin = false,
             const bids::Array* saved_gotoblocks = nullptr);
  ~DazozEroru() override;

  bids::classType isA() const override { return kDazozEroruClass; }
  Program* GetProgram() const override;
  Page* GetPage() const override;
  bool ReadBinary(kxbuf::Buffer& in) override;
  int SaveRecord() override;
  // The record, written by a walk of listing's blocks (this one among them).
  int SaveListedRecord(const Page* listing);
  int LoadRecord() override;

  void MoveTo(int x, int y);
  // False when the model refuses (keep: keep the dialog open).
  bool Rename(const char* name, int& keep);
  bool EditProperties(bool& changed);
  void SetDescription(const char* text);
  void SetTypeName(const char* text);
  bool IsFinished() const;
  bool CanDelete() const;

  const DazozEroruOutput* FindOutput(const char* label) const;
  const DazozEroruOutput* OutputByOrdinal(int ordinal) const;
  Goto* FindGoto(const char* label) const;
  GotoBlock* FindGotoBlock(const char* label) const;
  bool IsOutputShown(const char* label) const;
  int CountShownOutputs() const;
  void ResetOutputVisibility();
  void CreateGotoBlocks();
  bool OutputsChanged() const;
  void UpdateInfo(bool reset);
  void UpdateFinishedState();
  // A block of a type of the catalogue that no palette offers: it keeps its
  // type, data and gotos, its outputs come from the model, and it is drawn
  // with the shared obsolete-block icon.
  void KeepTypeWithSharedIcon(int type);
  // The block's information becomes its own copy of info, its names and
  // output labels included, drawn with icon (null: the shared obsolete one):
  // nothing of it points into another program or the clipboard any more.
  void TakeOwnInfo(const DazozEroruInfo& info, DazozEroruIcon* icon);

  Goto* CreateGoto(DazozEroru* target, const char* label, bool no_model);
  void DeleteGoto(Goto* g);
  void DropGoto(Goto* g);
  bool UpdateGotos(bool check_only, bool expand, bool stub_new);
  void ExpandOutputGroup(int group);
  // Adds a goto that is already connected (readers, paste).
  void AddGoto(Goto* g);
  void AddGotoBlock(GotoBlock* gb);
  bool HasGoto(const Goto* g) const;
  // The model's output index of an entry of this block's information: the
  // number of non-group outputs before it; -1 for an entry not of it.
  int OutputIndexOf(const DazozEroruOutput* entry) const;

  // The gotos, newest first; the GotoBlocks in output order.
  std::vector<Goto*> Gotos() const;
  // Calls f(Goto*) for each goto, newest first, without a copy of the list
  // (f must not add or remove gotos of this block).
  template <class F>
  void ForEachGoto(F&& f) const {
    for (bids::List::Iterator it(gotos_); it; it++) f(GotoOf(it.current()));
  }
  std::size_t GotoCount() const { return gotos_.getItemsInContainer(); }
  // The gotos of blocks that end at this block, in no set order.
  const std::vector<Goto*>& Incoming() const { return incoming_; }
  static Goto* GotoOf(bids::Object* o);
  std::vector<GotoBlock*> GotoBlocks() const;
  // Calls f(GotoBlock*) for each GotoBlock in output order without a copy
  // (f must not add or remove GotoBlocks of this block).
  template <class F>
  void ForEachGotoBlock(F&& f) const {
    for (int i = 0; i <= gotoblocks_.lastElementIndex(); ++i)
      if (GotoBlock* gb = GotoBlockAt(i)) f(gb);
  }
  GotoBlock* GotoBlockAt(int i) const { return static_cast<GotoBlock*>(gotoblocks_.objectAt(i)); }

  // Output bits by ordinal (1..40).
  bool VisibleBit(int ordinal) const { return Bit(visible, ordinal); }
  bool ExpandedBit(int ordinal) const { return Bit(expanded, ordinal); }
  void SetVisibleBit(int ordinal, bool on) { SetBit(visible, ordinal, on); }
  void SetExpandedBit(int ordinal, bool on) { SetBit(expanded, ordinal, on); }

  const char* GetName() const { return name_.c_str(); }
  // The model's name of the block: "page$block" off the main page.
  std::string QualifiedName() const;
  const char* GetDescription() const { return has_description_ ? description_.c_str() : nullptr; }
  const char* GetTypeName() const { return has_type_name_ ? type_name_.c_str() : nullptr; }
  int GetType() const { return type_; }
  const DazozEroruInfo* GetInfo() const { return info_; }
  DazozEroruIcon* GetIcon() const { return icon_; }
  qrbHandleType GetModelHandle() const { return model_; }
  int GetX() const { return x_; }
  int GetY() const { return y_; }
  bool IsNoTwin() const { return no_twin_ != 0; }

  std::int32_t flags = 0;
  std::uint8_t visible[5] = {};
  std::uint8_t expanded[5] = {};

 private:
  friend class Page;
  friend class Goto;
  static bool Bit(const std::uint8_t* bits, int ordinal) {
    return ordinal >= 1 && ordinal <= 40 && (bits[(ordinal - 1) / 8] >> ((ordinal - 1) % 8) & 1);
  }
  static void SetBit(std::uint8_t* bits, int ordinal, bool on) {
    if (ordinal < 1 || ordinal > 40) return;
    const std::uint8_t m = static_cast<std::uint8_t>(1u << ((ordinal - 1) % 8));
    if (on) bits[(ordinal - 1) / 8] |= m;
    else bits[(ordinal - 1) / 8] &= static_cast<std::uint8_t>(~m);
  }
  void SetInfo(const DazozEroruInfo* info, DazozEroruIcon* icon);
  void FreePrivateInfo();
  // Takes icon and information for the type from the reader's table, or the
  // obsolete ones.
  void TakeIconForType();
  bool ResolveAfterRead(Page* page);
  void FinishRead();
  Goto* MakeGoto(const DazozEroruOutput* entry, DazozEroru* target, bool no_model, bool& failed);

  // The texts of an information the block took as its own.
  struct OwnText {
    std::string name, name2, bitmap;
    std::string labels[qrbMaxOutputs];
  };
  std::unique_ptr<OwnText> own_text_;
  std::string description_;
  bool has_description_ = false;
  qrbHandleType model_ = nullptr;
  std::int32_t type_ = 0;
  std::string type_name_;
  bool has_type_name_ = false;
  const DazozEroruInfo* info_ = nullptr;
  DazozEroruIcon* icon_ = nullptr;
  std::int32_t x_ = 0;
  std::int32_t y_ = 0;
  bids::List gotos_;
  std::vector<Goto*> incoming_;
  bids::Array gotoblocks_{9, 0, 5};
  std::int16_t no_twin_ = 0;
  std::string name_;
};

}  // namespace flow
