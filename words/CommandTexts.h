// The command line's own words: its help, its messages and the words of bad
// usage. The log's lines on standard output are the loader's (core/).
#pragma once

#include "words/Words.h"

// clang-format off
#define CARTLOADER_COMMAND_TEXTS(X) \
    X(Options,         "options",                 "选项") \
    X(Testing,         "testing options (a simulated box instead of the hardware)", \
                       "测试选项（用模拟下载器代替硬件）") \
    X(Commands,        "commands",                "命令") \
    X(UsageLabel,      "usage",                   "用法") \
    X(ArgumentsLabel,  "arguments",               "参数") \
    X(CommandLabel,    "COMMAND",                 "命令") \
    X(OptionsLabel,    "OPTIONS",                 "选项") \
    X(HelpFlag,        "print this help",         "显示本帮助") \
    X(VersionFlag,     "print the version",       "显示版本") \
    X(LanguageOption,  "the language of the program's words: zh (Chinese) or en (English); by " \
                       "default the system's (LANGUAGE, LC_ALL, LC_MESSAGES, LANG)", \
                       "程序文字的语言：zh（中文）或 en（英文）；默认跟随系统（LANGUAGE、LC_ALL、LC_MESSAGES、LANG）") \
    X(LanguageHint,    " (zh or en)",             "（zh 或 en）") \
    X(Overview, \
      "Writes an image into the cartridge of a downloader box, reads a cartridge back\n" \
      "and finds the ports, from a terminal. What the loader window would show in\n" \
      "its log pane goes to standard output, one line each.", \
      "在终端中把映像写入下载器中的卡盒、读出卡盒、查找串口。\n" \
      "下载工具窗口日志框中显示的内容逐行输出到标准输出。") \
    X(OverviewFooter, \
      "'{1} COMMAND --help' tells more about each command;\n" \
      "'{1} --version' prints the version.\n" \
      "\n" \
      "exit status: 0 done; 1 a transfer failed or a port cannot be opened;\n" \
      "2 bad usage or an image that cannot be read; 130 interrupted (Ctrl-C),\n" \
      "143 terminated, 129 the terminal closed: each stops the transfers as Ctrl-C does.", \
      "'{1} 命令 --help' 显示各命令的详细说明；\n" \
      "'{1} --version' 显示版本。\n" \
      "\n" \
      "退出状态：0 完成；1 传输失败或串口无法打开；\n" \
      "2 用法错误或映像无法读取；130 被中断（Ctrl-C），\n" \
      "143 被终止，129 终端已关闭：这几种情况都像 Ctrl-C 一样停止传输。") \
    X(Probe, \
      "find the box and tell which cartridge is inserted\n" \
      "\n" \
      "Opens the port, asks whether the downloader box is there (80 00), then which\n" \
      "cartridge is inserted (81 00, closed with 8F 01), and prints the log lines of\n" \
      "both answers.", \
      "查找下载器并显示插入的是哪种卡盒\n" \
      "\n" \
      "打开串口，询问下载器是否在线（80 00），再询问插入的是哪种卡盒\n" \
      "（81 00，以 8F 01 结束），并输出两次应答的日志行。") \
    X(Download, \
      "write IMAGE into the cartridge (--verify reads it back)\n" \
      "\n" \
      "Writes IMAGE into the cartridge, as \"打开文件\" and \"下载\" in the window do:\n" \
      "the box identifies the cartridge, erases it and takes the image block by\n" \
      "block. Standard output gets the log lines from the image's path on. When\n" \
      "standard error is a terminal, a progress line shows there.\n" \
      "\n" \
      "With several --port options every box gets the same image at the same time;\n" \
      "each line then starts with its port in brackets, and a summary ends the run.\n" \
      "Ctrl-C stops the transfers as \"退出\" does in the window.", \
      "把 IMAGE 写入卡盒（--verify 写完后读回校验）\n" \
      "\n" \
      "与窗口中的“打开文件”和“下载”相同：下载器识别卡盒、擦除，\n" \
      "再逐块写入映像。标准输出从映像路径开始输出日志行。\n" \
      "标准错误是终端时，在那里显示进度行。\n" \
      "\n" \
      "给出多个 --port 时，各下载器同时写入同一映像；每行以方括号中的\n" \
      "串口开头，结束时输出汇总。Ctrl-C 像窗口中的“退出”一样停止传输。") \
    X(Upload, \
      "read the cartridge into FILE\n" \
      "\n" \
      "Reads the inserted cartridge into FILE, as \"上传\" does in the window. The\n" \
      "data goes into FILE.part first, which takes the name FILE only when the\n" \
      "cartridge has been read completely: a failed or interrupted upload leaves\n" \
      "FILE as it was (or absent). A FILE.part that a killed run left behind is\n" \
      "used again; while another upload writes FILE.part, or when FILE cannot be\n" \
      "replaced (read-only, held by another program), the upload does not start.\n" \
      "Should FILE.part not take the name FILE at the end, the log says where the\n" \
      "data is; it is never removed then.", \
      "把卡盒读出到 FILE\n" \
      "\n" \
      "与窗口中的“上传”相同，读出插入的卡盒。数据先写入 FILE.part，\n" \
      "整个卡盒读完后才改名为 FILE：上传失败或被中断时 FILE 保持原样\n" \
      "（或不存在）。被强行结束的运行留下的 FILE.part 会继续使用；\n" \
      "另一个上传正在写 FILE.part，或 FILE 无法替换（只读、被其他程序\n" \
      "占用）时，不开始上传。若最后 FILE.part 未能改名为 FILE，日志会\n" \
      "说明数据在哪里，这时它不会被删除。") \
    X(Ports,           "list the serial devices and what COM1 and COM2 open", \
                       "列出串口设备以及 COM1 和 COM2 打开的设备") \
    X(Station, \
      "write IMAGE into every cartridge put into any box, until stopped\n" \
      "\n" \
      "A production station: each box on its own, again and again, waits for a\n" \
      "cartridge (asking the box every 150 ms: 81 00, closed with 8F 01), writes\n" \
      "IMAGE into it (with --verify reads it back and compares), shows the result\n" \
      "and waits until that cartridge is taken out: a cartridge is new only once the\n" \
      "slot was seen empty or holding another kind. A cartridge that is not a\n" \
      "sub-card, or that IMAGE does not fit, is reported and not written; a box that\n" \
      "stops answering is reported and asked again until it answers; a box whose\n" \
      "port is gone (or not there yet) is opened again by its name once it is back.\n" \
      "A slow or failing box holds up no other. Once IMAGE changes, no new\n" \
      "cartridge is started.\n" \
      "\n" \
      "Standard output gets the log lines, each after its port in brackets. On a\n" \
      "terminal, standard error shows one live line per box (put in, writing 37 %,\n" \
      "verifying, take out ✓, take out ✗ with its reason, unplugged, and the\n" \
      "counts); otherwise it gets one line per event. Ctrl-C stops: transfers under\n" \
      "way are cancelled as \"退出\" does, and a summary per box and in total is\n" \
      "printed.\n" \
      "\n" \
      "A report line that cannot be written (a full disk, a file or disk made\n" \
      "read-only, a share gone) is kept, with every later one, and they are tried\n" \
      "again every 2 seconds and written in order as soon as they can be; meanwhile\n" \
      "no new cartridge is started, and standard error says why. A line goes into\n" \
      "the report whole or not at all; a torn last line that a crash left in it is\n" \
      "cut off at the start. Lines that no file took at the end follow the summary\n" \
      "on standard output.\n" \
      "exit status: 0 every cartridge written was good; 1 one was not (or the image\n" \
      "changed); 130 stopped by Ctrl-C during a transfer; 3 report lines that no\n" \
      "file took, whatever else.", \
      "把 IMAGE 写入插入任一下载器的每个卡盒，直到停止\n" \
      "\n" \
      "生产工位：每个下载器各自反复地等待卡盒（每 150 毫秒询问一次：\n" \
      "81 00，以 8F 01 结束），写入 IMAGE（加 --verify 时读回比较），\n" \
      "显示结果，并等待该卡盒被取出：只有看到卡槽空了或换了另一种卡盒，\n" \
      "才算新卡盒。不是子卡或放不下 IMAGE 的卡盒只报告、不写入；\n" \
      "不再应答的下载器会被报告，并一直询问到它应答为止；串口消失\n" \
      "（或尚未出现）的下载器在回来后按名称重新打开。慢的或出错的\n" \
      "下载器不会耽误其他下载器。IMAGE 一旦改变，不再开始新的卡盒。\n" \
      "\n" \
      "标准输出输出日志行，每行前面是方括号中的串口。在终端上，标准错误\n" \
      "为每个下载器显示一行实时状态（请插卡、正在写入 37 %、正在校验、\n" \
      "请取卡 ✓、请取卡 ✗ 及原因、下载器已拔出，以及计数）；否则每个事件\n" \
      "输出一行。Ctrl-C 停止：正在进行的传输像“退出”一样取消，并输出\n" \
      "每个下载器和总计的汇总。\n" \
      "\n" \
      "无法写入的报告行（磁盘已满、文件或磁盘变为只读、共享已断开）连同\n" \
      "其后的各行都会保留，每 2 秒重试一次，一旦可以写入就按顺序写入；\n" \
      "在此期间不开始新的卡盒，标准错误说明原因。每行报告要么完整写入，\n" \
      "要么不写；崩溃留在报告末尾的残缺行在启动时截去。结束时仍没有文件\n" \
      "接收的行列在标准输出的汇总之后。\n" \
      "退出状态：0 写入的卡盒全部合格；1 有不合格的（或映像改变）；130 在\n" \
      "传输中被 Ctrl-C 停止；3 有报告行没有写入任何文件（优先于其他状态）。") \
    X(StationWindowOverview, \
      "The production station in a window: every cartridge put into any box is\n" \
      "written with IMAGE, each box shown as a tile large enough to read from a few\n" \
      "steps away (put in, writing, take out ✓ or ✗, unplugged, and its counts).\n" \
      "Set up in the window, or here: with IMAGE, the ports and --start it starts at\n" \
      "once. The report file gets one JSON line per cartridge, as with\n" \
      "'cartloader-cli station --report'.", \
      "窗口中的生产工位：插入任一下载器的每个卡盒都写入 IMAGE，每个\n" \
      "下载器显示为一块几步之外也能看清的方块（请插卡、正在写入、\n" \
      "请取卡 ✓ 或 ✗、下载器已拔出，以及计数）。可在窗口中设置，也可\n" \
      "在这里设置：给出 IMAGE、串口和 --start 时立即开始。报告文件每个\n" \
      "卡盒一行 JSON，与 'cartloader-cli station --report' 相同。") \
    X(ImageArgument,   "the image file to write", "要写入的映像文件") \
    X(StationImageArgument, "the image file to write into each cartridge", "写入每个卡盒的映像文件") \
    X(FileArgument,    "the file to read the cartridge into", "读出卡盒所存的文件") \
    X(VerifyOption, \
      "afterwards read the cartridge back as far as IMAGE goes and compare it on the way; " \
      "prints \"verify: ok (N bytes)\" or the first offset that differs", \
      "写完后按 IMAGE 的长度读回卡盒并逐一比较；输出校验通过的字节数或第一个不同之处的偏移") \
    X(StationVerifyOption, "read each cartridge back after writing it and compare it", \
                       "每个卡盒写完后读回并比较") \
    X(StartOption,     "start at once (IMAGE and the ports given)", "立即开始（需给出 IMAGE 和串口）") \
    X(FullScreenOption, "fill the screen, as F11 does in the window", "全屏显示（同窗口中按 F11）") \
    X(ReportOption, \
      "append one JSON object per cartridge to FILE (time, port, image and its SHA-256, " \
      "cartridge, result, failure line and kind, seconds for write and verify), on the disk at once", \
      "每个卡盒向 FILE 追加一个 JSON 对象（时间、串口、映像及其 SHA-256、卡盒、结果、" \
      "失败行及失败类别、写入和校验的秒数），立即写到磁盘") \
    X(CountOption,     "stop after N good cartridges in all", "共写好 N 个合格卡盒后停止") \
    X(SimBoxesOption,  "N simulated boxes (with or without --port)", "N 个模拟下载器（可带或不带 --port）") \
    X(FromOne,         " (from 1)",               "（从 1 起）") \
    X(EitherAutoOrAll, "give either --port auto or --port all", "--port auto 和 --port all 只能给一个") \
    X(EmptyFileName,   "the file name is empty",  "文件名为空") \
    X(UploadOnePort,   "'upload' reads one box: give at most one --port", "'upload' 只读一个下载器：最多给一个 --port") \
    X(ChoiceAlone,     "--port {1} goes alone, without other ports", "--port {1} 只能单独给出，不能再给其他串口") \
    X(ChoiceNotSim,    "--port {1} finds real boxes; --sim makes its own", "--port {1} 查找真实的下载器；--sim 自己生成下载器") \
    X(NeedsSim,        "{1} needs --sim",         "{1} 需要 --sim") \
    X(OnlySimBoxes,    "--sim-fail-port {1}: there are only {2} simulated box(es)", \
                       "--sim-fail-port {1}：只有 {2} 个模拟下载器") \
    X(UnknownCommand,  "unknown command '{1}'",   "未知命令 '{1}'") \
    X(TakesNo,         "'{1}' takes no {2}",      "'{1}' 不接受 {2}") \
    X(BelongsTo,       "{1} belongs to {2}",      "{1} 属于 {2}") \
    X(AndList,         " and ",                   " 和 ") \
    X(NoCommand,       "no command given",        "没有给出命令") \
    X(IsMissing,       "{1} is missing",          "缺少 {1}") \
    X(TakesNoValue,    "{1} takes no value",      "{1} 不接受值") \
    X(NeedsValue,      "{1} needs a value",       "{1} 需要一个值") \
    X(UnknownOption,   "unknown option '{1}'",    "未知选项 '{1}'") \
    X(UnexpectedArgument, "unexpected argument '{1}'", "多余的参数 '{1}'") \
    X(BadValue,        "bad value '{1}' for {2}", "{2} 的值 '{1}' 无效") \
    X(SeeHelp,         "{1} (see {2} --help)",    "{1}（参见 {2} --help）") \
    X(NoSerialDevices, "{1}: no serial devices found", "{1}：没有找到串口设备") \
    X(NoBoxAnswers,    "{1}: no box answers; tried {2}", "{1}：没有下载器应答；已尝试 {2}") \
    X(SeveralBoxesAnswer, \
      "{1}: more than one box answers; tried {2}; name one with --port, or use --port all", \
      "{1}：有多个下载器应答；已尝试 {2}；请用 --port 指定一个，或使用 --port all") \
    X(Ok,              "ok",                      "成功") \
    X(CannotReadImageBecause, "cannot read image {1}: {2}", "无法读取映像 {1}：{2}") \
    X(NoSuchFile,      "no such file",            "文件不存在") \
    X(IsAFolder,       "is a folder",             "是一个文件夹") \
    X(CannotBeRead,    "cannot be read",          "无法读取") \
    X(CannotWrite,     "cannot write {1}: {2}",   "无法写入 {1}：{2}") \
    X(SerialDevices,   "serial devices:",         "串口设备：") \
    X(NoneFound,       "(none found)",            "（未找到）") \
    X(SimulatedBox,    "(simulated box)",         "（模拟下载器）") \
    X(NotPresent,      "(not present)",           "（不存在）") \
    X(DownloadLabel,   "download",                "写入") \
    X(UploadLabel,     "upload",                  "读出") \
    X(VerifyLabel,     "verify",                  "校验") \
    X(TimeLeft,        "{1} left",                "剩余 {1}")
// clang-format on

enum class CommandText { CARTLOADER_COMMAND_TEXTS(CARTLOADER_PHRASE_ID) };

// The enum, the size and the table all grow from CARTLOADER_COMMAND_TEXTS, so a new text is one
// new row there and the rows stand in the order of the enumerators. A row gives the identifier,
// then the English, then the Chinese. Placeholders go by number, not by place: BadValue says "bad
// value '{1}' for {2}" in English but puts {2} first in Chinese, and the caller passes the same
// arguments for both. When a text changes, keep the meaning of each number the same in the two
// languages. Code that uses Catalogue<CommandText> must see this specialization first, so it
// includes this header.
template <>
struct Catalogue<CommandText> {
    // The leading 0 begins a sum that the rows carry on through CARTLOADER_PHRASE_COUNT, so the
    // size follows the list without a number to keep up by hand. It has to be a constant and to
    // stand before phrases, whose bound it is. Each row but the last needs its closing backslash,
    // or the list ends early. A // comment cannot go between rows: lines are joined before
    // comments are taken out, so it would swallow the rows after it.
    static constexpr std::size_t size = 0 CARTLOADER_COMMAND_TEXTS(CARTLOADER_PHRASE_COUNT);
    // Declared here and defined in words/CommandTexts.cpp, so that the many files which may
    // include this header share one table. AllCatalogues reads phrases and size by these names.
    // Long helps such as Station and Upload carry their line breaks as \n inside each language's
    // text, and the two languages break at different places, so a change to one has to be made and
    // wrapped again in the other. Pieces that are joined to other text bring their own spacing:
    // LanguageHint starts with a space in English, while the Chinese one relies on its full-width
    // bracket, and AndList has spaces on both sides in both languages.
    static const Phrase phrases[size];
};
