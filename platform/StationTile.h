// One box of the station window: its port, the state in large words on the
// state's colour, the cartridge's type and the box's counts.
#pragma once

#include <QFrame>

#include "station/WindowContent.h"

class QLabel;

class CStationTile : public QFrame {
    Q_OBJECT

public:
    explicit CStationTile(QWidget* parent = nullptr);

    // Shows `content` (the window calls this at most ten times a second).
    void Show(const TileContent& content);
    // The words shown, for the tests: "port | state | cartridge | counts".
    QString Text() const;

private:
    QLabel* m_port;
    QLabel* m_words;
    QLabel* m_cartridge;
    QLabel* m_counts;
};
