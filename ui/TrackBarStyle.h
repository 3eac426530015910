// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QProxyStyle>

// The desktop style with a track bar thumb of a given thickness across the
// groove (Qt's styles size it from their own metrics, about 15 pixels).
// The style object belongs to the caller, typically parented to the slider.
class TTrackBarStyle : public QProxyStyle {
    Q_OBJECT
public:
    explicit TTrackBarStyle(int thumbThickness, QObject* parent = nullptr);

    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;

private:
    int thumbThickness_;
};
