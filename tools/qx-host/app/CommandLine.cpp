/*
 * Parses the program's arguments against a list of declared options and lays out the help text
 * from the same list. Options are added first, then parse() walks the arguments, with find()
 * resolving a name and take() recording the option and its value. The results are kept as indexes
 * into the option list in the order given, and isSet(), value() and values() look them up there. A
 * new parse() discards the previous results.
 */
#include "app/CommandLine.h"

#include <QFileInfo>

namespace qx::host {

namespace {

// Column where the options' texts start, and the width they wrap at.
constexpr int kTextColumn = 30;
// With the texts starting at column 30, 49 characters are left for each line of them.
constexpr int kLineWidth = 79;

QString dashed(const QString& name)
{
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

// "  -h, --help" or "  --port <DEV>", as the option is written.
QString synopsis(const CommandLineOption& option)
{
    QStringList forms;
    for (const QString& name : option.names)
        forms << dashed(name);
    QString text = QStringLiteral("  ") + forms.join(QStringLiteral(", "));
    if (!option.valueName.isEmpty())
        text += QStringLiteral(" <%1>").arg(option.valueName);
    return text;
}

// `text` broken into lines of at most `width` characters at spaces and line breaks.
QStringList wrapped(const QString& text, int width)
{
    QStringList lines;
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        QString line;
        for (const QString& word : paragraph.split(QLatin1Char(' '))) {
            if (word.isEmpty())
                continue;
            // The 1 is the space before the word. A word longer than the width is not split: it
            // gets a line of its own and runs over.
            if (!line.isEmpty() && line.size() + 1 + word.size() > width) {
                lines << line;
                line.clear();
            }
            line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
        }
        // An empty paragraph still adds an empty line, so blank lines in a description survive.
        lines << line;
    }
    return lines;
}

} // namespace

void CommandLine::addHelpOption()
{
    options_.push_back(CommandLineOption(QStringList() << QStringLiteral("h") << QStringLiteral("help"),
                                         QStringLiteral("Displays this help.")));
}

void CommandLine::addOptions(std::initializer_list<CommandLineOption> options)
{
    options_.insert(options_.end(), options.begin(), options.end());
}

// Names are compared without dashes and with their case. If two options share a name, the one
// added first wins, and -1 means there is none.
int CommandLine::find(const QString& name) const
{
    // --help-all is the spelling other Qt programs show their help with.
    const QString wanted = name == QLatin1String("help-all") ? QStringLiteral("help") : name;
    for (std::size_t i = 0; i < options_.size(); ++i)
        if (options_[i].names.contains(wanted))
            return static_cast<int>(i);
    return -1;
}

// Records one option for parse(). `inlineValue` is null when the argument had no "=", which
// differs from an empty value: "--name=" passes an empty text. On failure error_ is set and
// nothing is recorded.
bool CommandLine::take(int option, const QString& shown, const QString* inlineValue, const QStringList& arguments,
                       int* at)
{
    const bool wantsValue = !options_[static_cast<std::size_t>(option)].valueName.isEmpty();
    if (!wantsValue && inlineValue) {
        error_ = QStringLiteral("Unexpected value after '%1'.").arg(shown);
        return false;
    }
    if (!wantsValue) {
        given_.push_back(Given{option, QString()});
        return true;
    }
    if (inlineValue) {
        given_.push_back(Given{option, *inlineValue});
        return true;
    }
    // The next argument is the value, whatever it looks like: "-1" too.
    if (*at + 1 >= arguments.size()) {
        error_ = QStringLiteral("Missing value after '%1'.").arg(shown);
        return false;
    }
    // Advancing `at` moves the loop in parse() past the value, so that it isn't read again as an
    // argument.
    given_.push_back(Given{option, arguments.at(++*at)});
    return true;
}

bool CommandLine::parse(const QStringList& arguments)
{
    given_.clear();
    positional_.clear();
    error_.clear();
    program_ = arguments.isEmpty() ? QString() : QFileInfo(arguments.first()).fileName();
    for (int at = 1; at < arguments.size(); ++at) {
        const QString& argument = arguments.at(at);
        // Whatever follows is taken as plain arguments, even if it starts with a dash.
        if (argument == QLatin1String("--")) {
            positional_ += arguments.mid(at + 1);
            return true;
        }
        // A lone "-" counts as a plain argument, not as an option without a name.
        if (!argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("-")) {
            positional_ << argument;
            continue;
        }
        const bool isLong = argument.startsWith(QLatin1String("--"));
        const int equals = argument.indexOf(QLatin1Char('='));
        // For "--port=X" the equals sign is at 6, so four characters from index 2 give "port". A
        // length of -1 takes the rest.
        const QString name = isLong ? argument.mid(2, equals < 0 ? -1 : equals - 2) : argument.mid(1);
        const QString inlineValue = equals < 0 ? QString() : argument.mid(equals + 1);
        const int option = isLong ? find(name) : (name.size() == 1 ? find(name) : -1);
        // Short options take neither a value after "=" nor grouping: "-x=1" and "-xy" both end
        // here as unknown.
        if (option < 0 || (!isLong && equals >= 0)) {
            error_ = QStringLiteral("Unknown option '%1'.").arg(name);
            return false;
        }
        if (!take(option, isLong ? QStringLiteral("--") + name : argument, isLong && equals >= 0 ? &inlineValue : nullptr,
                  arguments, &at))
            return false;
    }
    return true;
}

bool CommandLine::isSet(const QString& name) const
{
    // An undeclared name gives -1, which no recorded option has, so it reads as not set.
    const int option = find(name);
    for (const Given& given : given_)
        if (given.option == option)
            return true;
    return false;
}

QString CommandLine::value(const QString& name) const
{
    const QStringList all = values(name);
    // When an option is repeated the last one counts. Empty text can also be a value that was
    // given, and isSet() tells the two apart.
    return all.isEmpty() ? QString() : all.last();
}

QStringList CommandLine::values(const QString& name) const
{
    const int option = find(name);
    QStringList out;
    for (const Given& given : given_)
        if (given.option == option)
            out << given.value;
    return out;
}

QString CommandLine::helpText() const
{
    QString text = QStringLiteral("Usage: %1 [options]\n").arg(program_);
    if (!description_.isEmpty())
        text += description_ + QLatin1Char('\n');
    text += QStringLiteral("\nOptions:\n");
    // A synopsis too long for its column gets a line of its own.
    const QString margin = QLatin1Char('\n') + QString(kTextColumn, QLatin1Char(' '));
    for (const CommandLineOption& option : options_) {
        const QString first = synopsis(option);
        // The strict comparison leaves at least one space before the text: a synopsis of 29
        // characters still fits, one of 30 moves the text to the next line.
        text += first.size() < kTextColumn ? first.leftJustified(kTextColumn) : first + margin;
        text += wrapped(option.description, kLineWidth - kTextColumn).join(margin) + QLatin1Char('\n');
    }
    return text;
}

} // namespace qx::host
