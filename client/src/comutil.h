// Small COM helpers: a self-freeing BSTR and an object pointer that releases.
#pragma once
#include <com/bstr.h>
#include <com/com.h>

#include <string>

namespace kxc {

using Bstr = ComBstr;

template <class I>
class ComPtr {
 public:
  ComPtr() = default;
  ~ComPtr() { reset(); }
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  I* operator->() const { return p_; }
  I* get() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  I** out() {
    reset();
    return &p_;
  }
  void** vout() { return reinterpret_cast<void**>(out()); }
  void reset() {
    if (p_) p_->Release();
    p_ = nullptr;
  }

 private:
  I* p_ = nullptr;
};

// Creates an in-process object by programmatic identifier.
template <class I>
HRESULT CreateByProgId(const wchar_t* progId, REFIID iid, ComPtr<I>& out) {
  CLSID clsid;
  HRESULT hr = CLSIDFromProgID(progId, &clsid);
  if (FAILED(hr)) return hr;
  return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, out.vout());
}

}  // namespace kxc
