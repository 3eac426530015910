// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/LinkedViews.h"

#include <QEvent>

#include <algorithm>
#include <cmath>

#include "ui/ImageView.h"

namespace {

constexpr double kZoomSteps[] = {1.0 / 16, 1.0 / 12, 1.0 / 8, 1.0 / 6, 1.0 / 4, 1.0 / 3, 1.0 / 2, 2.0 / 3, 1.0, 3.0 / 2,
                                 2.0,      3.0,      4.0,     6.0,     8.0,     12.0,    16.0,    24.0,    32.0};
// Zooms this close are the same step.
constexpr double kSameZoom = 1e-9;

}  // namespace

TLinkedViews::TLinkedViews(TImageView& first, TImageView& second, QObject* parent)
    : QObject(parent), views_{&first, &second}
{
    for (TImageView* view : views_) {
        connect(view, &TImageView::placeChanged, this, [this, view] {
            fitted_ = false;
            Follow(*view);
        });
        connect(view, &TImageView::zoomStepRequested, this,
                [this, view](int steps, QPointF anchor) { Step(*view, steps, anchor); });
        view->installEventFilter(this);
    }
}

double TLinkedViews::SteppedZoom(double zoom, int steps, double fit)
{
    fit = std::min(fit, 1.0);
    for (; steps > 0; --steps) {
        const double* next = std::upper_bound(std::begin(kZoomSteps), std::end(kZoomSteps), zoom + kSameZoom);
        if (next == std::end(kZoomSteps))
            break;
        zoom = std::max(*next, fit);
    }
    for (; steps < 0; ++steps) {
        const double* below = std::lower_bound(std::begin(kZoomSteps), std::end(kZoomSteps), zoom - kSameZoom);
        const double lower = below == std::begin(kZoomSteps) ? fit : std::max(*(below - 1), fit);
        zoom = std::min(zoom, lower);  // already below the fit (the panel grew): stays
    }
    return zoom;
}

double TLinkedViews::FitZoom() const
{
    double fit = 1.0;
    for (const TImageView* view : views_)
        if (!view->Empty())
            fit = std::min(fit, view->FitZoom());
    return fit;
}

void TLinkedViews::Step(TImageView& from, int steps, QPointF anchor)
{
    // An empty view holds no scroll position; the zoom goes round the same
    // point of the view that has a picture. Without a picture there is
    // nothing to zoom: the next one starts at 100 % anyway.
    const auto withPicture = std::find_if(views_.begin(), views_.end(),
                                          [](const TImageView* view) { return !view->Empty(); });
    if (withPicture == views_.end())
        return;
    TImageView& leader = from.Empty() ? **withPicture : from;
    const double fit = FitZoom();
    const double zoom = SteppedZoom(leader.Zoom(), steps, fit);
    ZoomTo(leader, zoom, anchor);
    fitted_ = std::abs(zoom - fit) < kSameZoom && fit < 1.0;
}

void TLinkedViews::StepAroundMiddle(int steps)
{
    TImageView& first = *views_.front();
    Step(first, steps, QRectF(first.viewport()->rect()).center());
}

void TLinkedViews::ZoomIn()
{
    StepAroundMiddle(1);
}

void TLinkedViews::ZoomOut()
{
    StepAroundMiddle(-1);
}

void TLinkedViews::ZoomActual()
{
    TImageView& first = *views_.front();
    ZoomTo(first, 1.0, QRectF(first.viewport()->rect()).center());
    fitted_ = false;
}

void TLinkedViews::Reset()
{
    for (TImageView* view : views_)
        view->SetPlace(1.0, {0, 0});
    fitted_ = false;
}

void TLinkedViews::Follow(TImageView& leader)
{
    if (leader.Empty())
        return;
    // A view that cannot scroll as far (the wider panel) holds the others
    // back to where it stopped, so that both show the same spot.
    QPoint common = leader.Offset();
    for (TImageView* view : views_) {
        if (view == &leader)
            continue;
        view->SetPlace(leader.Zoom(), common);
        if (!view->Empty())
            common = QPoint(std::min(common.x(), view->Offset().x()), std::min(common.y(), view->Offset().y()));
    }
    if (common != leader.Offset())
        for (TImageView* view : views_)
            view->SetPlace(leader.Zoom(), common);
}

void TLinkedViews::ZoomTo(TImageView& from, double zoom, QPointF anchor)
{
    // The picture's point under the anchor stays under it.
    const double ratio = zoom / from.Zoom();
    const QPointF offset = (QPointF(from.Offset()) + anchor) * ratio - anchor;
    from.SetPlace(zoom, QPoint(static_cast<int>(std::lround(offset.x())), static_cast<int>(std::lround(offset.y()))));
    Follow(from);
}

bool TLinkedViews::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize) {
        // Once the views have their new sizes: a picture at the fit step
        // fits again, and scroll positions that a view had to give up are
        // given up by both.
        QMetaObject::invokeMethod(
            this,
            [this] {
                TImageView& first = *views_.front();
                if (fitted_)
                    first.SetPlace(FitZoom(), {0, 0});
                Follow(first);
            },
            Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}
