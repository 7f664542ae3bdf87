// The window program's command line: which port each radio button opens and
// shows, from --com1/--com2 or the environment; and the captions the
// controller gives the buttons.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/LoaderDlg.h"
#include "app/WindowOptions.h"
#include "support/FakeView.h"

namespace window_options_test {

namespace {

// Turns command lines and environments into the two port names, an error or leftover arguments,
// and follows the captions to the radio buttons. Each OptionsCase is one run of the parameterised
// test, which hands ParseWindowOptions a lookup in the row's own map, so the variables of the
// machine running the tests play no part. The caption tests check PortCaption on its own, then
// what CLoaderDlg passes to a FakeView.
struct OptionsCase {
    // Becomes part of the test's name, so it must be unique and made of letters, digits and
    // underscores, as gtest demands.
    const char* name;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    std::string com1;
    std::string com2;
    // The whole expected message, or empty when the row must parse.
    std::string error;
    // Arguments the parser did not take, in their order.
    std::vector<std::string> rest;
};

class WindowOptionsTable : public ::testing::TestWithParam<OptionsCase> {};

TEST_P(WindowOptionsTable, GivesThePortsOrSaysWhatIsWrong) {
    const OptionsCase& c = GetParam();
    // Answers like getenv: null for a variable that is not set, but "" for one set to nothing. The
    // EmptyVariable row needs that difference, and there the default COM1 still applies. The
    // pointer leads into the row's map, which outlives the call.
    const WindowOptions options = ParseWindowOptions(c.args, [&c](const char* name) {
        const auto found = c.env.find(name);
        return found == c.env.end() ? nullptr : found->second.c_str();
    });
    EXPECT_EQ(options.error, c.error);
    // After an error the ports and the rest are not compared, so error rows leave them empty.
    if (!c.error.empty()) return;
    // An option beats its variable, which beats the default. A bad variable is no error when the
    // option overrides it. Names come back in capitals: "com2" gives COM2.
    EXPECT_EQ(options.com1, c.com1);
    EXPECT_EQ(options.com2, c.com2);
    EXPECT_EQ(options.rest, c.rest);
}

// COM1 and COM2 are port names on every platform, so they stand in for a
// mapped port here; what else a name may be is the serial layer's.
INSTANTIATE_TEST_SUITE_P(
    Cases, WindowOptionsTable,
    ::testing::Values(
        OptionsCase{"Nothing", {}, {}, "COM1", "COM2", "", {}},
        OptionsCase{"Options", {"--com1", "com2", "--com2=COM1"}, {}, "COM2", "COM1", "", {}},
        OptionsCase{"Environment", {}, {{"CARTLOADER_COM2", "COM1"}}, "COM1", "COM1", "", {}},
        OptionsCase{"EmptyVariable", {}, {{"CARTLOADER_COM1", ""}}, "COM1", "COM2", "", {}},
        OptionsCase{"OptionBeforeEnvironment",
                    {"--com1", "COM2"},
                    {{"CARTLOADER_COM1", "bad"}},
                    "COM2",
                    "COM2",
                    "",
                    {}},
        OptionsCase{"ToolkitArguments",
                    {"-platform", "offscreen", "--com2", "COM1"},
                    {},
                    "COM1",
                    "COM1",
                    "",
                    {"-platform", "offscreen"}},
        OptionsCase{"MissingPort", {"--com2"}, {}, "", "", "--com2: a PORT must follow", {}},
        OptionsCase{
            "NoPort", {"--com1", "nonsense"}, {}, "", "", "--com1: not a serial port: 'nonsense'", {}},
        OptionsCase{"BadVariable",
                    {},
                    {{"CARTLOADER_COM1", "nonsense"}},
                    "",
                    "",
                    "CARTLOADER_COM1: not a serial port: 'nonsense'",
                    {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WindowOptions, HelpAndVersion) {
    const auto none = [](const char*) -> const char* { return nullptr; };
    EXPECT_TRUE(ParseWindowOptions({"--help"}, none).help);
    EXPECT_TRUE(ParseWindowOptions({"--version"}, none).version);
    EXPECT_FALSE(ParseWindowOptions({}, none).help);
    // Only these fragments are looked for, so the help may be reworded freely as long as they
    // remain.
    for (const char* option : {"--com1 PORT", "--com2 PORT", "CARTLOADER_COM1", "COM7"}) {
        EXPECT_NE(std::string(kWindowHelp).find(option), std::string::npos) << option;
    }
}

TEST(WindowOptions, CaptionIsTheNameWithoutTheDeviceFolder) {
    EXPECT_EQ(PortCaption("COM7"), "COM7");
    EXPECT_EQ(PortCaption("\\\\.\\COM12"), "COM12");
    EXPECT_EQ(PortCaption("/dev/ttyUSB0"), "ttyUSB0");
    // Only the leading /dev/ is cut, not everything up to the last slash, so the subfolder pts
    // stays.
    EXPECT_EQ(PortCaption("/dev/pts/3"), "pts/3");
    EXPECT_EQ(PortCaption("/tmp/box"), "/tmp/box");
}

TEST(WindowOptions, ControllerGivesTheButtonsTheirCaptions) {
    // Declared outside the block because the dialog uses the view and must be gone before it.
    FakeView mapped;
    {
        CLoaderDlg dlg(mapped, "no-such-port-1", "no-such-port-2");
        dlg.SetPortCaptions("COM12", "ttyUSB1");
        dlg.OnInitDialog();
    }
    EXPECT_EQ(mapped.captions, (std::map<int, std::string>{{IDC_COM1, "COM12"},
                                                           {IDC_COM2, "ttyUSB1"}}));
    FakeView plain;
    {
        CLoaderDlg dlg(plain, "no-such-port-1", "no-such-port-2");
        dlg.OnInitDialog();
    }
    // Without SetPortCaptions the controller must set no caption at all, not even an empty one.
    EXPECT_TRUE(plain.captions.empty());  // the template's own
}

}  // namespace

}  // namespace window_options_test
