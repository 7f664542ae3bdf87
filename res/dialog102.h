// Dialog template 102: the main window. Sizes and positions are in dialog
// units of the template's font (x in quarters of its average character width,
// y in eighths of its height). The window layer builds the window from these
// tables; nothing here depends on a window system.
#pragma once

#include "app/DialogView.h"
#include "core/Texts.h"

namespace dlg102 {

enum class Kind { PushButton, Edit, Progress, AutoRadio };

// Control styles that matter to the window.
enum Style : unsigned {
    VISIBLE = 1U << 0,
    DISABLED = 1U << 1,
    TABSTOP = 1U << 2,
    BORDER = 1U << 3,
    VSCROLL = 1U << 4,
    MULTILINE = 1U << 5,
    READONLY = 1U << 6,
    AUTOVSCROLL = 1U << 7,
};

struct Control {
    int id;
    Kind kind;
    const char* text;  // UTF-8
    int x, y, cx, cy;  // dialog units
    unsigned style;
};

inline constexpr int kWidth = 354;  // client area, dialog units
inline constexpr int kHeight = 213;
inline constexpr const char* kCaption = text::kCaption;
inline constexpr const char* kFontFace = "SimSun";  // "宋体"
inline constexpr const char* kFontFaceLocal = "宋体";
inline constexpr int kFontPoints = 9;

// Template order, which is also the tab order. No control starts a group, so
// the two radio buttons form one group; no push button is the default one.
inline constexpr Control kControls[] = {
    {IDC_DOWNLOAD, Kind::PushButton, "下载", 110, 7, 45, 20, VISIBLE | TABSTOP},
    {IDC_OPEN_FILE, Kind::PushButton, "打开文件", 7, 7, 45, 20, VISIBLE | TABSTOP},
    {IDC_LOG, Kind::Edit, "", 7, 41, 339, 134,
     VISIBLE | BORDER | VSCROLL | MULTILINE | READONLY | AUTOVSCROLL},
    {ID_CANCEL, Kind::PushButton, "退出", 301, 7, 45, 20, VISIBLE | TABSTOP},
    {IDC_UPLOAD, Kind::PushButton, "上传", 61, 7, 45, 20, DISABLED | TABSTOP},
    {IDC_PROGRESS, Kind::Progress, "", 7, 182, 339, 19, VISIBLE | BORDER},
    {IDC_COM1, Kind::AutoRadio, "COM1", 193, 14, 32, 10, VISIBLE},
    {IDC_COM2, Kind::AutoRadio, "COM2", 233, 13, 32, 10, VISIBLE},
};

}  // namespace dlg102
