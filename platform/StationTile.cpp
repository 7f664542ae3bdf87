#include "platform/StationTile.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

QString Hex(uint32_t rgb) {
    return QStringLiteral("#%1").arg(rgb, 6, 16, QLatin1Char('0'));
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
    Show(TileContent{});
}

void CStationTile::Show(const TileContent& content) {
    m_port->setText(QString::fromStdString(content.port));
    m_words->setText(QString::fromStdString(content.words));
    m_cartridge->setText(QString::fromStdString(content.cartridge));
    m_counts->setText(QString::fromStdString(content.counts));
    setStyleSheet(QStringLiteral("CStationTile { background: %1; border-radius: 6px; } QLabel { color: %2; }")
                      .arg(Hex(content.colours.background), Hex(content.colours.text)));
}

QString CStationTile::Text() const {
    return m_port->text() + QStringLiteral(" | ") + m_words->text() + QStringLiteral(" | ") + m_cartridge->text() +
           QStringLiteral(" | ") + m_counts->text();
}
