/*
 * These tests drive a layer move controller over a small layered document with presses, moves,
 * Shift changes, releases and keys. They check the layer's position, the controller's state and
 * the stages reported through the document's OnLayerMove callback. The first test carries the
 * layer's position from each section into the next.
 */
#include <gtest/gtest.h>

#include <vector>

#include "document/LayeredImage.h"
#include "views/LayerMoveController.h"
#include "support/ViewAccess.h"

using namespace qm;

TEST(LayerMoveController, DraggingWithThePointerAndTheKeys) {
  TLayeredImage doc;
  doc.LoadFromBitmap(TBitmap(100, 100), TBitmap(), "#0");
  TBitmap mask(10, 10, pf24bit, clBlack);
  // White marks the layer's top-left 2 x 2 pixels, which the PickByClick check below expects not
  // to count as movable.
  mask.FillRect(TRect{0, 0, 2, 2}, clWhite);
  doc.AddLayer(TBitmap(10, 10), mask, "#1", 100, TPoint{20, 20});
  std::vector<int> stages;
  doc.OnLayerMove = [&](TLayeredImage&, TLayerMoveStage stage) { stages.push_back(stage); };
  TViewGrid grid;
  TLayerMoveController move(doc, grid);

  move.MouseDown(TPoint{5, 5}, true);  // off the layer
  EXPECT_EQ(move.State(), TMoveState::Idle);
  move.MouseDown(TPoint{25, 25}, true);
  EXPECT_EQ(move.State(), TMoveState::Pressed);
  move.MouseMove(TPoint{25, 25}, false);  // no movement yet
  EXPECT_TRUE(stages.empty());
  // The offset is measured from the press, so Shift keeps the larger x: Left 20 + 5 = 25, Top
  // stays 20.
  move.MouseMove(TPoint{30, 28}, true);  // (5, 3) with Shift: across only
  EXPECT_EQ(move.State(), TMoveState::Dragging);
  EXPECT_TRUE(ActiveLayerDragging(doc));
  EXPECT_EQ(doc.Layers[1].Left, 25);
  EXPECT_EQ(doc.Layers[1].Top, 20);
  move.MouseMove(TPoint{28, 28}, true);  // (3, 3): a tie keeps x fixed
  EXPECT_EQ(doc.Layers[1].Left, 20);
  EXPECT_EQ(doc.Layers[1].Top, 23);
  // With no new move, the last offset (3, 3) is applied again on both axes: 20 + 3 = 23.
  move.ShiftChanged(false);  // the constraint lifted: both axes
  EXPECT_EQ(doc.Layers[1].Left, 23);
  EXPECT_EQ(doc.Layers[1].Top, 23);
  move.MouseUp();
  // One lmDragging comes from each position change, and none from the motionless move, before
  // lmMoved and lmDragEnd.
  EXPECT_EQ(stages, (std::vector<int>{lmDragStart, lmDragging, lmDragging, lmDragging, lmMoved, lmDragEnd}));
  EXPECT_EQ(move.State(), TMoveState::Idle);
  EXPECT_FALSE(ActiveLayerDragging(doc));

  // Esc puts it back; the grid snaps
  stages.clear();
  grid.Align = true;
  grid.Width = 8;
  move.MouseDown(TPoint{25, 25}, true);
  // Top snaps too: 23 stays 23 before snapping, then goes to the nearest multiple 24.
  move.MouseMove(TPoint{36, 25}, false);  // 23 + 11 = 34: nearest multiple of 8 is 32
  EXPECT_EQ(doc.Layers[1].Left, 32);
  EXPECT_EQ(doc.Layers[1].Top, 24);
  // Esc restores the press-time position and still reports lmDragEnd.
  EXPECT_TRUE(move.KeyDown(Qt::Key_Escape, Qt::NoModifier));
  EXPECT_EQ(doc.Layers[1].Left, 23);
  EXPECT_EQ(stages.back(), lmDragEnd);
  EXPECT_EQ(move.State(), TMoveState::Idle);
  EXPECT_FALSE(move.KeyDown(Qt::Key_Escape, Qt::NoModifier));  // nothing to cancel

  // arrows nudge; through the mask with PickByClick
  EXPECT_TRUE(move.KeyDown(Qt::Key_Right, Qt::ShiftModifier));
  // Shift nudges by 8 from the restored 23; a plain arrow moves by 1 (23 - 1 = 22).
  EXPECT_EQ(doc.Layers[1].Left, 31);
  EXPECT_TRUE(move.KeyDown(Qt::Key_Up, Qt::NoModifier));
  EXPECT_EQ(doc.Layers[1].Top, 22);
  EXPECT_FALSE(move.KeyDown(Qt::Key_A, Qt::NoModifier));
  move.PickByClick = true;
  EXPECT_FALSE(move.IsMovableAt(TPoint{31, 22}));  // a hidden corner of the mask
  EXPECT_TRUE(move.IsMovableAt(TPoint{35, 26}));
  doc.Layers[1].Locked = true;
  // A locked layer refuses the nudge, so the key is not consumed.
  EXPECT_FALSE(move.KeyDown(Qt::Key_Left, Qt::NoModifier));
}

TEST(LayerMoveController, APressPicksTheLayerUnderThePointer) {
  TLayeredImage doc;
  doc.LoadFromBitmap(TBitmap(50, 50), TBitmap(), "#0");
  doc.AddLayer(TBitmap(10, 10), TBitmap(), "#1", 100, TPoint{0, 0});
  doc.AddLayer(TBitmap(10, 10), TBitmap(), "#2", 100, TPoint{30, 30});
  TViewGrid grid;
  TLayerMoveController move(doc, grid);
  move.PickByClick = true;
  move.MouseDown(TPoint{5, 5}, false);  // not over the image on screen: no pick
  EXPECT_EQ(doc.ActiveIndex(), 2);
  move.MouseDown(TPoint{5, 5}, true);
  EXPECT_EQ(doc.ActiveIndex(), 1);
  EXPECT_EQ(move.State(), TMoveState::Pressed);
  // (20, 20) misses both 10 x 10 layers, so the background becomes active and no press state
  // begins.
  move.MouseDown(TPoint{20, 20}, true);  // the background: picked, never moved
  EXPECT_EQ(doc.ActiveIndex(), 0);
  EXPECT_EQ(move.State(), TMoveState::Idle);
}
