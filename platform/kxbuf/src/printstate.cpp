#include <kxbuf/printstate.h>

#include <cstdio>
#include <cstring>

#include <win/gdi.h>
#include <win/print.h>

namespace kxbuf {
namespace {
int g_page_limit = 0;
HDC g_test_dc = nullptr;
}  // namespace

void PrintState::SetTestPageLimit(int limit) { g_page_limit = limit; }
void PrintState::SetTestDC(HDC dc) { g_test_dc = dc; }

PrintState::PrintState(HWND owner) : owner_(owner) {}

// A job that was not ended is abandoned: nothing of it is printed.
PrintState::~PrintState() {
  if (in_job_ && !g_test_dc) AbortDoc(dc_);
  if (own_dc_ && dc_) DeleteDC(dc_);
}

int PrintState::begin_job(const char* job_name) {
  std::snprintf(job_, sizeof job_, "%s", job_name ? job_name : "");
  if (g_test_dc) {
    dc_ = g_test_dc;
  } else {
    dc_ = winprint::CreatePrinterDC(nullptr);
    own_dc_ = dc_ != nullptr;
  }
  if (!dc_) return 0;
  if (!g_test_dc) {
    DOCINFOA info{};
    info.cbSize = sizeof info;
    info.lpszDocName = job_;
    if (StartDocA(dc_, &info) <= 0) return 0;
  }
  in_job_ = true;
  return new_page();
}

HDC PrintState::get_printer_dc(int) { return dc_; }

int PrintState::new_page() {
  if (!in_job_) return 0;
  if (in_page_) end_page();
  if (g_page_limit != 0 && pages_ >= (g_page_limit > 0 ? g_page_limit : 0)) return 0;
  if (!g_test_dc && StartPage(dc_) <= 0) return 0;
  in_page_ = true;
  ++pages_;
  return 1;
}

int PrintState::end_page() {
  if (!in_page_) return 0;
  in_page_ = false;
  if (!g_test_dc) return EndPage(dc_) > 0;
  return 1;
}

int PrintState::end_job() {
  if (!in_job_) return 0;
  if (in_page_) end_page();
  in_job_ = false;
  if (!g_test_dc) return EndDoc(dc_) > 0;
  return 1;
}

}  // namespace kxbuf
