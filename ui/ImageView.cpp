// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/ImageView.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace {

// Pixels moved by one scroll bar arrow step; a wheel notch moves as many
// steps as the desktop's wheel setting says.
constexpr int kScrollStep = 20;
constexpr int kWheelNotch = 120;  // angle delta of one notch
// Widths and heights of the zoomed picture stay well inside int.
constexpr double kLargestContent = 1 << 30;

// Half the size in each direction (at least one pixel), each pixel the mean
// of the 2 x 2 pixels it stands for; a last odd row or column is taken alone.
// `row(y)` gives a source row, `colour` the colour of each of its pixels.
template <class Row, class Colour>
QImage HalfSize(int sourceWidth, int sourceHeight, const Row& row, const Colour& colour)
{
    const int width = std::max(1, sourceWidth / 2);
    const int height = std::max(1, sourceHeight / 2);
    QImage half(width, height, QImage::Format_RGB32);
    if (half.isNull())
        return half;
    const int lastColumn = sourceWidth - 1;
    const int lastRow = sourceHeight - 1;
    for (int y = 0; y < height; ++y) {
        const auto* top = row(std::min(2 * y, lastRow));
        const auto* bottom = row(std::min(2 * y + 1, lastRow));
        auto* out = reinterpret_cast<QRgb*>(half.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int left = std::min(2 * x, lastColumn);
            const int right = std::min(2 * x + 1, lastColumn);
            const QRgb a = colour(top[left]), b = colour(top[right]), c = colour(bottom[left]),
                       d = colour(bottom[right]);
            // Red and blue in one word, green in another: the sums of four
            // 8-bit channels need 10 bits, which the gaps between them hold.
            const std::uint32_t redBlue = (a & 0xFF00FFu) + (b & 0xFF00FFu) + (c & 0xFF00FFu) + (d & 0xFF00FFu) +
                                          0x020002u;
            const std::uint32_t green = (a & 0xFF00u) + (b & 0xFF00u) + (c & 0xFF00u) + (d & 0xFF00u) + 0x200u;
            out[x] = 0xFF000000u | ((redBlue >> 2) & 0xFF00FFu) | ((green >> 2) & 0xFF00u);
        }
    }
    return half;
}

// An RGB32 or Indexed8 image (with a full colour table) at half the size.
QImage HalfSize(const QImage& source)
{
    if (source.format() == QImage::Format_Indexed8) {
        const QList<QRgb> table = source.colorTable();
        return HalfSize(
            source.width(), source.height(), [&](int y) { return source.constScanLine(y); },
            [&](uchar index) { return table[index]; });
    }
    return HalfSize(
        source.width(), source.height(), [&](int y) { return reinterpret_cast<const QRgb*>(source.constScanLine(y)); },
        [](QRgb rgb) { return rgb; });
}

// The picture as the view draws it at 100 % and larger: an 8-bit picture
// stays in its indices (a quarter of the memory of a true-colour copy, and
// a large picture is held twice, as source and as result), with a colour
// for every byte value; anything else becomes RGB32.
QImage DrawnFull(const QImage& image)
{
    if (image.format() == QImage::Format_RGB32)
        return image;
    if (image.format() != QImage::Format_Indexed8)
        return image.convertToFormat(QImage::Format_RGB32);
    if (image.colorCount() == 256)
        return image;
    QImage full = image;
    QList<QRgb> table = full.colorTable();
    table.resize(256, qRgb(0, 0, 0));
    full.setColorTable(table);  // a copy of the pixels, null without memory for it
    return full;
}

// The `part` of an Indexed8 image (with a full colour table) in RGB32; null
// without memory for it.
QImage TrueColourPart(const QImage& image, const QRect& part)
{
    QImage copy(part.size(), QImage::Format_RGB32);
    if (copy.isNull())
        return copy;
    const QList<QRgb> table = image.colorTable();
    for (int y = 0; y < part.height(); ++y) {
        const uchar* in = image.constScanLine(part.top() + y) + part.left();
        auto* out = reinterpret_cast<QRgb*>(copy.scanLine(y));
        for (int x = 0; x < part.width(); ++x)
            out[x] = table[in[x]];
    }
    return copy;
}

}  // namespace

TImageView::TImageView(QWidget* parent) : QAbstractScrollArea(parent)
{
    setFrameStyle(QFrame::NoFrame);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    setFocusPolicy(Qt::NoFocus);
    // The panel's own colour around a picture, as a plain widget shows it.
    viewport()->setBackgroundRole(QPalette::Window);
    viewport()->setAutoFillBackground(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    for (QScrollBar* bar : {horizontalScrollBar(), verticalScrollBar()}) {
        bar->setSingleStep(kScrollStep);
        bar->setFocusPolicy(Qt::NoFocus);
        connect(bar, &QScrollBar::valueChanged, this, [this] {
            if (!placing_)
                emit placeChanged();
        });
    }
}

bool TImageView::SetImage(const QImage& image)
{
    std::vector<QImage> levels;
    if (!image.isNull()) {
        QImage full = DrawnFull(image);
        if (full.isNull())
            return false;
        levels.push_back(std::move(full));
        // Reduced views draw from the smallest level that is still at least
        // as large as the view wants; without memory for one, from a larger one.
        while (levels.back().width() > 1 || levels.back().height() > 1) {
            QImage half = HalfSize(levels.back());
            if (half.isNull())
                break;
            levels.push_back(std::move(half));
        }
    }
    image_ = image;
    levels_ = std::move(levels);
    EndDrag();
    UpdateScrollBars();
    viewport()->update();
    return true;
}

std::uint64_t TImageView::MemoryToShowIndexed(int width, int height)
{
    // Rows of whole 32-bit words; the reduced copies are RGB32 (see SetImage).
    std::uint64_t bytes = (static_cast<std::uint64_t>(width) + 3) / 4 * 4 * static_cast<std::uint64_t>(height);
    std::uint64_t w = static_cast<std::uint64_t>(width), h = static_cast<std::uint64_t>(height);
    while (w > 1 || h > 1) {
        w = std::max<std::uint64_t>(1, w / 2);
        h = std::max<std::uint64_t>(1, h / 2);
        bytes += 4 * w * h;
    }
    return bytes;
}

void TImageView::Clear()
{
    SetImage(QImage());
}

QPoint TImageView::Offset() const
{
    return {horizontalScrollBar()->value(), verticalScrollBar()->value()};
}

QSize TImageView::ContentSize() const
{
    if (image_.isNull())
        return {0, 0};
    // A picture zoomed to fit fills the view exactly, not one pixel more.
    const auto extent = [this](int pixels) {
        return static_cast<int>(std::max(1.0, std::ceil(pixels * zoom_ - 1e-6)));
    };
    return {extent(image_.width()), extent(image_.height())};
}

double TImageView::FitZoom() const
{
    if (image_.isNull())
        return 1.0;
    const QSize area = maximumViewportSize();
    const double zoom = std::min(double(std::max(area.width(), 1)) / image_.width(),
                                 double(std::max(area.height(), 1)) / image_.height());
    return std::clamp(zoom, kMinZoom, kMaxZoom);
}

void TImageView::SetPlace(double zoom, QPoint offset)
{
    zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
    if (!image_.isNull())
        zoom = std::min(zoom, kLargestContent / std::max(image_.width(), image_.height()));
    placing_ = true;
    if (zoom != zoom_) {
        zoom_ = zoom;
        UpdateScrollBars();
    }
    horizontalScrollBar()->setValue(offset.x());
    verticalScrollBar()->setValue(offset.y());
    placing_ = false;
    viewport()->update();
}

void TImageView::UpdateScrollBars()
{
    const bool placing = placing_;
    placing_ = true;  // ranges that shrink move the picture; that is no move of the person's
    const QSize content = ContentSize();
    const QSize area = maximumViewportSize();
    const int barHeight = horizontalScrollBar()->sizeHint().height();
    const int barWidth = verticalScrollBar()->sizeHint().width();
    bool horizontal = content.width() > area.width();
    bool vertical = content.height() > area.height();
    if (horizontal && !vertical)
        vertical = content.height() > area.height() - barHeight;
    if (vertical && !horizontal)
        horizontal = content.width() > area.width() - barWidth;
    const QSize view(area.width() - (vertical ? barWidth : 0), area.height() - (horizontal ? barHeight : 0));
    horizontalScrollBar()->setRange(0, std::max(0, content.width() - view.width()));
    horizontalScrollBar()->setPageStep(std::max(1, view.width()));
    verticalScrollBar()->setRange(0, std::max(0, content.height() - view.height()));
    verticalScrollBar()->setPageStep(std::max(1, view.height()));
    placing_ = placing;
}

void TImageView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
}

void TImageView::scrollContentsBy(int, int)
{
    viewport()->update();
}

void TImageView::paintEvent(QPaintEvent* event)
{
    if (levels_.empty())
        return;
    const QPoint offset = Offset();
    const QSize content = ContentSize();
    // The exposed part of the view, in the zoomed picture's coordinates.
    const QRect wanted = event->rect().translated(offset) & QRect(QPoint(0, 0), content);
    if (wanted.isEmpty())
        return;

    // The level to draw from: the smallest one that is not smaller than the
    // view wants, so that a reduction never skips pixels.
    std::size_t level = 0;
    while (level + 1 < levels_.size() && zoom_ * std::ldexp(1.0, static_cast<int>(level) + 1) <= 1.0)
        ++level;
    const QImage& source = levels_[level];
    const double scaleX = zoom_ * image_.width() / source.width();  // view pixels per level pixel
    const double scaleY = zoom_ * image_.height() / source.height();

    // The level pixels under the exposed part, whole pixels only.
    const int left = std::max(0, static_cast<int>(std::floor(wanted.left() / scaleX)));
    const int top = std::max(0, static_cast<int>(std::floor(wanted.top() / scaleY)));
    const int right = std::min(source.width(), static_cast<int>(std::ceil((wanted.right() + 1) / scaleX)));
    const int bottom = std::min(source.height(), static_cast<int>(std::ceil((wanted.bottom() + 1) / scaleY)));
    if (right <= left || bottom <= top)
        return;
    const QRectF from(left, top, right - left, bottom - top);
    // A picture thinner than a view pixel at this zoom is still drawn one pixel thick.
    const QRectF to(left * scaleX - offset.x(), top * scaleY - offset.y(), std::max(1.0, from.width() * scaleX),
                    std::max(1.0, from.height() * scaleY));

    QPainter painter(viewport());
    painter.setClipRect(event->rect());
    // Enlarged pixels stay sharp squares, so that noise can be seen as it is.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, zoom_ < 1.0);
    if (scaleX == 1.0 && scaleY == 1.0) {
        painter.drawImage(to.topLeft(), source, from);
        return;
    }
    // Qt scales an 8-bit picture two to three times slower than a true-colour
    // one, so the part it draws from is put in true colour first (its
    // smoothing stays inside the part it is given either way).
    if (source.format() == QImage::Format_Indexed8) {
        const QImage part = TrueColourPart(source, QRect(left, top, right - left, bottom - top));
        if (!part.isNull()) {
            painter.drawImage(to, part);
            return;
        }
    }
    painter.drawImage(to, source, from);
}

void TImageView::ScrollTo(QPoint offset)
{
    const QPoint before = Offset();
    placing_ = true;
    horizontalScrollBar()->setValue(offset.x());
    verticalScrollBar()->setValue(offset.y());
    placing_ = false;
    if (Offset() != before)
        emit placeChanged();
}

void TImageView::wheelEvent(QWheelEvent* event)
{
    event->accept();
    if (event->modifiers() & Qt::ControlModifier) {
        const QPoint angle = event->angleDelta();
        zoomRemainder_ += angle.y() != 0 ? angle.y() : angle.x();
        const int steps = zoomRemainder_ / kWheelNotch;
        zoomRemainder_ -= steps * kWheelNotch;
        if (steps != 0)
            emit zoomStepRequested(steps, event->position());
        return;
    }
    QPoint delta;
    if (!event->pixelDelta().isNull()) {
        delta = event->pixelDelta();
    } else {
        wheelRemainder_ += event->angleDelta() * (QApplication::wheelScrollLines() * kScrollStep);
        delta = wheelRemainder_ / kWheelNotch;
        wheelRemainder_ -= delta * kWheelNotch;
    }
    // Shift turns the wheel sideways.
    if (event->modifiers() & Qt::ShiftModifier)
        delta = QPoint(delta.y() != 0 ? delta.y() : delta.x(), 0);
    ScrollTo(Offset() - delta);
}

void TImageView::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    if (pressedButton_ != Qt::NoButton)
        return;
    if (event->button() != Qt::LeftButton && event->button() != Qt::MiddleButton)
        return;
    pressedButton_ = event->button();
    pressPosition_ = event->position().toPoint();
    pressOffset_ = Offset();
    dragging_ = false;
}

void TImageView::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    if (pressedButton_ == Qt::NoButton || !(event->buttons() & pressedButton_))
        return;
    const QPoint moved = event->position().toPoint() - pressPosition_;
    if (!dragging_) {
        // A hand that trembles while clicking has not dragged.
        if (pressedButton_ == Qt::LeftButton && moved.manhattanLength() < QApplication::startDragDistance())
            return;
        dragging_ = true;
        viewport()->setCursor(Qt::ClosedHandCursor);
    }
    ScrollTo(pressOffset_ - moved);
}

// Like a button: a click counts when the left button is released over the
// view, unless the picture was dragged in between.
void TImageView::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() != pressedButton_)
        return;
    const bool click = pressedButton_ == Qt::LeftButton && !dragging_ &&
                       viewport()->rect().contains(event->position().toPoint());
    EndDrag();
    if (click)
        emit clicked();
}

void TImageView::EndDrag()
{
    if (dragging_)
        viewport()->unsetCursor();
    pressedButton_ = Qt::NoButton;
    dragging_ = false;
}
