#include "devices/printing/Printing.h"

#include <cups/cups.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <algorithm>
#include <filesystem>
#include <string_view>

#include "document/LayeredImage.h"
#include "platform/qt/QtBitmap.h"
#include "platform/core/Messages.h"
#include "platform/core/Stream.h"
#include "platform/texts/FileError.h"
#include "platform/texts/Format.h"
#include "platform/texts/IniFile.h"
#include "platform/texts/TextUtils.h"
#include "platform/texts/UiTexts.h"
#include "shell/services/DialogHost.h"
#include "shell/services/ShellServices.h"

namespace qm {
namespace {

// The PDF file printer's resolution: the page's pixels are those of a common printer.
constexpr int kFilePrinterDpi = 600;

// The CUPS library, loaded for the one call below (Qt's own CUPS engine has loaded it
// by then): linked, it and the ten libraries only it brings cost every start of the
// program some 3 ms. Null when it cannot be loaded.
struct TCups {
  decltype(&::cupsGetJobs2) GetJobs2 = nullptr;
  decltype(&::cupsFreeJobs) FreeJobs = nullptr;
  decltype(&::cupsCancelJob2) CancelJob2 = nullptr;
};

const TCups* Cups() {
  static const TCups cups = [] {
    void* handle = ::dlopen(QM_CUPS_LIBRARY_NAME, RTLD_NOW | RTLD_GLOBAL);
    if (!handle) handle = ::dlopen(QM_CUPS_LIBRARY_PATH, RTLD_NOW | RTLD_GLOBAL);
    TCups c;
    if (!handle) return c;
    c.GetJobs2 = reinterpret_cast<decltype(c.GetJobs2)>(::dlsym(handle, "cupsGetJobs2"));
    c.FreeJobs = reinterpret_cast<decltype(c.FreeJobs)>(::dlsym(handle, "cupsFreeJobs"));
    c.CancelJob2 = reinterpret_cast<decltype(c.CancelJob2)>(::dlsym(handle, "cupsCancelJob2"));
    return c.GetJobs2 && c.FreeJobs && c.CancelJob2 ? c : TCups{};
  }();
  return cups.GetJobs2 ? &cups : nullptr;
}

// CUPS cannot take back a job once Qt has spooled it at the end of the document, and
// Qt's CUPS engine has no abort: the job just queued under this title, the newest of
// ours on that queue, is cancelled and purged.
void CancelQueuedJob(const QString& printer, const QString& title) {
  const TCups* cups = Cups();
  if (!cups) return;
  const QByteArray queue = printer.section(QLatin1Char('/'), 0, 0).toLocal8Bit();
  cups_job_t* jobs = nullptr;
  const int count = cups->GetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue.constData(), 1, CUPS_WHICHJOBS_ACTIVE);
  int newest = 0;
  for (int i = 0; i < count; ++i)
    if (jobs[i].title && QString::fromLocal8Bit(jobs[i].title) == title) newest = std::max(newest, jobs[i].id);
  cups->FreeJobs(count, jobs);
  if (newest > 0) cups->CancelJob2(CUPS_HTTP_DEFAULT, queue.constData(), newest, 1);
}

// Whether the PDF writer finished its file: the trailer's "%%EOF" ends it. Qt's writer
// drops the writes the medium refuses (a full disk) without a word, so a file cut
// short ends elsewhere.
bool PdfFinished(const std::string& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char tail[32];
  const off_t size = ::lseek(fd, 0, SEEK_END);
  const off_t from = std::max<off_t>(0, size - off_t(sizeof tail));
  const ssize_t n = size > 0 ? ::pread(fd, tail, size_t(size - from), from) : 0;
  ::close(fd);
  return n > 0 && std::string_view(tail, size_t(n)).find("%%EOF") != std::string_view::npos;
}

}  // namespace

TPrintPage ReadPrintPage(const QPrinter& printer, TPrintUnit unit) {
  const QPageLayout page = printer.pageLayout();
  const QRect px = page.paintRectPixels(printer.resolution());
  const QRectF mm = page.paintRect(QPageLayout::Millimeter);
  const double perUnit = unit == TPrintUnit::Inches ? 25.4 : 10.0;
  return TPrintPage{px.width(), px.height(), mm.width() / perUnit, mm.height() / perUnit};
}

void DrawPrintPage(QPainter& painter, const TBitmap& image, const TPrintLayout& layout, const TPrintOptions& options) {
  const TRect r = layout.PrinterRect();
  painter.setPen(QPen(Qt::black, 1, Qt::SolidLine, Qt::FlatCap));
  if (options.OutlineOnly) {
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRect(r.Left, r.Top, r.Width() - 1, r.Height() - 1));
  } else {
    // The image's own pixels into the target rectangle: the printer (or the PDF
    // reader) scales them, no page-sized raster is made here.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, options.Smooth);
    painter.drawImage(QRect(r.Left, r.Top, r.Width(), r.Height()), BitmapAsQImage(image));
  }
  if (options.CutLines)
    for (const TPrintSegment& s : layout.CutLines()) painter.drawLine(s.From.X, s.From.Y, s.To.X, s.To.Y);
}

TPrintResult PrintImage(QPrinter& printer, const TBitmap& image, const TPrintLayout& layout,
                        const TPrintOptions& options, const std::function<bool()>& idle, std::string* reason) {
  const auto fail = [reason](TextId text, const QString& name, const std::string& why) {
    if (reason) *reason = Format(Tr(text), {name.toStdString()}) + (why.empty() ? std::string() : "\r" + why);
    return TPrintResult::Failed;
  };
  // A PDF file goes to a file beside its target first.
  const QString target = printer.outputFormat() == QPrinter::PdfFormat ? printer.outputFileName() : QString();
  const QString part = target.isEmpty() ? QString() : target + QStringLiteral(".part");
  if (!part.isEmpty()) printer.setOutputFileName(part);
  auto restore = [&] {
    if (!part.isEmpty()) printer.setOutputFileName(target);
  };
  QPainter painter;
  if (image.Empty() || !painter.begin(&printer)) {
    restore();
    if (part.isEmpty()) return fail(TextId::GetTrFmtPrintNoPrinter, printer.printerName(), {});
    // The PDF writer keeps the system's words to itself: the file is asked again.
    const std::string partName = QFile::encodeName(part).toStdString();
    int code = EEXIST;
    if (!QFileInfo::exists(part)) {
      const int fd = ::open(partName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      code = fd < 0 ? errno : 0;
      if (fd >= 0) ::close(fd), ::unlink(partName.c_str());
    }
    return fail(TextId::GetTrFmtPrintNoFile, target, SystemErrorReason(code));
  }
  // A backend that does not repeat the pages itself (the PDF file) gets each copy as a
  // page of its own.
  const int copies = printer.supportsMultipleCopies() ? 1 : std::max(1, printer.copyCount());
  bool cancelled = false;
  for (int copy = 0; copy < copies && !cancelled; ++copy) {
    if (copy > 0) printer.newPage();
    DrawPrintPage(painter, image, layout, options);
    cancelled = idle && idle();
  }
  // Qt's engines on Linux cannot abort (the call is a no-op there): what was made is
  // taken back below instead.
  if (cancelled) printer.abort();
  const QString queue = printer.outputFormat() == QPrinter::NativeFormat ? printer.printerName() : QString();
  painter.end();
  restore();
  if (cancelled) {
    if (!part.isEmpty()) QFile::remove(part);
    if (!queue.isEmpty()) CancelQueuedJob(queue, printer.docName());
    return TPrintResult::Cancelled;
  }
  if (!part.isEmpty()) {
    // A page cut short never takes the target's place (an earlier print stays).
    if (const std::string written = QFile::encodeName(part).toStdString(); !PdfFinished(written)) {
      const int code = WriteRefusal(written);
      QFile::remove(part);
      return fail(TextId::GetTrFmtPrintNoFile, target, SystemErrorReason(code));
    }
    try {
      ReplaceWithTemporary(QFile::encodeName(part).toStdString(), QFile::encodeName(target).toStdString());
    } catch (const EStreamError& e) {
      QFile::remove(part);
      return fail(TextId::GetTrFmtPrintNotRenamed, target, SystemErrorReason(e.Code));
    }
  }
  if (printer.printerState() == QPrinter::Error) return fail(TextId::GetTrFmtPrintNoPrinter, printer.printerName(), {});
  return TPrintResult::Printed;
}

// --- The command ------------------------------------------------------------------------------

TPrintService::TPrintService(TDialogHost& host) : host_(host) {}

TPrintService::~TPrintService() = default;

QPrinter& TPrintService::Printer() {
  if (!printer_) {
    const QPrinterInfo queue = QPrinterInfo::defaultPrinter();
    if (!queue.isNull()) {
      printer_ = std::make_unique<QPrinter>(queue, QPrinter::HighResolution);
    } else {
      printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
      printer_->setOutputFormat(QPrinter::PdfFormat);
      printer_->setResolution(kFilePrinterDpi);
    }
  }
  return *printer_;
}

void TPrintService::FreeDialog() { dialog_.reset(); }

void TPrintService::Print() {
  TNewImgForm* window = host_.GetActiveImgForm();
  if (!window) return;
  host_.LayerHost().HideSelection();
  QWidget* main = host_.MainWindow();
  if (!dialog_) {
    const TIniFile* ini = host_.SettingsFile();
    const int unit = ini ? std::clamp(ini->ReadInteger("Params", "PrintUnit", 0), 0, 1) : 0;
    const bool smooth = ini ? ini->ReadBool("Params", "AdvancedDisplay", true) : true;
    dialog_ = std::make_unique<TImprForm>(Printer(), TPrintUnit(unit), smooth, main);
  }
  if (!cancel_) cancel_ = std::make_unique<TAnnulerForm>(nullptr);
  TLayeredImage& image = window->Image();
  image.RenderLayers();
  const TBitmap& bitmap = image.ComposedBitmap();
  const QAction* item = main ? main->findChild<QAction*>(QStringLiteral("MenuFichierImprimer")) : nullptr;
  const std::string title = item ? TShellServices::GetMenuItemCaption(item) : CleanMenuCaption(Tr(TextId::TrFixPrnPrint));
  const std::string file = ExtractFileName(window->FileName());
  // A PDF goes beside its picture; a picture never saved goes where a save would.
  const QFileInfo picture(QString::fromStdString(window->FileName()));
  QString folder = picture.isAbsolute() ? picture.absolutePath() : QString();
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
    const std::string save = host_.SaveFolder();
    folder = QString::fromStdString(save.empty() ? host_.OpenFolder() : save);
  }
  dialog_->OutputFolder = folder.isEmpty() ? QDir::homePath() : folder;
  if (!dialog_->Execute(bitmap, image.ResolutionX, title + " - " + file, file)) return;
  // The cancel window is heard once before the job and once between its drawing and
  // its end; the main window takes no input meanwhile.
  cancel_->OnCancel = [this] { printer_->abort(); };
  // Given back however the job ends (a failure reaches the command's barrier).
  struct TDuringJob {
    QWidget* Main;
    TAnnulerForm& Cancel;
    ~TDuringJob() {
      Cancel.hide();
      if (Main) Main->setEnabled(true);
    }
  } during{main, *cancel_};
  cancel_->Start(main);
  if (main) main->setEnabled(false);
  host_.ProcessPendingEvents();
  const TPrintOptions options = dialog_->Options();
  std::string reason;
  const TPrintResult result = PrintImage(
      *printer_, bitmap, dialog_->Layout(), options,
      [this] {
        host_.ProcessPendingEvents();
        return cancel_->Cancelled();
      },
      &reason);
  dialog_->Layout().SetImage(nullptr, 0);
  if (result != TPrintResult::Failed) return;
  cancel_->hide();
  if (main) main->setEnabled(true);
  ShowMessageDialog(Format(Tr(TextId::GetTrFmtPrintFailed), {reason}), mtError, mbOK);
  if (printer_->outputFormat() == QPrinter::PdfFormat) RenewFilePrinter();
}

void TPrintService::RenewFilePrinter() {
  // Once a write was refused, Qt's PDF writer writes nothing more into any file of that
  // printer (its stream keeps the failure): the next job starts from a new file printer
  // on the same page, with a dialog made for it.
  const QPageLayout page = printer_->pageLayout();
  const int dpi = printer_->resolution();
  dialog_.reset();
  printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
  printer_->setOutputFormat(QPrinter::PdfFormat);
  printer_->setResolution(dpi);
  printer_->setPageLayout(page);
}

}  // namespace qm
