/*
 * Turns a command line into run, help or a one-line reason. The validators made here are attached
 * to options and run inside CLI11's parse, where an empty string means the value is accepted and
 * any other text is the complaint. parseCommandLine catches what CLI11 throws and rewords it, then
 * looks for leftover arguments, and last for option names that were taken as values.
 */
#include "tools/common/CommandLine.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <iomanip>
#include <locale>
#include <sstream>

namespace qx::tools {

namespace {

std::string refusal(const std::string& what, const std::string& text)
{
    return "wants " + what + ", not '" + text + "'";
}

std::string rangeText(const std::string& what, const std::string& low, const std::string& high)
{
    return what + " from " + low + " to " + high;
}

// A limit as an engineer writes it: 10000000, not 1e+07; 0.5 stays 0.5.
std::string plainNumber(double value)
{
    // The classic locale keeps digit grouping out, and 15 digits show 0.1 as 0.1, where 17 would
    // show 0.10000000000000001. A limit of 1e15 still comes out with an exponent and is written
    // again in fixed form.
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << std::setprecision(15) << std::noshowpoint << value;
    std::string shown = text.str();
    if (shown.find('e') != std::string::npos) {
        text.str(std::string());
        text << std::fixed << std::setprecision(0) << value;
        shown = text.str();
    }
    return shown;
}

// CLI11 says which option failed as "NAME: what went wrong"; the option's name.
std::string optionNamed(const std::string& message)
{
    // With no colon in the message the whole of it is returned; mismatch then finds no such option
    // and says that a value is needed.
    return message.substr(0, message.find(':'));
}

// A value that is itself one of the app's options: the value was left out.
Status checkValuesAreNoOptions(const CLI::App& app)
{
    for (const CLI::Option* option : app.get_options()) {
        // A flag takes no value, so there is nothing to mistake.
        if (option->get_expected_max() == 0)
            continue;
        for (const std::string& value : option->results()) {
            // Only names the app really has are refused, so a value such as -5 passes unless -5 is
            // an option, and so does a lone "-".
            if (value.size() > 1 && value[0] == '-' && app.get_option_no_throw(value))
                return failure(option->get_name() + " needs a value, not the option '" + value + "' (see --help)");
        }
    }
    return {};
}

// CLI11 refuses a single-value option given more than once (which one is
// meant is not told) and one given without its value alike.
Failure mismatch(const CLI::App& app, const std::string& name)
{
    const CLI::Option* option = app.get_option_no_throw(name);
    if (option && option->count() > 1)
        return failure(name + " is given more than once: give it once");
    return failure(name + " needs a value (see --help)");
}

} // namespace

CLI::Validator wholeNumber(long long low, long long high, const std::string& what)
{
    const std::string range = rangeText(what, std::to_string(low), std::to_string(high));
    // The lambda captures copies, because the validator outlives this call.
    return CLI::Validator(
        [low, high, range](std::string& text) {
            char* end = nullptr;
            // strtoll sets errno on overflow but does not clear it, so an older error would
            // otherwise count against this value.
            errno = 0;
            const long long value = std::strtoll(text.c_str(), &end, 10);
            // The empty text needs its own test: it leaves `end` at the terminating zero, just as
            // a fully read number does, and would pass as 0. For "12x", `end` stops at the x.
            const bool whole = !text.empty() && errno == 0 && *end == '\0';
            return whole && value >= low && value <= high ? std::string() : refusal(range, text);
        },
        range);
}

CLI::Validator realNumber(double low, double high, const std::string& what)
{
    const std::string range = rangeText(what, plainNumber(low), plainNumber(high));
    return CLI::Validator(
        [low, high, range](std::string& text) {
            char* end = nullptr;
            errno = 0;
            const double value = std::strtod(text.c_str(), &end);
            // strtod also reads "inf" and "nan" as numbers, hence isfinite.
            const bool number = !text.empty() && errno == 0 && *end == '\0' && std::isfinite(value);
            return number && value >= low && value <= high ? std::string() : refusal(range, text);
        },
        range);
}

CLI::Validator letterOf(const std::string& letters)
{
    std::string choices;
    // Builds the list for the message: "NEO" becomes "N, E or O", and two letters are joined by "
    // or " alone.
    for (std::size_t i = 0; i < letters.size(); ++i)
        choices += (i == 0 ? "" : i + 1 == letters.size() ? " or " : ", ") + std::string(1, letters[i]);
    return CLI::Validator(
        [letters, choices](std::string& text) {
            // The typed letter is raised to upper case before the search, so `letters` must be in
            // upper case. The text itself is not changed: the option receives the letter as typed.
            const bool one = text.size() == 1 &&
                             letters.find(static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])))) !=
                                 std::string::npos;
            return one ? std::string() : refusal(choices, text);
        },
        choices);
}

Result<CommandLine> parseCommandLine(CLI::App& app, int argc, const char* const* argv)
{
    // Makes CLI11 collect unknown arguments instead of throwing, so that the first of them can be
    // named below.
    app.allow_extras();
    try {
        // The handlers run from special to general: the first three types derive from ParseError,
        // which would take them all if it came first.
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        return CommandLine::Help;
    } catch (const CLI::ValidationError& error) {
        // "NAME: wants ..." reads as "NAME wants ...".
        std::string message = error.what();
        // Only the first colon goes, and the space after it stays: "--station: wants" becomes
        // "--station wants".
        const std::size_t colon = message.find(": ");
        if (colon != std::string::npos)
            message.erase(colon, 1);
        return failure(message);
    } catch (const CLI::ArgumentMismatch& error) {
        return mismatch(app, optionNamed(error.what()));
    } catch (const CLI::ParseError& error) {
        return failure(std::string(error.what()) + " (see --help)");
    }
    const std::vector<std::string> extras = app.remaining();
    if (!extras.empty()) {
        const std::string& extra = extras.front();
        const bool option = extra.size() > 1 && extra[0] == '-';
        return failure((option ? "unknown option '" : "unexpected argument '") + extra + "' (see --help)");
    }
    const Status values = checkValuesAreNoOptions(app);
    if (!values)
        return Failure{values.error()};
    return CommandLine::Run;
}

} // namespace qx::tools
