/*
 * Keeps a list view and m_ports in step, so that row i of the control is the port m_ports[i]. Rows
 * are only appended, one at a time to both, or all cleared together; the check marks live in the
 * control alone and are read back from it. Attach comes before everything else, since the other
 * calls work on the list it stores.
 */
#include "platform/StationPorts_win.h"

#include <commctrl.h>

#include "core/PortWords.h"
#include "text/WideText.h"
#include "serial/NetworkPort.h"
#include "serial/SerialPort.h"

namespace {

// Two spellings of one port: the same device path, or names that differ only in case, such as
// "com5" and "COM5".
bool SamePort(const std::string& a, const std::string& b) {
    return DevicePathFor(a) == DevicePathFor(b) || CompareStringOrdinal(WideFromUtf8(a).c_str(), -1,
                                                                        WideFromUtf8(b).c_str(), -1,
                                                                        TRUE) == CSTR_EQUAL;
}

}  // namespace

void CStationPorts::Attach(HWND list) {
    m_list = list;
    ListView_SetExtendedListViewStyle(m_list, LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
    LVCOLUMNW column{};
    column.mask = LVCF_WIDTH;
    column.cx = 100;
    ListView_InsertColumn(m_list, 0, &column);
}

void CStationPorts::Fill(const std::vector<SerialDevice>& present, const std::vector<std::string>& checked) {
    ListView_DeleteAllItems(m_list);
    m_ports.clear();
    for (const SerialDevice& device : present) AddRow(device.path, MenuLine(device));
    Check(checked);
    // Last, because a vertical scroll bar brought by the new rows narrows the client area.
    FitColumn();
}

void CStationPorts::Check(const std::vector<std::string>& ports) {
    for (const std::string& port : ports) {
        int row = RowOf(port);
        if (row < 0) {
            // A port on the network is never among the system's.
            AddRow(port, IsNetworkPortName(port) ? port : port + "  (not present)");
            row = static_cast<int>(m_ports.size()) - 1;
        }
        ListView_SetCheckState(m_list, row, TRUE);
    }
}

std::vector<std::string> CStationPorts::Checked() const {
    std::vector<std::string> ports;
    for (size_t i = 0; i < m_ports.size(); ++i) {
        if (ListView_GetCheckState(m_list, static_cast<int>(i))) ports.push_back(m_ports[i]);
    }
    return ports;
}

void CStationPorts::FitColumn() {
    RECT client{};
    GetClientRect(m_list, &client);
    ListView_SetColumnWidth(m_list, 0, client.right);
}

int CStationPorts::RowOf(const std::string& port) const {
    for (size_t i = 0; i < m_ports.size(); ++i) {
        if (SamePort(m_ports[i], port)) return static_cast<int>(i);
    }
    return -1;
}

void CStationPorts::AddRow(const std::string& port, const std::string& line) {
    std::wstring text = WideFromUtf8(line);
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    // The next free row, taken before the port joins m_ports below; a list view that sorts itself
    // would break the match.
    item.iItem = static_cast<int>(m_ports.size());
    item.pszText = text.data();
    ListView_InsertItem(m_list, &item);
    m_ports.push_back(port);
}
