// The bases of the designer's flow objects: UIObject (an object that views
// show) and ProgramObject (an object of a program's tree, with its owner and
// its id), and the class ids that tell the objects apart.
#pragma once
#include <cstdint>
#include <vector>

#include <bids/object.h>

class DisplayObject;  // the views' objects (designer/view)
namespace kxbuf {
class Buffer;
}

namespace flow {

class Program;
class Page;

// Class ids (isA); also the record types of the binary program file.
enum ClassId : bids::classType {
  kProgramClass = 356,
  kPageClass = 357,
  kDazozEroruClass = 358,
  kGotoClass = 359,
  kSegmentClass = 360,
  kGroupIconClass = 361,
  kDazozEroruIconClass = 362,
  kGotoBlockClass = 363,
  kPathClass = 364,
  kPathPointerClass = 365,
  kTextNoteClass = 368,
};

class UIObject : public bids::Object {
 public:
  // The notice the windows get to drop every view of an object
  // (FlowHost::NotifyAllWindows): sent by an object that goes while views
  // still show it.
  static constexpr int kNoticeRemoveViews = 3;

  UIObject() = default;
  UIObject(const UIObject&) = delete;
  UIObject& operator=(const UIObject&) = delete;
  ~UIObject() override;

  const char* nameOf() const override { return "QRBOBJECT"; }
  bids::hashValueType hashValue() const override { return 0; }
  int isEqual(const bids::Object& other) const override { return this == &other; }
  void printOn(std::ostream&) const override {}

  virtual bool CanSelect() const { return true; }
  virtual bool CanDrag() const { return true; }
  virtual bool IsShown() const { return true; }
  virtual bool IsProgramObject() const { return false; }

  // The display objects that show this object; they add and remove
  // themselves, the list does not own them. An object deleted while it has
  // views has the windows remove them first.
  void AddDisplayObject(DisplayObject* d);
  void RemoveDisplayObject(DisplayObject* d);
  const std::vector<DisplayObject*>& DisplayObjects() const { return views_; }

 private:
  std::vector<DisplayObject*> views_;
};

class ProgramObject : public UIObject {
 public:
  ProgramObject() = default;
  explicit ProgramObject(ProgramObject* owner) : owner_(owner) {}

  bool IsProgramObject() const override { return true; }

  // The binary record (older files); false stops the read.
  virtual bool ReadBinary(kxbuf::Buffer& in);
  virtual Program* GetProgram() const;
  virtual Page* GetPage() const;
  // The keyed record. Save: non-zero to go on. Load: 2 the section ended, 1
  // read, 0 stop.
  virtual int SaveRecord();
  virtual int LoadRecord();

  void SetModified();
  // The id, handed out by the program's counter on first demand.
  std::int32_t GetId();
  std::int32_t PeekId() const { return id_; }
  void SetId(std::int32_t id) { id_ = id; }
  bool IsDying() const { return id_ == -1; }

  ProgramObject* GetOwner() const { return owner_; }
  void SetOwner(ProgramObject* o) { owner_ = o; }

 protected:
  ProgramObject* owner_ = nullptr;
  std::int32_t id_ = 0;
};

}  // namespace flow
