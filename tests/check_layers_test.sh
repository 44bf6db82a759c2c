#!/usr/bin/env bash
# check_layers_test.sh - tools/check_layers.sh on small planted trees: it
# passes a tree whose folders include downwards only, and fails one with an
# upward include, naming the file and line.
#
#   tests/check_layers_test.sh CHECK_LAYERS
set -uo pipefail
check=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

# plant TREE FILE LINE...: writes FILE of TREE with those lines.
plant() {
    local tree=$1 file=$2
    shift 2
    mkdir -p "$scratch/$tree/$(dirname "$file")"
    printf '%s\n' "$@" >"$scratch/$tree/$file"
}

# expect NAME STATUS TREE [TEXT]: the checker's status on TREE, and TEXT in
# what it prints.
expect() {
    local name=$1 want=$2 tree=$3 text=${4:-} output status
    output=$("$check" "$scratch/$tree" 2>&1)
    status=$?
    if [ "$status" != "$want" ] || [[ $output != *"$text"* ]]; then
        echo "FAILED: $name: status $status (wanted $want), output: $output"
        failures=$((failures + 1))
    else
        echo "ok: $name"
    fi
}

# A tree of every layer, each including its own folder, the ones below it
# and a library's header.
base() {
    plant "$1" platform/platform.h '#pragma once' '#include <cstdint>'
    plant "$1" platform/gdi.cpp '#include "core.h"' '#include "platform/platform.h"'
    plant "$1" state/state.h '#include "platform/platform.h"'
    plant "$1" engine/engine.cpp '#include "engine/engine.h"' '#include "state/state.h"'
    plant "$1" recording/recording.cpp '#include "engine/engine.h"' '#include "platform/files.h"'
    plant "$1" slides/script.cpp '#include "recording/recording.h"' '#include "shell/quit.h"'
    plant "$1" slides/talk.cpp '#include <toml++/toml.h>' '#include "slides/talk.h"'
    plant "$1" shell/shell.cpp '#include "slides/slides.h"' '#include "engine/engine.h"'
    plant "$1" toml++/toml.h '#pragma once'
}

base clean
expect "downward includes only, and the title slide's quit" 0 clean

base upward
plant upward engine/engine.cpp '#include "state/state.h"' '' '  #  include "slides/slides.h"  // fillWindow'
expect "the engine including the slides" 1 upward "engine/engine.cpp:3: engine includes slides/slides.h"

base state
plant state state/state.h '#include "shell/shell.h"'
expect "the shared records including the shell" 1 state "state/state.h:1: state includes shell/shell.h"

base quit
plant quit slides/canvas.cpp '#include "shell/quit.h"'
expect "the quit from anywhere but the script" 1 quit "slides/canvas.cpp:1: slides includes shell/quit.h"

base tests
plant tests tests/support/fixture.h '#pragma once'
plant tests platform/window.cpp '#include "tests/support/fixture.h"'
expect "a layer including the tests" 1 tests "platform/window.cpp:1: platform includes tests/support/fixture.h"

expect "a folder that is not there" 2 missing "no folder"
"$check" --bogus 2>/dev/null
bogus=$?
if "$check" --help | grep -q usage && [ "$bogus" = 2 ]; then
    echo "ok: --help and an unknown option"
else
    echo "FAILED: --help and an unknown option"
    failures=$((failures + 1))
fi

[ "$failures" = 0 ] && echo "check_layers: all passed" || echo "check_layers: $failures failed"
exit $((failures > 0))
