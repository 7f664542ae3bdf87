// Every text that the loader shows: log lines, message boxes, chooser titles.
#pragma once

namespace text {

inline constexpr const char* kEol = "\r\n";

// Window and port.
inline constexpr const char* kCaption = "Velmora  Tavik下载工具--Pellorin  v1.0";
inline constexpr const char* kPortOpenFailed = "设置串口部分，串口打开失败";
inline constexpr const char* kGetStateFailed = "GetCommState Failed";
inline constexpr const char* kSetStateFailed = "串口已打开，设置失败";
inline constexpr const char* kCom1OpenError = "打开串口1错误，请检查串口出错或者被占用！";
inline constexpr const char* kCom2OpenError = "打开串口2错误，请检查串口出错或者被占用！";
inline constexpr const char* kCom1Opened = "打开串口1成功！";
inline constexpr const char* kCom2Opened = "打开串口2成功！";
// A port button's menu: the ports present, then the search for the box.
inline constexpr const char* kFindBox = "查找下载器";
inline constexpr const char* kNoBoxFound = "没有在任何串口上找到下载器！";
// After a port's names in the menu: "（延迟计时器16毫秒）", "（蓝牙，不查找）".
inline constexpr const char* kLatencyTimer = "延迟计时器";
inline constexpr const char* kMilliseconds = "毫秒";
inline constexpr const char* kBluetoothMark = "（蓝牙，不查找）";
inline constexpr const char* kConsoleMark = "（控制台，不查找）";
// The port button's tool tip: "/dev/ttyUSB0\n延迟计时器：16毫秒（会减慢每一块的传输）".
inline constexpr const char* kLatencyTimerIs = "延迟计时器：";
inline constexpr const char* kSlowsEveryBlock = "（会减慢每一块的传输）";
// Windows' shutdown screen while a transfer runs.
inline constexpr const char* kShutdownBlocked = "正在写入或读取卡盒。请先按“退出”取消传输，否则卡盒会被中断写入！";

// Connect probe and identification.
inline constexpr const char* kNoDeviceOnCom1 = "没有在串口1上找到设备！";
inline constexpr const char* kDataError = "传输数据出错！";
inline constexpr const char* kConnected = "接连串口下载器成功！";
inline constexpr const char* kNoCard = "没有卡盒，或此卡盒不能识别！";
inline constexpr const char* kNotSubCard = "此卡盒不是子卡,不支持下载功能！";
inline constexpr const char* kNotUploadable = "此卡盒不是子卡和母卡,不支持上传功能！";
inline constexpr const char* kCardTypeIs = "此卡盒的类型是";
inline constexpr const char* kMasterCardSize = "母卡！文件大小为";
inline constexpr const char* kFileSizeIs = "文件大小为";
inline constexpr const char* kBang = "！";

// Download image.
inline constexpr const char* kSeparator = "--------------------------------------------------";
inline constexpr const char* kDownloadFile = "下载文件：";
inline constexpr const char* kCannotOpenFile = "不能打开此文件！请重新打开文件！";
inline constexpr const char* kFileSize = "文件大小：";
inline constexpr const char* kFileDate = "文件日期：";

// Download.
inline constexpr const char* kPleaseOpenFile = "请打开下载文件！";
inline constexpr const char* kEmptyImage = "下载文件大小为0，不能下载！";
inline constexpr const char* kImageTooLarge =
    "下载文件太大，超过65535块（33553920Byte），不能下载！";
// "下载文件太大，超过此卡盒的容量（4194304Byte），不能下载！"
inline constexpr const char* kImageTooLargeForCard =
    "下载文件太大，超过此卡盒的容量（%lluByte），不能下载！";
inline constexpr const char* kImageChanged = "下载文件已被修改！请重新打开文件！";
inline constexpr const char* kWorkerNotStarted = "不能启动传输线程！";
inline constexpr const char* kTransferSeparator =
    "<<---------------------------------------------->>";
inline constexpr const char* kDownloadStart = "下载开始时间：";
inline constexpr const char* kIdentifyTimeout = "在检测卡盒时传输数据超时！";
inline constexpr const char* kIdentifyError = "在检测卡盒时传输数据出错！";
inline constexpr const char* kErasing = "正在擦除卡盒！";
inline constexpr const char* kAboutOneMinute = " 大约1分钟！";
inline constexpr const char* kEraseTimeout = "在擦除时传输数据超时！";
inline constexpr const char* kEraseError = "在擦除时传输数据出错！";
inline constexpr const char* kEraseDone = "擦除卡盒结束！";
inline constexpr const char* kTime = "时间：";
inline constexpr const char* kDownloadTimeout = "在下载中传输数据超时！";
inline constexpr const char* kDownloadError = "在下载中传输数据出错！";
inline constexpr const char* kDownloadDone = "下载文件完毕！";
inline constexpr const char* kEndTime = "结束时间：";

// Upload.
inline constexpr const char* kCannotSave = "不能保存为此文件！";
inline constexpr const char* kUploadTo = "上传文件到 ";
inline constexpr const char* kUploadStart = "上传开始时间：";
inline constexpr const char* kUploadTimeout = "上传中传输数据超时！";
inline constexpr const char* kUploadError = "上传中传输数据出错！";
inline constexpr const char* kUploadDone = "上传文件完毕！";
inline constexpr const char* kCannotRemove = "不能删除上传文件：";
// After "不能保存为此文件！" when the finished data could not take the chosen
// name: where the data is, and where the old file is when it could not go back.
inline constexpr const char* kUploadKeptAt = "上传的数据保存在：";
inline constexpr const char* kOldFileAt = "原来的文件现在是：";

// Read-back of the command line's --verify.
inline constexpr const char* kVerifyStart = "校验开始时间：";
inline constexpr const char* kVerifyImageError = "校验时读下载文件出错！";
// "校验完毕：读回N字节，与下载文件相同！"
inline constexpr const char* kVerifySame = "校验完毕：读回%llu字节，与下载文件相同！";
// "校验不符：第一个不同之处在偏移N（0xN）！"
inline constexpr const char* kVerifyDiffers = "校验不符：第一个不同之处在偏移%llu（0x%llX）！";

// Abort.
inline constexpr const char* kDownloadAborted = "<<----------------下载数据中止！---------------->>";
inline constexpr const char* kUploadAborted = "<<----------------上传数据中止！---------------->>";
inline constexpr const char* kVerifyAborted = "<<----------------校验数据中止！---------------->>";

// Choosers.
inline constexpr const char* kBinFilter = "Bin Files (*.bin)";
inline constexpr const char* kBinPattern = "*.bin";
inline constexpr const char* kAllFilter = "All Files (*.*)";
inline constexpr const char* kAllPattern = "*.*";

}  // namespace text
