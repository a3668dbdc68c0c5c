// The layers of a document as a user meets them in the real main window: names, the
// strip, its pop-up, the commands that change a layer's flags.
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QScreen>
#include <QSlider>
#include <QTextDocument>
#include <QToolTip>
#include <QWheelEvent>
#include <QTest>
#include <set>
#include <string>

#include "controls/PrevNextButton.h"
#include "document/LayerOps.h"
#include "imagefiles/GifAnimation.h"
#include "imagefiles/LayeredFile.h"
#include "platform/texts/Format.h"
#include "shell/services/UndoableOps.h"
#include "support/MainFormFixture.h"
#include "support/TestImages.h"
#include "shell/palette/ToolPalette.h"
#include "views/DocumentWindow.h"
#include "views/LayerNavigator.h"

using namespace qm;
using namespace qm::test;

namespace {

// A background and `layers` layers named "#1", "#2" ... (or from `first` on).
void MakeLayers(TLayeredImage& doc, int layers, int first = 1) {
  doc.LoadFromBitmap(Picture(120, 90, 10), TBitmap(), "#0");
  for (int i = 0; i < layers; ++i)
    doc.AddLayer(Picture(40, 30, 40 * i), TBitmap(), "#" + std::to_string(first + i), 100, TPoint{10 * i, 5 * i});
}

std::string ActiveName(TMainForm& form) {
  TNewImgForm* w = form.Services().GetActiveImgForm();
  return w && w->Image().GetActiveLayer() ? w->Image().GetActiveLayer()->Name : "";
}

}  // namespace

TEST(LayerWindow, DefaultNamesGoOnPastTheNumbersAFileBrought) {
  Editor e;
  TMainForm& form = e.Start();
  struct Case {
    const char* file;
    int layers, first;
    const char* duplicate;  // the name Calque > Dupliquer gives
  } cases[] = {
      {"frames.gif", 3, 1, "#4"},   // a GIF's frames are "#1".."#3"
      {"layers.qxi", 2, 7, "#9"},   // a layered file's "#7", "#8"
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    TLayeredImage doc;
    MakeLayers(doc, c.layers, c.first);
    doc.ColorCount = 16777216;
    const std::string name = e.Home.File(c.file);
    if (std::string(c.file).ends_with(".gif")) SaveGifAnimation(name, doc, TGifAnimOptions{});
    else SaveLayeredImageToFile(doc, name);
    ASSERT_TRUE(form.Files().OpenImageFile(name, true, true));
    ASSERT_EQ(form.Services().GetActiveImgForm()->Image().GetLayerCount(), c.layers + 1);
    form.UpdateCommandStates();
    ASSERT_TRUE(form.Commands().Trigger("MenuCalqueDupliquer"));
    EXPECT_EQ(ActiveName(form), c.duplicate);
    ASSERT_TRUE(form.Commands().Trigger("MenuCalqueDupliquer"));
    EXPECT_EQ(ActiveName(form), "#" + std::to_string(std::stoi(c.duplicate + 1) + 1));
  }
}

// A right click on a row of the strip selects its layer and opens the layer's pop-up,
// whatever the tool; the pop-up's "Visible" hides the layer with the document marked.
TEST(LayerWindow, ARightClickOnAStripRowOpensTheLayersPopup) {
  Editor e;
  TMainForm& form = e.Start();
  TNewImgForm& w = e.NewDocument(Picture(200, 150, 20));
  e.AddLayer(60);
  e.AddLayer(120);
  QMenu* popup = form.Commands().Menu("PopCalque");
  ASSERT_TRUE(popup);
  for (TTool tool : {TTool::Brush, TTool::Selection, TTool::Layer}) {
    SCOPED_TRACE(int(tool));
    form.Palette().SelectTool(tool);
    TLayerNavigator& strip = w.Navigator();
    QTest::mouseClick(&strip, Qt::LeftButton, {}, strip.RowRect(0).center());  // the top layer
    ASSERT_EQ(w.Image().ActiveIndex(), 2);
    // the press, then the context-menu request the window system sends with it
    const QPoint at = strip.RowRect(1).center();
    QTest::mouseClick(&strip, Qt::RightButton, {}, at);
    QContextMenuEvent request(QContextMenuEvent::Mouse, at, strip.mapToGlobal(at));
    if (!popup->isVisible()) QApplication::sendEvent(&strip, &request);
    EXPECT_EQ(w.Image().ActiveIndex(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return popup->isVisible(); }, 5000));
    popup->hide();
  }
  // off the rows, no menu
  TLayerNavigator& strip = w.Navigator();
  const QPoint off(strip.width() / 2, strip.height() - 3);  // below the rows
  QTest::mouseClick(&strip, Qt::RightButton, {}, off);
  QContextMenuEvent request(QContextMenuEvent::Mouse, off, strip.mapToGlobal(off));
  QApplication::sendEvent(&strip, &request);
  EXPECT_FALSE(popup->isVisible());
}

// Undoing "Fusionner l'ombre" brings the shadow back, switched on, the layer as it was
// shown; redoing bakes it again.
TEST(LayerWindow, UndoingTheShadowMergeBringsTheShadowBack) {
  Editor e;
  TMainForm& form = e.Start();
  TNewImgForm& w = e.NewDocument(Picture(200, 150, 20));
  e.AddLayer(60);
  TLayerItem& layer = *w.Image().GetActiveLayer();
  layer.Opacity = 80;
  layer.Shadow.Enabled = 1;
  layer.Shadow.Opacity = 100;
  layer.Shadow.Radius = 0;
  w.Image().InvalidateImage();
  const TBitmap shown = w.Image().UpdatedComposition().Clone();
  const TLayerShadow shadow = layer.Shadow;
  const int left = layer.Left, width = layer.Image.Width();
  form.UpdateCommandStates();
  ASSERT_TRUE(form.Commands().Trigger("MenuCalqueFusionOmbre"));
  EXPECT_FALSE(layer.Shadow.Enabled);
  EXPECT_TRUE(w.IsImageModified());
  const TBitmap merged = w.Image().UpdatedComposition().Clone();
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(form.Commands().Trigger("MenuEditionUndo"));
    EXPECT_EQ(layer.Shadow, shadow);
    EXPECT_EQ(layer.Opacity, 80);
    EXPECT_EQ(layer.Left, left);
    EXPECT_EQ(layer.Image.Width(), width);
    EXPECT_TRUE(SameBitmaps(w.Image().UpdatedComposition(), shown));
    EXPECT_TRUE(form.Commands().IsEnabled("MenuCalqueFusionOmbre"));
    ASSERT_TRUE(form.Commands().Trigger("MenuEditionRedo"));
    EXPECT_FALSE(layer.Shadow.Enabled);
    EXPECT_EQ(layer.Opacity, 100);
    EXPECT_TRUE(SameBitmaps(w.Image().UpdatedComposition(), merged));
  }
}

// The opacity track bar of the layer page sets the layer's opacity at every change that
// ends: clicks in the groove, the wheel, keys, a drag let go; each with its undo step.
TEST(LayerWindow, TheOpacityTrackBarAppliesHoweverItMoves) {
  Editor e;
  TMainForm& form = e.Start();
  TNewImgForm& w = e.NewDocument(Picture(200, 150, 20));
  e.AddLayer(60);
  w.MarkImageWindowSaved();
  form.Palette().SelectTool(TTool::Layer);
  auto* bar = form.Palette().findChild<QSlider*>("TBAlphaCalque");
  ASSERT_TRUE(bar);
  ASSERT_TRUE(bar->isEnabled());
  TLayerItem& layer = *w.Image().GetActiveLayer();
  // three clicks in the groove left of the handle: each pages the value down
  for (int i = 0; i < 3; ++i) bar->triggerAction(QAbstractSlider::SliderPageStepSub);
  EXPECT_EQ(bar->value(), 70);
  EXPECT_EQ(layer.Opacity, 70);
  EXPECT_TRUE(w.IsImageModified());
  bar->setFocus();
  QTest::keyClick(bar, Qt::Key_PageUp);
  EXPECT_EQ(layer.Opacity, 80);
  QTest::keyClick(bar, Qt::Key_Left);
  EXPECT_EQ(layer.Opacity, 79);
  QWheelEvent wheel(QPointF(bar->rect().center()), bar->mapToGlobal(QPointF(bar->rect().center())), QPoint(),
                    QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(bar, &wheel);
  EXPECT_EQ(layer.Opacity, bar->value());
  EXPECT_NE(layer.Opacity, 79);
  // each change is a step: undoing them all brings back 100 % and the saved state
  int undos = 0;
  while (form.Commands().IsEnabled("MenuEditionUndo") && undos < 10) {
    ASSERT_TRUE(form.Commands().Trigger("MenuEditionUndo"));
    ++undos;
    if (layer.Opacity == 100) break;
  }
  EXPECT_EQ(undos, 6);
  EXPECT_EQ(layer.Opacity, 100);
  ASSERT_TRUE(form.Commands().Trigger("MenuEditionRedo"));
  EXPECT_EQ(layer.Opacity, 90);
}

// The active row of the strip is whole in view after an open, a resize and a change of
// the active layer.
TEST(LayerWindow, TheActiveRowIsInView) {
  Editor e;
  TMainForm& form = e.Start();
  TLayeredImage doc;
  MakeLayers(doc, 6);
  const std::string name = e.Home.File("six.gif");
  SaveGifAnimation(name, doc, TGifAnimOptions{});
  ASSERT_TRUE(form.Files().OpenImageFile(name, true, true));
  TNewImgForm& w = *form.Services().GetActiveImgForm();
  TLayerNavigator& strip = w.Navigator();
  auto whole = [&]() -> testing::AssertionResult {
    QApplication::processEvents();
    QRect rows = strip.contentsRect();
    const auto buttons = strip.findChildren<TPrevNextButton*>();
    if (!buttons.isEmpty() && buttons.front()->isVisible()) rows.setBottom(rows.bottom() - TLayerNavigator::ButtonHeight);
    const QRect row = strip.RowRect(w.Image().GetLayerCount() - 1 - strip.ActiveRow());
    if (strip.ActiveRow() == w.Image().ActiveIndex() && rows.contains(row)) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "active " << strip.ActiveRow() << ", rows " << rows.top() << ".."
                                       << rows.bottom() << ", its row " << row.top() << ".." << row.bottom();
  };
  EXPECT_TRUE(whole()) << "after the open";
  for (int active : {w.Image().GetLayerCount() - 1, 1, 3}) {
    w.Image().SetActiveLayerIndex(active);
    form.Services().LayerHost().LayerStackChanged(TLayerChange::Selected, active);
    EXPECT_TRUE(whole()) << "after choosing " << active;
  }
  for (QSize size : {QSize(300, 260), QSize(420, 500), QSize(260, 200)}) {
    w.resize(size);
    EXPECT_TRUE(whole()) << "after a resize to " << size.width() << "x" << size.height();
  }
}

// The strip's rows are the user's to scroll: its buttons and the wheel reach every row,
// the active one brought into view only when it changes.
TEST(LayerWindow, TheStripScrollsAwayFromTheActiveRow) {
  Editor e;
  TMainForm& form = e.Start();
  struct Case {
    const char* file;
    int layers;
  } cases[] = {{"three.gif", 3}, {"sixty.qxi", 59}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    TLayeredImage doc;
    MakeLayers(doc, c.layers);
    doc.ColorCount = 16777216;
    const std::string name = e.Home.File(c.file);
    if (std::string(c.file).ends_with(".gif")) SaveGifAnimation(name, doc, TGifAnimOptions{});
    else SaveLayeredImageToFile(doc, name);
    ASSERT_TRUE(form.Files().OpenImageFile(name, true, true));
    TNewImgForm& w = *form.Services().GetActiveImgForm();
    const int count = w.Image().GetLayerCount();
    ASSERT_EQ(count, c.layers + 1);
    w.Image().SetActiveLayerIndex(0);
    form.Services().LayerHost().LayerStackChanged(TLayerChange::Selected, 0);
    TLayerNavigator& strip = w.Navigator();
    auto* up = strip.findChild<TPrevNextButton*>(QStringLiteral("BtnUp"));
    ASSERT_TRUE(up);
    // the rows seen whole: each layer's row between the strip's top and its buttons
    std::set<int> seen;
    auto look = [&] {
      QApplication::processEvents();
      QRect rows = strip.contentsRect();
      if (up->isVisible()) rows.setBottom(rows.bottom() - TLayerNavigator::ButtonHeight);
      for (int row = 0; row < count; ++row)
        if (rows.contains(strip.RowRect(row))) seen.insert(row);
      return strip.RowRect(0).top() >= rows.top();  // the top layer's row at the top
    };
    look();
    ASSERT_TRUE(up->isVisible());  // more rows than the strip shows
    EXPECT_TRUE(seen.count(count - 1)) << "the background, active, in view";
    // the up button, up to the top layer
    for (int i = 0; i < count && !look(); ++i)
      QTest::mouseClick(up->UpDown(), Qt::LeftButton, {}, up->UpDown()->mapFrom(up, up->rect().center()));
    EXPECT_TRUE(look());
    EXPECT_EQ(int(seen.size()), count);
    // the wheel, down to the bottom and up again
    seen.clear();
    const QPointF at(strip.width() / 2, 10);
    for (int turn : {-120, 120})
      for (int i = 0; i < count; ++i) {
        QWheelEvent wheel(at, strip.mapToGlobal(at), {}, QPoint(0, turn), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(&strip, &wheel);
        look();
      }
    EXPECT_EQ(int(seen.size()), count);
    EXPECT_EQ(w.Image().ActiveIndex(), 0);
    // a command on the active layer (a new name) leaves the rows where the user sees them
    w.resize(420, 500);
    w.Image().SetActiveLayerIndex(count - 2);
    form.Services().LayerHost().LayerStackChanged(TLayerChange::Selected, count - 2);
    look();
    QWheelEvent wheel(at, strip.mapToGlobal(at), {}, QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&strip, &wheel);
    seen.clear();
    look();
    ASSERT_TRUE(seen.count(1)) << "the active row, scrolled to, in view";
    const int rowTop = strip.RowRect(1).top();
    WhenModal([](QWidget* box) {
      QTest::keyClicks(box->findChild<QLineEdit*>(), QStringLiteral("Nuit"));
      QTest::keyClick(box->findChild<QLineEdit*>(), Qt::Key_Return);
    });
    ASSERT_TRUE(form.Commands().Trigger("MenuCalqueRenommer"));
    look();
    EXPECT_EQ(w.Image().GetActiveLayer()->Name, "Nuit");
    EXPECT_EQ(strip.RowRect(1).top(), rowTop);
  }
}

// Closing a document while its layer is being distorted says why the window stays.
TEST(LayerWindow, ClosingDuringADistortionSaysWhy) {
  Editor e;
  TMainForm& form = e.Start();
  TNewImgForm& w = e.NewDocument(Picture(200, 150, 20));
  e.AddLayer(60);
  form.UpdateCommandStates();
  ASSERT_TRUE(form.Commands().Trigger("MenuCalqueTransformDistort"));
  EXPECT_FALSE(w.close());
  ASSERT_EQ(e.Messages.size(), 1u);
  EXPECT_EQ(e.Messages[0], Tr(TextId::GetTrDlgImage11));
  EXPECT_EQ(form.Services().GetActiveImgForm(), &w);
  ASSERT_TRUE(form.Commands().Trigger("PopDistorsionAnnuler"));
  e.Answer = [](const std::string&, int) { return int(mrNo); };  // not saved
  EXPECT_TRUE(w.close());
}

// After Calque > Rogner les bords transparents the status bar shows the layer's new
// rectangle, whatever the tool.
TEST(LayerWindow, CroppingTheTransparentEdgesShowsTheNewRectangle) {
  Editor e;
  TMainForm& form = e.Start();
  TNewImgForm& w = e.NewDocument(Picture(200, 150, 20));
  TBitmap mask(40, 30, pf24bit, clWhite);
  mask.FillRect(TRect{5, 4, 25, 14}, clBlack);  // shown: 20 x 10 at (5, 4)
  form.Services().Operations().BeginUndoableOperation(ukWholeLayer, "Coller");
  AddLayerFromBitmap(form.Services().LayerHost(), "#1", Picture(40, 30, 60), std::move(mask), TPoint{10, 20});
  form.Palette().SelectTool(TTool::Brush);
  form.UpdateCommandStates();
  ASSERT_TRUE(form.Commands().Trigger("MenuCalqueCropTrans"));
  EXPECT_EQ(w.Image().GetActiveLayerBounds(), (TRect{15, 24, 35, 34}));
  EXPECT_EQ(form.Services().StatusPanel(spGeometry)->text().toStdString(),
            Format(TextId::GetTrFmtInfoSel2, {15, 24, 34, 33, 20, 10}));
}

// "Renommer le calque..." asks the new name under its row's caption, from the menu and
// from the strip's pop-up alike.
TEST(LayerWindow, RenamingALayerAsksUnderTheRowsCaption) {
  Editor e;
  TMainForm& form = e.Start();
  TNewImgForm& w = e.NewDocument(Picture(200, 150, 20));
  e.AddLayer(60);
  form.UpdateCommandStates();
  // Ok on the name as shown, or on a blank one, keeps the layer's name (its number) and
  // the document as it was.
  w.MarkImageWindowSaved();
  for (const char* typed : {"", "   "}) {
    WhenModal([typed](QWidget* box) {
      auto* edit = box->findChild<QLineEdit*>();
      if (*typed) edit->selectAll();
      QTest::keyClicks(edit, typed);
      QTest::keyClick(edit, Qt::Key_Return);
    });
    ASSERT_TRUE(form.Commands().Trigger("MenuCalqueRenommer"));
    EXPECT_EQ(w.Image().GetActiveLayer()->Name, "#1");
    EXPECT_FALSE(w.IsImageModified());
  }
  for (const char* row : {"MenuCalqueRenommer", "PopCalqueRenommer"}) {
    SCOPED_TRACE(row);
    std::string title, window;
    WhenModal([&](QWidget* box) {
      window = box->windowTitle().toStdString();
      if (auto* caption = box->findChild<QLabel*>("LblCaption")) title = caption->text().toStdString();
      auto* edit = box->findChild<QLineEdit*>();
      ASSERT_TRUE(edit);
      edit->selectAll();
      QTest::keyClicks(edit, QString::fromStdString(std::string("Nom ") + row));
      QTest::keyClick(edit, Qt::Key_Return);
    });
    ASSERT_TRUE(form.Commands().Trigger(row));
    EXPECT_EQ(title, "Renommer le calque");
    EXPECT_EQ(window, "Renommer le calque");
    EXPECT_EQ(w.Image().GetActiveLayer()->Name, std::string("Nom ") + row);
  }
  // A long name, one word or words, never widens the palette over the pictures: it
  // shows on one line, shortened, whole in its hint, and the controls under it stay.
  form.Palette().SelectTool(TTool::Layer);
  QApplication::processEvents();
  const int paletteWidth = form.Palette().width();
  auto* label = form.Palette().findChild<QLabel*>("LblNomCalque");
  auto* opacity = form.Palette().findChild<QSlider*>("TBAlphaCalque");
  ASSERT_TRUE(label && opacity);
  const int labelHeight = label->height(), opacityTop = opacity->mapTo(&form.Palette(), QPoint(0, 0)).y();
  QString words;
  for (int i = 0; i < 20; ++i) words += QStringLiteral("Calque numero %1 ").arg(i);
  for (const QString& longName : {QString(300, QLatin1Char('x')), words.trimmed()}) {
    WhenModal([&](QWidget* box) {
      auto* edit = box->findChild<QLineEdit*>();
      edit->selectAll();
      QTest::keyClicks(edit, longName);
      QTest::keyClick(edit, Qt::Key_Return);
    });
    ASSERT_TRUE(form.Commands().Trigger("MenuCalqueRenommer"));
    QApplication::processEvents();
    EXPECT_EQ(w.Image().GetActiveLayer()->Name, longName.toStdString());
    EXPECT_EQ(form.Palette().width(), paletteWidth);
    EXPECT_NE(label->text(), longName);
    EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->contentsRect().width());
    // the hint reads the name whole and, wrapped, fits the screen
    EXPECT_EQ(label->toolTip().remove(QChar(0x200B)), longName);
    QTextDocument hint;
    hint.setDefaultFont(QToolTip::font());
    hint.setPlainText(label->toolTip());
    hint.setTextWidth(1);
    EXPECT_LE(hint.idealWidth(), label->screen()->geometry().width());
    EXPECT_EQ(label->height(), labelHeight);
    EXPECT_EQ(opacity->mapTo(&form.Palette(), QPoint(0, 0)).y(), opacityTop);
  }
}

// Affichage > Miniature des calques: the document window follows the strip's width both
// ways, the view keeping its room and leaving no scroll range.
TEST(LayerWindow, TheWindowFollowsTheStripsWidth) {
  Editor e;
  TMainForm& form = e.Start();
  TNewImgForm& w = e.NewDocument(Picture(200, 150, 20));
  QApplication::processEvents();
  const int width = w.width(), view = w.View().width(), strip = w.Navigator().width();
  ASSERT_GT(strip, 0);
  struct Step {
    const char* row;
    int window, strip;
  } steps[] = {
      {"MenuAffichageMiniature1", width - strip, 0},   // Masquer
      {"MenuAffichageMiniature2", width, strip},       // Taille standard
      {"MenuAffichageMiniature3", width + 40, strip + 40},  // Taille large
      {"MenuAffichageMiniature2", width, strip},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.row);
    ASSERT_TRUE(form.Commands().Trigger(s.row));
    QApplication::processEvents();
    EXPECT_EQ(w.width(), s.window);
    EXPECT_EQ(w.Navigator().isVisible() ? w.Navigator().width() : 0, s.strip);
    EXPECT_EQ(w.View().width(), view);
    EXPECT_EQ(w.View().horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(w.View().verticalScrollBar()->maximum(), 0);
    EXPECT_FALSE(w.View().horizontalScrollBar()->isVisible());
    EXPECT_FALSE(w.View().verticalScrollBar()->isVisible());
  }
}
