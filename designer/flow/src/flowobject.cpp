#include <flow/flowobject.h>

#include <algorithm>

#include <flow/host.h>
#include <flow/program.h>

namespace flow {

// An object that goes while views still show it has the windows drop those
// views first (the windows' "remove" notice), so that no view is left
// pointing at it; the views leave the list themselves as they go.
UIObject::~UIObject() {
  if (!views_.empty()) Host().NotifyAllWindows(this, kNoticeRemoveViews, 0);
}

void UIObject::AddDisplayObject(DisplayObject* d) {
  if (d && std::find(views_.begin(), views_.end(), d) == views_.end()) views_.push_back(d);
}

void UIObject::RemoveDisplayObject(DisplayObject* d) {
  views_.erase(std::remove(views_.begin(), views_.end(), d), views_.end());
}

bool ProgramObject::ReadBinary(kxbuf::Buffer&) { return false; }
Program* ProgramObject::GetProgram() const { return owner_ ? owner_->GetProgram() : nullptr; }
Page* ProgramObject::GetPage() const { return owner_ ? owner_->GetPage() : nullptr; }
int ProgramObject::SaveRecord() { return 0; }
int ProgramObject::LoadRecord() { return 0; }

void ProgramObject::SetModified() {
  if (Program* p = GetProgram()) p->SetModified();
}

std::int32_t ProgramObject::GetId() {
  if (id_ == 0) {
    if (Program* p = GetProgram()) id_ = p->NextId();
  }
  return id_;
}

}  // namespace flow
