// keyloom-cli: the panel and its .SPD files from scripts.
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
    const int code = keyloom::cli::Run(app.arguments().mid(1), out, err, options);
    out.flush();
    err.flush();
    return code;
}
