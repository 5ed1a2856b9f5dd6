/*
 * Runs a print job through the Windows printing calls and keeps one printer choice, with its
 * measuring device context, for the whole process. A job goes through begin_job, which makes the
 * device context, starts the document and opens the first page, then new_page as needed, then
 * end_job. The flags in_job_ and in_page_ guard that order, so calls out of turn return 0. When a
 * test device context is set, the job's printing calls are skipped but the same state changes
 * happen.
 */
#include <kxbuf/printstate.h>

#include <cstdio>
#include <cstring>

#include <win/commdlg.h>
#include <win/gdi.h>
#include <win/text.h>
#include <win/print.h>

namespace kxbuf {
namespace {
int g_page_limit = 0;
HDC g_test_dc = nullptr;
PrintState::JobNotice g_notice = nullptr;

// The printer kept between jobs: the set-up dialog's choice ("" for the
// default printer) and its measuring device context.
struct KeptPrinter {
  std::string device;
  HDC measure = nullptr;
};
KeptPrinter& Kept() {
  static KeptPrinter k;
  return k;
}

HDC MakeDC() { return winprint::CreatePrinterDC(Kept().device.empty() ? nullptr : Kept().device.c_str()); }

// "name,driver,port" from a DEVNAMES block.
std::string DeviceOf(HGLOBAL names) {
  std::string out;
  const auto* p = static_cast<const char*>(GlobalLock(names));
  if (!p) return out;
  DEVNAMES dn{};
  std::memcpy(&dn, p, sizeof dn);
  // The DEVNAMES offsets count characters from the start of the block, which are bytes here.
  out = std::string(p + dn.wDeviceOffset) + "," + (p + dn.wDriverOffset) + "," + (p + dn.wOutputOffset);
  GlobalUnlock(names);
  return out;
}
}  // namespace

void PrintState::SetTestPageLimit(int limit) { g_page_limit = limit; }
void PrintState::SetTestDC(HDC dc) { g_test_dc = dc; }
void PrintState::SetJobNotice(JobNotice notice) { g_notice = notice; }
std::string PrintState::printer() { return Kept().device; }

PrintState::PrintState(HWND owner) : owner_(owner) {}

// A job that was not ended is abandoned: nothing of it is printed.
PrintState::~PrintState() {
  if (in_job_ && !g_test_dc) AbortDoc(dc_);
  if (own_dc_ && dc_) DeleteDC(dc_);
}

HDC PrintState::make_printer_dc(int) {
  if (dc_) return dc_;
  if (g_test_dc) {
    dc_ = g_test_dc;
  } else {
    dc_ = MakeDC();
    // Only a context made here is owned; a test one stays with its setter and is not deleted by
    // the destructor.
    own_dc_ = dc_ != nullptr;
  }
  status_ = dc_ ? 0 : 1;
  return dc_;
}

int PrintState::begin_job(const char* job_name) {
  if (in_job_) return 0;
  std::snprintf(job_, sizeof job_, "%s", job_name ? job_name : "");
  if (!make_printer_dc(0)) return 0;
  if (!g_test_dc) {
    DOCINFOA info{};
    info.cbSize = sizeof info;
    info.lpszDocName = job_;
    if (StartDocA(dc_, &info) <= 0) return 0;
  }
  // Set before new_page, which refuses to run outside a job.
  in_job_ = true;
  return new_page();
}

HDC PrintState::get_printer_dc(int which) {
  if (dc_ && (in_job_ || which == 0)) return dc_;
  if (g_test_dc) return g_test_dc;
  KeptPrinter& k = Kept();
  if (k.measure && which == 2) {
    DeleteDC(k.measure);
    k.measure = nullptr;
  }
  if (!k.measure) k.measure = MakeDC();
  return k.measure;
}

int PrintState::new_page() {
  if (!in_job_) return 0;
  if (in_page_) end_page();
  // With a limit of 2, pages_ is 2 at the third call, which fails; a negative limit counts as 0
  // here and refuses even the first page.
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
  // Cleared before EndDoc, so the destructor does not abort a job whose end was tried.
  in_job_ = false;
  if (g_test_dc) return 1;
  if (EndDoc(dc_) <= 0) return 0;
  if (g_notice) g_notice(owner_, winprint::OutputPath(dc_).c_str());
  return 1;
}

int PrintState::setup() {
  PRINTDLGA pd{};
  pd.lStructSize = sizeof pd;
  pd.hwndOwner = owner_;
  pd.Flags = PD_PRINTSETUP;
  if (!PrintDlgA(&pd)) return 0;
  const std::string chosen = pd.hDevNames ? DeviceOf(pd.hDevNames) : std::string();
  if (pd.hDevNames) GlobalFree(pd.hDevNames);
  if (chosen.empty()) return 0;
  KeptPrinter& k = Kept();
  k.device = chosen;
  // Drops the old printer's context; get_printer_dc makes the next one on demand from the new
  // name.
  if (k.measure) DeleteDC(k.measure);
  k.measure = nullptr;
  return 1;
}

void PrintState::cleanup(int) {
  KeptPrinter& k = Kept();
  if (k.measure) DeleteDC(k.measure);
  k.measure = nullptr;
  k.device.clear();
}

}  // namespace kxbuf
