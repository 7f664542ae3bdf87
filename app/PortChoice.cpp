// A port button's menu: another port for the button, or the port where a box
// answers.
#include <string>
#include <utility>

#include "app/LoaderDlg.h"
#include "app/PortMenuText.h"
#include "core/Texts.h"
#include "app/WindowOptions.h"
#include "core/PortWords.h"
#include "protocol/PortDiscovery.h"
#include "serial/PortList.h"

void CLoaderDlg::ChoosePort(int button, std::string name) {
    if (m_loader.Mode() != MODE_IDLE) return;
    const int index = button == IDC_COM2 ? 1 : 0;
    // Stored before OnCom1 or OnCom2 runs, because OpenSelectedPort reads the name from here. The
    // button keeps the new name even if the port then fails to open.
    m_portNames[index] = std::move(name);
    m_portCaptions[index] = PortCaption(m_portNames[index]);
    m_view.SetControlText(button, m_portCaptions[index]);
    m_view.CheckRadio(button);
    if (index == 0) {
        OnCom1();
    } else {
        OnCom2();
    }
}

bool CLoaderDlg::FindBoxFor(int button) {
    if (m_loader.Mode() != MODE_IDLE) return false;
    // Our own port would answer "in use" to the search.
    ClosePort();
    for (const PortAnswer& answer : AskPorts(DiscoveryCandidates())) {
        if (!answer.answered) continue;
        // The first answer in the list wins. The result is true from here on, even if the port
        // then fails to open.
        ChoosePort(button, answer.port);
        return true;
    }
    m_view.ShowMessageBox(text::kNoBoxFound);
    // ChoosePort has not run, so m_portIndex and the names still describe the earlier selection.
    OpenSelectedPort(m_portIndex);
    return false;
}

void CLoaderDlg::ShowPortToolTip(int port) {
    const int button = port == 0 ? IDC_COM1 : IDC_COM2;
    const std::string& name = m_portNames[port == 0 ? 0 : 1];
    std::string tip = DevicePathFor(name);
    // Overwritten at each successful open, so an adapter without a readable timer clears the value
    // of the one before, and the tip is then the device path alone.
    m_adapterLatency = AdapterLatencyTimer(name);
    if (const auto timer = m_adapterLatency) {
        tip += std::string("\n") + text::kLatencyTimerIs + std::to_string(*timer) + text::kMilliseconds;
        if (*timer > kSlowLatencyTimerMs) tip += text::kSlowsEveryBlock;
    }
    m_view.SetControlToolTip(button, tip);
}

std::string PortMenuText(const SerialDevice& device) {
    std::string line = MenuNames(device);
    // Tests whether a value is there, not its size: a timer of 0 is still shown.
    if (device.latencyTimerMs) {
        line += std::string("  （") + text::kLatencyTimer + std::to_string(*device.latencyTimerMs) +
                text::kMilliseconds + "）";
    }
    if (device.bluetooth) line += std::string("  ") + text::kBluetoothMark;
    if (device.console) line += std::string("  ") + text::kConsoleMark;
    return line;
}
