// The option rules that cartloader-cli and cartbox-sim share since both read
// their options with CLI11: one number rule for --X and --sim-X, bad usage as
// exit status 2 and one line, a command's option refused on another command,
// options before the command, help winning over errors, and the bash
// completion offering what each command takes.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "CliProcess.h"
#include "commandline/CommandLine.h"
#include "commandline/Options.h"
#include "sim/BoxOptions.h"

namespace cli_options_test {

namespace {

// Holds the outcome of one ParseOptions call together with the options it filled, so that a test
// can check both after the argument strings are gone.
struct Parsed {
    bool ok = false;
    std::string error;
    Options options;
};

// Takes the arguments by value because argv points into these very strings. The program name must
// go in before the pointers are collected: an insert afterwards could move the strings and leave
// argv dangling.
Parsed ParseCli(std::vector<std::string> args) {
    args.insert(args.begin(), "cartloader-cli");
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    Parsed parsed;
    parsed.ok = ParseOptions(static_cast<int>(argv.size()), argv.data(), parsed.options, parsed.error);
    return parsed;
}

// The box's options as cartbox-sim reads them.
std::string ParseBox(const std::vector<std::string>& args, sim::Options& options) {
    // Each call builds its own parser, so nothing carries over from one case to the next. The
    // returned text is the error, and an empty one means that the arguments were accepted.
    CLI::App app("", "cartbox-sim");
    options::PrepareApp(app, 24);
    sim::AddBoxOptions(app, options, "", "options");
    return options::ParseArguments(app, args);
}

// Puts each row through both parsers, which must agree on whether the value is accepted, on the
// number it gives and on the start of the error. Decimal and hex with 0x or 0X are numbers; a
// sign, a trailing letter or a bare 0x is refused.
TEST(OptionRulesTest, OneNumberRuleForTheBoxAndTheCommandLine) {
    struct Case {
        const char* option;  // without "--" or "--sim-"
        const char* value;
        bool ok;
        // A pointer to member lets one row name the field to check in both sim::Options objects.
        // Rows that must be refused have null here, so it may be followed only when ok is true.
        uint32_t sim::Options::*field;
        uint32_t expected;
    };
    // The rows sit on the edges of the ranges: 0xFFFFFFFF is the largest uint32_t and 0x100000000
    // is one more; a latency of 0x3E8 (1000) passes and 1001 does not; upload units pass at 0xff
    // (255) and fail at 0 and 0x100 (256).
    const Case cases[] = {
        {"erase-ms", "2000", true, &sim::Options::eraseMs, 2000},
        {"erase-ms", "0x7D0", true, &sim::Options::eraseMs, 2000},
        {"erase-ms", "0X10", true, &sim::Options::eraseMs, 16},
        {"erase-ms", "0xFFFFFFFF", true, &sim::Options::eraseMs, 0xFFFFFFFF},
        {"erase-ms", "0x100000000", false, nullptr, 0},
        {"erase-ms", "0x", false, nullptr, 0},
        {"erase-ms", "-1", false, nullptr, 0},
        {"erase-ms", "2s", false, nullptr, 0},
        {"latency-ms", "0x3E8", true, &sim::Options::latencyMs, 1000},
        {"latency-ms", "1001", false, nullptr, 0},
        {"upload-units", "0xff", true, &sim::Options::uploadUnits, 255},
        {"upload-units", "0", false, nullptr, 0},
        {"upload-units", "0x100", false, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.option) + " " + c.value);
        sim::Options box;
        const std::string boxError = ParseBox({std::string("--") + c.option, c.value}, box);
        const Parsed cli = ParseCli({"probe", "--sim", std::string("--sim-") + c.option, c.value});
        EXPECT_EQ(boxError.empty(), c.ok) << boxError;
        EXPECT_EQ(cli.ok, c.ok) << cli.error;
        if (c.ok) {
            EXPECT_EQ(box.*c.field, c.expected);
            EXPECT_EQ(cli.options.sim.box.*c.field, c.expected);
        } else {
            // The same reason, under each program's name for the option.
            EXPECT_EQ(boxError.rfind(std::string("bad value '") + c.value + "' for --" + c.option, 0), 0U);
            // With a start position of 0, rfind can match only at the front, so this is a "starts
            // with" check. Whatever follows the option's name, such as the range, is left to the
            // next test, which compares whole lines.
            EXPECT_EQ(cli.error.rfind(std::string("bad value '") + c.value + "' for --sim-" + c.option, 0),
                      0U);
        }
    }
}

// Runs the built programs as child processes, because the exit status and the split between
// standard output and standard error show only there. Comparing all error lines with a one-element
// vector also fails if a second line is printed.
TEST(OptionRulesTest, BadUsageIsStatus2AndOneLine) {
    struct Case {
        std::vector<std::string> args;
        std::string error;  // the one line on standard error
    };
    const std::string cli = "cartloader-cli: ";
    const std::string see = " (see cartloader-cli --help)";
    // Among the less obvious rows, 0x41 is 65, one above the limit of 64, and the message repeats
    // the value as it was typed. In the row with two faults the first is valid, so the error must
    // name the second.
    const Case cliCases[] = {
        {{}, cli + "no command given" + see},
        {{"flash", "x.bin"}, cli + "unknown command 'flash'" + see},
        {{"probe", "--frob=1"}, cli + "unknown option '--frob'" + see},
        {{"probe", "--port"}, cli + "--port needs a value" + see},
        {{"download", "x.bin", "--verify=1"}, cli + "--verify takes no value" + see},
        {{"probe", "--verify"}, cli + "--verify belongs to 'download' and 'station'" + see},
        {{"upload", "x.bin", "--count", "2"}, cli + "--count belongs to 'station'" + see},
        {{"ports", "--port", "COM1"}, cli + "'ports' takes no --port" + see},
        {{"upload", "a.bin", "b.bin"}, cli + "unexpected argument 'b.bin'" + see},
        {{"download", ""}, cli + "the file name is empty" + see},
        {{"probe", "--sim", "--sim-fault", "erase:noreply", "--sim-fault", "erase:nothing"},
         cli + "fault 'erase:nothing': unknown kind 'nothing'" + see},
        {{"station", "x.bin", "--sim-boxes", "0x41"}, cli + "bad value '0x41' for --sim-boxes (1..64)" + see},
        // A bad value is refused wherever it stands, also before a good one.
        {{"probe", "--sim", "--sim-card", "sub65", "--sim-card", "sub64"},
         cli + "bad value 'sub65' for --sim-card (sub32, sub64, master:0..95, none or unsupported)" + see},
    };
    for (const Case& c : cliCases) {
        SCOPED_TRACE(c.error);
        const CliResult result = RunCli(c.args);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.ErrLines(), std::vector<std::string>{c.error});
    }
    const std::string box = "cartbox-sim: ";
    const std::string tryHelp = " (try --help)";
    // 0x3E9 is 1001, one above the latency limit. In the list 64,0x100 only the second number is
    // too large, yet the message quotes the whole list. An empty value after "=" counts as a
    // missing one.
    const Case boxCases[] = {
        {{"--card"}, box + "--card needs a value" + tryHelp},
        {{"--paced=1"}, box + "--paced takes no value" + tryHelp},
        {{"--sim-card", "sub64"}, box + "unknown option '--sim-card'" + tryHelp},
        {{"--card", "sub64", "extra"}, box + "unexpected argument 'extra'" + tryHelp},
        {{"--latency-ms", "0x3E9"}, box + "bad value '0x3E9' for --latency-ms (0..1000)" + tryHelp},
        {{"--upload-counts", "64,0x100"},
         box + "bad value '64,0x100' for --upload-counts (numbers 0..255 separated by commas)" + tryHelp},
        {{"--link="}, box + "--link needs a value" + tryHelp},
    };
    for (const Case& c : boxCases) {
        SCOPED_TRACE(c.error);
        const ChildResult result = RunChild(kBoxSimProgram, c.args);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.ErrLines(), std::vector<std::string>{c.error});
    }
}

TEST(OptionRulesTest, OptionsBeforeTheCommandAndHelpOverErrors) {
    // One --port stands before the command and one after it. Both must be kept, in the order
    // given, and --verify must be accepted although the command it belongs to has not been named
    // yet.
    const Parsed before = ParseCli({"--port", "/dev/ttyUSB0", "--verify", "download", "x.bin", "--port",
                                    "/dev/ttyUSB1"});
    ASSERT_TRUE(before.ok) << before.error;
    EXPECT_EQ(before.options.command, Command::Download);
    EXPECT_EQ(before.options.file, "x.bin");
    EXPECT_TRUE(before.options.verify);
    EXPECT_EQ(before.options.ports, (std::vector<std::string>{"/dev/ttyUSB0", "/dev/ttyUSB1"}));

    // Three of these lists also hold a mistake: a bad card, an unknown option and a --port without
    // its value. Help has to win whether it comes before or after the mistake, and the command
    // must still be recognised.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"download", "--sim-card", "bogus", "--help"},
             {"download", "--frob", "-h"},
             {"--help", "download"},
             {"upload", "--help", "--port"}}) {
        const Parsed parsed = ParseCli(args);
        EXPECT_TRUE(parsed.ok) << parsed.error;
        EXPECT_TRUE(parsed.options.help);
        EXPECT_NE(parsed.options.command, Command::None);
    }
    // The same rule in the real program: 0 is outside 1..64 for --sim-boxes, but the usage goes to
    // standard output with status 0 and nothing is reported as an error.
    const CliResult help = RunCli({"station", "--sim-boxes", "0", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("usage: cartloader-cli station IMAGE [OPTIONS]\n", 0), 0U);
    EXPECT_NE(help.out.find("--sim-swap SCHEDULE"), std::string::npos);
    EXPECT_EQ(help.err, "");
}

// Compares the options defined in the parser with those the completion script offers, so an option
// added to or removed from only one of them fails here.
TEST(OptionRulesTest, BashCompletionOffersWhatEachCommandTakes) {
    Options options;
    CCommandLine line(options);
    // The filter that accepts everything is needed: without an argument, get_subcommands lists
    // only the subcommands met while parsing, and nothing has been parsed here.
    for (const CLI::App* command : line.App().get_subcommands([](const CLI::App*) { return true; })) {
        SCOPED_TRACE(command->get_name());
        std::set<std::string> taken;
        for (const CLI::Option* option : command->get_options()) {
            // CLI11 gives long names without their dashes, so these are put back to match the
            // script's words. Short names such as -h are not collected.
            for (const std::string& name : option->get_lnames()) taken.insert("--" + name);
        }
        taken.erase("--version");  // left out after a command, so that --ve gives --verify
        // With bash -c, the first argument after the command text becomes $0 and the next $1: here
        // the script to source and the command's name. The function is called directly with the
        // variables bash would set, the cursor being on word 2, a bare "--".
        const ChildResult offered = RunChild(
            "/bin/bash",
            {"-c",
             ". \"$0\"; COMP_WORDS=(cartloader-cli \"$1\" --); COMP_CWORD=2; _cartloader_cli; "
             "printf '%s\\n' \"${COMPREPLY[@]}\"",
             kCompletionScript, command->get_name()});
        ASSERT_EQ(offered.status, 0) << offered.err;
        const auto lines = offered.OutLines();
        EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()), taken);
    }
}

}  // namespace

}  // namespace cli_options_test
