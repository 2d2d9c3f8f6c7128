// keyloom-cli: the panel and its .SPD files from scripts.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTextStream>

#include "cli/cli.h"

#ifdef _WIN32
#include <io.h>
#define KEYLOOM_ISATTY _isatty
#define KEYLOOM_FILENO _fileno
#else
#include <unistd.h>
#define KEYLOOM_ISATTY isatty
#define KEYLOOM_FILENO fileno
#endif

int main(int argc, char** argv) {
#ifndef _WIN32
    // A reader that went away (`keyloom-cli show x | head -1`) must not kill
    // the program halfway, with the port held and no word: writes then fail
    // with EPIPE, which keyloom-cli tells as a failed output.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    // Only `report` draws (a PDF, with QtGui): every other command stays a plain
    // QtCore program that needs no display and loads no platform plugin.
    const bool drawing = argc > 1 && std::strcmp(argv[1], "report") == 0;
#ifndef _WIN32
    // No display is needed for a PDF, so none is asked for: a QT_QPA_PLATFORM
    // carried into SSH or cron (xcb without a display, wayland, a typo) would
    // abort the program before it could say a word.
    if (drawing) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // Drawing offscreen asks for the runtime folder, which a cron job or an
        // SSH session may not have; Qt's fallback serves, and its warning says
        // nothing the user can act on.
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context,
                                  const QString& message) {
            if (type == QtWarningMsg &&
                message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")))
                return;
            std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
        });
    }
#endif
    std::unique_ptr<QCoreApplication> application =
        drawing ? std::make_unique<QGuiApplication>(argc, argv)
                : std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication& app = *application;
    QTextStream out(stdout);
    QTextStream err(stderr);
    keyloom::cli::RunOptions options;
    options.errIsTerminal = KEYLOOM_ISATTY(KEYLOOM_FILENO(stderr)) != 0;
#ifndef _WIN32
    // On Windows arguments arrive as UTF-16 and cannot be "not UTF-8".
    QByteArrayList raw;
    for (int i = 1; i < argc; ++i)
        raw << QByteArray(argv[i]);
    if (const int refused = keyloom::cli::CheckArgumentBytes(raw, err); refused != 0)
        return refused;
#endif
    int code = keyloom::cli::Run(app.arguments().mid(1), out, err, options);
    out.flush();
    err.flush();
    // The last word on standard output: stdio's own buffer and error flag.
    if ((std::fflush(stdout) != 0 || std::ferror(stdout) != 0) && (code == 0 || code == 1)) {
        std::fputs("keyloom-cli: cannot write to standard output\n", stderr);
        code = 4;
    }
    return code;
}
