#include "platform/FileChoosers_win.h"

#include <commdlg.h>

#include <vector>

#include "text/WideText.h"

namespace {

// Long enough for any path the chooser can return.
constexpr DWORD kPathChars = 32768;

// "Label\0pattern\0...\0\0", the form the chooser reads its file types from.
std::wstring FilterList(const FileChooser& chooser) {
    std::wstring list;
    for (const auto& [label, pattern] : chooser.filters) {
        list.append(WideFromUtf8(label)).push_back(L'\0');
        list.append(WideFromUtf8(pattern)).push_back(L'\0');
    }
    list.push_back(L'\0');
    return list;
}

std::optional<std::wstring> Run(HWND owner, const FileChooser& chooser, DWORD flags,
                                BOOL(WINAPI* show)(OPENFILENAMEW*), const wchar_t* title = nullptr) {
    const std::wstring filters = FilterList(chooser);
    std::vector<wchar_t> path(kPathChars, L'\0');
    const std::wstring initial = WideFromUtf8(chooser.initialName);
    if (initial.size() < kPathChars) initial.copy(path.data(), initial.size());

    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = chooser.filters.empty() ? nullptr : filters.c_str();
    ofn.nFilterIndex = 1;  // the first file type is selected
    ofn.lpstrFile = path.data();
    ofn.nMaxFile = kPathChars;
    // No default extension: a name typed without one is taken as it is.
    // Without a title of our own, the system's own shows.
    ofn.lpstrTitle = title;
    ofn.Flags = flags;
    if (!show(&ofn)) return std::nullopt;  // cancelled, or the chooser failed
    return std::wstring(path.data());
}

}  // namespace

std::optional<std::wstring> RunOpenChooser(HWND owner, const FileChooser& chooser) {
    return Run(owner, chooser, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY, GetOpenFileNameW);
}

std::optional<std::wstring> RunSaveChooser(HWND owner, const FileChooser& chooser) {
    return Run(owner, chooser, OFN_CREATEPROMPT, GetSaveFileNameW);
}

std::optional<std::wstring> RunAppendChooser(HWND owner, const FileChooser& chooser, const std::wstring& title) {
    return Run(owner, chooser, OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOREADONLYRETURN, GetSaveFileNameW,
               title.c_str());
}
