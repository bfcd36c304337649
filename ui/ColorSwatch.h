// A clickable colour box: the swatches of the settings and colour dialogs.
#pragma once

#include "config/UserConfiguration.h"

#include <QFrame>

namespace korvane {

QColor ToQColor(TColor color);
TColor FromQColor(const QColor& color);

class TColorSwatch : public QFrame {
    Q_OBJECT
public:
    TColorSwatch(int tag, QWidget* parent = nullptr);

    int Tag() const { return SwatchTag; }
    TColor Color() const { return SwatchColor; }
    void SetColor(TColor color);

signals:
    // Mouse release over the box, as the dialogs react to it.
    void MouseUp(TColorSwatch* swatch);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int SwatchTag;
    TColor SwatchColor = 0;
};

} // namespace korvane
