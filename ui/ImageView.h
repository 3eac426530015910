#pragma once

#include <QImage>
#include <QPixmap>
#include <QWidget>

// A picture shown at its own size from the top-left corner, clipped by the
// view, with a hand cursor; a click says so through clicked().
class TImageView : public QWidget {
    Q_OBJECT
public:
    explicit TImageView(QWidget* parent = nullptr);

    void SetImage(const QImage& image);
    void Clear();
    const QImage& Image() const { return image_; }
    bool Empty() const { return image_.isNull(); }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QImage image_;
    QPixmap shown_;  // converted once, so repaints do not convert the whole image
    bool pressed_ = false;
};
