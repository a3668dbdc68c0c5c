/*
 * Turns the shell's settings into load and save requests, runs them through LoadPicture,
 * SavePicture or SaveDocument, logs any failure and returns the result code. The two dialog
 * runners are kept in function-local statics that SetPictureDialogs replaces. Each dialog call
 * checks that a runner is installed, so without one a dialog behaves as cancelled. An empty file
 * name is first filled in by the open or save dialog, and only then is the request built from the
 * settings. report receives the whole result after the code has been taken from it.
 */
#include "imagefiles/PictureFiles.h"

#include "imagefiles/FileFormats.h"
#include "imagefiles/FileSearch.h"
#include "imagefiles/FormatRegistry.h"
#include "imagefiles/ImageFileUtils.h"

namespace qm {

namespace {

// A function-local static is built on first use, before any SetPictureDialogs call; it holds an
// empty runner until one is set.
TOpenPictureRunner& OpenDialog() {
  static TOpenPictureRunner d;
  return d;
}
TSavePictureRunner& SaveDialog() {
  static TSavePictureRunner d;
  return d;
}

// Shows the open dialog with the shell's title, filter and preview box; false when
// cancelled.
bool RunOpenDialog(TPictureFileSettings& settings, const std::string& initialDir, bool multiSelect,
                   std::vector<std::string>& files) {
  // An empty std::function tests false, and calling it would throw std::bad_function_call, so a
  // missing runner counts as a cancel.
  if (!OpenDialog()) return false;
  TOpenPictureRequest request;
  request.InitialDir = initialDir;
  request.Title = settings.OpenDialogTitle;
  request.Filter = BuildImageFilter(true, false, false);
  request.MultiSelect = multiSelect;
  request.PreviewChecked = settings.OpenPreviewChecked;
  const bool chosen = OpenDialog()(request, files);
  // The box's state is copied back whether or not a file was chosen, so the next dialog opens with
  // the box as the user left it.
  settings.OpenPreviewChecked = request.PreviewChecked;
  return chosen;
}

// The reason goes to the standard error stream whether or not the message is shown,
// as do the warnings of a picture that loaded; a preview fails silently.
void LogFailure(const TFileError& error, bool preview) {
  // Preview loads log nothing; full loads and all saves log the reason even when ShowFileErrors
  // hides the message.
  if (error && !preview) LogFileError(error);
}

// Runs a load; the picture goes to bitmap on success, the rest to report.
int Load(const std::string& fileName, const TLoadRequest& request, TBitmap& bitmap, TLoadResult* report) {
  TLoadResult result = LoadPicture(fileName, request);
  LogFailure(result.Error, request.Preview);
  if (!request.Preview) LogFileWarnings(fileName, result.Warnings);
  // The bitmap is moved out only on frDone, so a failed or vetoed load leaves the caller's bitmap
  // as it was.
  if (result.Result == frDone) bitmap = std::move(result.Bitmap);
  // The code is read before result is moved into report, because the move may empty it.
  const int code = result.Result;
  if (report) *report = std::move(result);
  return code;
}

}  // namespace

TLoadRequest DefaultLoadRequest(const TPictureFileSettings& settings, bool preview) {
  TLoadRequest request;
  request.Preview = preview;
  // A preview request keeps its defaults: no progress event, no read-ahead and no error handler.
  if (preview) return request;  // a preview raises no stage and shows no message
  request.OnProgress = settings.OnFileProgress;
  request.ReadAhead = settings.ReadAhead;
  if (settings.ShowFileErrors) request.OnError = ShowFileError;
  return request;
}

TSaveRequest DefaultSaveRequest(const TPictureFileSettings& settings) {
  TSaveRequest request;
  request.Jpeg = settings.JpegSaveDefaults;
  request.Png = settings.PngSaveDefaults;
  request.Gif = TGifWriteOptions{settings.GifOptimizePalette, settings.GifInterlaced};
  request.KeepExif = settings.KeepExif;
  request.OnExifSource = settings.OnExifSource;
  request.OnProgress = settings.OnFileProgress;
  if (settings.ShowFileErrors) request.OnError = ShowFileError;
  request.JpegAhead = settings.JpegAhead;
  return request;
}

void SetPictureDialogs(TOpenPictureRunner open, TSavePictureRunner save) {
  OpenDialog() = std::move(open);
  SaveDialog() = std::move(save);
}

int LoadBitmapFile(TPictureFileSettings& settings, std::string& fileName, TBitmap& bitmap,
                   const std::string& initialDir, TLoadResult* report) {
  if (fileName.empty()) {
    std::vector<std::string> files;
    // A cancel, an empty selection or an empty first name returns 0 and leaves fileName as it was.
    if (!RunOpenDialog(settings, initialDir, false, files) || files.empty() || files[0].empty()) return 0;
    fileName = files[0];
  }
  return Load(fileName, DefaultLoadRequest(settings), bitmap, report);
}

int LoadBitmapFilePreview(const TPictureFileSettings& settings, const std::string& fileName, TBitmap& bitmap,
                          TLoadResult* report) {
  if (fileName.empty()) return 0;
  return Load(fileName, DefaultLoadRequest(settings, true), bitmap, report);
}

bool RunSavePicture(const TSavePictureRequest& request, std::string& fileName) {
  // The runner is called only when one is installed.
  return SaveDialog() && SaveDialog()(request, fileName);
}

std::vector<std::string> ExecuteOpenPictureDialog(TPictureFileSettings& settings, const std::string& initialDir) {
  std::vector<std::string> files;
  // Names the runner filled in before a cancel are dropped.
  if (!RunOpenDialog(settings, initialDir, true, files)) files.clear();
  return files;
}

void ExecuteSaveDialog(const TPictureFileSettings& settings, const std::string& initialName, std::string& fileName) {
  fileName.clear();
  if (!SaveDialog()) return;
  TSavePictureRequest request;
  request.Title = settings.SaveDialogTitle;
  request.Filter = GetFormatFilter(false);
  request.DefaultExt = ".bmp";
  // A folder opens the dialog inside it with the first filter row. A file name instead selects its
  // format's row: FindFormatByExt returns a 0-based row, so row 2 becomes FilterIndex 3.
  if (FolderExists(initialName)) {
    request.InitialDir = initialName;
    request.FilterIndex = 1;
  } else {
    const int row = FindFormatByExt(initialName);
    request.FileName = initialName;
    if (row >= 0) {
      request.FilterIndex = row + 1;
    } else {
      request.FilterIndex = 1;
      // An extension with no format row is cut off the proposed name, so the dialog's filter
      // decides the extension.
      const std::string ext = LowerExt(initialName);
      if (!ext.empty()) request.FileName = initialName.substr(0, initialName.size() - ext.size());
    }
    // The folder part of the proposed name becomes the start folder; a name without '/' leaves
    // InitialDir empty.
    const size_t slash = request.FileName.find_last_of('/');
    if (slash != std::string::npos) request.InitialDir = request.FileName.substr(0, slash);
  }
  std::string chosen;
  // The runner writes into a separate string, so fileName stays empty when the dialog is
  // cancelled.
  if (SaveDialog()(request, chosen)) fileName = chosen;
}

namespace {

// The save of SaveBitmapFile (layered null) and SaveDocumentFile.
int Save(const TPictureFileSettings& settings, std::string& fileName, TBitmap& bitmap, TLayeredImage* layered,
         const std::string& initialDir, TSaveResult* report) {
  // initialDir is passed as the proposed name and may be either a folder or a file name.
  if (fileName.empty()) {
    ExecuteSaveDialog(settings, initialDir, fileName);
    if (fileName.empty()) return 0;
  }
  const TSaveRequest request = DefaultSaveRequest(settings);
  // A non-null layered image selects SaveDocument; otherwise the bitmap alone is saved.
  TSaveResult result =
      layered ? SaveDocument(fileName, bitmap, *layered, request) : SavePicture(fileName, bitmap, request);
  LogFailure(result.Error, false);
  const int code = result.Result;
  if (report) *report = std::move(result);
  return code;
}

}  // namespace

int SaveBitmapFile(const TPictureFileSettings& settings, std::string& fileName, TBitmap& bitmap,
                   const std::string& initialDir, TSaveResult* report) {
  return Save(settings, fileName, bitmap, nullptr, initialDir, report);
}

int SaveDocumentFile(const TPictureFileSettings& settings, std::string& fileName, TBitmap& bitmap,
                     TLayeredImage& layered, const std::string& initialDir, TSaveResult* report) {
  return Save(settings, fileName, bitmap, &layered, initialDir, report);
}

// --- The lists of masks and patterns ------------------------------------------------

std::vector<std::string> ListedPictures(TUserFolder list) {
  // The same mask list decides, for every folder, which files count as pictures.
  const std::string masks = GetImageMaskList();
  std::vector<std::string> pictures;
  for (const std::string& folder : ListFolders(list))
    for (std::string& file : FindFilesToList(folder, masks, false)) pictures.push_back(std::move(file));
  return pictures;
}

std::string ListStartFolder(TUserFolder list) {
  const std::string masks = GetImageMaskList();
  const std::vector<std::string> folders = ListFolders(list);
  for (const std::string& folder : folders)
    if (!FindFilesToList(folder, masks, false).empty()) return folder;
  // When no folder holds a picture, the first listed folder is returned.
  return folders.front();
}

}  // namespace qm
