// One box of the station window: its port, the state in large words on the
// state's colour with its mark drawn beside them (a check, a cross, or a
// bar for the progress of a write), the cartridge's type and the box's
// counts. Everything scales with the tile.
#pragma once

#include <QWidget>

#include "station/WindowContent.h"

class CStationTile : public QWidget {
    Q_OBJECT

public:
    explicit CStationTile(QWidget* parent = nullptr);

    // Shows `content` (the window calls this at most ten times a second).
    void Show(const TileContent& content);
    const TileContent& Content() const { return m_content; }
    // The words shown, for the tests: "port | state | cartridge | counts".
    QString Text() const;
    // The type of the state's words as last drawn, in pixels.
    int WordsType() const { return m_wordsType; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TileContent m_content;
    int m_wordsType = 0;
};
