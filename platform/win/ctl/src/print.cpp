// Printer DCs that write PDF files.
#include "ctlimpl.h"

#include <win/devcaps.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QFont>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegion>
#include <QStandardPaths>

#include <map>
#include <memory>
#include <vector>

namespace {

// Gives programs printer DCs whose pages end up in a PDF file. CreatePrinterDC makes a memory DC
// over a page-sized bitmap and records a Job for it in a shared map, where the other calls find it
// through JobOf. The order is StartDocA, then StartPage and EndPage for each page, then EndDoc.
// Drawing lands in the bitmap while text is held apart in the job, and EndPage paints the picture
// and then the text into the PDF. The PDF grows under a temporary name until EndDoc renames it or
// AbortDoc removes it.
constexpr int kDpi = 96;  // the resolution of the page images

struct Job {
  std::string device;  // "name,driver,port"
  std::string name, port;
  QPageSize page{QPageSize::Letter};
  int w = 0, h = 0;
  HBITMAP bitmap = nullptr;
  HGDIOBJ oldBitmap = nullptr;
  bool inDoc = false, inPage = false;
  std::string output;  // the file the job ends in
  QString temp;        // written first, renamed at EndDoc
  // Declared before painter: members are destroyed in reverse order, so the painter goes before
  // the device it paints on.
  std::unique_ptr<QPdfWriter> pdf;
  std::unique_ptr<QPainter> painter;
  int pages = 0;
  ABORTPROC abort = nullptr;
  // The text of the open page, written into the PDF as text over the
  // page's picture.
  struct TextRun {
    QFont font;
    QPoint baseline;
    QString text;
    QRgb color;
    QRegion clip;
  };
  std::vector<TextRun> texts;
};

std::map<HDC, std::unique_ptr<Job>>& Jobs() {
  static std::map<HDC, std::unique_ptr<Job>> m;
  return m;
}

// Jobs of DCs that were deleted: their page bitmaps go too.
void Sweep() {
  // No call tells a job that its DC was deleted; it shows only in GetObjectType answering 0 for
  // the handle. An unfinished document is ended and its partial file removed.
  for (auto it = Jobs().begin(); it != Jobs().end();) {
    if (GetObjectType(it->first) == 0) {
      if (it->second->painter) it->second->painter->end();
      if (!it->second->temp.isEmpty()) QFile::remove(it->second->temp);
      DeleteObject(it->second->bitmap);
      it = Jobs().erase(it);
    } else {
      ++it;
    }
  }
}

Job* JobOf(HDC dc) {
  auto it = Jobs().find(dc);
  // The entry of a deleted DC stays in the map until the next Sweep, so a map hit alone does not
  // prove the DC alive.
  if (it == Jobs().end() || GetObjectType(dc) == 0) return nullptr;
  return it->second.get();
}

// Field n of a comma-separated string, counted from 0 and trimmed of spaces, or empty when there
// are too few commas. In "PDF,winspool,FILE:" field 2 starts after the commas at 3 and 12 and
// gives "FILE:"; field 3 is empty.
std::string Field(const std::string& s, int n) {
  size_t start = 0;
  for (int i = 0; i < n; ++i) {
    size_t c = s.find(',', start);
    if (c == std::string::npos) return std::string();
    start = c + 1;
  }
  size_t end = s.find(',', start);
  std::string f = s.substr(start, end == std::string::npos ? std::string::npos : end - start);
  while (!f.empty() && f.front() == ' ') f.erase(f.begin());
  while (!f.empty() && f.back() == ' ') f.pop_back();
  return f;
}

bool EndsWithPdf(const std::string& s) {
  if (s.size() < 4) return false;
  return lstrcmpiA(s.substr(s.size() - 4).c_str(), ".pdf") == 0;
}

QString Documents() {
  QString d = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (d.isEmpty()) d = QDir::homePath() + "/Documents";
  return d;
}

// A document name becomes one plain file name: separators, "..", wildcards
// and control characters never reach the path.
QString SafeFileName(const char* docName) {
  std::string s = docName && *docName ? docName : "Corvala";
  std::string out;
  for (char c : s) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' ||
        c == '>' || c == '|')
      out.push_back('_');
    else
      out.push_back(c);
  }
  while (!out.empty() && (out.front() == '.' || out.front() == ' ')) out.erase(out.begin());
  while (!out.empty() && (out.back() == '.' || out.back() == ' ')) out.pop_back();
  if (out.empty()) out = "Corvala";
  // The cut comes before the suffix test, so a long name that loses its ".pdf" here gets it back
  // below. FreeName relies on that ending.
  if (out.size() > 120) out.resize(120);
  if (!EndsWithPdf(out)) out += ".pdf";
  return wintext::ToQt(out);
}

// A file of the folder that neither exists nor is being written: the name
// itself, else "<base> (2).pdf", "<base> (3).pdf" and so on; a print never
// replaces an earlier one it was not told to.
QString FreeName(const QString& folder, const QString& name) {
  auto taken = [](const QString& path) { return QFileInfo::exists(path) || QFileInfo::exists(path + ".part"); };
  QString path = folder + "/" + name;
  // Drops the four characters of ".pdf", which SafeFileName guarantees.
  const QString base = name.left(name.size() - 4);
  for (int n = 2; taken(path) && n < 10000; ++n) path = folder + "/" + base + QString(" (%1).pdf").arg(n);
  return path;
}

// The paper is read from the profile section named after the printer; a missing or unknown
// PaperSize means Letter.
QPageSize PaperOf(const std::string& printer) {
  char buf[64] = "";
  GetProfileStringA(printer.c_str(), "PaperSize", "Letter", buf, sizeof buf);
  if (lstrcmpiA(buf, "A4") == 0) return QPageSize(QPageSize::A4);
  if (lstrcmpiA(buf, "Legal") == 0) return QPageSize(QPageSize::Legal);
  return QPageSize(QPageSize::Letter);
}

}  // namespace

namespace winprint {

namespace {
bool PageCaps(HDC hdc, int index, int* value);
bool PageText(HDC hdc, const QFont& font, const QPoint& baseline, const QString& text, unsigned int rgb,
              const QRegion& clip);
}

std::string DefaultPrinter() {
  char buf[512] = "";
  GetProfileStringA("windows", "device", "", buf, sizeof buf);
  // An entry whose name field is blank, such as ",winspool,FILE:", counts as no default printer.
  if (buf[0] && Field(buf, 0).size()) return buf;
  return "PDF,winspool,FILE:";
}

HDC CreatePrinterDC(LPCSTR device) {
  Sweep();
  std::string dev = device && *device ? device : DefaultPrinter();
  if (dev.find(',') == std::string::npos) {
    // A bare name: the default printer or one listed in [devices].
    std::string def = DefaultPrinter();
    if (lstrcmpiA(Field(def, 0).c_str(), dev.c_str()) == 0) {
      dev = def;
    } else {
      char buf[512] = "";
      GetProfileStringA("devices", dev.c_str(), "", buf, sizeof buf);
      if (!buf[0]) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
      }
      // The [devices] entry holds what follows the name: "Laser" with the entry "winspool,LPT1:"
      // becomes "Laser,winspool,LPT1:", so Field finds the port at index 2.
      dev += ",";
      dev += buf;
    }
  }
  // The static's initializer runs once, so the hooks are set with the first printer DC and not
  // again for later ones. They serve all DCs, which is why both hook functions return false for a
  // DC without a job.
  static const bool hooked = (winui::SetDeviceCapsHook(PageCaps), winui::SetTextHook(PageText), true);
  (void)hooked;
  auto job = std::make_unique<Job>();
  job->device = dev;
  job->name = Field(dev, 0);
  job->port = Field(dev, 2);
  job->page = PaperOf(job->name);
  // At 96 dpi Letter, 8.5 by 11 inches, gives 816 by 1056 pixels.
  QSize px = job->page.sizePixels(kDpi);
  job->w = px.width();
  job->h = px.height();
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) return nullptr;
  job->bitmap = CreateBitmap(job->w, job->h, 1, 32, nullptr);
  if (!job->bitmap) {
    DeleteDC(dc);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  job->oldBitmap = SelectObject(dc, job->bitmap);
  // A bitmap created without bits has undefined contents, so it is painted white before anyone
  // draws.
  PatBlt(dc, 0, 0, job->w, job->h, WHITENESS);
  Jobs()[dc] = std::move(job);
  return dc;
}

bool IsPrinterDC(HDC hdc) { return JobOf(hdc) != nullptr; }

namespace {

// The page's answers; false for a DC that is not a printer's or an index the
// page does not decide.
bool PageCaps(HDC hdc, int index, int* value) {
  Job* j = JobOf(hdc);
  if (!j) return false;
  switch (index) {
    case HORZRES:
    case PHYSICALWIDTH: *value = j->w; return true;
    case VERTRES:
    case PHYSICALHEIGHT: *value = j->h; return true;
    case LOGPIXELSX:
    case LOGPIXELSY: *value = kDpi; return true;
    // Millimetres in whole numbers: 816 * 254 / 960 gives 215 for Letter, the fraction dropped.
    // Multiplying first keeps the precision.
    case HORZSIZE: *value = j->w * 254 / (kDpi * 10); return true;
    case VERTSIZE: *value = j->h * 254 / (kDpi * 10); return true;
    default: return false;
  }
}

// Text on a page of a job is kept to be written as text; elsewhere (outside
// a page, another DC) the DC draws it as usual.
bool PageText(HDC hdc, const QFont& font, const QPoint& baseline, const QString& text, unsigned int rgb,
              const QRegion& clip) {
  Job* j = JobOf(hdc);
  if (!j || !j->inPage) return false;
  // Returning true after this keeps the text out of the bitmap, or it would appear twice: in the
  // picture and as PDF text.
  j->texts.push_back(Job::TextRun{font, baseline, text, rgb, clip});
  return true;
}

}  // namespace

int DeviceCaps(HDC hdc, int index) {
  if (!JobOf(hdc)) return -1;
  int v = 0;
  return PageCaps(hdc, index, &v) ? v : GetDeviceCaps(hdc, index);
}

std::string OutputPath(HDC hdc) {
  Job* j = JobOf(hdc);
  return j ? j->output : std::string();
}

}  // namespace winprint

int StartDocA(HDC hdc, const DOCINFOA* di) {
  Job* j = JobOf(hdc);
  if (!j || j->inDoc) {
    SetLastError(ERROR_INVALID_HANDLE);
    return SP_ERROR;
  }
  QString out;
  // The caller's output file wins, then a port that names a PDF, then a free name in the documents
  // folder. Only the last avoids existing files; for the other two EndDoc replaces the file.
  if (di && di->lpszOutput && *di->lpszOutput)
    out = QString::fromStdString(winpath::ToLocal(di->lpszOutput));
  else if (EndsWithPdf(j->port))
    out = QString::fromStdString(winpath::ToLocal(j->port.c_str()));
  else {
    QDir().mkpath(Documents());
    out = FreeName(Documents(), SafeFileName(di ? di->lpszDocName : nullptr));
  }
  QFileInfo fi(out);
  if (!fi.absoluteDir().exists()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return SP_ERROR;
  }
  j->output = out.toStdString();
  // The partial file lies beside the target, so the rename in EndDoc stays within one folder.
  j->temp = fi.absoluteFilePath() + ".part";
  j->pdf = std::make_unique<QPdfWriter>(j->temp);
  // The same resolution as the bitmap, with no margins, makes one PDF unit one page pixel, so
  // EndPage can use the stored text positions unscaled.
  j->pdf->setResolution(kDpi);
  j->pdf->setPageSize(j->page);
  j->pdf->setPageMargins(QMarginsF(0, 0, 0, 0));
  j->pdf->setTitle(wintext::ToQt(di && di->lpszDocName ? di->lpszDocName : ""));
  j->pdf->setCreator(QStringLiteral("Corvala"));
  j->inDoc = true;
  j->pages = 0;
  static int nextJob = 1;
  return nextJob++;
}

int StartPage(HDC hdc) {
  Job* j = JobOf(hdc);
  if (!j || !j->inDoc || j->inPage) return SP_ERROR;
  // Pages share one bitmap, so the previous page has to be wiped first.
  PatBlt(hdc, 0, 0, j->w, j->h, WHITENESS);
  j->texts.clear();
  j->inPage = true;
  return 1;
}

int EndPage(HDC hdc) {
  Job* j = JobOf(hdc);
  if (!j || !j->inPage) return SP_ERROR;
  j->inPage = false;
  // The abort procedure is asked once a page, before anything of that page is written; zero drops
  // the whole document.
  if (j->abort && !j->abort(hdc, 0)) {
    AbortDoc(hdc);
    return SP_APPABORT;
  }
  const QImage* img = winui::BitmapImage(j->bitmap);
  if (!img) return SP_ERROR;
  // The painter starts with the first page, and beginning it opens that page. Only later pages
  // need newPage, or the PDF would start with a blank one.
  if (!j->painter) {
    j->painter = std::make_unique<QPainter>();
    if (!j->painter->begin(j->pdf.get())) {
      j->painter.reset();
      AbortDoc(hdc);
      return SP_OUTOFDISK;
    }
  } else if (!j->pdf->newPage()) {
    AbortDoc(hdc);
    return SP_OUTOFDISK;
  }
  QRect target = j->painter->viewport();
  j->painter->drawImage(target, *img);
  for (const Job::TextRun& t : j->texts) {
    // Saved and restored around each run, so one run's clip does not cut the next. An empty region
    // means no clip.
    j->painter->save();
    if (!t.clip.isEmpty()) j->painter->setClipRegion(t.clip);
    j->painter->setFont(t.font);
    j->painter->setPen(QColor(t.color));
    j->painter->drawText(t.baseline, t.text);
    j->painter->restore();
  }
  j->texts.clear();
  ++j->pages;
  return 1;
}

int EndDoc(HDC hdc) {
  Job* j = JobOf(hdc);
  if (!j || !j->inDoc) return SP_ERROR;
  if (j->inPage) EndPage(hdc);
  if (!j->inDoc) return SP_ERROR;  // aborted while ending the page
  bool ok = true;
  if (!j->painter) {
    // A document without pages still becomes a (blank) PDF.
    QPainter p;
    ok = p.begin(j->pdf.get());
    if (ok) p.end();
  } else {
    ok = j->painter->end();
  }
  // The painter must go before its device, and the writer before the file is measured and renamed.
  j->painter.reset();
  j->pdf.reset();
  j->inDoc = false;
  QString target = QString::fromStdString(j->output);
  if (ok && QFileInfo(j->temp).size() > 0) {
    // QFile::rename does not overwrite, so an existing target has to go first.
    QFile::remove(target);
    ok = QFile::rename(j->temp, target);
  } else {
    ok = false;
  }
  if (!ok) {
    QFile::remove(j->temp);
    SetLastError(ERROR_WRITE_FAULT);
    return SP_ERROR;
  }
  j->temp.clear();
  return 1;
}

// Works in any state of a job. The job itself stays, so the DC can start another document. The
// final file is not touched, since only EndDoc writes to that name.
int AbortDoc(HDC hdc) {
  Job* j = JobOf(hdc);
  if (!j) return SP_ERROR;
  if (j->painter) j->painter->end();
  j->painter.reset();
  j->pdf.reset();
  if (!j->temp.isEmpty()) QFile::remove(j->temp);
  j->temp.clear();
  j->texts.clear();
  j->inDoc = j->inPage = false;
  return 1;
}

int SetAbortProc(HDC hdc, ABORTPROC proc) {
  Job* j = JobOf(hdc);
  if (!j) return SP_ERROR;
  j->abort = proc;
  return 1;
}
