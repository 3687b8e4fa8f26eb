// The host console's command line: long options (--name, with or without a
// value, given as --name VALUE or --name=VALUE, any number of times), -h,
// "--" before plain arguments, and the usage text. On Qt 4 as on Qt 5 (Qt 4
// has no command-line parser).
#ifndef QX_HOST_COMMAND_LINE_H
#define QX_HOST_COMMAND_LINE_H

#include <QString>
#include <QStringList>

#include <initializer_list>
#include <vector>

namespace qx::host {

struct CommandLineOption {
    // An option without a value when `valueName` is empty.
    CommandLineOption(const QString& name, const QString& text, const QString& value = QString())
        : names(name), description(text), valueName(value)
    {
    }
    CommandLineOption(const QStringList& spellings, const QString& text, const QString& value = QString())
        : names(spellings), description(text), valueName(value)
    {
    }

    QStringList names;      // one letter: -x; longer: --name
    QString description;
    QString valueName;
};

class CommandLine {
public:
    void setApplicationDescription(const QString& text) { description_ = text; }
    // -h and --help (--help-all too): isSet("help") after parse().
    void addHelpOption();
    void addOptions(std::initializer_list<CommandLineOption> options);

    // Reads the arguments, the program's name first. False at the first
    // unknown option or option without its value; errorText() says which.
    bool parse(const QStringList& arguments);
    QString errorText() const { return error_; }

    bool isSet(const QString& name) const;
    // The last value given, or an empty text.
    QString value(const QString& name) const;
    // Every value given, in order.
    QStringList values(const QString& name) const;
    QStringList positionalArguments() const { return positional_; }
    // Usage, description and the options with their values and texts.
    QString helpText() const;

private:
    struct Given {
        int option;   // index into options_
        QString value;
    };

    int find(const QString& name) const;
    bool take(int option, const QString& shown, const QString* inlineValue, const QStringList& arguments, int* at);

    std::vector<CommandLineOption> options_;
    QString description_;
    QString program_;
    std::vector<Given> given_;
    QStringList positional_;
    QString error_;
};

} // namespace qx::host

#endif
