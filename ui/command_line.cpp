/*
 * Parses the start arguments once, in the constructor, into a help flag, a demo flag, at most one
 * file and a problem text; the accessors only read what it stored. A failed parse or more than one
 * file sets a problem ending in the usage line and returns before the later fields are filled.
 */
#include "command_line.h"

#include "ui/demo_setup.h"

namespace keyloom {

CommandLine::CommandLine(const QStringList& arguments) {
    const QCommandLineOption help = m_parser.addHelpOption();
    const QCommandLineOption demo(QStringLiteral("demo"), DemoSetup::optionHelp());
    m_parser.addOption(demo);
    m_parser.addPositionalArgument(
        QStringLiteral("file"),
        tr("An .SPD file to open. While Keyloom runs, the file goes to its window, which "
           "asks before it discards unsaved changes; no second window starts."),
        tr("[file]"));

    const QString usage = tr("Usage: %1").arg(QStringLiteral("keyloom [--demo] ")) + tr("[file]");
    if (!m_parser.parse(arguments)) {
        m_problem = m_parser.errorText() + u'\n' + usage;
        return;
    }
    m_helpWanted = m_parser.isSet(help) || m_parser.isSet(QStringLiteral("help-all"));
    m_demo = m_parser.isSet(demo);
    const QStringList files = m_parser.positionalArguments();
    if (files.size() > 1) {
        m_problem = tr("Keyloom opens one file at a time, but %1 were given.").arg(files.size()) +
                    u'\n' + usage;
        return;
    }
    // value(0) gives an empty string when no file was given, which file() reads as none.
    m_file = files.value(0);
}

} // namespace keyloom
