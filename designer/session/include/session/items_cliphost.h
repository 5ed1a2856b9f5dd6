// The item clipboard as the designer's clipboard and its conflict questions
// see it, in plain types (no soft record types here: this header meets the
// flow document's).
#pragma once
#include <clip/cliphost.h>

namespace kxitems {

// One block of a program as its values record needs it.
class ItemBlock {
 public:
  virtual ~ItemBlock() = default;
  virtual void* Handle() = 0;
  virtual int Type() = 0;
  virtual const char* Description() = 0;
  virtual void SetDescription(const char* text) = 0;
  virtual bool StubShown(int output) = 0;
};

// What the item session answers for the clipboard.
class ItemClipServices {
 public:
  virtual ~ItemClipServices() = default;
  // The clipboard holds something taken from the current application.
  virtual bool FromCurrentApp() = 0;
  virtual bool FindClipboardItem(int media, int id, const char* name) = 0;
  virtual bool IsItemIdUsed(int media, int id) = 0;
  virtual bool IsItemSymbol(const char* name, int media, int id) = 0;
  // The block's voice and fax items and restriction lists go to the
  // clipboard application.
  virtual void CopyBlockItems(ItemBlock& block) = 0;
  // An imported application ("name.id") goes to the clipboard's imports.
  virtual void CopyImport(const char* import) = 0;
  virtual void AddBlockItemRefs(ItemBlock& block) = 0;
  // The current application's program (null without one) and id.
  virtual const void* CurrentProgram() = 0;
  virtual int CurrentAppId() = 0;
  // The items of the clipboard pasted into the current application: 1 when
  // that failed (reported), else 0.
  virtual int PasteItems(TIListImp<TClipInfo>& conflicts) = 0;
  virtual int SetBlocksOnClipboard() = 0;
};

// The clipboard's host over the item session.
class ItemClipHost : public clip::ClipHost {
 public:
  explicit ItemClipHost(ItemClipServices& items) : m_Items(items) {}
  bool IsClipboardFromCurrentApp(const flow::Program& target, int source_id) override;
  bool FindClipboardItem(int media, int id, const char* name) override;
  bool IsItemIdUsed(int media, int id) override;
  bool IsItemSymbol(const char* name, int media, int id) override;
  void CopyItemsToClipboard(flow::DazozEroru& block) override;
  void CopyImportToClipboard(const char* import) override;
  void AddItemRefs(flow::DazozEroru& block) override;
  int ApplicationId(const flow::Program& program) override;
  int PasteItems(TIListImp<TClipInfo>& conflicts) override { return m_Items.PasteItems(conflicts); }
  void SetBlocksOnClipboard() override { m_Items.SetBlocksOnClipboard(); }

 private:
  ItemClipServices& m_Items;
};

}  // namespace kxitems
