// What every writer does with the file it replaces, and what every reader does with a
// name that is not a regular file: the roads of the program's saves and opens.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>

#include "document/LayeredImage.h"
#include "document/SelectionFile.h"
#include "imagefiles/BmpCodec.h"
#include "imagefiles/FileDispatch.h"
#include "imagefiles/GifAnimation.h"
#include "imagefiles/IconWriter.h"
#include "imagefiles/ImageFileUtils.h"
#include "imagefiles/ImageFilesTest.h"
#include "imagefiles/LayeredFile.h"
#include "imagefiles/PngCodec.h"
#include "platform/core/Stream.h"
#include "platform/texts/FileError.h"
#include "support/ScratchMedium.h"
#include "support/TempFiles.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using test::TestPicture;

// Counts every entry in the folder, temporary files included. The tests use it to prove that a
// writer leaves nothing beside its target.
size_t FilesIn(const std::string& dir) {
  return size_t(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

// Builds a document with two layers, 40 x 30 and 10 x 10 at offset (5, 5), so that the document
// and animation writers have more than one layer to write.
void TwoLayers(TLayeredImage& doc) {
  doc.LoadFromBitmap(TestPicture(40, 30), TBitmap(), "#0");
  doc.AddLayer(TestPicture(10, 10, 2), TBitmap(), "#1", 100, TPoint{5, 5});
}

// Each writer of the program, writing name: true when it says it wrote it.
struct Writer {
  const char* What;
  const char* Ext;
  std::function<bool(const std::string& name)> Write;
};

// Copies the system error code out of a save result, when a pointer is given, so the tests can
// check why the save failed; it reports success only for frDone.
bool Saved(const TSaveResult& r, int* code) {
  if (code) *code = r.Error.SystemError;
  return r.Result == frDone;
}

// Each lambda shares the one code pointer. Before every write the tests reset the int it points
// to, then read it after a failure.
std::vector<Writer> Writers(int* code) {
  std::vector<Writer> w;
  // The picture writer is tried once for each of these seven extensions; the same picture is
  // written in each format.
  for (const char* ext : {".bmp", ".png", ".tga", ".tif", ".gif", ".rle", ".jpg"})
    w.push_back({"picture", ext, [code](const std::string& name) {
                   TBitmap b = TestPicture(20, 10);
                   return Saved(SavePicture(name, b, TSaveRequest{}), code);
                 }});
  w.push_back({"picture keeping EXIF", ".jpg", [code](const std::string& name) {
                 TBitmap b = TestPicture(20, 10);
                 TSaveRequest request;
                 request.KeepExif = true;
                 return Saved(SavePicture(name, b, request), code);
               }});
  w.push_back({"document", ".qxi", [code](const std::string& name) {
                 TLayeredImage doc;
                 TwoLayers(doc);
                 TBitmap flat = doc.UpdatedComposition().Clone();
                 return Saved(SaveDocument(name, flat, doc, TSaveRequest{}), code);
               }});
  // For writers that report failure by throwing, success is the absence of an exception.
  // EStreamError carries the system code. Any other exception stores 0, which fails every reason
  // check that follows.
  const auto thrown = [code](const std::function<void()>& f) {
    try {
      f();
      return true;
    } catch (const EStreamError& e) {
      *code = e.Code;
    } catch (const std::exception&) {
      *code = 0;
    }
    return false;
  };
  w.push_back({"icon", ".ico", [thrown](const std::string& name) {
                 return thrown([&] { SaveIconFile(name, CreateIconFromBitmap(TestPicture(16, 16), 16), ifTrueColor); });
               }});
  w.push_back({"animation", ".gif", [thrown](const std::string& name) {
                 return thrown([&] {
                   TLayeredImage doc;
                   TwoLayers(doc);
                   SaveGifAnimation(name, doc, TGifAnimOptions{});
                 });
               }});
  w.push_back({"layer export", ".bmp", [thrown](const std::string& name) {
                 return thrown([&] {
                   ReplaceFileAtomically(name, [](const std::string& temp) { WriteBmpFile(temp, TestPicture(8, 8)); });
                 });
               }});
  w.push_back({"layer export", ".png", [thrown](const std::string& name) {
                 return thrown([&] {
                   TPngImage png;
                   BitmapToPng(TestPicture(8, 8), png);
                   ReplaceFileAtomically(name, [&](const std::string& temp) { WritePngFile(temp, png, {}); });
                 });
               }});
  // The selection writer both returns a flag and may throw, so success needs no exception and a
  // true result.
  w.push_back({"selection", ".qxs", [thrown](const std::string& name) {
                 bool written = false;
                 return thrown([&] {
                   TShapeManager shape;
                   written = SaveSelectionToFile(shape, name, ssRect, TRect{0, 0, 10, 10}, nullptr);
                 }) && written;
               }});
  return w;
}

TEST(FileReplace, AWriteProtectedFileIsRefusedByEveryWriterAndLeftAsItWas) {
  int code = 0;
  for (const Writer& w : Writers(&code)) {
    test::TempFolder dir("protected");
    // Each writer gets a fresh folder holding one file with "original" in it, named with that
    // writer's extension.
    const std::string name = dir.Write(std::string("target") + w.Ext, "original");
    // 0444 removes write permission for everyone, so the open for writing must fail with EACCES.
    ASSERT_EQ(::chmod(name.c_str(), 0444), 0);
    code = 0;
    EXPECT_FALSE(w.Write(name)) << w.What << w.Ext;
    EXPECT_EQ(code, EACCES) << w.What << w.Ext;
    EXPECT_EQ(SystemErrorReason(code), "Vous n'avez pas le droit d'écrire ce fichier.");
    const std::vector<uint8_t> bytes = test::ReadFileBytes(name);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "original") << w.What << w.Ext;
    // Only the permission bits are compared. The writer must refuse without changing the file's
    // mode.
    EXPECT_EQ(fs::status(name).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_EQ(FilesIn(dir.Path.string()), 1u) << w.What << w.Ext;  // no temporary file left
    // Once the user may write it again, the same writer replaces it.
    ASSERT_EQ(::chmod(name.c_str(), 0644), 0);
    EXPECT_TRUE(w.Write(name)) << w.What << w.Ext;
    // After a successful replace the folder must again hold exactly one file: the new content
    // under the old name.
    EXPECT_EQ(FilesIn(dir.Path.string()), 1u);
  }
}

// A folder where no new file may be made while it lives: read-only for a user, or
// immutable for the superuser, whom folder rights do not stop.
class LockedFolder {
 public:
  // A process not running as root makes the folder 0555. Root ignores folder permissions, so it
  // sets the immutable flag through the ioctl instead. The comma expression adds the flag to the
  // flags it read and then writes them back. Locked() is true only if every step succeeded.
  explicit LockedFolder(const std::string& path) : path_(path) {
    if (::geteuid() != 0) {
      locked_ = ::chmod(path.c_str(), 0555) == 0;
      return;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY);
    int flags = 0;
    locked_ = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
              (flags |= FS_IMMUTABLE_FL, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
    if (fd >= 0) ::close(fd);
  }
  // Returns the folder to 0755 for a user, or clears the immutable flag for root, so files can
  // again be made and removed in it.
  ~LockedFolder() {
    if (::geteuid() != 0) {
      ::chmod(path_.c_str(), 0755);
      return;
    }
    const int fd = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY);
    int flags = 0;
    if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
      flags &= ~FS_IMMUTABLE_FL;
      ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
    }
    if (fd >= 0) ::close(fd);
  }
  bool Locked() const { return locked_; }

 private:
  std::string path_;
  bool locked_ = false;
};

TEST(FileReplace, AFolderThatRefusesNewFilesIsNamedAsTheReason) {
  int code = 0;
  for (const Writer& w : Writers(&code)) {
    test::TempFolder dir("lockedfolder");
    // the file itself may be written: only its folder refuses the save's new file
    const std::string name = dir.Write(std::string("target") + w.Ext, "original");
    LockedFolder lock(dir.Path.string());
    // A skip inside the loop ends the whole test, so no writer is tried when the file system
    // cannot lock a folder.
    if (!lock.Locked()) GTEST_SKIP() << "this file system cannot lock a folder";
    code = 0;
    EXPECT_FALSE(w.Write(name)) << w.What << w.Ext;
    // The file itself stays writable, so the refusal must be reported as the folder's own code,
    // not as EACCES.
    EXPECT_EQ(code, kFolderNotWritable) << w.What << w.Ext;
    EXPECT_EQ(SystemErrorReason(code), "Vous n'avez pas le droit d'écrire dans ce dossier.");
    const std::vector<uint8_t> bytes = test::ReadFileBytes(name);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "original") << w.What << w.Ext;
  }
}

TEST(FileReplace, NamesOfEveryLengthSaveAndOpen) {
  int code = 0;
  for (const Writer& w : Writers(&code)) {
    test::TempFolder dir("long");
    // 244 to 255 bytes, the most a folder entry takes.
    for (size_t length : {244u, 250u, 255u}) {
      const std::string ext = w.Ext;
      // The extension is taken off the length, so the whole file name is exactly that many bytes.
      // For example, 255 with ".qxi" gives 251 'n' characters and ".qxi".
      const std::string name = dir.File(std::string(length - ext.size(), 'n') + ext);
      EXPECT_TRUE(w.Write(name)) << w.What << ext << " " << length;
      EXPECT_TRUE(fs::exists(name)) << w.What << ext << " " << length;
      // Only the picture and document writers make files that LoadPicture is expected to read
      // back.
      if (std::string(w.What) == "picture" || std::string(w.What) == "document") {
        EXPECT_EQ(LoadPicture(name, TLoadRequest{}).Result, frDone) << ext;
      }
      fs::remove(name);
      // Zero entries after removing the target shows the save left no temporary file behind, even
      // at the longest name.
      EXPECT_EQ(FilesIn(dir.Path.string()), 0u);
    }
  }
}

// Each writer on a medium that refuses it: with no room left (whatever library wrote the
// bytes) or mounted read-only (a file it holds and a new one, for that reason and not the
// user's rights). Refused with the reason, the file it would have replaced as it was,
// nothing left beside it; the same writer writes once the medium takes it again.
TEST(FileReplace, EveryWriterSaysWhyItsMediumRefuses) {
  using Medium = test::TScratchMedium;
  const struct Case {
    const char* Reason;
    std::function<bool(const Medium&)> Refuse, Restore;
    bool NewFileToo;
  } cases[] = {
      {"Le disque est plein.", [](const Medium& m) { return m.Fill(); }, [](const Medium& m) { return m.Empty(), true; },
       false},
      {"Le support est en lecture seule.", [](const Medium& m) { return m.SetReadOnly(true); },
       [](const Medium& m) { return m.SetReadOnly(false); }, true},
  };
  int code = 0;
  for (const Case& c : cases)
    for (const Writer& w : Writers(&code)) {
      Medium medium;
      // A medium that cannot be mounted skips the whole test, with its reason.
      if (!medium.Mounted()) GTEST_SKIP() << medium.Why();
      const std::string name = medium.Write(std::string("target") + w.Ext, "original");
      const std::string folder = fs::path(name).parent_path().string();
      ASSERT_TRUE(c.Refuse(medium));
      // The count is taken after Refuse, because filling the medium may itself add files. Then no
      // writer may add to that count.
      const size_t files = FilesIn(folder);
      std::vector<std::string> targets = {name};
      if (c.NewFileToo) targets.push_back(medium.File(std::string("new") + w.Ext));
      for (const std::string& target : targets) {
        code = 0;
        EXPECT_FALSE(w.Write(target)) << w.What << w.Ext << " " << target;
        EXPECT_EQ(SystemErrorReason(code), c.Reason) << w.What << w.Ext << " " << target << ": " << code;
      }
      const std::vector<uint8_t> bytes = test::ReadFileBytes(name);
      EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "original") << w.What << w.Ext;
      EXPECT_EQ(FilesIn(folder), files) << w.What << w.Ext;
      ASSERT_TRUE(c.Restore(medium));
      // The same writer must then succeed on the original name, showing the refusal came from the
      // medium and not from the writer.
      EXPECT_TRUE(w.Write(name)) << w.What << w.Ext;
    }
}

// A FIFO (or any file that is not a regular one) is never replaced by a save.
TEST(FileReplace, EveryWriterRefusesATargetThatIsNoRegularFile) {
  int code = 0;
  for (const Writer& w : Writers(&code)) {
    test::TempFolder dir("fifotarget");
    const std::string name = dir.File(std::string("pipe") + w.Ext);
    // The FIFO is made with the writer's extension, so the dispatch by extension still reaches
    // that writer.
    ASSERT_EQ(::mkfifo(name.c_str(), 0644), 0);
    code = 0;
    EXPECT_FALSE(w.Write(name)) << w.What << w.Ext;
    EXPECT_EQ(SystemErrorReason(code), "Ce n'est pas un fichier ordinaire.") << w.What << w.Ext << ": " << code;
    // The FIFO must still be there as a FIFO. The writer neither replaced it with a regular file
    // nor left a temporary file (only one entry).
    EXPECT_TRUE(fs::is_fifo(name)) << w.What << w.Ext;
    EXPECT_EQ(FilesIn(dir.Path.string()), 1u) << w.What << w.Ext;
  }
}

// Whatever the medium or the folder refuses is known before the writer's options are
// asked (stage 2), and said with its reason.
TEST(FileReplace, EveryRefusalTheMediumKnowsComesBeforeTheOptions) {
  test::TScratchMedium medium;
  test::TempFolder dir("refusals");
  const std::string protectedFile = dir.Write("protected.jpg", "original");
  ASSERT_EQ(::chmod(protectedFile.c_str(), 0444), 0);
  const std::string fifo = dir.File("pipe.png");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  fs::create_directories(dir.File("locked"));
  struct Case {
    std::string Name;
    const char* Reason;
  };
  // Each case stands for one reason. The fifth, at index 4, is the locked folder, which is locked
  // only after the list is built.
  std::vector<Case> cases = {
      {dir.File("absent/photo.jpg"), "Le dossier n'existe pas."},
      {protectedFile, "Vous n'avez pas le droit d'écrire ce fichier."},
      {fifo, "Ce n'est pas un fichier ordinaire."},
      {dir.File(std::string(260, 'x') + ".png"), "Le nom du fichier est trop long."},
      {dir.File("locked/photo.png"), "Vous n'avez pas le droit d'écrire dans ce dossier."},
  };
  if (medium.Mounted()) {
    medium.Write("old.jpg", "original");
    ASSERT_TRUE(medium.SetReadOnly(true));
    cases.push_back({medium.File("old.jpg"), "Le support est en lecture seule."});
    cases.push_back({medium.File("new.png"), "Le support est en lecture seule."});
  }
  LockedFolder lock(dir.File("locked"));
  // When the folder cannot be locked, its case is removed by position. The medium cases are
  // appended after it, so index 4 is still the locked-folder case.
  if (!lock.Locked()) cases.erase(cases.begin() + 4);
  for (const Case& c : cases) {
    TBitmap b = TestPicture(20, 10);
    TSaveRequest request;
    int optionsAsked = 0;
    // Stage fpBeforeSave is when the writer's options are asked. Counting it shows that each
    // refusal was found before that stage.
    request.OnProgress = [&](const TFileSender&, const std::string&, int stage, bool&) {
      optionsAsked += stage == fpBeforeSave;
    };
    const TSaveResult r = SavePicture(c.Name, b, request);
    EXPECT_EQ(r.Result, frFailed) << c.Name;
    EXPECT_EQ(optionsAsked, 0) << c.Name;
    // The error text is a headline naming the file, then "\r", then the reason.
    EXPECT_EQ(FileErrorText(r.Error),
              "Impossible d'enregistrer l'image dans le fichier \"" + c.Name + "\" !\r" + c.Reason);
  }
  // The medium is made writable again before the skip, so a test that used the medium does not
  // leave it read-only.
  if (medium.Mounted()) EXPECT_TRUE(medium.SetReadOnly(false));
  if (!medium.Mounted()) GTEST_SKIP() << "the read-only medium untried: " << medium.Why();
}

TEST(FileReplace, OnlyRegularFilesAreReadAndNothingWaitsOnAFifo) {
  test::TempFolder dir("fifo");
  for (const char* ext : {".png", ".jpg", ".bmp", ".gif", ".qxi", ".tif", ".tga", ".qxs"}) {
    const std::string name = dir.File(std::string("pipe") + ext);
    ASSERT_EQ(::mkfifo(name.c_str(), 0644), 0);
    // A preview load and a full load must both fail at once, without blocking on the FIFO. The
    // message is checked only for the full load.
    for (bool preview : {false, true}) {
      TLoadRequest request;
      request.Preview = preview;
      const TLoadResult r = LoadPicture(name, request);
      EXPECT_EQ(r.Result, frFailed) << ext;
      if (!preview) {
        EXPECT_EQ(r.Error.Message, TextId::GetOeMsgErrorOpening) << ext;
      }
    }
    EXPECT_FALSE(IsRegularFile(name));
    // The stream and the whole-file reader each refuse the FIFO with their own exception type.
    EXPECT_THROW((TFileStream{name, fmOpenRead}), EFileStreamError);
    EXPECT_THROW(ReadWholeFile(name, 1 << 20), EInvalidGraphic);
  }
  // A folder is no picture either; the message says so for both.
  fs::create_directories(dir.File("folder.png"));
  for (const char* name : {"folder.png", "pipe.png"}) {
    const TLoadResult r = LoadPicture(dir.File(name), TLoadRequest{});
    EXPECT_EQ(r.Result, frFailed) << name;
    EXPECT_EQ(FileErrorText(r.Error), "Impossible d'ouvrir l'image dans le fichier \"" + dir.File(name) +
                                          "\" !\rCe n'est pas un fichier ordinaire.");
  }
  // A file that is only missing gets no reason meant for a save.
  EXPECT_EQ(FileErrorText(LoadPicture(dir.File("absent.png"), TLoadRequest{}).Error),
            "Impossible d'ouvrir l'image dans le fichier \"" + dir.File("absent.png") + "\" !");
}

// A 24-bit BMP header that declares width x height.
std::string BmpHeader(uint32_t width, uint32_t height) {
  // The header is 54 bytes, and 16 zero bytes of pixel data follow it. That is why the value put
  // at offset 2 is 54 + 16 = 70, the length of the returned string.
  std::string h(54, '\0');
  // Writes the low n bytes of v at offset at, least significant byte first.
  auto put = [&h](size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) h[at + size_t(i)] = char((v >> (8 * i)) & 0xFF);
  };
  h[0] = 'B', h[1] = 'M';
  put(2, 54 + 16, 4);
  put(10, 54, 4);
  put(14, 40, 4);
  put(18, width, 4);
  put(22, height, 4);
  put(26, 1, 2);
  put(28, 24, 2);
  return h + std::string(16, '\0');
}

std::string PngHeader(uint32_t width, uint32_t height) {
  std::string h("\x89PNG\r\n\x1a\n", 8);
  // Appends v as four bytes, most significant byte first.
  auto be = [&h](uint32_t v) {
    for (int i = 3; i >= 0; --i) h += char((v >> (8 * i)) & 0xFF);
  };
  // 13 is the length of what follows the chunk type: 4 bytes of width, 4 of height and the 5 bytes
  // added below.
  be(13);
  h += "IHDR";
  be(width);
  be(height);
  h += std::string("\x08\x02\x00\x00\x00", 5);
  be(0);  // the checksum: the size is refused before anything checks it
  return h;
}

TEST(FileReplace, APictureBeyondTheLargestSizeIsRefusedForThatReason) {
  test::TempFolder dir("oversize");
  // Each picture is 1100000 x 2, so 2200000 pixels in all, far under the total limit. Only the
  // width, over the 1048576 limit for one side, can refuse it. The reason text gives both limits.
  for (const auto& [name, bytes] : {std::pair{std::string("wide.bmp"), BmpHeader(1100000, 2)},
                                    std::pair{std::string("wide.png"), PngHeader(1100000, 2)}}) {
    const std::string file = dir.Write(name, bytes);
    const TLoadResult r = LoadPicture(file, TLoadRequest{});
    ASSERT_EQ(r.Result, frFailed) << name;
    EXPECT_EQ(r.Error.Message, TextId::TrFixFmtPictureBeyondSize) << name << ": " << r.Error.Reason;
    EXPECT_EQ(FileErrorText(r.Error), "L'image du fichier \"" + file +
                                          "\" est trop grande pour être ouverte :\r1100000 × 2 pixels, quand une "
                                          "image peut avoir au plus 1048576 pixels de côté et 2147483647 pixels en "
                                          "tout.")
        << name;
  }
}

}  // namespace
}  // namespace qm
