// keyloom-cli: the panel and its .SPD files from scripts.
#include <csignal>
#include <cstdio>

#include <QCoreApplication>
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
    QCoreApplication app(argc, argv);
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
