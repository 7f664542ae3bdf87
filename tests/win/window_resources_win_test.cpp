// cartloader.exe's resources: dialog template 102 is the table the Qt window
// is built from (res/dialog102.h), icon 128 holds every size, and the
// manifest and the version are there.
#include <gtest/gtest.h>
#include <windows.h>

#include <cctype>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "WindowDriver.h"
#include "res/dialog102.h"

namespace window_resources_win_test {

namespace {

// A loaded view of the program's resources.
class ProgramResources {
public:
    // Loaded as data only: no code of the program runs, yet the handle works for FindResourceW and
    // LoadImageW. A failed load leaves it null, which each test checks through Loaded() before
    // asking for bytes.
    explicit ProgramResources(const wchar_t* program = L"cartloader.exe")
        : m_module(LoadLibraryExW((ProgramFolder() + program).c_str(), nullptr,
                                  LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)) {}
    ~ProgramResources() {
        if (m_module != nullptr) FreeLibrary(m_module);
    }
    // A copy would free the same module a second time in its destructor.
    ProgramResources(const ProgramResources&) = delete;
    ProgramResources& operator=(const ProgramResources&) = delete;

    bool Loaded() const { return m_module != nullptr; }
    HMODULE Module() const { return m_module; }
    // Gives a copy of the resource, so the result stays valid after the module is freed. A
    // resource that is not there gives an empty vector.
    std::vector<uint8_t> Bytes(LPCWSTR type, int id) const {
        HRSRC found = FindResourceW(m_module, MAKEINTRESOURCEW(id), type);
        if (found == nullptr) return {};
        const auto* data = static_cast<const uint8_t*>(LockResource(LoadResource(m_module, found)));
        return {data, data + SizeofResource(m_module, found)};
    }

private:
    HMODULE m_module;
};

// Reads a DLGTEMPLATEEX field by field.
class TemplateReader {
public:
    // Keeps a reference, not a copy: the bytes must outlive the reader.
    explicit TemplateReader(const std::vector<uint8_t>& bytes) : m_bytes(bytes) {}
    bool Good() const { return m_good; }
    uint16_t Word() { return Take<uint16_t>(); }
    uint32_t Dword() { return Take<uint32_t>(); }
    int16_t Short() { return Take<int16_t>(); }
    uint8_t Byte() { return Take<uint8_t>(); }
    // A string, or an ordinal written as "#n".
    std::string SzOrOrdinal() {
        // The first word decides the form: 0xFFFF means an ordinal follows, 0 is an empty string,
        // and anything else is already the first character, so it is handed on to Text(). The
        // words 0xFFFF, 0x0066 give "#102".
        const uint16_t first = Word();
        if (first == 0xFFFF) return "#" + std::to_string(Word());
        return Text(first);
    }
    // A class: by name in capitals, the predefined ones by ordinal too.
    std::string ClassName() {
        // Class names are case-insensitive to Windows, and a template may hold a predefined class
        // as a name or as an ordinal. Both forms are brought to one spelling that ClassOf() can be
        // compared with; other ordinals stay numbers, so 0x82 gives "#130".
        const uint16_t first = Word();
        if (first == 0xFFFF) {
            const uint16_t ordinal = Word();
            return ordinal == 0x80   ? "BUTTON"
                   : ordinal == 0x81 ? "EDIT"
                                     : "#" + std::to_string(ordinal);
        }
        std::string name = Text(first);
        for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return name;
    }

private:
    std::string Text(uint16_t first) {
        std::wstring text;
        // The terminating zero is consumed too, which leaves the position on the next field. Past
        // the end Word() returns 0, so a string without a terminator ends the loop as well.
        for (uint16_t c = first; m_good && c != 0; c = Word())
            text.push_back(static_cast<wchar_t>(c));
        return Utf8(text);
    }

public:
    // Rounds the offset up to a multiple of four, counted from the start of the template: 26
    // becomes 28, and 28 stays.
    void AlignDword() { m_at = (m_at + 3) & ~size_t{3}; }
    void Skip(size_t count) { m_at += count; }

private:
    template <typename T>
    T Take() {
        T value{};
        // A read that does not fit returns zero and leaves the position alone. m_good is never set
        // again, so one check after a run of reads covers them all.
        if (m_at + sizeof value > m_bytes.size()) {
            m_good = false;
            return value;
        }
        // Copied rather than read through a cast pointer, since a field need not be aligned for
        // its type.
        std::memcpy(&value, m_bytes.data() + m_at, sizeof value);
        m_at += sizeof value;
        return value;
    }
    const std::vector<uint8_t>& m_bytes;
    size_t m_at = 0;
    bool m_good = true;
};

// The Win32 styles a control of the table must have: its kind's and its flags'.
DWORD StylesOf(const dlg102::Control& c) {
    DWORD style = WS_CHILD;
    switch (c.kind) {
        case dlg102::Kind::PushButton:
            style |= BS_PUSHBUTTON;
            break;
        case dlg102::Kind::AutoRadio:
            style |= BS_AUTORADIOBUTTON;
            break;
        case dlg102::Kind::Edit:
        case dlg102::Kind::Progress:
            break;
    }
    // The table's own flag bits beside their Win32 counterparts. The ES_ values lie in the low
    // word, whose meaning depends on the window class, so they fit edit controls only.
    const std::pair<unsigned, DWORD> flags[] = {
        {dlg102::VISIBLE, WS_VISIBLE},   {dlg102::DISABLED, WS_DISABLED},
        {dlg102::TABSTOP, WS_TABSTOP},   {dlg102::BORDER, WS_BORDER},
        {dlg102::VSCROLL, WS_VSCROLL},   {dlg102::MULTILINE, ES_MULTILINE},
        {dlg102::READONLY, ES_READONLY}, {dlg102::AUTOVSCROLL, ES_AUTOVSCROLL},
    };
    // A push button with VISIBLE and TABSTOP comes to WS_CHILD | WS_VISIBLE | WS_TABSTOP,
    // 0x50010000, as BS_PUSHBUTTON is 0.
    for (const auto& [flag, win32] : flags) {
        if ((c.style & flag) != 0) style |= win32;
    }
    return style;
}

// Spelled in capitals to match what TemplateReader::ClassName() returns.
std::string ClassOf(dlg102::Kind kind) {
    switch (kind) {
        case dlg102::Kind::PushButton:
        case dlg102::Kind::AutoRadio:
            return "BUTTON";
        case dlg102::Kind::Edit:
            return "EDIT";
        case dlg102::Kind::Progress:
            return "MSCTLS_PROGRESS32";
    }
    return {};
}

TEST(WindowResources, DialogTemplateIsTheTableOfTheQtWindow) {
    ProgramResources program;
    ASSERT_TRUE(program.Loaded());
    const std::vector<uint8_t> bytes = program.Bytes(RT_DIALOG, 102);
    ASSERT_FALSE(bytes.empty());
    // Each read moves the position, so the calls below must keep the order and width of the
    // template's fields, even for values that are not compared.
    TemplateReader t(bytes);
    EXPECT_EQ(t.Word(), 1);       // dlgVer: DIALOGEX
    EXPECT_EQ(t.Word(), 0xFFFF);  // signature
    t.Dword();                    // help id
    EXPECT_EQ(t.Dword(), DWORD{WS_EX_APPWINDOW});
    EXPECT_EQ(t.Dword(), DWORD{DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_VISIBLE | WS_CAPTION |
                               WS_SYSMENU});  // no minimise or maximise box, fixed size
    const uint16_t count = t.Word();
    // Fatal, because the loop below reads one control from the template for each entry of the
    // table.
    ASSERT_EQ(count, std::size(dlg102::kControls));
    EXPECT_EQ(t.Short(), 0);
    EXPECT_EQ(t.Short(), 0);
    EXPECT_EQ(t.Short(), dlg102::kWidth);
    EXPECT_EQ(t.Short(), dlg102::kHeight);
    EXPECT_EQ(t.SzOrOrdinal(), "");  // no menu
    EXPECT_EQ(t.SzOrOrdinal(), "");  // the dialog class
    EXPECT_EQ(t.SzOrOrdinal(), dlg102::kCaption);
    // The font fields from here to the face name are present only because the style has
    // DS_SETFONT.
    EXPECT_EQ(t.Word(), dlg102::kFontPoints);
    EXPECT_EQ(t.Word(), 0);  // normal weight (the default)
    EXPECT_EQ(t.Byte(), 0);  // not italic
    EXPECT_EQ(t.Byte(), DEFAULT_CHARSET);
    EXPECT_EQ(t.SzOrOrdinal(), dlg102::kFontFaceLocal);

    // In template order, which is the tab order.
    for (const dlg102::Control& c : dlg102::kControls) {
        SCOPED_TRACE(c.id);
        // Each control starts on a DWORD boundary, while the strings before it can end on any even
        // offset.
        t.AlignDword();
        t.Dword();                          // help id
        EXPECT_EQ(t.Dword(), 0U);           // extended style
        EXPECT_EQ(t.Dword(), StylesOf(c));  // WS_GROUP nowhere: the radios are one group
        EXPECT_EQ(t.Short(), c.x);
        EXPECT_EQ(t.Short(), c.y);
        EXPECT_EQ(t.Short(), c.cx);
        EXPECT_EQ(t.Short(), c.cy);
        EXPECT_EQ(t.Dword(), static_cast<DWORD>(c.id));
        EXPECT_EQ(t.ClassName(), ClassOf(c.kind));
        EXPECT_EQ(t.SzOrOrdinal(), c.text);
        // The inner call reads the byte count, then that many bytes are passed over.
        t.Skip(t.Word());  // creation data
        // Stops at the first control that runs off the end, instead of reporting zeros for all
        // that follow.
        ASSERT_TRUE(t.Good());
    }
}

TEST(WindowResources, IconManifestAndVersion) {
    ProgramResources program;
    ASSERT_TRUE(program.Loaded());

    // Icon 128: 16, 32, 48 and 256 pixels (0 stands for 256), 32 bits each.
    const std::vector<uint8_t> group = program.Bytes(RT_GROUP_ICON, 128);
    ASSERT_GE(group.size(), 6U);
    // The header is 6 bytes with the little-endian count at offset 4, and each entry takes 14
    // bytes: four icons make 6 + 14 * 4 = 62.
    const size_t entries = group[4] | (group[5] << 8);
    ASSERT_EQ(group.size(), 6 + 14 * entries);
    std::vector<int> sizes;
    for (size_t i = 0; i < entries; ++i) {
        const uint8_t* entry = group.data() + 6 + 14 * i;
        EXPECT_EQ(entry[0], entry[1]);  // square
        EXPECT_EQ(entry[6] | (entry[7] << 8), 32);
        sizes.push_back(entry[0] == 0 ? 256 : entry[0]);
    }
    EXPECT_EQ(sizes, (std::vector<int>{16, 32, 48, 256}));
    for (const int size : sizes) {
        SCOPED_TRACE(size);
        // The directory only announces the sizes; loading each one shows that there is an image
        // behind it. Without LR_SHARED the icon belongs to the caller, hence DestroyIcon.
        HICON icon = static_cast<HICON>(LoadImageW(program.Module(), MAKEINTRESOURCEW(128),
                                                   IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
        EXPECT_NE(icon, nullptr);
        if (icon != nullptr) DestroyIcon(icon);
    }

    const std::vector<uint8_t> manifest = program.Bytes(RT_MANIFEST, 1);
    const std::string text(manifest.begin(), manifest.end());
    for (const char* wanted :
         {"Microsoft.Windows.Common-Controls", "PerMonitorV2", "true/pm", "level=\"asInvoker\""}) {
        EXPECT_NE(text.find(wanted), std::string::npos) << wanted;
    }

    const std::wstring exe = ProgramFolder() + L"cartloader.exe";
    DWORD ignored = 0;
    // The size is 0 when the file has no version resource, which leaves the vector empty for the
    // check below.
    std::vector<uint8_t> info(GetFileVersionInfoSizeW(exe.c_str(), &ignored));
    ASSERT_FALSE(info.empty());
    ASSERT_TRUE(GetFileVersionInfoW(exe.c_str(), 0, static_cast<DWORD>(info.size()), info.data()));
    // Looks up one string of the version block. The pointer it gets points into info, and the
    // length counts the terminating null, so one is taken off. A missing name gives an empty
    // string, which fails the comparisons below.
    const auto value = [&](const wchar_t* name) {
        wchar_t* text = nullptr;
        UINT length = 0;
        const std::wstring path = std::wstring(L"\\StringFileInfo\\080404b0\\") + name;
        if (!VerQueryValueW(info.data(), path.c_str(), reinterpret_cast<void**>(&text), &length))
            return std::string();
        return Utf8(std::wstring(text, length > 0 ? length - 1 : 0));
    };
    EXPECT_EQ(value(L"ProductName"), "cartloader");
    EXPECT_EQ(value(L"ProductVersion"), CARTLOADER_VERSION);
    EXPECT_EQ(value(L"FileVersion"), CARTLOADER_VERSION);
    EXPECT_NE(value(L"FileDescription").find("卡盒"), std::string::npos);
}

// Every program takes paths beyond MAX_PATH where the system allows them,
// asks for no elevation, and tells its version.
TEST(WindowResources, EveryProgramIsLongPathAwareWithItsVersion) {
    // A failed ASSERT leaves the whole test, so the programs after it in the list are not looked
    // at.
    for (const wchar_t* name : {L"cartloader.exe", L"cartloader-cli.exe", L"cartloader-station.exe"}) {
        SCOPED_TRACE(Utf8(name));
        const ProgramResources program(name);
        ASSERT_TRUE(program.Loaded());
        const std::vector<uint8_t> manifest = program.Bytes(RT_MANIFEST, 1);
        const std::string text(manifest.begin(), manifest.end());
        // The namespace is part of the search, as the setting counts only as an element of that
        // namespace.
        EXPECT_NE(text.find("<longPathAware xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">true<"),
                  std::string::npos);
        EXPECT_NE(text.find("level=\"asInvoker\""), std::string::npos);

        const std::wstring exe = ProgramFolder() + name;
        DWORD ignored = 0;
        std::vector<uint8_t> info(GetFileVersionInfoSizeW(exe.c_str(), &ignored));
        ASSERT_FALSE(info.empty());
        ASSERT_TRUE(GetFileVersionInfoW(exe.c_str(), 0, static_cast<DWORD>(info.size()), info.data()));
        // The block of the first language the resource names.
        WORD* translation = nullptr;
        UINT length = 0;
        ASSERT_TRUE(VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation",
                                   reinterpret_cast<void**>(&translation), &length));
        // Here the length is in bytes: one pair of language and code page is two words. The next
        // query reuses the variable for a length in characters.
        ASSERT_GE(length, 4U);
        wchar_t path[64];
        // Zero-padded to four digits each, as the block's name requires: 0x0804 and 0x04b0 give
        // "080404b0".
        swprintf(path, 64, L"\\StringFileInfo\\%04x%04x\\FileVersion", translation[0], translation[1]);
        wchar_t* version = nullptr;
        ASSERT_TRUE(VerQueryValueW(info.data(), path, reinterpret_cast<void**>(&version), &length));
        EXPECT_EQ(Utf8(std::wstring(version, length > 0 ? length - 1 : 0)), CARTLOADER_VERSION);
    }
}

}  // namespace

}  // namespace window_resources_win_test
