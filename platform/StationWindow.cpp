#include "platform/StationWindow.h"

#include "commandline/SimulatedBoxes.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "core/PortWords.h"
#include "platform/PortMemory.h"
#include "platform/StationTile.h"
#include "protocol/PortDiscovery.h"
#include "serial/PortList.h"
#include "serial/SerialPort.h"
#include "station/WindowPorts.h"

namespace {

constexpr int kColumns = 4;  // tiles in a row

QString Qt8(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

CStationWindow::CStationWindow(const Options& options, QWidget* parent)
    : QWidget(parent), m_options(options) {
    setWindowTitle(QStringLiteral("Cartridge Station"));
    setAcceptDrops(true);
    CreateControls();
    m_image->setText(Qt8(options.file));
    m_verify->setChecked(options.verify);
    m_count->setValue(static_cast<int>(std::min<uint64_t>(options.count, 1000000)));
    m_report->setText(Qt8(options.report));
    const bool search = options.portChoice != PortChoice::Named;
    ListPorts(PortsCheckedAtOpen(options.ports, search, LoadStationPorts()));
    m_repaint.setInterval(100);
    connect(&m_repaint, &QTimer::timeout, this, &CStationWindow::Repaint);
    m_clock.setInterval(1000);
    connect(&m_clock, &QTimer::timeout, this, [this] { m_controller.Tick(); });
    EnableControls();
    if (search) m_controller.FindBoxes();
}

CStationWindow::~CStationWindow() = default;

void CStationWindow::CreateControls() {
    m_image = new QLineEdit(this);
    m_image->setPlaceholderText(QStringLiteral("the image to write into every cartridge"));
    m_chooseImage = new QPushButton(QStringLiteral("…"), this);
    connect(m_chooseImage, &QPushButton::clicked, this, &CStationWindow::ChooseImage);
    auto* imageRow = new QHBoxLayout;
    imageRow->addWidget(m_image, 1);
    imageRow->addWidget(m_chooseImage);

    m_ports = new QListWidget(this);
    m_ports->setMaximumHeight(120);
    m_findBoxes = new QPushButton(QStringLiteral("Find boxes"), this);
    m_findBoxes->setObjectName(QStringLiteral("findBoxes"));
    connect(m_findBoxes, &QPushButton::clicked, this, [this] { m_controller.FindBoxes(); });
    // A port that no search finds: a box on the network, or a device by its path.
    m_newPort = new QLineEdit(this);
    m_newPort->setObjectName(QStringLiteral("newPort"));
    m_newPort->setPlaceholderText(QStringLiteral("rfc2217://host:port, socket://host:port or a device"));
    m_addPort = new QPushButton(QStringLiteral("Add"), this);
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

    m_verify = new QCheckBox(QStringLiteral("Read each cartridge back and compare"), this);
    m_count = new QSpinBox(this);
    m_count->setRange(0, 1000000);
    m_count->setSpecialValueText(QStringLiteral("no count"));
    m_report = new QLineEdit(this);
    m_report->setPlaceholderText(QStringLiteral("beside the image, dated"));
    m_soundOn = new QCheckBox(QStringLiteral("Sound when a cartridge is to be taken out"), this);
    m_soundOn->setChecked(true);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Image"), imageRow);
    form->addRow(QStringLiteral("Ports"), portsRow);
    form->addRow(QString(), m_verify);
    form->addRow(QStringLiteral("Stop after"), m_count);
    form->addRow(QStringLiteral("Report"), m_report);
    form->addRow(QString(), m_soundOn);

    m_start = new QPushButton(QStringLiteral("Start"), this);
    m_stop = new QPushButton(QStringLiteral("Stop"), this);
    connect(m_start, &QPushButton::clicked, this, [this] { StartRun(); });
    connect(m_stop, &QPushButton::clicked, this, &CStationWindow::StopRun);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_start);
    buttons->addWidget(m_stop);

    m_imageLine = new QLabel(this);
    m_totalsLine = new QLabel(this);
    QFont big = m_totalsLine->font();
    big.setPointSizeF(big.pointSizeF() * 1.5);
    big.setBold(true);
    m_totalsLine->setFont(big);
    m_notice = new QLabel(this);
    m_notice->setObjectName(QStringLiteral("notice"));
    m_notice->setStyleSheet(QStringLiteral("color: #b3261e;"));
    m_notice->setWordWrap(true);

    auto* tiles = new QWidget(this);
    m_tileGrid = new QGridLayout(tiles);
    auto* scroll = new QScrollArea(this);
    scroll->setWidget(tiles);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    layout->addWidget(m_imageLine);
    layout->addWidget(m_totalsLine);
    layout->addWidget(m_notice);
    layout->addWidget(scroll, 1);
    resize(1100, 760);
}

void CStationWindow::ListPorts(const std::vector<std::string>& checked) {
    m_ports->clear();
    std::vector<std::string> listed;
    const auto add = [&](const std::string& path, const QString& text) {
        auto* item = new QListWidgetItem(text, m_ports);
        item->setData(Qt::UserRole, Qt8(path));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        const bool on = std::find(checked.begin(), checked.end(), path) != checked.end();
        item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
        listed.push_back(path);
    };
    for (const SerialDevice& device : PresentPorts()) add(device.path, Qt8(MenuLine(device)));
    // A port given or remembered that is not present now stays in the list.
    for (const std::string& port : checked) {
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
        ShowProblem("not a port: " + name);
        return;
    }
    CheckPorts({name});
    m_newPort->clear();
}

void CStationWindow::ChooseImage() {
    const QString path = QFileDialog::getOpenFileName(this, QString(), QFileInfo(m_image->text()).path());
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

void CStationWindow::MakeTiles(const std::vector<std::string>& ports) {
    for (CStationTile* tile : m_tiles) delete tile;
    m_tiles.clear();
    m_contents.assign(ports.size(), TileContent{});
    m_dirty.assign(ports.size(), false);
    auto* parent = m_tileGrid->parentWidget();
    for (size_t i = 0; i < ports.size(); ++i) {
        auto* tile = new CStationTile(parent);
        m_contents[i].port = ports[i];
        tile->Show(m_contents[i]);
        m_tileGrid->addWidget(tile, static_cast<int>(i) / kColumns, static_cast<int>(i) % kColumns);
        m_tiles.push_back(tile);
    }
}

void CStationWindow::ShowTile(size_t box, const TileContent& content) {
    if (box >= m_contents.size()) return;
    m_contents[box] = content;
    m_dirty[box] = true;
    if (!m_repaint.isActive()) m_repaint.start();
}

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
    ++m_soundsPlayed;
    m_sound.Play(good);
}

void CStationWindow::ShowRunState(RunState state) {
    m_runState = state;
    EnableControls();
    if (state == RunState::Running) {
        m_clock.start();
        return;
    }
    if (state == RunState::Ready) {
        m_clock.stop();
        Repaint();  // the last state of every tile
    }
}

void CStationWindow::ShowSearching(bool searching) {
    m_searching = searching;
    EnableControls();
}

void CStationWindow::EnableControls() {
    const bool ready = m_runState == RunState::Ready;
    for (QWidget* control : std::initializer_list<QWidget*>{m_image, m_chooseImage, m_ports, m_newPort, m_addPort,
                                                              m_verify, m_count, m_report, m_start}) {
        control->setEnabled(ready);
    }
    m_findBoxes->setEnabled(ready && !m_searching);
    m_stop->setEnabled(m_runState == RunState::Running);
}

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
    return QMessageBox::question(this, windowTitle(), Qt8(question), QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

void CStationWindow::CloseWindow() {
    close();
}

void CStationWindow::ShowProblem(const std::string& text) {
    QMessageBox::warning(this, windowTitle(), Qt8(text));
}

void CStationWindow::ShowNotice(const std::string& text) {
    m_notice->setText(Qt8(text));
}

QString CStationWindow::Notice() const {
    return m_notice->text();
}

void CStationWindow::closeEvent(QCloseEvent* event) {
    // Otherwise the window closes once every box has ended and the cut
    // cartridges are reported, or stays when the operator keeps them writing.
    if (m_controller.RequestClose()) {
        event->accept();
    } else {
        event->ignore();
    }
}

void CStationWindow::dragEnterEvent(QDragEnterEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    if (!m_controller.Running() && urls.size() == 1 && urls.front().isLocalFile()) event->acceptProposedAction();
}

void CStationWindow::dropEvent(QDropEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    if (m_controller.Running() || urls.size() != 1 || !urls.front().isLocalFile()) return;
    m_image->setText(urls.front().toLocalFile());
    event->acceptProposedAction();
}
