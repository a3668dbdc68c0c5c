// The open dialog as Ctrl+O shows it from the real main window: "Aperçu" checked, a
// picture clicked in the list shows reduced, as a preview load decodes it.
#include <gtest/gtest.h>

#include <QAbstractProxyModel>
#include <QCheckBox>
#include <QDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QListView>
#include <QTest>
#include <filesystem>

#include "imagefiles/JpegCodec.h"
#include "support/MainFormFixture.h"
#include "support/ViewAccess.h"
#include "views/PictureDialogs.h"

using namespace qm;
using namespace qm::test;

namespace {

// Ctrl+O opens the dialog modally, so the checks run in the WhenModal callback while the dialog's
// loop runs; shown proves the callback was reached at all.
TEST(OpenPreview, CtrlOShowsTheClickedPictureReduced) {
  Editor e;
  TMainForm& form = e.Start();
  const std::filesystem::path folder = std::filesystem::absolute(e.Home.Path);
  const std::string photo = (folder / "photo.jpg").string();
  // At 2400 pixels wide, a decode at reduced scale gives a preview narrower than the size the
  // label reports.
  WriteJpegFile(photo, Picture(2400, 1600, 40), TJpegWriteOptions{85, false});

  bool shown = false;
  const auto look = [&](QWidget* w) {
    auto* d = dynamic_cast<TOpenPictureDialog*>(w);
    ASSERT_TRUE(d) << w->metaObject()->className() << " " << w->objectName().toStdString();
    d->setDirectory(QString::fromStdString(folder.string()));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
    // The saved state may already have preview on; clicking only when it is off avoids turning it
    // off.
    if (!d->Preview()) d->PreviewCheck->click();
    ASSERT_TRUE(d->Preview());
    auto* model = d->findChild<QFileSystemModel*>();
    auto* list = d->findChild<QListView*>("listView");
    ASSERT_TRUE(model && list);
    // The file system model fills its rows asynchronously, so the photo's index is polled until it
    // exists.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->index(QString::fromStdString(photo)).isValid(); }));
    const QModelIndex file = model->index(QString::fromStdString(photo));
    auto* proxy = qobject_cast<QAbstractProxyModel*>(list->model());
    // The list may show a proxy over the model, whose rows must be mapped from the source index
    // for the click to land on the photo.
    const QModelIndex at = proxy && proxy->sourceModel() == model ? proxy->mapFromSource(file) : file;
    ASSERT_TRUE(at.isValid());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(at).center());
    EXPECT_EQ(d->PictureLabel->text(), "2400x1600 pixels");
    EXPECT_GT(PreviewBitmap(*d).Width(), 0);
    EXPECT_LT(PreviewBitmap(*d).Width(), 2400);  // decoded at a reduced scale
    shown = true;
  };
  WhenModal([&](QWidget* w) {
    look(w);
    // A failed ASSERT returns only from look, so the dialog is still rejected here and keyClick
    // can return.
    if (auto* d = qobject_cast<QDialog*>(w)) d->reject();  // whatever the checks found
  });
  QTest::keyClick(&form, Qt::Key_O, Qt::ControlModifier);
  EXPECT_TRUE(shown);
  // Cancelling the dialog opens no document window.
  EXPECT_TRUE(e.Services().Windows().Windows().empty());
}

}  // namespace
