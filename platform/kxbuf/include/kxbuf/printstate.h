// Print jobs on the platform's printer, and the printer the program keeps
// between jobs: the one chosen in the printer set-up dialog (the default
// printer until then), with a device context for measuring that outlives
// the print states asking for it.
#pragma once

#include <string>

#include <win/types.h>

namespace kxbuf {

class PrintState {
 public:
  explicit PrintState(HWND owner);
  ~PrintState();
  // A job that was not ended is abandoned.
  PrintState(const PrintState&) = delete;
  PrintState& operator=(const PrintState&) = delete;

  // Makes the job's device context on the kept printer; null (and a status
  // of 1) when there is no printer.
  HDC make_printer_dc(int flags);
  // 0 while the job may go on; 1 when its printer could not be made.
  int status() const { return status_; }

  // Non-zero when the job and its first page started.
  int begin_job(const char* job_name);
  // In a job: its device context. Outside one: the kept printer's device
  // context for measuring, made afresh when which is 2 (the set-up changed);
  // it outlives this object (released by cleanup).
  HDC get_printer_dc(int which);
  // Ends the current page; non-zero when the next one started.
  int new_page();
  int end_page();
  int end_job();

  // The printer set-up dialog over the owner; non-zero when a printer was
  // chosen (it becomes the kept printer, its measuring context made afresh).
  int setup();
  // Releases the kept printer's measuring context (at shutdown).
  void cleanup(int flags);

  int pages() const { return pages_; }
  const char* job_name() const { return job_; }
  // The kept printer as "name,driver,port"; empty until the set-up chose
  // one (the default printer).
  static std::string printer();

  // Told after each job that was written out: the owner window and the
  // file that holds it (the program's status line names it). None: nobody
  // is told.
  using JobNotice = void (*)(HWND owner, const char* output);
  static void SetJobNotice(JobNotice notice);

  // Tests: a page limit after which new_page fails (0 none, below 0 not
  // even the first), and a device
  // context to use instead of the printer's.
  static void SetTestPageLimit(int limit);
  static void SetTestDC(HDC dc);

 private:
  HWND owner_;
  int status_ = 0;
  HDC dc_ = nullptr;
  bool own_dc_ = false;
  bool in_job_ = false;
  bool in_page_ = false;
  int pages_ = 0;
  char job_[128] = {};
};

}  // namespace kxbuf
