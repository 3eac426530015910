// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPointF>

#include <vector>

class TImageView;

// Keeps the source and result views on the same spot at the same zoom, so
// that what is in view on the left is what is in view on the right, and
// takes both through the zoom steps together.
//
// The steps run from 1/16 to 32 times; below 100 % the lowest step is the
// one at which the whole picture fits its panel (the smaller of the two).
class TLinkedViews : public QObject {
    Q_OBJECT
public:
    TLinkedViews(TImageView& first, TImageView& second, QObject* parent = nullptr);

    // `steps` zoom steps (positive: closer) keeping the picture's point
    // under `anchor` (a point of `from`) where it is.
    void Step(TImageView& from, int steps, QPointF anchor);
    void ZoomIn();
    void ZoomOut();
    // 100 %, around the middle of the views.
    void ZoomActual();
    // 100 %, top-left corner in view: where every picture starts.
    void Reset();
    // The other view takes the place of `leader` (nothing, when it is empty).
    void Follow(TImageView& leader);

    // The lowest zoom: the whole picture in both panels, at most 100 %.
    double FitZoom() const;
    // The zoom after `steps` steps from `zoom`, with `fit` as the lowest one.
    static double SteppedZoom(double zoom, int steps, double fit);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ZoomTo(TImageView& from, double zoom, QPointF anchor);
    void StepAroundMiddle(int steps);

    std::vector<TImageView*> views_;
    bool fitted_ = false;  // at the fit step: a resized panel fits the picture again
};
