// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/TrackBarStyle.h"

#include <QApplication>

TTrackBarStyle::TTrackBarStyle(int thumbThickness, QObject* parent)
    : QProxyStyle(QApplication::style()->name()), thumbThickness_(thumbThickness)
{
    setParent(parent);
}

int TTrackBarStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    switch (metric) {
    case PM_SliderThickness:
    case PM_SliderControlThickness: return thumbThickness_;
    case PM_SliderLength: return (thumbThickness_ * 2 + 2) / 3;  // a thumb taller than wide
    default: return QProxyStyle::pixelMetric(metric, option, widget);
    }
}
