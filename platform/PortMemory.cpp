// The remembered ports in the window's settings (QSettings: on Linux
// ~/.config/cartloader/cartloader.conf), under "ports/com1" and "ports/com2";
// the station window's under "station/ports".
#include "platform/PortMemory.h"

#include <QSettings>
#include <QString>
#include <QStringList>

#include "app/DialogView.h"

namespace {

QString Key(int button) {
    return button == IDC_COM2 ? QStringLiteral("ports/com2") : QStringLiteral("ports/com1");
}

}  // namespace

RememberedPorts LoadRememberedPorts() {
    const QSettings settings;
    return {settings.value(Key(IDC_COM1)).toString().toStdString(),
            settings.value(Key(IDC_COM2)).toString().toStdString()};
}

void RememberPort(int button, const std::string& name) {
    QSettings settings;
    settings.setValue(Key(button), QString::fromStdString(name));
    settings.sync();  // the next start finds it even if this run ends abruptly
}

std::vector<std::string> LoadStationPorts() {
    const QSettings settings;
    std::vector<std::string> ports;
    for (const QString& port : settings.value(QStringLiteral("station/ports")).toStringList()) {
        ports.push_back(port.toStdString());
    }
    return ports;
}

void RememberStationPorts(const std::vector<std::string>& ports) {
    QStringList list;
    for (const std::string& port : ports) list.append(QString::fromStdString(port));
    QSettings settings;
    settings.setValue(QStringLiteral("station/ports"), list);
    settings.sync();
}
