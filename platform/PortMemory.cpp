// The remembered ports in the window's settings (QSettings: on Linux
// ~/.config/cartloader/cartloader.conf), under "ports/com1" and "ports/com2".
#include "platform/PortMemory.h"

#include <QSettings>
#include <QString>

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
