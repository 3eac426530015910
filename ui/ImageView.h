// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractScrollArea>
#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QSize>

#include <cstdint>
#include <vector>

// A picture from its top-left corner at a zoom (100 % at first), with a hand
// cursor. When the zoomed picture is larger than the view, scroll bars
// appear and the wheel (vertically; horizontally with Shift) and a drag
// with the left or middle button move it; Ctrl with the wheel asks for a
// zoom step. A left click that is not a drag says so through clicked().
//
// Only the part in view is drawn: enlarged as sharp pixel squares, reduced
// smoothly from a pyramid of halved copies made when the picture is set.
class TImageView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TImageView(QWidget* parent = nullptr);

    // False, with the view unchanged, when there is no memory for the copies
    // the view draws from. Keeps the zoom; the offset is kept within range.
    bool SetImage(const QImage& image);
    void Clear();
    // What showing a width x height Format_Indexed8 image with a full
    // colour table takes: the image itself and the reduced copies.
    static std::uint64_t MemoryToShowIndexed(int width, int height);
    const QImage& Image() const { return image_; }
    bool Empty() const { return image_.isNull(); }

    double Zoom() const { return zoom_; }
    // The scroll position: the point of the zoomed picture at the view's top-left corner.
    QPoint Offset() const;
    // The size of the zoomed picture in view pixels.
    QSize ContentSize() const;
    // The zoom at which the whole picture fits the view without scroll bars
    // (1 when the view is empty).
    double FitZoom() const;

    // Sets the zoom and the scroll position (kept within range) without
    // saying so through placeChanged().
    void SetPlace(double zoom, QPoint offset);

    static constexpr double kMinZoom = 1.0 / 4096;
    static constexpr double kMaxZoom = 32.0;

signals:
    void clicked();
    // The person moved the picture: scroll bars, wheel or drag.
    void placeChanged();
    // Ctrl with the wheel: `steps` zoom steps (positive: closer) around
    // `anchor`, a point of the view.
    void zoomStepRequested(int steps, QPointF anchor);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void UpdateScrollBars();
    void ScrollTo(QPoint offset);
    void EndDrag();

    QImage image_;
    // levels_[0] is the picture as drawn at 100 % and larger (RGB32, or
    // Indexed8 with a colour for each byte value); each next level is RGB32,
    // half the size of the one before.
    std::vector<QImage> levels_;
    double zoom_ = 1.0;
    bool placing_ = false;  // scroll bar changes made by SetPlace are not the person's

    Qt::MouseButton pressedButton_ = Qt::NoButton;
    QPoint pressPosition_;
    QPoint pressOffset_;
    bool dragging_ = false;
    QPoint wheelRemainder_;
    int zoomRemainder_ = 0;
};
