// The station window (Qt): the set-up (image, ports, verify, count, report,
// sound), Start and Stop, the image and totals above a tile per box, and,
// while report lines cannot be written, the choice of another report file.
// While a run goes the set-up folds away to one line and the tiles get the
// window, in a grid that fits its shape (station/TileGrid.h); F11 fills the
// screen.
// The window keeps its place for the next start. The
// station and its rules are the controller's (CStationWindowController);
// this window only shows what it says and hands it the operator's set-up
// and clicks.
#pragma once

#include <QTimer>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "commandline/Options.h"
#include "platform/StationSound.h"
#include "station/StationWindowController.h"
#include "station/StationWindowView.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class CStationTile;

class CStationWindow : public QWidget, public IStationWindowView {
    Q_OBJECT

public:
    // The set-up as the command line gives it; the ports present listed, the
    // ones given (or else the remembered ones) checked; with --port auto or
    // all, a search checks those where boxes answer.
    explicit CStationWindow(const Options& options, QWidget* parent = nullptr);
    ~CStationWindow() override;

    // Start as the button does; false when the run did not start now (see
    // CStationWindowController::Start).
    bool StartRun();
    // Stop as the button does: asks first while a box is writing.
    void StopRun();
    // Full screen, or back to the window it was (F11).
    void ToggleFullScreen();

    // IStationWindowView.
    void PostToUi(std::function<void()> fn) override;
    std::optional<RunSetup> ReadSetup() override;
    void MakeTiles(const std::vector<std::string>& ports) override;
    void ShowTile(size_t box, const TileContent& content) override;
    void ShowHeader(const std::string& image, const std::string& totals) override;
    void PlaySound(bool good) override;
    void ShowRunState(RunState state) override;
    void ShowSearching(bool searching) override;
    void CheckPorts(const std::vector<std::string>& ports) override;
    void RememberPorts(const std::vector<std::string>& ports) override;
    void ShowProblem(const std::string& text) override;
    void ShowNotice(const std::string& text) override;
    void ShowReportHeld(bool held) override;
    std::optional<std::string> ChooseReportFile(const std::string& current) override;
    bool AskYesNo(const std::string& question) override;
    void CloseWindow() override;

    // For the tests.
    CStationWindowController& Controller() { return m_controller; }
    std::vector<CStationTile*> Tiles() const { return m_tiles; }
    QString Totals() const;
    QString Notice() const;
    QStringList CheckedPorts() const;
    QListWidget* PortList() const { return m_ports; }
    // The set-up's fields, shown only while no run goes.
    QWidget* SetupPanel() const { return m_setup; }
    QWidget* TileArea() const { return m_tileArea; }
    QPushButton* OtherReportButton() const { return m_otherReport; }
    int SoundsPlayed() const { return m_soundsPlayed; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void CreateControls();
    // Lists the ports present, then those of `checked` not among them, and
    // checks those of `checked`.
    void ListPorts(const std::vector<std::string>& checked);
    // The port typed beside the list, checked.
    void AddPort();
    void ChooseImage();
    void EnableControls();
    void Repaint();
    void RememberPlace();

    Options m_options;  // what the command line gave: the simulated boxes among it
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
    QPushButton* m_otherReport = nullptr;  // shown while report lines are held
    QWidget* m_setup = nullptr;
    QWidget* m_tileArea = nullptr;
    std::vector<CStationTile*> m_tiles;
    std::vector<TileContent> m_contents;  // the latest of each box
    std::vector<bool> m_dirty;            // changed since the tile was last drawn
    QTimer m_repaint;                     // ten times a second, while a tile waits
    QTimer m_clock;                       // once a second: elapsed time and rate
    RunState m_runState = RunState::Ready;
    bool m_searching = false;
    int m_soundsPlayed = 0;
    // Last: it goes first, its boxes and its search with it.
    CStationWindowController m_controller{*this};
};
