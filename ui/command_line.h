#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QString>
#include <QStringList>

namespace keyloom {

// What `keyloom` is started with: `keyloom [--demo] [file]`.
class CommandLine {
    Q_DECLARE_TR_FUNCTIONS(keyloom::CommandLine)
public:
    // `arguments` as the program got them, its own name first.
    explicit CommandLine(const QStringList& arguments);

    bool helpWanted() const { return m_helpWanted; }
    bool demo() const { return m_demo; }
    // The file to open at start; empty: none.
    const QString& file() const { return m_file; }
    // Why the arguments are no way to start Keyloom, in the window's language,
    // with the usage; empty when they are fine.
    const QString& problem() const { return m_problem; }
    QString helpText() const { return m_parser.helpText(); }
    // Shows the help (on Windows, where the window has no console, in a message
    // box) and ends the program.
    [[noreturn]] void showHelp() { m_parser.showHelp(0); }

    // The exit status of a start with arguments that make no sense.
    static constexpr int kUsageExit = 2;

private:
    QCommandLineParser m_parser;
    bool m_helpWanted = false;
    bool m_demo = false;
    QString m_file;
    QString m_problem;
};

} // namespace keyloom
