/*
 * Draws one box of the station from a stored TileContent. Show keeps the new content and asks for
 * a repaint; paintEvent then lays everything out afresh from the widget's current size, so nothing
 * about the layout is kept between paints. It goes from the background to the lines of text, the
 * mark or bar, and last the state's words, whose type is found by measuring.
 */
#include "platform/StationTile.h"
#include "platform/QtText.h"

#include <QPainter>
#include <QPainterPath>

#include "station/TileGrid.h"

namespace {

// fromRgb ignores the top byte, so a plain 0xRRGGBB value comes out opaque.
QColor Colour(uint32_t rgb) {
    return QColor::fromRgb(static_cast<QRgb>(rgb));
}

QRect Rect(const TileRect& rect) {
    return {rect.x, rect.y, rect.width, rect.height};
}

QFont Type(const QFont& base, int pixels, bool bold) {
    QFont font = base;
    // Qt takes only sizes above zero, and a very small tile can ask for less.
    font.setPixelSize(std::max(1, pixels));
    font.setBold(bold);
    return font;
}

// The check mark and the cross, as strokes: no font decides how they look.
void DrawMark(QPainter& painter, TileMark mark, const QRect& box, const QColor& colour) {
    if (box.isEmpty() || (mark != TileMark::Good && mark != TileMark::Bad)) return;
    const qreal side = box.width();
    // A seventh of the box, but at least 3: a box 70 wide gets a stroke of 10, one 14 wide gets 3.
    // Both axes below are scaled by the width, so the strokes suit a square box.
    QPen pen(colour, std::max<qreal>(3.0, side / 7.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const QPointF at = box.topLeft();
    const auto p = [&](qreal x, qreal y) { return at + QPointF(x * side, y * side); };
    QPainterPath path;
    if (mark == TileMark::Good) {
        path.moveTo(p(0.12, 0.55));
        path.lineTo(p(0.40, 0.82));
        path.lineTo(p(0.90, 0.20));
    } else {
        path.moveTo(p(0.18, 0.18));
        path.lineTo(p(0.82, 0.82));
        path.moveTo(p(0.82, 0.18));
        path.lineTo(p(0.18, 0.82));
    }
    painter.drawPath(path);
}

}  // namespace

CStationTile::CStationTile(QWidget* parent) : QWidget(parent) {
    // Qt no longer clears the widget before a paint, so paintEvent has to cover every pixel
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(1, 1);
    Show(TileContent{});
}

void CStationTile::Show(const TileContent& content) {
    // Equal content costs no repaint. The name is tested too because the constructor shows content
    // equal to the default m_content, and that first call must still set the accessible name.
    if (content == m_content && !accessibleName().isEmpty()) return;
    m_content = content;
    setAccessibleName(Qt8(TileSpoken(content)));
    update();
}

QString CStationTile::Text() const {
    return Qt8(m_content.port) + QStringLiteral(" | ") + Qt8(m_content.words) + QStringLiteral(" | ") +
           Qt8(m_content.cartridge) + QStringLiteral(" | ") + Qt8(m_content.counts);
}

void CStationTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor text = Colour(m_content.colours.text);
    // The corners outside the rounded rectangle would otherwise keep old pixels.
    painter.fillRect(rect(), palette().window());
    painter.setPen(Qt::NoPen);
    painter.setBrush(Colour(m_content.colours.background));
    const TileParts parts = TilePartsFor(width(), height());
    painter.drawRoundedRect(rect(), parts.margin / 2.0, parts.margin / 2.0);

    const int line = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
    painter.setPen(text);
    painter.setFont(Type(font(), parts.portType, true));
    painter.drawText(Rect(parts.port), line,
                     painter.fontMetrics().elidedText(Qt8(m_content.port), Qt::ElideRight, parts.port.width));
    painter.setFont(Type(font(), parts.detailType, false));
    painter.drawText(Rect(parts.cartridge), line,
                     painter.fontMetrics().elidedText(Qt8(m_content.cartridge), Qt::ElideRight, parts.cartridge.width));
    painter.drawText(Rect(parts.counts), line,
                     painter.fontMetrics().elidedText(Qt8(m_content.counts), Qt::ElideRight, parts.counts.width));

    // A tile too small for the mark keeps the ✓ or ✗ in its words.
    const bool marked = (m_content.mark == TileMark::Good || m_content.mark == TileMark::Bad) && parts.mark.width > 0;
    DrawMark(painter, m_content.mark, Rect(parts.mark), text);
    if (m_content.mark == TileMark::Progress && parts.bar.height > 0) {
        // The bar: its outline, filled to the percentage.
        const QRectF bar = Rect(parts.bar);
        painter.setPen(QPen(text, 1.5));
        painter.setBrush(Qt::NoBrush);
        // Moved in by half the pen's 1.5, so the outline stays inside the bar.
        painter.drawRect(bar.adjusted(0.75, 0.75, -0.75, -0.75));
        painter.setPen(Qt::NoPen);
        painter.setBrush(text);
        // At 40 percent a bar 200 wide is filled for 80.
        painter.drawRect(QRectF(bar.left(), bar.top(), bar.width() * m_content.percent / 100.0, bar.height()));
    }

    // The words, as large as fit in their room.
    const QRect room = Rect(marked ? parts.words : parts.wideWords);
    const QString words = Qt8(marked ? WordsBesideMark(m_content.words) : m_content.words);
    const int wrap = Qt::AlignCenter | Qt::TextWordWrap;
    m_wordsType = FittingType(parts.wordsType, 8, [&](int pixels) {
        // Measured in the same bold type and with the same wrapping as the drawing below, or the
        // answer would not hold. The width is tested as well, since text wraps only between words
        // and one long word can stick out.
        const QRect needed = QFontMetrics(Type(font(), pixels, true)).boundingRect(room, wrap, words);
        return needed.height() <= room.height() && needed.width() <= room.width();
    });
    painter.setPen(text);
    painter.setFont(Type(font(), m_wordsType, true));
    painter.drawText(room, wrap, words);
}
