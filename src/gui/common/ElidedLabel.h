#pragma once

#include <QLabel>

namespace quorvex {

// A one-line label for texts of any length: a text wider than the label is shown cut with "…", and
// wholly in the label's tool tip. text() stays the whole text; the label never asks for more width.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

    // The text as it is painted.
    QString shownText() const;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
};

}  // namespace quorvex
