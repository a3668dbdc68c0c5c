/*
 * Sets the desktop wallpaper from a bitmap in two steps: the picture is saved to a file, then that
 * file is handed to the desktop. With fit off, the bitmap is saved exactly as given. With fit on,
 * it is resampled with Lanczos to fit the screen and, if the source had 256 colours or fewer,
 * reduced back to that many. The route is chosen from XDG_CURRENT_DESKTOP: GNOME settings for
 * GNOME, Unity or Budgie, otherwise the desktop portal. A failed save stops before the desktop is
 * touched, and a failed route shows a warning.
 */
#include "devices/desktop/Wallpaper.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QScreen>
#include <QVariantMap>
#include <QUrl>
#include <cstdlib>

#include "devices/desktop/GnomeBackground.h"
#include "document/Resample.h"
#include "imagefiles/FileDispatch.h"
#include "pixel/ColorReduce.h"
#include "pixel/ImgUtils.h"
#include "pixel/PixelFormat.h"
#include "platform/core/Messages.h"
#include "platform/texts/FileError.h"
#include "platform/texts/TextUtils.h"
#include "platform/texts/UiTexts.h"

namespace qm {
namespace {

// The desktop portal's wallpaper request (the desktop may ask the user first; the
// answer comes later and is not awaited). False when no portal takes it.
bool SetPortalWallpaper(const std::string& fileName) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return false;
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
      QStringLiteral("org.freedesktop.portal.Wallpaper"), QStringLiteral("SetWallpaperURI"));
  QVariantMap options;
  options.insert(QStringLiteral("show-preview"), false);
  options.insert(QStringLiteral("set-on"), QStringLiteral("background"));
  call << QString() << QUrl::fromLocalFile(QString::fromStdString(fileName)).toString() << options;
  // Blocks for at most 10 seconds; an error reply or a timeout is not a ReplyMessage and gives
  // false.
  const QDBusMessage reply = bus.call(call, QDBus::Block, 10000);
  return reply.type() == QDBusMessage::ReplyMessage;
}

TPoint PrimaryScreenPixels() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  // With no primary screen, the default point comes back, and the caller's screen size stays
  // unfilled.
  if (!screen) return {};
  // Physical pixels: a 1920 x 1080 screen at a ratio of 2.0 gives 3840 x 2160.
  const QSize size = screen->size() * screen->devicePixelRatio();
  return TPoint{size.width(), size.height()};
}

}  // namespace

TWallpaperRoute WallpaperRouteFor(std::string_view currentDesktop) {
  size_t start = 0;
  // The list is split at colons. The `<=` test also reads the segment after a trailing colon, and
  // for an empty string it reads one empty name, then stops at start 1; "ubuntu:GNOME" matches on
  // its second name.
  while (start <= currentDesktop.size()) {
    size_t end = currentDesktop.find(':', start);
    if (end == std::string_view::npos) end = currentDesktop.size();
    const std::string_view name = currentDesktop.substr(start, end - start);
    for (std::string_view gnome : {"GNOME", "Unity", "Budgie"})
      if (SameText(name, gnome)) return TWallpaperRoute::GnomeSettings;
    start = end + 1;
  }
  return TWallpaperRoute::Portal;
}

bool WriteWallpaperSettings(const std::string& fileName, bool tile) {
  // An unset variable reads as an empty list and so takes the portal route.
  const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
  const bool set = WallpaperRouteFor(desktop ? desktop : "") == TWallpaperRoute::GnomeSettings
                       ? SetGnomeBackground(fileName, tile)
                       : SetPortalWallpaper(fileName);
  if (!set) ShowMessageDialog(Tr(TextId::GetTrDlgWallpaperUnsupported), mtWarning, mbOK);
  return set;
}

bool SetDesktopWallpaper(const TBitmap& bitmap, const std::string& fileName, bool tile, bool fit, TPoint screen) {
  if (bitmap.Empty()) return false;
  // The file's failure is told: the desktop keeps its picture, and the user knows why.
  TSaveRequest request;
  request.OnError = ShowFileError;
  if (!fit) {
    // Written as it is: a copy of a picture of 30000 x 20000 would double its 1.8 GB.
    // Nothing in a plain BMP save changes the bitmap it is given.
    if (SavePicture(fileName, const_cast<TBitmap&>(bitmap), request).Result != frDone) return false;
    return WriteWallpaperSettings(fileName, tile);
  }
  // A zero or negative size passed in is replaced by the primary screen's physical size.
  if (screen.X < 1 || screen.Y < 1) screen = PrimaryScreenPixels();
  // The colour count is read from the source format before any conversion, so an indexed source
  // can be indexed again after resampling.
  const int colors = GetPixelFormatColorCount(bitmap.PixelFormat());
  int w = bitmap.Width(), h = bitmap.Height();
  // w and h are changed in place from the bitmap's size to fit the screen's size.
  FitSizeProportional(w, h, screen.X, screen.Y);
  TBitmap wide;
  // Resampling reads a 24-bit copy of any other format; the given bitmap is left as it is.
  if (bitmap.PixelFormat() != pf24bit) {
    wide = bitmap.Clone();
    wide.SetPixelFormat(pf24bit);
  }
  TBitmap picture;
  if (!Resample(wide.Empty() ? bitmap : wide, w, h, TResampleFilter::Lanczos, picture)) return false;
  // An indexed source goes back to its own colour count; a source with more colours stays 24-bit.
  if (colors <= 256) ConvertBitmapToIndexed(picture, colors, true, true);
  if (SavePicture(fileName, picture, request).Result != frDone) return false;
  return WriteWallpaperSettings(fileName, tile);
}

}  // namespace qm
