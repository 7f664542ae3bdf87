#include "platform/StationTile.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

// Background and text for each colour: dark text on light colours, readable
// from a few steps away.
struct Paint {
    const char* background;
    const char* text;
};

Paint PaintOf(TileColour colour) {
    switch (colour) {
        case TileColour::Idle:
            return {"#dbe6f3", "#17324d"};
        case TileColour::Busy:
            return {"#ffd66b", "#3d2c00"};
        case TileColour::Good:
            return {"#3fae5a", "#ffffff"};
        case TileColour::Bad:
            return {"#d9463b", "#ffffff"};
        case TileColour::Away:
            return {"#9a9a9a", "#ffffff"};
        case TileColour::Done:
            break;
    }
    return {"#5b5b5b", "#ffffff"};
}

QLabel* Label(QWidget* parent, double scale, bool bold) {
    auto* label = new QLabel(parent);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * scale);
    font.setBold(bold);
    label->setFont(font);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

}  // namespace

CStationTile::CStationTile(QWidget* parent) : QFrame(parent) {
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    setMinimumSize(320, 180);
    m_port = Label(this, 1.4, true);
    m_words = Label(this, 2.6, true);
    m_cartridge = Label(this, 1.3, false);
    m_counts = Label(this, 1.3, false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_port);
    layout->addWidget(m_words, 1);
    layout->addWidget(m_cartridge);
    layout->addWidget(m_counts);
    Show(TileLook{});
}

void CStationTile::Show(const TileLook& look) {
    m_port->setText(QString::fromStdString(look.port));
    m_words->setText(QString::fromStdString(look.words));
    m_cartridge->setText(QString::fromStdString(look.cartridge));
    m_counts->setText(QString::fromStdString(look.counts));
    const Paint paint = PaintOf(look.colour);
    setStyleSheet(QStringLiteral("CStationTile { background: %1; border-radius: 6px; } QLabel { color: %2; }")
                      .arg(QLatin1String(paint.background), QLatin1String(paint.text)));
}

QString CStationTile::Text() const {
    return m_port->text() + QStringLiteral(" | ") + m_words->text() + QStringLiteral(" | ") + m_cartridge->text() +
           QStringLiteral(" | ") + m_counts->text();
}
