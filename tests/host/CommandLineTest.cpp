// The console's command-line reader: the spellings of an option and its
// value, repeats, plain arguments, and the first error in one line.
#include "app/CommandLine.h"

#include <gtest/gtest.h>

namespace {

using qx::host::CommandLine;
using qx::host::CommandLineOption;

// Runs tables of argument lists through a parser and compares everything it can be asked
// afterwards. declared() sets up the same options each time: port and write take a value, json is
// a switch, and help comes from its own call. Every parse gets a newly built parser, so nothing
// read in one case can reach the next. Accepted lines are checked through the option and argument
// getters, refused ones through the error text.
CommandLine declared()
{
    CommandLine line;
    line.addHelpOption();
    line.addOptions({
        {QStringLiteral("port"), QStringLiteral("Serial device."), QStringLiteral("DEV")},
        {QStringLiteral("json"), QStringLiteral("JSON report.")},
        {QStringLiteral("write"), QStringLiteral("A write (repeatable)."), QStringLiteral("W")},
    });
    return line;
}

// The program name goes first, as in argv. The expected plain arguments never include it, so parse
// has to skip it.
QStringList arguments(std::initializer_list<const char*> texts)
{
    QStringList out;
    out << QStringLiteral("qx-host");
    for (const char* text : texts)
        out << QString::fromLatin1(text);
    return out;
}

TEST(HostCommandLine, ReadsEverySpelling)
{
    // An option that takes a value takes the next argument even if it starts with a dash, so
    // "--write -1" is a write of -1. A lone "-" is a plain argument, and after "--" even declared
    // options are.
    const struct {
        const char* name;
        QStringList arguments;
        const char* port; // null: not given
        QStringList writes;
        bool json;
        QStringList positional;
    } cases[] = {
        {"value after a space", arguments({"--port", "COM5"}), "COM5", {}, false, {}},
        {"value after =", arguments({"--port=COM5"}), "COM5", {}, false, {}},
        {"empty value after =", arguments({"--port="}), "", {}, false, {}},
        {"value that looks like an option", arguments({"--write", "-1"}), nullptr, {QStringLiteral("-1")}, false, {}},
        {"repeats in order, the last value wins",
         arguments({"--write", "a", "--port", "x", "--write=b", "--port", "y"}), "y",
         {QStringLiteral("a"), QStringLiteral("b")}, false, {}},
        {"switch and plain arguments", arguments({"one", "--json", "-", "two"}), nullptr, {}, true,
         {QStringLiteral("one"), QStringLiteral("-"), QStringLiteral("two")}},
        {"everything after -- is plain", arguments({"--", "--json", "--port"}), nullptr, {}, false,
         {QStringLiteral("--json"), QStringLiteral("--port")}},
    };
    for (const auto& c : cases) {
        CommandLine line = declared();
        ASSERT_TRUE(line.parse(c.arguments)) << "case: " << c.name << ": " << line.errorText().toStdString();
        // isSet is what tells "--port=" from no port at all, as value() is empty for both.
        EXPECT_EQ(line.isSet(QStringLiteral("port")), c.port != nullptr) << "case: " << c.name;
        EXPECT_EQ(line.value(QStringLiteral("port")), QLatin1String(c.port ? c.port : "")) << "case: " << c.name;
        EXPECT_EQ(line.values(QStringLiteral("write")), c.writes) << "case: " << c.name;
        EXPECT_EQ(line.isSet(QStringLiteral("json")), c.json) << "case: " << c.name;
        EXPECT_EQ(line.positionalArguments(), c.positional) << "case: " << c.name;
        EXPECT_FALSE(line.isSet(QStringLiteral("help"))) << "case: " << c.name;
    }
}

TEST(HostCommandLine, HelpInEachSpelling)
{
    // All three spellings set the one option named help, and parse succeeds; acting on it is left
    // to the caller.
    for (const char* help : {"-h", "--help", "--help-all"}) {
        CommandLine line = declared();
        ASSERT_TRUE(line.parse(arguments({help}))) << help;
        EXPECT_TRUE(line.isSet(QStringLiteral("help"))) << help;
    }
    // The help text needs no parse before it, only the declared options.
    const QString text = declared().helpText();
    for (const char* shown : {"-h, --help", "--port <DEV>", "Serial device.", "--json", "--write <W>"})
        EXPECT_TRUE(text.contains(QLatin1String(shown))) << shown << "\n" << text.toStdString();
}

TEST(HostCommandLine, FirstErrorNamesTheArgument)
{
    // In the first case two options are unknown, and only the earlier one may be named. "-json"
    // must not pass as the declared long option json, nor be read as four single letters.
    const struct {
        const char* name;
        QStringList arguments;
        const char* says;
    } cases[] = {
        {"unknown long option", arguments({"--json", "--colour", "--nope"}), "Unknown option 'colour'."},
        {"unknown short option", arguments({"-x"}), "Unknown option 'x'."},
        {"short options are one letter", arguments({"-json"}), "Unknown option 'json'."},
        {"missing value", arguments({"--json", "--port"}), "Missing value after '--port'."},
        {"value for a switch", arguments({"--json=yes"}), "Unexpected value after '--json'."},
    };
    for (const auto& c : cases) {
        CommandLine line = declared();
        EXPECT_FALSE(line.parse(c.arguments)) << "case: " << c.name;
        // The whole text is compared, so a second error added to it would fail too.
        EXPECT_EQ(line.errorText(), QLatin1String(c.says)) << "case: " << c.name;
    }
}

} // namespace
