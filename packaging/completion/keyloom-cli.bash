# bash completion for keyloom-cli: commands, each command's options, COMn port
# names and .SPD files. The commands and options come from keyloom-cli's own
# help (keyloom-cli --help, keyloom-cli COMMAND --help), so they are always
# those of the keyloom-cli being completed.

# The names under "Commands:" in the tool's help.
_keyloom_cli_commands() {
    "$1" --help 2>/dev/null | awk '
        /^Commands:/ { on = 1; next }
        on && /^[^ ]/ { exit }
        on && /^  [a-z]/ && !seen[$1]++ { print $1 }'
}

# The options a command's help lists, and those of every command (--version
# only goes first).
_keyloom_cli_options() {
    { "$1" "$2" --help; "$1" --help; } 2>/dev/null |
        grep -oE '^ +(-[a-zA-Z], )?--[a-z][a-z-]*' | grep -oE -- '--?[a-z][a-z-]*' | sort -u | grep -vx -- --version
}

# Files ending in .SPD (any case) and folders, for a FILE operand.
_keyloom_cli_spd_files() {
    local cur=$1 f
    local IFS=$'\n'
    for f in $(compgen -f -- "$cur"); do
        if [[ -d $f ]]; then
            COMPREPLY+=("$f/")
        elif [[ ${f,,} == *.spd ]]; then
            COMPREPLY+=("$f")
        fi
    done
}

_keyloom_cli() {
    local cli=${COMP_WORDS[0]}
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    COMPREPLY=()

    if ((COMP_CWORD == 1)); then
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W "--help --version" -- "$cur"))
        else
            COMPREPLY=($(compgen -W "$(_keyloom_cli_commands "$cli")" -- "$cur"))
        fi
        return 0
    fi

    local command=${COMP_WORDS[1]}
    case $prev in
    --port)
        COMPREPLY=($(compgen -W "$(printf 'COM%d ' {1..49})" -- "$cur"))
        [[ $cur == /* ]] && COMPREPLY+=($(compgen -f -- "$cur"))
        return 0
        ;;
    -o | --output | --backup)
        local IFS=$'\n'
        if [[ $prev == --backup ]]; then
            COMPREPLY=($(compgen -d -- "$cur"))
        else
            COMPREPLY=($(compgen -f -- "$cur"))
        fi
        compopt -o filenames 2>/dev/null
        return 0
        ;;
    esac

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$(_keyloom_cli_options "$cli" "$command")" -- "$cur"))
        return 0
    fi
    case $command in
    write | show | diff | set | new | report)
        _keyloom_cli_spd_files "$cur"
        compopt -o filenames -o nospace 2>/dev/null
        ;;
    esac
    return 0
}

complete -F _keyloom_cli keyloom-cli
