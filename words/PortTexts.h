// What the command line and the station say about ports: the marks after a
// device's names, what a search tried, why a device did not open, an adapter
// that slows every block; the help about the ports of each system.
#pragma once

#include "words/Words.h"

// clang-format off
#define CARTLOADER_PORT_TEXTS(X) \
    X(LatencyTimerMark, "(latency timer {1} ms)", "（延迟计时器 {1} 毫秒）") \
    X(BluetoothMark,   "(Bluetooth, not searched)", "（蓝牙，不查找）") \
    X(ConsoleMark,     "(console, not searched)", "（控制台，不查找）") \
    X(ABoxAnswers,     "a box answers",           "有下载器应答") \
    X(SomethingElse,   "something else answered", "应答的不是下载器") \
    X(NoSuchDevice,    "no such device",          "没有此设备") \
    X(NoSuchPort,      "no such port",            "没有此串口") \
    X(InUse,           "in use by another program", "正被其他程序占用") \
    X(InUseOrDenied,   "in use by another program (or access denied)", "正被其他程序占用（或无权访问）") \
    X(AProgram,        "a program",               "某个程序") \
    X(Holder,          "{1} (pid {2})",           "{1}（进程号 {2}）") \
    X(NoPermission, \
      "no permission: the user must be in the '{1}' group (sudo usermod -aG {1} $USER, then log in again)", \
      "没有权限：用户必须属于 '{1}' 组（sudo usermod -aG {1} $USER，然后重新登录）") \
    X(CannotBeOpened,  "cannot be opened",        "无法打开") \
    X(SlowAdapterUnix, \
      "{1}: the adapter's latency timer is {2} ms, which slows every block; to lower it: " \
      "echo 1 | sudo tee /sys/class/tty/{3}/device/latency_timer", \
      "{1}：适配器的延迟计时器为 {2} 毫秒，会减慢每一块的传输；降低方法：" \
      "echo 1 | sudo tee /sys/class/tty/{3}/device/latency_timer") \
    X(SlowAdapterWindows, \
      "{1}: the adapter's latency timer is {2} ms, which slows every block; to lower it: Device " \
      "Manager, the port's Properties, Port Settings, Advanced, Latency Timer: 1 ms", \
      "{1}：适配器的延迟计时器为 {2} 毫秒，会减慢每一块的传输；降低方法：设备管理器，" \
      "该端口的属性，端口设置，高级，延迟计时器：1 毫秒") \
    X(PortNameHintUnix, " (COM1, COM2 or a device path)", "（COM1、COM2 或设备路径）") \
    X(PortNameHintWindows, " (COM1 to COM255, or \\\\.\\COMn)", "（COM1 至 COM255，或 \\\\.\\COMn）") \
    X(PortOptionUnix, \
      "COM1 (default), COM2 or a device path such as /dev/ttyUSB0. COM1 and COM2 open " \
      "$CARTLOADER_COM1 and $CARTLOADER_COM2, by default /dev/ttyS0 and /dev/ttyS1.\n" \
      "auto: ask every serial device at once whether a box answers (80 00, 500 ms) and " \
      "use the one where one does\n" \
      "all: every serial device where a box answers (download, probe)", \
      "COM1（默认）、COM2 或设备路径，如 /dev/ttyUSB0。COM1 和 COM2 打开 " \
      "$CARTLOADER_COM1 和 $CARTLOADER_COM2，默认为 /dev/ttyS0 和 /dev/ttyS1。\n" \
      "auto：同时询问所有串口设备是否有下载器应答（80 00，500 毫秒），使用应答的那一个\n" \
      "all：所有有下载器应答的串口设备（download、probe）") \
    X(PortOptionWindows, \
      "COM1 (default), COM2, any COMn up to COM255, or \\\\.\\COMn.\n" \
      "auto: ask every COM port at once whether a box answers (80 00, 500 ms) and use " \
      "the one where one does\n" \
      "all: every COM port where a box answers (download, probe)", \
      "COM1（默认）、COM2、直到 COM255 的任一 COMn，或 \\\\.\\COMn。\n" \
      "auto：同时询问所有 COM 端口是否有下载器应答（80 00，500 毫秒），使用应答的那一个\n" \
      "all：所有有下载器应答的 COM 端口（download、probe）") \
    X(PortsHelpUnix, \
      "Lists the serial devices present (/dev/ttyS*, /dev/ttyUSB*, /dev/ttyACM*) with\n" \
      "their stable names under /dev/serial/by-id, and the devices that COM1 and COM2\n" \
      "open ($CARTLOADER_COM1 and $CARTLOADER_COM2).", \
      "列出现有的串口设备（/dev/ttyS*、/dev/ttyUSB*、/dev/ttyACM*）及其在\n" \
      "/dev/serial/by-id 下的固定名称，以及 COM1 和 COM2 打开的设备\n" \
      "（$CARTLOADER_COM1 和 $CARTLOADER_COM2）。") \
    X(PortsHelpWindows, \
      "Lists the COM ports present with their names from the device manager, and\n" \
      "whether COM1 and COM2 are there.", \
      "列出现有的 COM 端口及其在设备管理器中的名称，\n" \
      "以及 COM1 和 COM2 是否存在。")
// clang-format on

enum class PortText { CARTLOADER_PORT_TEXTS(CARTLOADER_PHRASE_ID) };

// Texts that differ by system come as pairs of rows ending in Unix and Windows, and both are in
// the table on either system, so the enum and the size are the same everywhere. The rows of a pair
// need not take the same arguments: SlowAdapterUnix has a {3}, the device's name within
// /sys/class/tty, while SlowAdapterWindows stops at {2}. NoPermission uses {1} twice, for the
// group's name in the sentence and again in the command to type.
template <>
struct Catalogue<PortText> {
    // Counted from the rows, as the bound of phrases below. A comma outside the quotes would split
    // a row into too many arguments; commas inside the quotes, and texts made of several adjacent
    // literals, do no harm.
    static constexpr std::size_t size = 0 CARTLOADER_PORT_TEXTS(CARTLOADER_PHRASE_COUNT);
    // The rows are filled in by words/PortTexts.cpp. Backslashes are doubled in the literals, so
    // "\\\\.\\COMn" is shown as \\.\COMn. Some rows are whole messages and others are parts:
    // Holder, "{1} (pid {2})", names a process, with AProgram as words for one without a name, and
    // the two PortNameHint rows open with a space in English but not in Chinese.
    static const Phrase phrases[size];
};
