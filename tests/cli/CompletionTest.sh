#!/usr/bin/env bash
# The bash completion against a table of command lines, the cursor at each
# line's end: the completions offered, in any order, in a folder holding two
# archives, a text file and two folders.
#   CompletionTest.sh COMPLETION_SCRIPT
set -u
completion=$(realpath "$1")
# shellcheck disable=SC1091
source /usr/share/bash-completion/bash_completion
# shellcheck disable=SC1090
source "$completion"
compopt() { :; } # only works inside a completion bash itself started

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder" || exit 1
mkdir out src
touch game.big Mod.BIG notes.txt src/inner.big

failures=0
check() {
  local line=$1 expected=$2
  # Words as bash splits them: at blanks, and "=" a word of its own.
  read -ra COMP_WORDS <<<"${line//=/ = }"
  [[ $line == *' ' ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE=$line
  COMP_POINT=${#line}
  COMPREPLY=()
  _pelkora_cli pelkora-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  local got want
  got=$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | tr '\n' ' ')
  want=$(printf '%s\n' $expected | LC_ALL=C sort | tr '\n' ' ')
  if [[ $got != "$want" ]]; then
    printf 'FAIL: "%s"\n  expected: %s\n  got:      %s\n' "$line" "$want" "$got"
    failures=$((failures + 1))
  fi
}

archives='game.big Mod.BIG out src'
folders='out src'
everything='game.big Mod.BIG notes.txt out src'
check 'pelkora-cli ' 'list extract test info create update mount umount -q --quiet -h --help --version'
check 'pelkora-cli c' 'create'
check 'pelkora-cli -q up' 'update'
check 'pelkora-cli create -' '-0 -1 -2 -3 -4 -5 -6 -7 -8 -9 --follow -q --quiet -h --help'
check 'pelkora-cli create ' "$archives"
check 'pelkora-cli create new.big ' "$everything"
check 'pelkora-cli create -9 --follow new.big src ' "$everything"
check 'pelkora-cli create -- ' "$archives"
check 'pelkora-cli update --o' '--output='
check 'pelkora-cli update --output=' "$archives"
check 'pelkora-cli update --output=M' 'Mod.BIG'
check 'pelkora-cli update -o ' "$archives"
check 'pelkora-cli update --remove ' ''
check 'pelkora-cli update --remove=' ''
check 'pelkora-cli update --re' '--remove='
check 'pelkora-cli update game.big n' 'notes.txt'
check 'pelkora-cli update -o new.big game.big ' "$everything"
check 'pelkora-cli extract --dir' '--directory='
check 'pelkora-cli extract --directory=' "$folders"
check 'pelkora-cli extract --directory=o' 'out'
check 'pelkora-cli extract -C ' "$folders"
check 'pelkora-cli extract -kC ' "$folders"
check 'pelkora-cli extract game.big ' "$folders"
check 'pelkora-cli extract -v game.big s' 'src'
check 'pelkora-cli extract game.big out ' ''
check 'pelkora-cli extract -C out game.big ' ''
check 'pelkora-cli extract --directory=out game.big ' ''
check 'pelkora-cli extract -O game.big ' ''
check 'pelkora-cli extract --keep' '--keep-broken --keep-existing'
check 'pelkora-cli extract -x ' ''
check 'pelkora-cli extract -x foo ' "$archives"
check 'pelkora-cli list ' "$archives"
check 'pelkora-cli list game.big ' ''
check 'pelkora-cli list --json-' '--json-lines'
check 'pelkora-cli info -' '-j --json -q --quiet -h --help'
check 'pelkora-cli test g' 'game.big'
check 'pelkora-cli m' 'mount'
check 'pelkora-cli u' 'update umount'
check 'pelkora-cli mount -' '-f --foreground --cache-size= -q --quiet -h --help'
check 'pelkora-cli mount --cache' '--cache-size='
check 'pelkora-cli mount --cache-size ' ''
check 'pelkora-cli mount --cache-size=' ''
check 'pelkora-cli mount ' "$archives"
check 'pelkora-cli mount --cache-size 128 ' "$archives"
check 'pelkora-cli mount -f game.big ' "$folders"
check 'pelkora-cli mount game.big out ' ''
check 'pelkora-cli umount ' "$folders"
check 'pelkora-cli umount out ' ''

if ((failures > 0)); then
  echo "$failures completion case(s) failed"
  exit 1
fi
echo "all completion cases passed"
