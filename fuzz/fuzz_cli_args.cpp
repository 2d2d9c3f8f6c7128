// keyloom-cli's argument parser with every command's options, and set's
// KEY=VALUE parser on an image: no crash, and a refused assignment leaves the
// image as it was. Input: arguments separated by NUL bytes.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <QStringList>

#include "cli/args.h"
#include "cli/image_edit.h"

using namespace keyloom;
using namespace keyloom::cli;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QStringList args;
    for (const QByteArray& part : bytes.split('\0'))
        args << QString::fromUtf8(part);
    static const std::vector<OptionSpec> specs{{"port", 0, true, true}, {"output", 'o', true},
                                               {"verify", 0, false},    {"backup", 0, true},
                                               {"json", 0, false},      {"help", 'h', false},
                                               {"quiet", 'q', false},   {"verbose", 'v', false}};
    QString error;
    if (const auto parsed = ParseArgs(args, specs, &error)) {
        (void)parsed->operands();
        (void)parsed->value("port");
    } else if (error.isEmpty()) {
        std::abort(); // a refusal always says why
    }
    SpdImage image{};
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = std::uint8_t(i);
    for (const QString& assignment : args) {
        const SpdImage before = image;
        QString problem;
        if (!ApplyAssignment(assignment, image, &problem)) {
            if (image != before || problem.isEmpty())
                std::abort();
        }
    }
    return 0;
}
