#pragma once

// The commands of keyloom-cli, each given its parsed arguments and the console.
#include <optional>
#include <vector>

#include "cli/args.h"
#include "cli/console.h"
#include "cli/image_words.h"
#include "ports/port_choice.h"

namespace keyloom::cli {

int CommandPorts(const ParsedArgs& args, Console& console);
int CommandRead(const ParsedArgs& args, Console& console);
int CommandWrite(const ParsedArgs& args, Console& console);
int CommandShow(const ParsedArgs& args, Console& console);
int CommandDiff(const ParsedArgs& args, Console& console);
int CommandSet(const ParsedArgs& args, Console& console);
int CommandNew(const ParsedArgs& args, Console& console);
int CommandHistory(const ParsedArgs& args, Console& console);
int CommandReport(const ParsedArgs& args, Console& console);

// read and write on several ports at once, or write --each (see cli/batch.h):
// whether `args` asks for that, and the commands that do it.
bool WantsManyPorts(const ParsedArgs& args);
int CommandReadMany(const ParsedArgs& args, Console& console);
int CommandWriteMany(const ParsedArgs& args, Console& console);

// Whether `ports` may be opened as far as the settings file goes: a COM number
// is refused (after saying so, naming the file) while the file that may map it
// to its device cannot be read. Device paths need no settings.
bool SettingsReadableFor(const std::vector<PortChoice>& ports, Console& console);

// write's read-back of the panel: on unless --no-verify (--verify is still
// taken). Nothing, after a usage error, when both are given.
std::optional<bool> WantsVerify(const ParsedArgs& args, Console& console);

// A usage error: says what is wrong and where help is, returns kExitUsage.
int UsageError(Console& console, const QString& command, const QString& problem);

// An image from a file as every command loads it: a zero image whose start the
// file fills (at most 512 bytes). Nothing, after saying why, when it cannot be read.
struct LoadedImage {
    SpdImage image{};
    ImageSource source;
};
std::optional<LoadedImage> LoadImage(const QString& path, Console& console);

} // namespace keyloom::cli
