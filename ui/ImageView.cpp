#include "ui/ImageView.h"

#include <QMouseEvent>
#include <QPainter>

TImageView::TImageView(QWidget* parent) : QWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
}

void TImageView::SetImage(const QImage& image)
{
    image_ = image;
    shown_ = image.isNull() ? QPixmap() : QPixmap::fromImage(image);
    update();
}

void TImageView::Clear()
{
    SetImage(QImage());
}

void TImageView::paintEvent(QPaintEvent* event)
{
    if (shown_.isNull())
        return;
    QPainter painter(this);
    painter.setClipRect(event->rect());
    painter.drawPixmap(0, 0, shown_);
}

void TImageView::mousePressEvent(QMouseEvent* event)
{
    pressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

// Like a button: the click counts when the left button is released over the view.
void TImageView::mouseReleaseEvent(QMouseEvent* event)
{
    const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    pressed_ = false;
    event->accept();
    if (click)
        emit clicked();
}
