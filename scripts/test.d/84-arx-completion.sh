#!/usr/bin/env bash
# The bash completion of arx, as bash-completion loads it: subcommands, each subcommand's options (the
# same as "arx SUBCOMMAND --help" lists, so that the two cannot drift apart), the values of --format and
# --channel, folders for a target and files for -o.
set -euo pipefail
BUILD="${BUILD_DIR:?}"
ROOT="$(pwd)"
ARX="$BUILD/tools/arx/arx"
COMPLETION="$ROOT/packaging/arx.bash-completion"
BASH_COMPLETION=/usr/share/bash-completion/bash_completion
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "arx completion: $*" >&2; exit 1; }
[ -f "$BASH_COMPLETION" ] || fail "bash-completion is not installed"

# completions WORD...: what the completion offers for the last word of "arx WORD...", sorted, on one line.
completions() {
    bash -c 'source "$1"; source "$2"; shift 2
        COMP_WORDS=(arx "$@"); COMP_CWORD=$#; COMP_LINE="arx $*"; COMP_POINT=${#COMP_LINE}
        _arx
        [ ${#COMPREPLY[@]} -eq 0 ] || printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " "' _ "$BASH_COMPLETION" "$COMPLETION" "$@"
}
# expect "WORDS" "OFFERED": the words are split on blanks; an empty last word is written as ''.
expect() {
    local -a words
    eval "words=($1)"
    local got
    got="$(completions "${words[@]}")"
    [ "$got" = "$2" ] || fail "arx $1: offered '$got', expected '$2'"
}

mkdir -p "$work/archive/Dec-26" && touch "$work/archive/Contents.dbf" "$work/notes.txt"
cd "$work"
expect "''" "check export list show stats "
expect "st" "stats "
expect "export --format ''" "csv hdf5 "
expect "stats --channel ''" "1 2 3 4 "
expect "stats --from ''" ""
expect "list ''" "archive "
expect "show archive/" "archive/Dec-26 "
expect "export archive -o no" "notes.txt "
expect "check --json ''" "archive "

# The options of arx and of each subcommand as their help lists them ("-o,--output" is two of them).
for command in "" list show stats check export; do
    wanted="$("$ARX" $command --help | sed -n '/^Options:/,/^$/p' | grep -oE '^ +(-[a-z],)?--[a-z-]+' |
        tr ',' '\n' | tr -d ' ' | sort | tr '\n' ' ')"
    [ -n "$wanted" ] || fail "no options in arx $command --help"
    expect "$command -" "$wanted"
done
echo "arx completion: ok"
