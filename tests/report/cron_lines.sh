#!/usr/bin/env bash
# Runs the crontab lines of the README and of the manual page exactly as written,
# as cron would (sh, a bare environment, no terminal), on two nights: the second
# finds the report of the first.
set -euo pipefail
zuk=$1 readme=$2 manpage=$3
work=$(mktemp -d)
# The nights' home directory is short, as a home directory is, whatever TMPDIR is:
# the line names its report by $HOME.
homes=$(mktemp -d "$( [ -w /tmp ] && echo /tmp || echo "${TMPDIR:-/tmp}")/zuk-cron.XXXXXX")
trap 'rm -rf "$work" "$homes"' EXIT
mkdir -p "$work/bin"
ln -s "$zuk" "$work/bin/zuk"

# The command of a crontab line: everything after the five time fields.
command_of() { sed -E 's/^[[:space:]]*([^[:space:]]+[[:space:]]+){5}//'; }
readme_line=$(grep -E '^    [0-9*]+ [0-9*]+ [0-9*]+ [0-9*]+ [0-9*]+ [^ ]*zuk ' "$readme" || true)
# The manual page's line as man shows it: \- is a hyphen, \\ a backslash.
man_line=$(grep -E '^[0-9*]+ [0-9*]+ [0-9*]+ [0-9*]+ [0-9*]+ zuk ' "$manpage" |
  sed -e 's/\\-/-/g' -e 's/\\\\/\\/g' || true)
[ "$(printf '%s\n' "$readme_line" | grep -c zuk)" = 1 ] || { echo "README: not one cron line"; exit 1; }
[ "$(printf '%s\n' "$man_line" | grep -c zuk)" = 1 ] || { echo "zuk.1: not one cron line"; exit 1; }

failed=0
# cron's PATH is /usr/bin:/bin. The manual page's line is the package's, which puts
# zuk in /usr/bin ($work/bin stands for it); the README's names the program by its
# full path (here $work/bin/zuk), as no PATH is needed then.
night() {  # source, home, night number, command, PATH
  local source=$1 home=$2 n=$3 cmd=$4 path=$5
  set +e
  (cd "$home" && env -i HOME="$home" LOGNAME=cron SHELL=/bin/sh PATH="$path" \
    /bin/sh -c "$cmd" </dev/null >"$home/out.$n" 2>"$home/err.$n")
  local rc=$?
  set -e
  if [ "$rc" != 0 ] || [ -s "$home/out.$n" ] || [ -s "$home/err.$n" ]; then
    echo "$source, night $n: exit $rc; cron would mail:"
    cat "$home/out.$n" "$home/err.$n"
    failed=1
  fi
}

check() {  # source, crontab line, cron's PATH
  local source=$1 line=$2 path=$3
  case $line in *%*) echo "$source: % in a crontab line is a newline to cron"; failed=1; return;; esac
  local cmd home
  cmd=$(printf '%s\n' "$line" | command_of)
  case $cmd in
    /usr/bin/zuk\ * | /usr/local/bin/zuk\ *) cmd="$work/bin/zuk ${cmd#* }" ;;
    zuk\ *) ;;
    *) echo "$source: the line does not start zuk or its full path"; failed=1; return ;;
  esac
  home="$homes/home-$source"
  mkdir -p "$home/photos/2020" "$home/backup/2020"
  echo "the same photo" > "$home/photos/2020/IMG_1.JPG"
  echo "the same photo" > "$home/backup/2020/copy of IMG_1.JPG"
  echo "another photo" > "$home/photos/2020/IMG_2.JPG"
  night "$source" "$home" 1 "$cmd" "$path"
  local report
  report=$(find "$home" -maxdepth 1 -type f -iname 'dupes.log')
  if [ -z "$report" ]; then echo "$source: no report after night 1"; failed=1; return; fi
  grep -q 'IMG_1.JPG' "$report" || { echo "$source: report without the group"; failed=1; }
  night "$source" "$home" 2 "$cmd" "$path"
  local feeds
  feeds=$(tr -cd '\f' < "$report" | wc -c)
  case $cmd in
    *--append*) [ "$feeds" = 1 ] || { echo "$source: night 2 did not append ($feeds)"; failed=1; };;
    *) [ "$feeds" = 0 ] || { echo "$source: night 2 appended"; failed=1; };;
  esac
  [ "$(grep -c 'Duplicate file list' "$report")" = $((feeds + 1)) ] ||
    { echo "$source: the report holds a broken list"; failed=1; }
  if find "$home/photos" "$home/backup" -iname 'dupes.log' | grep -q .; then
    echo "$source: the report went into a scanned tree"; failed=1
  fi
}

check readme "$readme_line" /usr/bin:/bin
check manpage "$man_line" "$work/bin:/usr/bin:/bin"
[ "$failed" = 0 ] && echo "both cron lines ran two nights: ok"
exit "$failed"
