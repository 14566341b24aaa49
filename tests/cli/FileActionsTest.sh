#!/usr/bin/env bash
# The file managers' actions and file(1)'s magic: the desktop files valid and
# naming the registered MIME type, the actions doing what they say on
# archives pelkora-cli creates, and the magic telling archives from the rest.
#   FileActionsTest.sh SOURCE_DIR PELKORA_CLI
set -u
source_dir=$(realpath "$1")
cli=$(realpath "$2")
data=$source_dir/data
action=$data/pelkora-file-action

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  printf 'FAIL: %s\n' "$1"
  failures=$((failures + 1))
}
expect_eq() { # what got expected
  [[ $2 == "$3" ]] || fail "$1: expected \"$3\", got \"$2\""
}

# The desktop files: valid, for the type data/ registers, with the three actions.
type=$(sed -n 's/.*<mime-type type="\([^"]*\)".*/\1/p' "$data/pelkora-big.xml")
expect_eq "registered type" "$type" application/x-pelkora-big
desktop-file-validate "$data/pelkora-servicemenu.desktop" || fail "the service menu is not a valid desktop file"
grep -qx "MimeType=$type;" "$data/pelkora-servicemenu.desktop" || fail "the service menu is not for $type"
expect_eq "service menu actions" "$(sed -n 's/^Name=//p' "$data/pelkora-servicemenu.desktop" | tail -n +2 | tr '\n' '|')" \
  "Extract Here|Extract To...|Open with Pelkora|"
nemo_names=""
for file in "$data"/*.nemo_action; do
  [[ $(head -n 1 "$file") == "[Nemo Action]" ]] || fail "$file does not start with [Nemo Action]"
  grep -qx "Mimetypes=$type;" "$file" || fail "$file is not for $type"
  grep -qE '^Selection=(s|notnone)$' "$file" || fail "$file has no selection rule"
  program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$file")
  [[ $program == pelkora || $program == pelkora-file-action ]] || fail "$file runs \"$program\""
  nemo_names+=$(sed -n 's/^Name=//p' "$file")"|"
done
expect_eq "Nemo actions" "$nemo_names" "Extract Here|Extract To...|Open with Pelkora|"

# Archives made by the tool itself.
mkdir -p "$work/src/data" "$work/files"
printf 'one' >"$work/src/a.txt"
printf 'two' >"$work/src/data/b.txt"
printf 'three' >"$work/src/data/c.txt"
"$cli" -q create "$work/files/game.big" "$work/src" || fail "create"
cp "$work/files/game.big" "$work/files/-odd name.BIG"
cp "$work/files/game.big" "$work/files/plain"
printf 'RBF1.2' >"$work/files/short.big"
printf 'not an archive' >"$work/files/bad.big"

# file(1) with the magic: archives by their header, whatever their name.
expect_eq "magic" "$(file -b -m "$data/pelkora.magic" "$work/files/plain")" "Big file game archive, 3 entries"
expect_eq "magic type" "$(file -b --mime-type -m "$data/pelkora.magic" "$work/files/game.big")" "$type"
for other in short.big bad.big; do
  [[ $(file -b -m "$data/pelkora.magic" "$work/files/$other") != Big* ]] || fail "magic takes $other for an archive"
done

same_tree() { # folder
  [[ $(cat "$1/a.txt" "$1/data/b.txt" "$1/data/c.txt" 2>/dev/null) == onetwothree ]]
}

# Extract Here: a new folder beside each archive, named after it.
(
  unset DISPLAY WAYLAND_DISPLAY
  export PELKORA_CLI=$cli
  "$action" here "$work/files/game.big" "$work/files/-odd name.BIG" "$work/files/plain" || exit 1
  "$action" here "$work/files/game.big" || exit 1
) || fail "Extract Here failed"
for folder in "game" "game (2)" "-odd name" "plain (2)"; do
  same_tree "$work/files/$folder" || fail "Extract Here did not fill \"$folder\""
done
errors=$(PELKORA_CLI=$cli "$action" here "$work/files/bad.big" 2>&1 >/dev/null)
expect_eq "Extract Here on a damaged archive" "$?" 2
[[ $errors == "pelkora-file-action: bad.big: pelkora-cli: "* ]] || fail "the failure reads \"$errors\""

# Extract To: the folder a dialog gives; cancelling does nothing.
mkdir -p "$work/bin" "$work/chosen"
# shellcheck disable=SC2016 # expanded by the fake dialog when it runs
printf '#!/bin/sh\necho "$CHOSEN"\nexit "${ANSWER:-0}"\n' >"$work/bin/zenity"
chmod +x "$work/bin/zenity"
PATH=$work/bin:$PATH DISPLAY=:99 CHOSEN=$work/chosen PELKORA_CLI=$cli "$action" to "$work/files/game.big" ||
  fail "Extract To failed"
same_tree "$work/chosen" || fail "Extract To did not fill the chosen folder"
PATH=$work/bin:$PATH DISPLAY=:99 CHOSEN=$work/never ANSWER=1 PELKORA_CLI=$cli "$action" to "$work/files/game.big"
expect_eq "Extract To cancelled" "$?" 0
[[ ! -e $work/never ]] || fail "a cancelled Extract To extracted"
(unset DISPLAY WAYLAND_DISPLAY; PELKORA_CLI=$cli "$action" to "$work/files/game.big" 2>/dev/null)
expect_eq "Extract To without a dialog tool" "$?" 2

# The Nautilus scripts, and usage errors.
XDG_DATA_HOME=$work/xdg "$action" nautilus-scripts >/dev/null || fail "nautilus-scripts failed"
for script in "Extract Here (Pelkora)" "Extract To (Pelkora)" "Open with Pelkora"; do
  [[ -x $work/xdg/nautilus/scripts/$script ]] || fail "no Nautilus script \"$script\""
done
"$action" 2>/dev/null
expect_eq "no arguments" "$?" 64
"$action" here 2>/dev/null
expect_eq "here without an archive" "$?" 64

if ((failures > 0)); then
  echo "$failures file action case(s) failed"
  exit 1
fi
echo "all file action cases passed"
