/*
 * Gives the headless defaults of the document window's host: it turns a mouse event into a tool's
 * pointer, supplies default picture-file settings, saves a window's document and turns a finished
 * shape into the selection. A save reuses the window's file name when the document was saved
 * before under a known image extension, else asks through the save dialog.
 */
#include "views/DocumentWindowHost.h"

#include <QDateTime>
#include <QFileInfo>

#include "imagefiles/ImageFileUtils.h"
#include "views/DocumentWindow.h"
#include "imagefiles/FileDispatch.h"
#include "imagefiles/FileFormats.h"
#include "imagefiles/PictureFiles.h"
#include "platform/texts/TextUtils.h"

namespace qm {

TImagePointer TImagePointer::From(const QMouseEvent& e) {
  // The floating position is rounded to whole pixels.
  const QPoint p = e.position().toPoint();
  return TImagePointer{TPoint{p.x(), p.y()}, e.button(), e.buttons(), e.modifiers()};
}

const TPictureFileSettings& TDocumentWindowHost::PictureFileSettings() const {
  // One default-constructed settings object, built on the first call and shared by every host that
  // does not override this.
  static const TPictureFileSettings defaults;
  return defaults;
}

TSaveOutcome TDocumentWindowHost::SaveImageWindow(TNewImgForm& window) {
  const TPictureFileSettings& settings = PictureFileSettings();
  std::string name;
  if (!window.IsNew && IsKnownImageExt(window.FileName())) name = window.FileName();
  else ExecuteSaveDialog(settings, window.IsNew ? ExtractFileName(window.FileName()) : window.FileName(), name);
  if (name.empty()) return soSaveCancelled;
  // The writer may convert what it is given (palette reduction): it gets a copy, the
  // view keeps showing the document.
  TBitmap flat = window.Image().UpdatedComposition().Clone();
  const int result = SaveDocumentFile(settings, name, flat, window.Image());
  // A result of 0 reports a cancel; any other value but 1 reports a failure.
  if (result != 1) return result == 0 ? soSaveCancelled : soSaveFailed;
  window.SetFileName(name);
  window.IsNew = false;
  window.FileDate = FileModificationTime(name);
  window.MarkImageWindowSaved();
  return soSaved;
}

void TDocumentWindowHost::ShapeDrawn(TNewImgForm& window, const TRect& r, TSelectionOption option) {
  TSelectionControl& selection = window.Selection();
  switch (option) {
    case soStart:
    case soCancelled:
      selection.Hide();
      break;
    case soChanged:
      ShowSelectionRectStatus(window, r);
      break;
    case soFinished:
      // a line drawn with the line tool is the tool's, not a selection
      if (window.View().SelectionMode() != smShape) break;
      selection.SyncShape();
      selection.SetSelectionRect(r);
      selection.Show();
      window.SelectionDefined = true;
      break;
  }
}

}  // namespace qm
