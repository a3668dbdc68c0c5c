#pragma once
// What a widget paints, read back as text: a paint device whose engine keeps the texts
// drawn and drops the rest.
#include <QPaintDevice>
#include <QPaintEngine>
#include <QString>

namespace qm::test {

// The texts a widget paints, as its style draws them (an elided caption shows as such),
// end to end: a caption with its accelerator comes in pieces.
class TPaintedTexts : public QPaintDevice {
 public:
  explicit TPaintedTexts(QSize size) : size_(size) {}
  QString Texts() const { return engine_.Texts; }
  QPaintEngine* paintEngine() const override { return &engine_; }

 protected:
  int metric(PaintDeviceMetric m) const override {
    switch (m) {
      case PdmWidth: return size_.width();
      case PdmHeight: return size_.height();
      case PdmDepth: return 32;
      case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return 96;
      case PdmDevicePixelRatio: return 1;
      case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
      default: return 0;
    }
  }

 private:
  struct TEngine : QPaintEngine {
    QString Texts;
    TEngine() : QPaintEngine(AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPath(const QPainterPath&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawTextItem(const QPointF&, const QTextItem& item) override { Texts += item.text(); }
    Type type() const override { return User; }
  };
  QSize size_;
  mutable TEngine engine_;
};

}  // namespace qm::test
