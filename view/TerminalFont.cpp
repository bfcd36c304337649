#include "view/TerminalFont.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QHash>
#include <QStringList>
#include <cfenv>
#include <cmath>

namespace korvane {

namespace {

// Every new terminal asks, and fontconfig takes milliseconds to answer for a family it
// lacks: the answers are kept for the run (a font installed meanwhile counts from the next).
bool HasFamily(const QString& family) {
    static QHash<QString, bool> known;
    auto it = known.find(family);
    if (it == known.end()) it = known.insert(family, QFontDatabase::hasFamily(family));
    return *it;
}

} // namespace

QFont TerminalFont(const QString& name, int pointSize) {
    static const QStringList fallbacks = {
        QStringLiteral("Courier New"), QStringLiteral("DejaVu Sans Mono"),
        QStringLiteral("Liberation Mono"), QStringLiteral("Noto Sans Mono"),
        QStringLiteral("Ubuntu Mono")};
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    for (const QString& family : QStringList(name) + fallbacks) {
        if (!family.isEmpty() && HasFamily(family)) {
            font = QFont(family);
            break;
        }
    }
    // Ahead of the system's fallback, which would take the plain emoji of a text font.
    static const QStringList glyphFallbacks = {QStringLiteral("Noto Color Emoji"),
                                               QStringLiteral("WenQuanYi Micro Hei Mono"),
                                               QStringLiteral("Noto Sans Mono CJK SC")};
    QStringList families(font.family());
    for (const QString& family : glyphFallbacks)
        if (HasFamily(family)) families << family;
    font.setFamilies(families);
    font.setPointSize(pointSize > 0 ? pointSize : 10);
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setKerning(false);
    return font;
}

QSize CellSizeFrom(int textHeight, int hexDigitsWidth) {
    constexpr int HexDigits = 16;
    const int saved = std::fegetround();
    std::fesetround(FE_TONEAREST); // halves to even
    const int width = static_cast<int>(std::nearbyint(hexDigitsWidth / double(HexDigits)));
    std::fesetround(saved);
    return {width, textHeight};
}

QSize CellSizeOf(const QFont& font) {
    const QFontMetrics metrics(font);
    return CellSizeFrom(metrics.height(),
                        metrics.horizontalAdvance(QStringLiteral("0123456789ABCDEF")));
}

TTermSize FitTerminal(QSize view, QSize cell, bool autoDetect, int fixedColumns) {
    if (cell.width() <= 0 || cell.height() <= 0) return {};
    const int columns = autoDetect ? view.width() / cell.width() : fixedColumns;
    return {columns, view.height() / cell.height()};
}

} // namespace korvane
