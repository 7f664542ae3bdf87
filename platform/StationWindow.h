// The station window (Qt): the set-up (image, ports, verify, count, report,
// sound), Start and Stop, the image and totals above a tile per box. The
// station itself is the desk's (CStationDesk); this window only shows it and
// hands it what the operator sets up.
#pragma once

#include <QTimer>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "cli/Options.h"
#include "platform/StationSound.h"
#include "station/StationDesk.h"
#include "station/StationDeskView.h"

class QCheckBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class CStationTile;

class CStationWindow : public QWidget, public IStationDeskView {
    Q_OBJECT

public:
    // The set-up as the command line gives it; the ports present listed, the
    // remembered ones (or those given) checked.
    explicit CStationWindow(const Options& options, QWidget* parent = nullptr);
    ~CStationWindow() override;

    // Start as the button does; false when the run did not start.
    bool StartRun();
    // Stop as the button does: asks first while a box is writing.
    void StopRun();

    // IStationDeskView.
    void PostToUi(std::function<void()> fn) override;
    void MakeTiles(const std::vector<std::string>& ports) override;
    void ShowTile(size_t box, const TileLook& look) override;
    void ShowHeader(const std::string& image, const std::string& totals) override;
    void PlaySound(bool good) override;
    void SetRunning(bool running) override;
    void ShowProblem(const std::string& text) override;
    void ShowNotice(const std::string& text) override;

    // For the tests.
    CStationDesk& Desk() { return m_desk; }
    std::vector<CStationTile*> Tiles() const { return m_tiles; }
    QString Totals() const;
    QStringList CheckedPorts() const;
    QListWidget* PortList() const { return m_ports; }
    int SoundsPlayed() const { return m_soundsPlayed; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void CreateControls();
    void ListPorts(const std::vector<std::string>& checked);
    void FindBoxes();
    // The port typed beside the list, checked.
    void AddPort();
    void ChooseImage();
    // True when nothing is being written, or the operator agreed to cut it.
    bool MayCut();
    void Repaint();

    Options m_options;  // what the command line gave: the simulated boxes among it
    CStationDesk m_desk;
    CStationSound m_sound;
    QLineEdit* m_image = nullptr;
    QPushButton* m_chooseImage = nullptr;
    QListWidget* m_ports = nullptr;
    QPushButton* m_findBoxes = nullptr;
    QLineEdit* m_newPort = nullptr;
    QPushButton* m_addPort = nullptr;
    QCheckBox* m_verify = nullptr;
    QSpinBox* m_count = nullptr;
    QLineEdit* m_report = nullptr;
    QCheckBox* m_soundOn = nullptr;
    QPushButton* m_start = nullptr;
    QPushButton* m_stop = nullptr;
    QLabel* m_imageLine = nullptr;
    QLabel* m_totalsLine = nullptr;
    QLabel* m_notice = nullptr;
    QGridLayout* m_tileGrid = nullptr;
    std::vector<CStationTile*> m_tiles;
    std::vector<TileLook> m_looks;  // the latest of each box
    std::vector<bool> m_dirty;      // changed since the tile was last drawn
    QTimer m_repaint;               // ten times a second, while a tile waits
    QTimer m_clock;                 // once a second: elapsed time and rate
    bool m_closeWhenEnded = false;
    int m_soundsPlayed = 0;
};
