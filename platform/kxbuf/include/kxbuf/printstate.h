// The print job of the printed reports: a job on the printer device context
// of the platform layer, page by page.
#pragma once

#include <win/types.h>

namespace kxbuf {

class PrintState {
 public:
  explicit PrintState(HWND owner);
  ~PrintState();
  // A job that was not ended is abandoned.
  PrintState(const PrintState&) = delete;
  PrintState& operator=(const PrintState&) = delete;

  // Non-zero when the job and its first page started.
  int begin_job(const char* job_name);
  // The device context to draw on (0: the printer of the job).
  HDC get_printer_dc(int which);
  // Ends the current page; non-zero when the next one started.
  int new_page();
  int end_page();
  int end_job();

  int pages() const { return pages_; }
  const char* job_name() const { return job_; }

  // Tests: a page limit after which new_page fails (0 none, below 0 not
  // even the first), and a device
  // context to use instead of the printer's.
  static void SetTestPageLimit(int limit);
  static void SetTestDC(HDC dc);

 private:
  HWND owner_;
  HDC dc_ = nullptr;
  bool own_dc_ = false;
  bool in_job_ = false;
  bool in_page_ = false;
  int pages_ = 0;
  char job_[128] = {};
};

}  // namespace kxbuf
