#pragma once
// Option parsing shared by the command-line tools: QCommandLineParser with the tool's
// own usage text. A bad command line prints the error and the usage and the tool ends
// with 2; --help prints the usage and ends with 0.

#include <QCommandLineParser>
#include <QStringList>
#include <QTextStream>

namespace tools {

// -1: go on; otherwise the exit code.
inline int ParseOptions(QCommandLineParser& parser, const QStringList& arguments, const char* tool, const char* usage,
                        int minPositional, int maxPositional) {
    QTextStream out(stdout), err(stderr);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    parser.addOption(help);
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    if (arguments.size() <= 1) {
        err << usage;
        return 2;
    }
    if (!parser.parse(arguments)) {
        err << tool << ": " << parser.errorText() << "\n" << usage;
        return 2;
    }
    if (parser.isSet(help)) {
        out << usage;
        return 0;
    }
    const qsizetype n = parser.positionalArguments().size();
    if (n < minPositional || n > maxPositional) {
        err << usage;
        return 2;
    }
    return -1;
}

} // namespace tools
