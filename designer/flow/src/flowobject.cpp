#include <flow/flowobject.h>

#include <algorithm>

#include <flow/program.h>

namespace flow {

UIObject::~UIObject() = default;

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
