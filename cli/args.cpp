/*
 * Turns a command's argument list into ordered ArgItem entries and answers lookups over them.
 * ParseArgs walks the list once, sorting each argument into an operand, a long option with an
 * optional "=value", or a two-character short option, and checks it against the specs. Every
 * option is stored under its long name, whichever form was typed, so the queries match "-p" and
 * "--port" alike. The query methods then scan the items linearly: value keeps the last match,
 * values keeps all of them, and operands keeps the items with no option.
 */
#include "args.h"

namespace keyloom::cli {

// Keeps the given order, and includes a lone "-" and everything after "--".
QStringList ParsedArgs::operands() const {
    QStringList list;
    for (const ArgItem& item : items) {
        if (item.option.isEmpty())
            list << item.value;
    }
    return list;
}

bool ParsedArgs::has(const char* option) const {
    for (const ArgItem& item : items) {
        if (item.option == QLatin1String(option))
            return true;
    }
    return false;
}

// Scans every item so the last occurrence wins. A flag, stored with an empty value, gives the same
// empty text as an absent option.
QString ParsedArgs::value(const char* option) const {
    QString found;
    for (const ArgItem& item : items) {
        if (item.option == QLatin1String(option))
            found = item.value;
    }
    return found;
}

QStringList ParsedArgs::values(const char* option) const {
    QStringList found;
    for (const ArgItem& item : items) {
        if (item.option == QLatin1String(option))
            found << item.value;
    }
    return found;
}

std::optional<ParsedArgs> ParseArgs(const QStringList& args, std::span<const OptionSpec> specs,
                                    QString* error) {
    ParsedArgs parsed;
    bool operandsOnly = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        // A lone "-" is kept as an operand rather than parsed as an option.
        if (operandsOnly || arg == QLatin1String("-") || !arg.startsWith(QLatin1Char('-'))) {
            parsed.items.append({QString(), arg});
            continue;
        }
        if (arg == QLatin1String("--")) {
            operandsOnly = true;
            continue;
        }
        const OptionSpec* option = nullptr;
        QString inlineValue;
        bool hasInlineValue = false;
        if (arg.startsWith(QLatin1String("--"))) {
            QString name = arg.mid(2);
            // "--port=COM1" splits into the name "port" and the value "COM1". "--verify=" also
            // counts as an inline value, just an empty one, so a flag refuses it.
            if (const qsizetype eq = name.indexOf(QLatin1Char('=')); eq >= 0) {
                inlineValue = name.mid(eq + 1);
                hasInlineValue = true;
                name = name.left(eq);
            }
            // The loop does not break, so if two specs share a long name the later spec wins.
            for (const OptionSpec& s : specs) {
                if (name == QLatin1String(s.longName))
                    option = &s;
            }
        } else if (arg.size() == 2) {
            for (const OptionSpec& s : specs) {
                if (s.shortName != 0 && arg[1] == QLatin1Char(s.shortName))
                    option = &s;
            }
        }
        if (!option) {
            *error = QStringLiteral("unknown option %1").arg(arg);
            return std::nullopt;
        }
        const QString name = QLatin1String(option->longName);
        // Items hold the long name, so "-p A --port B" also counts as given twice.
        if (option->takesValue && !option->repeats && parsed.has(option->longName)) {
            *error = QStringLiteral("--%1 is given twice; give it once").arg(name);
            return std::nullopt;
        }
        if (!option->takesValue) {
            if (hasInlineValue) {
                *error = QStringLiteral("--%1 takes no value").arg(name);
                return std::nullopt;
            }
            parsed.items.append({name, QString()});
            continue;
        }
        if (hasInlineValue) {
            parsed.items.append({name, inlineValue});
            continue;
        }
        // "--port --verify" lacks the port; it must not open a device named "--verify".
        if (i + 1 >= args.size() ||
            (args[i + 1].startsWith(QLatin1Char('-')) && args[i + 1] != QLatin1String("-"))) {
            *error = QStringLiteral("%1 needs a value").arg(arg);
            return std::nullopt;
        }
        // The pre-increment consumes the value, so the loop does not read it again as an argument.
        parsed.items.append({name, args[++i]});
    }
    return parsed;
}

} // namespace keyloom::cli
