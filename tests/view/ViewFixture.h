// A terminal view as the connection panel sets it up, with the font that every machine
// here has, so that pixel positions are known.
#pragma once

#include "view/TerminalView.h"

#include <QImage>
#include <QRect>
#include <QScrollBar>
#include <memory>
#include <string>
#include <string_view>

using namespace korvane;

struct TViewFixture {
    static constexpr int White = 7;
    static constexpr int Black = 0;

    explicit TViewFixture(int columns = 80, int rows = 25, int fontSize = 11) {
        View.SetFont(QStringLiteral("DejaVu Sans Mono"), fontSize, 1);
        View.SetDefaultBg(White);
        View.SetDefaultFg(Black);
        View.ScreenBuffer->Resize(columns, rows);
        View.SetScrollBar(&Bar);
        const QSize cell = View.CellSize();
        View.resize(columns * cell.width() + 2 * TTerminalPainter::Margin,
                    rows * cell.height() + 2 * TTerminalPainter::Margin);
    }

    // As an owner feeds the view's terminal; the chunk's transcript is kept.
    void Write(std::string_view bytes) {
        View.Terminal().SetTranscribing(true);
        LastTranscript = View.Terminal().Write(bytes).Transcript;
        View.TerminalChanged();
    }

    QRect CellRect(int col, int screenRow) const {
        const QSize cell = View.CellSize();
        return {TTerminalPainter::Margin + col * cell.width(),
                TTerminalPainter::Margin + screenRow * cell.height(), cell.width(), cell.height()};
    }

    QImage Grab() { return View.grab().toImage().convertToFormat(QImage::Format_RGB32); }

    QScrollBar Bar{Qt::Vertical};
    TTerminalView View;
    std::string LastTranscript; // of the last Write
};
