/*
 * Builds the station window in Qt and links it to m_controller. Clicks, drops and the closing of
 * the window go to the controller as requests; the set-up is read out of the controls, and run
 * state, tiles, totals and notices come back through the Show methods. Tile changes are not drawn
 * at once: they collect in m_contents and m_dirty, and a timer of 100 ms draws the latest of each.
 * What may be clicked follows from m_runState and m_searching in one place, EnableControls. Work
 * meant for the window's thread enters through PostToUi.
 */
#include "platform/StationWindow.h"
#include "platform/QtText.h"

#include "commandline/SimulatedBoxes.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QAction>
#include <QRegularExpression>
#include <QSpinBox>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "core/PortWords.h"
#include "platform/PortMemory.h"
#include "platform/StationMemory.h"
#include "platform/StationTile.h"
#include "protocol/PortDiscovery.h"
#include "serial/PortList.h"
#include "serial/SerialPort.h"
#include "station/TileGrid.h"
#include "station/WindowPorts.h"
#include "words/WindowTexts.h"

namespace {

QString Say8(WindowText id) {
    const std::string_view text = Say(id);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The name a screen reader gives a control: its label without the "&"
// that marks the mnemonic ("开始(&S)" → "开始").
QString Spoken(const QString& label) {
    QString name = label;
    // The bracketed form goes first and whole; with the "&" already gone, "(S)" would no longer
    // match and would stay in the name. What is left is the plain form, "S&ound", which becomes
    // "Sound".
    name.remove(QRegularExpression(QStringLiteral("\\(&.\\)")));
    return name.remove(QLatin1Char('&'));
}

// The tiles, in the grid that fits the area's shape and their number.
class CTileArea : public QWidget {
public:
    explicit CTileArea(QWidget* parent) : QWidget(parent) {}
    // Lays the tiles out again from the area's present size. It runs on each resize, and MakeTiles
    // calls it too, since new tiles in an area of unchanged size bring no resize event.
    void Place() {
        // Direct children only, in the order they were created, so the i-th cell goes to the i-th
        // box.
        const QList<QWidget*> tiles = findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
        const TileRect area{0, 0, width(), height()};
        const TileGrid grid = GridFor(static_cast<size_t>(tiles.size()), area, kGap);
        for (qsizetype i = 0; i < tiles.size(); ++i) {
            const TileRect at = grid.At(static_cast<size_t>(i), area);
            tiles[i]->setGeometry(at.x, at.y, at.width, at.height);
        }
    }

protected:
    void resizeEvent(QResizeEvent*) override { Place(); }

private:
    static constexpr int kGap = 8;
};

}  // namespace

CStationWindow::CStationWindow(const Options& options, QWidget* parent)
    : QWidget(parent), m_options(options) {
    const QString title = Say8(WindowText::Title);
    setWindowTitle(options.sim.enabled ? Qt8(Say(WindowText::SimulatedTitle, title.toStdString())) : title);
    setAcceptDrops(true);
    // The controls have to exist before the options are put into them below.
    CreateControls();
    m_image->setText(Qt8(options.file));
    m_verify->setChecked(options.verify);
    // Held to the spin box's upper end before the cast, so a huge 64-bit count cannot wrap into a
    // wrong int: 5000000 shows as 1000000.
    m_count->setValue(static_cast<int>(std::min<uint64_t>(options.count, 1000000)));
    m_report->setText(Qt8(options.report));
    const bool search = options.portChoice != PortChoice::Named;
    ListPorts(PortsCheckedAtOpen(options.ports, search, LoadStationPorts()));
    // Only the interval is set here; ShowTile starts the timer when there is something to draw.
    m_repaint.setInterval(100);
    connect(&m_repaint, &QTimer::timeout, this, &CStationWindow::Repaint);
    m_clock.setInterval(1000);
    // Runs from the start of a run until the state is Ready again; ShowRunState switches it.
    connect(&m_clock, &QTimer::timeout, this, [this] { m_controller.Tick(); });
    // Where the window was when it last closed, maximised if it was.
    resize(1100, 760);
    const std::string place = LoadStationPlace();
    // Replaces the size set above; with no place kept, 1100 by 760 stands.
    if (!place.empty()) restoreGeometry(QByteArray::fromStdString(place));
    // Added to the state just restored, so a maximised window is maximised again when it leaves
    // full screen.
    if (options.fullScreen) setWindowState(windowState() | Qt::WindowFullScreen);
    EnableControls();
    // Last, when the controls, the port list and the timers are ready for what the search reports.
    if (search) m_controller.FindBoxes();
}

CStationWindow::~CStationWindow() = default;

void CStationWindow::CreateControls() {
    // The parent of all that folds away during a run. Start, Stop and the lines under them belong
    // to the window itself and stay in sight.
    m_setup = new QWidget(this);
    // A label whose mnemonic takes the focus to `field`; the field is
    // called by the label's words.
    const auto label = [this](WindowText id, QWidget* field) {
        auto* text = new QLabel(Say8(id), m_setup);
        text->setBuddy(field);
        field->setAccessibleName(Spoken(text->text()));
        return text;
    };
    const auto button = [](QPushButton* pushButton) {
        pushButton->setAccessibleName(Spoken(pushButton->text()));
        return pushButton;
    };

    m_image = new QLineEdit(m_setup);
    m_image->setPlaceholderText(tr("the image to write into every cartridge"));
    m_chooseImage = new QPushButton(QStringLiteral("…"), m_setup);
    m_chooseImage->setAccessibleName(Say8(WindowText::ChooseImage));
    m_chooseImage->setToolTip(Say8(WindowText::ChooseImage));
    connect(m_chooseImage, &QPushButton::clicked, this, &CStationWindow::ChooseImage);
    auto* imageRow = new QHBoxLayout;
    imageRow->addWidget(m_image, 1);
    imageRow->addWidget(m_chooseImage);

    m_ports = new QListWidget(m_setup);
    m_ports->setMaximumHeight(120);
    m_findBoxes = button(new QPushButton(Say8(WindowText::FindBoxes), m_setup));
    m_findBoxes->setObjectName(QStringLiteral("findBoxes"));
    connect(m_findBoxes, &QPushButton::clicked, this, [this] { m_controller.FindBoxes(); });
    // A port that no search finds: a box on the network, or a device by its path.
    m_newPort = new QLineEdit(m_setup);
    m_newPort->setObjectName(QStringLiteral("newPort"));
    m_newPort->setAccessibleName(Say8(WindowText::NewPort));
    m_newPort->setPlaceholderText(tr("rfc2217://host:port, socket://host:port or a device"));
    m_addPort = button(new QPushButton(Say8(WindowText::AddPort), m_setup));
    m_addPort->setObjectName(QStringLiteral("addPort"));
    connect(m_addPort, &QPushButton::clicked, this, &CStationWindow::AddPort);
    connect(m_newPort, &QLineEdit::returnPressed, this, &CStationWindow::AddPort);
    auto* side = new QVBoxLayout;
    side->addWidget(m_findBoxes);
    side->addStretch(1);
    auto* addRow = new QHBoxLayout;
    addRow->addWidget(m_newPort, 1);
    addRow->addWidget(m_addPort);
    auto* portsColumn = new QVBoxLayout;
    portsColumn->addWidget(m_ports, 1);
    portsColumn->addLayout(addRow);
    auto* portsRow = new QHBoxLayout;
    portsRow->addLayout(portsColumn, 1);
    portsRow->addLayout(side);

    m_verify = new QCheckBox(tr("&Verify: read each cartridge back and compare"), m_setup);
    m_verify->setAccessibleName(Spoken(m_verify->text()));
    m_count = new QSpinBox(m_setup);
    m_count->setRange(0, 1000000);
    // Shown in place of the lowest value, so a count of 0 reads as these words.
    m_count->setSpecialValueText(Say8(WindowText::NoCount));
    m_report = new QLineEdit(m_setup);
    m_report->setPlaceholderText(tr("beside the image, dated"));
    m_soundOn = new QCheckBox(tr("S&ound when a cartridge is to be taken out"), m_setup);
    m_soundOn->setAccessibleName(Spoken(m_soundOn->text()));
    m_soundOn->setChecked(true);

    auto* form = new QFormLayout(m_setup);
    form->setContentsMargins(0, 0, 0, 0);
    form->addRow(label(WindowText::Image, m_image), imageRow);
    form->addRow(label(WindowText::Ports, m_ports), portsRow);
    form->addRow(QString(), m_verify);
    form->addRow(label(WindowText::Count, m_count), m_count);
    form->addRow(label(WindowText::Report, m_report), m_report);
    form->addRow(QString(), m_soundOn);

    m_start = button(new QPushButton(Say8(WindowText::Start), this));
    m_stop = button(new QPushButton(Say8(WindowText::Stop), this));
    m_start->setObjectName(QStringLiteral("start"));
    m_stop->setObjectName(QStringLiteral("stop"));
    connect(m_start, &QPushButton::clicked, this, [this] { StartRun(); });
    connect(m_stop, &QPushButton::clicked, this, &CStationWindow::StopRun);

    // Under the set-up, or alone while it is folded away: the image with
    // the set-up in one line, and the buttons.
    m_imageLine = new QLabel(this);
    m_imageLine->setObjectName(QStringLiteral("imageLine"));
    // A label asks for the width of its whole text; this lets the window be narrower than a long
    // image path.
    m_imageLine->setMinimumWidth(1);
    auto* summary = new QHBoxLayout;
    summary->addWidget(m_imageLine, 1);
    summary->addWidget(m_start);
    summary->addWidget(m_stop);
    m_totalsLine = new QLabel(this);
    m_totalsLine->setObjectName(QStringLiteral("totals"));
    QFont big = m_totalsLine->font();
    // Relative to the desktop's own size: 10 points become 15.
    big.setPointSizeF(big.pointSizeF() * 1.5);
    big.setBold(true);
    m_totalsLine->setFont(big);
    m_notice = new QLabel(this);
    m_notice->setObjectName(QStringLiteral("notice"));
    m_notice->setStyleSheet(QStringLiteral("color: #b3261e;"));
    m_notice->setWordWrap(true);
    m_otherReport = button(new QPushButton(Say8(WindowText::OtherReport), this));
    m_otherReport->setObjectName(QStringLiteral("otherReport"));
    // Appears only while ShowReportHeld says so.
    m_otherReport->setVisible(false);
    connect(m_otherReport, &QPushButton::clicked, this, [this] { m_controller.ChooseOtherReport(); });
    auto* noticeRow = new QHBoxLayout;
    noticeRow->addWidget(m_notice, 1);
    noticeRow->addWidget(m_otherReport, 0, Qt::AlignTop);

    m_tileArea = new CTileArea(this);
    m_tileArea->setAccessibleName(Say8(WindowText::Tiles));
    m_tileArea->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_tileArea->setMinimumSize(1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_setup);
    layout->addLayout(summary);
    layout->addWidget(m_totalsLine);
    layout->addLayout(noticeRow);
    layout->addWidget(m_tileArea, 1);

    // The keys: Tab through the set-up and the buttons in reading order; F11.
    QWidget* order[] = {m_image,  m_chooseImage, m_ports,   m_findBoxes, m_newPort, m_addPort, m_verify,
                        m_count,  m_report,      m_soundOn, m_start,     m_stop,    m_otherReport};
    // Each pair links one control to the next, so the order of the array is the order of the Tab
    // key. A new control needs its place there.
    for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
    auto* fullScreen = new QAction(tr("Full screen"), this);
    // F11, and the desktop's own key for it where that is another.
    QList<QKeySequence> keys{QKeySequence(Qt::Key_F11)};
    for (const QKeySequence& key : QKeySequence::keyBindings(QKeySequence::FullScreen)) {
        if (!keys.contains(key)) keys << key;
    }
    fullScreen->setShortcuts(keys);
    fullScreen->setShortcutContext(Qt::WindowShortcut);
    connect(fullScreen, &QAction::triggered, this, &CStationWindow::ToggleFullScreen);
    // The shortcut works only once the action belongs to a widget; the policy below also offers it
    // in the context menu.
    addAction(fullScreen);
    setContextMenuPolicy(Qt::ActionsContextMenu);
}

void CStationWindow::ToggleFullScreen() {
    if (isFullScreen()) {
        // Clears the one flag, so that a maximised window comes back maximised.
        setWindowState(windowState() & ~Qt::WindowFullScreen);
        return;
    }
    // Has to come before the change of state: in full screen RememberPlace keeps nothing.
    RememberPlace();  // the window as it is, for the next start
    setWindowState(windowState() | Qt::WindowFullScreen);
}

void CStationWindow::RememberPlace() {
    // A window closed in full screen opens as it was before.
    if (!isFullScreen()) RememberStationPlace(saveGeometry().toStdString());
}

// Builds the list anew: the ports present now, then those of `checked` that are not among them.
// Checks not named in `checked` are lost, so a caller that wants to keep them passes them in, as
// CheckPorts does.
void CStationWindow::ListPorts(const std::vector<std::string>& checked) {
    m_ports->clear();
    std::vector<std::string> listed;
    const auto add = [&](const std::string& path, const QString& text) {
        auto* item = new QListWidgetItem(text, m_ports);
        // The row's text may be a longer description, so the path that is opened travels in the
        // item's data.
        item->setData(Qt::UserRole, Qt8(path));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        const bool on = std::find(checked.begin(), checked.end(), path) != checked.end();
        item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
        listed.push_back(path);
    };
    for (const SerialDevice& device : PresentPorts()) add(device.path, Qt8(MenuLine(device)));
    // A port given or remembered that is not present now stays in the list.
    for (const std::string& port : checked) {
        // Looks in `listed`, which grows with each row, so a port named twice in `checked` still
        // gets one row.
        if (std::find(listed.begin(), listed.end(), port) == listed.end()) add(port, Qt8(port));
    }
}

QStringList CStationWindow::CheckedPorts() const {
    QStringList ports;
    for (int i = 0; i < m_ports->count(); ++i) {
        const QListWidgetItem* item = m_ports->item(i);
        if (item->checkState() == Qt::Checked) ports << item->data(Qt::UserRole).toString();
    }
    return ports;
}

void CStationWindow::AddPort() {
    std::string name = m_newPort->text().trimmed().toStdString();
    if (name.empty()) return;
    if (!NormalisePortName(name)) {
        // The text stays in the field to be corrected; it is cleared only after the port has been
        // added.
        ShowProblem(Say(WindowText::NotAPort, name));
        return;
    }
    CheckPorts({name});
    m_newPort->clear();
}

void CStationWindow::ChooseImage() {
    const QString filters = Say8(WindowText::ImageFiles) + QStringLiteral(";;") + Say8(WindowText::AllFiles);
    // Opens in the folder of the image named now. A cancelled dialog gives an empty path, and the
    // field keeps its text.
    const QString path = QFileDialog::getOpenFileName(this, QString(), QFileInfo(m_image->text()).path(), filters);
    if (!path.isEmpty()) m_image->setText(path);
}

bool CStationWindow::StartRun() {
    return m_controller.Start();
}

void CStationWindow::StopRun() {
    m_controller.RequestStop();
}

std::optional<RunSetup> CStationWindow::ReadSetup() {
    RunSetup setup;
    setup.image = m_image->text().toStdString();
    for (const QString& port : CheckedPorts()) setup.ports.push_back(port.toStdString());
    setup.verify = m_verify->isChecked();
    setup.count = static_cast<uint64_t>(m_count->value());
    setup.report = m_report->text().toStdString();
    setup.standIns = SimulatedStandIns(m_options.sim);
    return setup;
}

void CStationWindow::PostToUi(std::function<void()> fn) {
    // Queued calls to one object arrive in the order posted.
    QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

// Starts a run's tiles afresh, one for each port. m_tiles, m_contents and m_dirty get the same
// length and share the box number as index, which ShowTile and Repaint rely on.
void CStationWindow::MakeTiles(const std::vector<std::string>& ports) {
    // Deleting a tile also takes it out of the area's children, so Place finds only the new ones.
    for (CStationTile* tile : m_tiles) delete tile;
    m_tiles.clear();
    m_contents.assign(ports.size(), TileContent{});
    m_dirty.assign(ports.size(), false);
    for (size_t i = 0; i < ports.size(); ++i) {
        auto* tile = new CStationTile(m_tileArea);
        m_contents[i].port = ports[i];
        tile->Show(m_contents[i]);
        // A child made after its parent is on screen stays hidden until it is shown.
        tile->show();
        m_tiles.push_back(tile);
    }
    static_cast<CTileArea*>(m_tileArea)->Place();
}

void CStationWindow::ShowTile(size_t box, const TileContent& content) {
    // A box number beyond the present tiles is ignored.
    if (box >= m_contents.size()) return;
    m_contents[box] = content;
    m_dirty[box] = true;
    // Starting a running timer would set it back to the full 100 ms, and boxes that report more
    // often than that would keep it from ever firing. Several changes within one interval are
    // drawn once, as the last of them.
    if (!m_repaint.isActive()) m_repaint.start();
}

// Draws the tiles marked since the last call. The timer calls it, and so does ShowRunState at the
// end of a run. The timer stops only on a call that finds nothing marked, so it runs one interval
// past the last change.
void CStationWindow::Repaint() {
    bool drew = false;
    for (size_t i = 0; i < m_tiles.size(); ++i) {
        if (!m_dirty[i]) continue;
        m_tiles[i]->Show(m_contents[i]);
        m_dirty[i] = false;
        drew = true;
    }
    // Nothing changed for a tenth of a second: the timer rests until something does.
    if (!drew) m_repaint.stop();
}

void CStationWindow::ShowHeader(const std::string& image, const std::string& totals) {
    m_imageLine->setText(Qt8(image));
    m_totalsLine->setText(Qt8(totals));
}

QString CStationWindow::Totals() const {
    return m_totalsLine->text();
}

void CStationWindow::PlaySound(bool good) {
    if (!m_soundOn->isChecked()) return;
    // Counts only what was played with the box ticked.
    ++m_soundsPlayed;
    m_sound.Play(good);
}

// Running starts the clock and Ready stops it. In a state between the two it is left as it was, so
// a run that is ending still gets its ticks.
void CStationWindow::ShowRunState(RunState state) {
    m_runState = state;
    EnableControls();
    if (state == RunState::Running) {
        m_clock.start();
        return;
    }
    if (state == RunState::Ready) {
        m_clock.stop();
        // At once, without waiting for the timer's next turn.
        Repaint();  // the last state of every tile
    }
}

void CStationWindow::ShowSearching(bool searching) {
    m_searching = searching;
    EnableControls();
}

// Derives everything from m_runState and m_searching, so whoever changes one of them calls this
// afterwards. The set-up's visibility is asked relative to the window, because the constructor
// calls this before the window itself is on screen.
void CStationWindow::EnableControls() {
    const bool ready = m_runState == RunState::Ready;

    for (QWidget* control : std::initializer_list<QWidget*>{m_image, m_chooseImage, m_ports, m_newPort, m_addPort,
                                                              m_verify, m_count, m_report, m_start}) {
        control->setEnabled(ready);
    }
    // A search in progress blocks only a second search; the other controls stay open to the
    // operator.
    m_findBoxes->setEnabled(ready && !m_searching);
    m_stop->setEnabled(m_runState == RunState::Running);
    // While a run goes the set-up folds away: its line above the tiles says what it is.
    if (m_setup->isVisibleTo(this) != ready) {
        // Focus inside the part about to be hidden moves to Stop. Stop must have its enabled state
        // by now, as a disabled button takes no focus.
        if (!ready && m_setup->isAncestorOf(focusWidget())) m_stop->setFocus();
        m_setup->setVisible(ready);
    }
}

// Adds to the checks already made: with A and B checked, a call with B and C leaves A, B and C.
// The list is then rebuilt, so ports plugged in since the last time appear too.
void CStationWindow::CheckPorts(const std::vector<std::string>& ports) {
    std::vector<std::string> checked;
    for (const QString& port : CheckedPorts()) checked.push_back(port.toStdString());
    for (const std::string& port : ports) {
        if (std::find(checked.begin(), checked.end(), port) == checked.end()) checked.push_back(port);
    }
    ListPorts(checked);
}

void CStationWindow::RememberPorts(const std::vector<std::string>& ports) {
    RememberStationPorts(ports);
}

bool CStationWindow::AskYesNo(const std::string& question) {
    // No is the default button, so a hasty Return does not agree. Whatever is not Yes counts as
    // no.
    return QMessageBox::question(this, windowTitle(), Qt8(question), QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

void CStationWindow::CloseWindow() {
    // Goes through closeEvent like the operator's own click, so the controller is asked here as
    // well.
    close();
}

void CStationWindow::ShowProblem(const std::string& text) {
    // Modal: the call returns only when the message has been dismissed. ShowNotice is the way to
    // say something without stopping the operator.
    QMessageBox::warning(this, windowTitle(), Qt8(text));
}

void CStationWindow::ShowNotice(const std::string& text) {
    m_notice->setText(Qt8(text));
}

void CStationWindow::ShowReportHeld(bool held) {
    m_otherReport->setVisible(held);
}

std::optional<std::string> CStationWindow::ChooseReportFile(const std::string& current) {
    // Qt's own chooser, as everywhere; lines are added to a file that is
    // there, so nothing is asked about it.
    QFileDialog chooser(this, Say8(WindowText::ChooseReport), QFileInfo(Qt8(current)).path(),
                        Say8(WindowText::ReportFiles) + QStringLiteral(";;") + Say8(WindowText::AllFiles));
    chooser.setAcceptMode(QFileDialog::AcceptSave);
    chooser.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite);
    chooser.selectFile(Qt8(current));
    // Cancelled, or no file named: the caller gets nothing rather than the current path.
    if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty()) return std::nullopt;
    return chooser.selectedFiles().first().toStdString();
}

QString CStationWindow::Notice() const {
    return m_notice->text();
}

void CStationWindow::closeEvent(QCloseEvent* event) {
    // Otherwise the window closes once every box has ended and the cut
    // cartridges are reported, or stays when the operator keeps them writing.
    if (m_controller.RequestClose()) {
        // Only when the window really closes. If it closes from full screen, the place kept on
        // entering full screen stands.
        RememberPlace();
        event->accept();
    } else {
        event->ignore();
    }
}

void CStationWindow::dragEnterEvent(QDragEnterEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    // Just one file, on this machine, and no run going. Otherwise the drag is left unaccepted and
    // the desktop shows that it cannot be dropped here.
    if (!m_controller.Running() && urls.size() == 1 && urls.front().isLocalFile()) event->acceptProposedAction();
}

void CStationWindow::dropEvent(QDropEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    // Tested again, since a run may have started while the file was being dragged.
    if (m_controller.Running() || urls.size() != 1 || !urls.front().isLocalFile()) return;
    // Only fills the field, as typing would; the run still waits for Start.
    m_image->setText(urls.front().toLocalFile());
    event->acceptProposedAction();
}
