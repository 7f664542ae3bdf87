/*
 * Sets up CLI11, takes option values, lays out the help and turns each refusal into one line.
 * PrepareApp comes first, then the program adds its options, and ParseArguments runs the parse.
 * Values pass through the callbacks of AddValue and AddNumber, which refuse a bad one by throwing
 * CUsageError through CLI11 back to ParseArguments. Help and version flags are only counted during
 * the parse; Given reads those counts afterwards.
 */
#include "options/CommandLine.h"

#include <algorithm>
#include <optional>

#include "options/Number.h"
#include "words/Columns.h"
#include "words/CommandTexts.h"

namespace options {

namespace {

constexpr size_t kWidth = 80;  // of a help text

// `text` with every line wider than `width` columns broken where it may be
// (at spaces, and between Chinese characters); a broken line goes on with
// the indentation it started with.
std::vector<std::string> Wrap(const std::string& text, size_t width) {
    std::vector<std::string> lines;
    size_t start = 0;
    // The "<=" gives even an empty text one empty line, so TwoColumns has a line to end the name
    // with.
    while (start <= text.size()) {
        const size_t end = std::min(text.find('\n', start), text.size());
        std::string line = text.substr(start, end - start);
        // In a line of spaces alone find_first_not_of returns npos, and the min makes the whole
        // line the indentation.
        const std::string indent(std::min(line.size(), line.find_first_not_of(' ')), ' ');
        while (Columns(line) > width) {
            // The last break where the line before it fits, or else the first one.
            size_t cut = std::string::npos;
            // Starting one past the indentation makes every cut remove more characters than the
            // indentation puts back, so the line gets shorter each time and the loop ends.
            for (size_t at = indent.size() + 1; at < line.size(); ++at) {
                if (!BreaksBefore(line, at)) continue;
                const std::string_view head = std::string_view(line).substr(0, at);
                // Spaces just before the break are not counted, as they are dropped when the line
                // is cut. The first break is kept even when the text before it is too wide: a long
                // word overflows rather than being split.
                if (cut != std::string::npos && Columns(head.substr(0, head.find_last_not_of(' ') + 1)) > width) break;
                cut = at;
            }
            if (cut == std::string::npos) break;  // nowhere to break
            // The last character kept is the last non-space before the cut, so no broken line ends
            // in spaces.
            lines.push_back(line.substr(0, line.find_last_not_of(' ', cut - 1) + 1));
            line = indent + line.substr(cut);
        }
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// "  NAME" and the description beside it from `column` on.
std::string TwoColumns(std::string name, const std::string& description, size_t column) {
    // The name gets two spaces of margin, which count towards its width. With `column` 20, "--port
    // N" takes 10 columns and gets 10 spaces after it, and the description is wrapped to 60.
    // `column` must stay below 80, since the subtraction is unsigned.
    name = "  " + name;
    std::string out = name;
    const std::vector<std::string> lines = Wrap(description, kWidth - column);
    for (size_t i = 0; i < lines.size(); ++i) {
        // A name that just fills the column also sends its description to the next line, since no
        // blank would be left between them.
        if (i > 0 || Columns(name) >= column) {
            out += "\n";
            out += std::string(column, ' ');
        } else {
            out += std::string(column - Columns(name), ' ');
        }
        out += lines[i];
    }
    return out + "\n";
}

// The option or positional of `app` or its commands that `message` (one of
// CLI11's) starts with, as the command line writes it; empty when none.
std::string NamedIn(const CLI::App& app, const std::string& message, bool& isFlag) {
    std::vector<const CLI::App*> apps{&app};
    // Without a filter get_subcommands returns the commands selected on this command line, not all
    // that were declared.
    for (const CLI::App* command : app.get_subcommands()) apps.push_back(command);
    for (const CLI::App* each : apps) {
        for (const CLI::Option* option : each->get_options()) {
            std::vector<std::string> names;
            for (const std::string& name : option->get_lnames()) {
                // get_lnames gives the names without dashes, while a message may start with either
                // form, so both are tried.
                names.push_back("--" + name);
                names.push_back(name);
            }
            if (option->get_positional()) names.push_back(option->get_name(true, false));
            for (const std::string& name : names) {
                // The name must be followed by ":" or a space, or "--port" would also match a
                // message about "--port-speed". The size check comes first to keep the index
                // inside the message.
                if (message.size() > name.size() && message.starts_with(name) &&
                    (message[name.size()] == ':' || message[name.size()] == ' ')) {
                    isFlag = option->get_items_expected_max() == 0;
                    // front() has a name to return here: an option that is not positional gets
                    // into `names` only through its long names.
                    return option->get_positional() ? name : "--" + option->get_lnames().front();
                }
            }
        }
    }
    return {};
}

// CLI11's refusal in the programs' words.
std::string Reason(const CLI::App& app, const CLI::ParseError& error) {
    const std::string message = error.what();
    bool isFlag = false;
    const std::string name = NamedIn(app, message, isFlag);
    if (dynamic_cast<const CLI::RequiredError*>(&error) != nullptr) {
        // A missing command is also a RequiredError but belongs to no option, so it is told before
        // the name is looked at.
        if (app.get_require_subcommand_min() > 0 && app.get_subcommands().empty()) {
            return std::string(Say(CommandText::NoCommand));
        }
        if (!name.empty()) return Say(CommandText::IsMissing, name);
    } else if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr ||
               dynamic_cast<const CLI::ConversionError*>(&error) != nullptr) {
        // A flag expects no values, so a mismatch on it means it was given one, as in
        // "--version=1"; on other options the value is missing or unusable.
        if (!name.empty()) return Say(isFlag ? CommandText::TakesNoValue : CommandText::NeedsValue, name);
    }
    // Whatever could not be matched to a name or a known kind keeps CLI11's own text.
    return message;
}

// What `command` left over, but the "--" that ends its options.
std::optional<std::string> FirstExtra(const CLI::App& command) {
    // With false only this command's own leftovers are listed; ParseArguments goes through the
    // selected commands itself.
    for (const std::string& argument : command.remaining(false)) {
        if (argument != "--") return argument;
    }
    return std::nullopt;
}

std::string ExtraText(const CLI::App& command, const std::string& argument,
                      ExtraReason extraReason) {
    if (extraReason != nullptr) {
        std::string reason = extraReason(command, argument);
        if (!reason.empty()) return reason;
    }
    // A lone "-" is an argument, not an option. For "--speed=9" only "--speed" is named.
    if (argument.size() > 1 && argument[0] == '-') {
        return Say(CommandText::UnknownOption, argument.substr(0, argument.find('=')));
    }
    return Say(CommandText::UnexpectedArgument, argument);
}

}  // namespace

void RefuseValue(const std::string& name, std::string_view value, std::string_view hint) {
    throw CUsageError(Say(CommandText::BadValue, value, name) + std::string(hint));
}

uint64_t NumberValue(const std::string& name, const std::string& text, uint64_t min, uint64_t max,
                     std::string_view hint) {
    uint64_t value = 0;
    // ParseNumber has already refused what is above `max`, and `value` is compared with `min` only
    // once it holds a parsed number.
    if (!ParseNumber(text, max, value) || value < min) RefuseValue(name, text, hint);
    return value;
}

CLI::Option* AddValue(CLI::App& app, const std::string& name,
                         std::function<void(const std::string&)> each,
                         const std::string& description) {
    // Each occurrence takes exactly one value: in "--x a b" the "b" is left for the next
    // positional or the extras. TakeAll replaces the TakeLast default from PrepareApp, which would
    // hide all values but the last from `each`.
    return app
        .add_option_function<std::vector<std::string>>(
            name,
            [each = std::move(each)](const std::vector<std::string>& values) {
                for (const std::string& value : values) each(value);
            },
            description)
        ->expected(1)
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

CLI::Option* AddNumber(CLI::App& app, const std::string& name, uint64_t min, uint64_t max,
                       std::string hint, std::function<void(uint64_t)> take,
                       const std::string& description) {
    return AddValue(
               app, name,
               [=, take = std::move(take)](const std::string& value) {
                   take(NumberValue(name, value, min, max, hint));
               },
               description)
        ->type_name("N");
}

// The first argument of each label is the key it is looked up by, so it stays as it is whatever
// the shown text; make_usage reads three of them back.
CHelpLayout::CHelpLayout(size_t column) {
    column_width(column);
    label("Usage", std::string(Say(CommandText::UsageLabel)));
    label("Positionals", std::string(Say(CommandText::ArgumentsLabel)));
    label("SUBCOMMAND", std::string(Say(CommandText::CommandLabel)));
    label("OPTIONS", std::string(Say(CommandText::OptionsLabel)));
}

std::string CHelpLayout::make_help(const CLI::App* app, std::string name,
                                   CLI::AppFormatMode mode) const {
    // A command listed inside another help text is expanded by CLI11; the layout below is for a
    // help text of its own.
    if (mode == CLI::AppFormatMode::Sub) return make_expanded(app);
    std::string out = make_usage(app, name);
    const std::string description = make_description(app);
    if (!description.empty()) out += "\n" + description;
    out += make_positionals(app);
    for (const std::string& group : app->get_groups()) {
        // Positionals have already been printed by make_positionals, so they are kept out of the
        // groups. An option in the group with the empty name is hidden from the help.
        const auto options = app->get_options([&group](const CLI::Option* option) {
            return option->get_group() == group && option->nonpositional();
        });
        if (!group.empty() && !options.empty()) out += make_group(group, false, options);
    }
    out += make_subcommands(app, mode);
    const std::string footer = make_footer(app);
    if (!footer.empty()) out += "\n" + footer;
    return out;
}

std::string CHelpLayout::make_usage(const CLI::App* app, std::string name) const {
    std::string out = get_label("Usage") + ": " + name;
    for (const CLI::Option* option : app->get_options()) {
        if (option->get_positional()) out += " " + make_option_usage(option);
    }
    // The filter that accepts everything lists all declared commands; without it only the selected
    // ones would count, and COMMAND would vanish from the usage line.
    if (!app->get_subcommands([](const CLI::App*) { return true; }).empty()) {
        out += " " + get_label("SUBCOMMAND");
    }
    if (!app->get_options([](const CLI::Option* option) { return option->nonpositional(); })
             .empty()) {
        out += " [" + get_label("OPTIONS") + "]";
    }
    return out + "\n";
}

std::string CHelpLayout::make_option(const CLI::Option* option, bool positional) const {
    const std::string name =
        positional ? make_option_name(option, true)
                   : make_option_name(option, false) + make_option_opts(option);
    return TwoColumns(name, make_option_desc(option), get_column_width());
}

std::string CHelpLayout::make_subcommand(const CLI::App* command) const {
    // A command's description starts with the line that sums it up.
    const std::string& description = command->get_description();
    // For a description of one line find returns npos, and substr then gives all of it.
    return TwoColumns(command->get_display_name(), description.substr(0, description.find('\n')),
                      get_column_width());
}

// CLI11 copies these defaults into options and commands as they are added, so later ones have them
// and earlier ones do not.
void PrepareApp(CLI::App& app, size_t column) {
    app.formatter(std::make_shared<CHelpLayout>(column));
    app.set_help_flag();
    // Unknown arguments are collected in remaining() instead of raising an error, which is where
    // FirstExtra finds them.
    app.allow_extras();
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.option_defaults()->disable_flag_override();
}

void AddHelpFlags(CLI::App& app, bool version, const std::string& group) {
    // No variable or callback is bound: the flag is just counted, and the program asks for it with
    // Given.
    app.add_flag("-h,--help")->description(std::string(Say(CommandText::HelpFlag)))->group(group);
    if (version) app.add_flag("--version")->description(std::string(Say(CommandText::VersionFlag)))->group(group);
}

bool Given(const CLI::App& app, const std::string& name) {
    std::vector<const CLI::App*> apps{&app};
    for (const CLI::App* command : app.get_subcommands()) apps.push_back(command);
    return std::any_of(apps.begin(), apps.end(), [&name](const CLI::App* each) {
        // The lookup must not throw, since a flag may exist on the program but not on the command,
        // or the other way round.
        const CLI::Option* option = each->get_option_no_throw(name);
        return option != nullptr && option->count() > 0;
    });
}

std::string ParseArguments(CLI::App& app, const std::vector<std::string>& arguments,
                           ExtraReason extraReason) {
    // CLI11's vector overload takes the arguments from the back, so "a b c" has to be passed as c,
    // b, a.
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    std::string reason;
    try {
        app.parse(reversed);
    } catch (const CUsageError& error) {
        reason = error.what();
    } catch (const CLI::ParseError& error) {
        reason = Reason(app, error);
    } catch (const CLI::Error& error) {  // not thrown while parsing; never fatal all the same
        reason = error.what();
    }
    // An argument nobody took tells more than what followed from it (a
    // missing IMAGE, say).
    std::vector<const CLI::App*> commands{&app};
    for (const CLI::App* command : app.get_subcommands()) commands.push_back(command);
    // Leftovers are looked for whether or not the parse threw, and the first one replaces
    // `reason`. The program's own come before those of the selected command.
    for (const CLI::App* command : commands) {
        if (const auto extra = FirstExtra(*command)) return ExtraText(*command, *extra, extraReason);
    }
    return reason;
}

}  // namespace options
