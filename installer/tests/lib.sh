# Sourced by test-msi: what the installer's cases share. The caller sets
# arch, prefix, msi, stage, work and here (the installer folder), and step,
# the case that runs, for the failure messages; before the first case also
# product_codes and upgrade_code (what check_nothing_left looks for) and
# clamd_server, the private clamd's HOST:PORT.

run() { "$here/wine-prefix" run "$arch" "$prefix" "$@"; }
fail() { echo "FAIL ($arch, $step): $*" >&2; exit 1; }

if [ "$arch" = win64 ]; then
  program_files="Program Files (x86)"  # a 32-bit package on 64-bit Windows
  views="32 64"
else
  program_files="Program Files"
  views="32"
fi
default_dir=$prefix/drive_c/$program_files/Tirvex
default_windows="C:\\$program_files\\Tirvex"
custom_dir="$prefix/drive_c/Tirvex Custom"
custom_windows='C:\Tirvex Custom'
other_scanner='C:\Other Scanner'
key='HKLM\SOFTWARE\Tirvex\Mirdel95'
record_key='HKLM\SOFTWARE\Tirvex\Tirvex95'  # the value the install wrote into Path
refused_status=$((1603 % 256))  # Windows Installer's 1603, as Wine's msiexec exits with it: 67

property() { msiinfo export "$1" Property | tr -d '\r' | awk -v name="$2" '$1 == name { print $2 }'; }
seconds_since() { awk -v start="$1" -v now="$(date +%s%N)" 'BEGIN { printf "%.2f", (now - start) / 1e9 }'; }

# --- msiexec ---

# msiexec, silent, with a log; prints the exit status (Wine hands on its low 8 bits).
# Once, under a full parallel test run, msiexec in a just-made 64-bit prefix
# exited with 1 before it wrote any log; such a start is tried once more, and said.
msiexec() {
  local status=0
  rm -f msiexec.log
  run msiexec "$@" /qn /l*v msiexec.log </dev/null >msiexec.out 2>&1 || status=$?
  if [ "$status" != 0 ] && [ ! -s msiexec.log ]; then
    echo "test-msi: msiexec $* exited with $status before writing its log ($(tr -d '\r' <msiexec.out | head -3)); once more" >&2
    status=0
    run msiexec "$@" /qn /l*v msiexec.log </dev/null >msiexec.out 2>&1 || status=$?
  fi
  echo "$status"
}
install() {
  local status
  status=$(msiexec /i "$@")
  [ "$status" = 0 ] || fail "msiexec /i $* exited with $status (see msiexec.log and msiexec.out in $work)"
}
uninstall() {
  local status
  status=$(msiexec /x "$1")
  [ "$status" = 0 ] || fail "msiexec /x $1 exited with $status (see msiexec.log and msiexec.out in $work)"
}
# msiexec /i ARG... is refused with 1603; with -r WHY, the log holds that line of ours.
refused() {
  local why="" status
  if [ "$1" = -r ]; then why=$2; shift 2; fi
  status=$(msiexec /i "$@")
  [ "$status" = "$refused_status" ] || fail "msiexec /i $* exited with $status, expected 1603 ($refused_status here)"
  [ -z "$why" ] || check_log "$why"
}
# The last msiexec's log holds this line of the custom actions.
check_log() {
  grep -aqF "Tirvex95: $1" msiexec.log || fail "the log lacks 'Tirvex95: $1'; its lines: $(grep -a 'Tirvex95:' msiexec.log)"
}

# --- The registry ---

# The record of Path in the 32-bit view, or nothing.
recorded_path() {
  { run reg query "$record_key" /v ScannerPath /reg:32 2>/dev/null || true; } | tr -d '\r' |
    sed -n 's/^ *ScannerPath  *REG_SZ  *//p'
}
# Path in the 32-bit view, or nothing.
scanner_path() {
  { run reg query "$key" /v Path /reg:32 2>/dev/null || true; } | tr -d '\r' | sed -n 's/^ *Path  *REG_SZ  *//p'
}
set_scanner_path() { run reg add "$key" /v Path /t REG_SZ /d "$1" /f /reg:32 >/dev/null; }

# Path holds $1 in the 32-bit view, and nothing of ours is anywhere else.
check_path() {
  local value
  value=$(scanner_path)
  [ "$value" = "$1" ] || fail "Path is '$value', expected '$1'"
  # Our own value is recorded as written.
  if [ -n "$1" ] && [ "$1" != "$other_scanner" ] && [ "$(recorded_path)" != "$1" ]; then
    fail "the record of Path is '$(recorded_path)', expected '$1'"
  fi
  if [ "$arch" = win64 ] && run reg query 'HKLM\SOFTWARE\Tirvex' /reg:64 >/dev/null 2>&1; then
    fail "HKLM\\SOFTWARE\\Tirvex is in the 64-bit view"
  fi
  if run reg query 'HKCU\Software\Tirvex' >/dev/null 2>&1; then fail "HKCU\\Software\\Tirvex exists"; fi
}

# The versions of the Add/Remove Programs entries named Tirvex95, in every view.
arp_versions() {
  for view in $views; do
    { run reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s /reg:"$view" || true; } | tr -d '\r' | awk '
      function flush() { if (name == "Tirvex95") print version; name = ""; version = "" }
      /^HKEY/ { flush() }
      $1 == "DisplayName" { name = $3 }
      $1 == "DisplayVersion" { version = $3 }
      END { flush() }'
  done
}
check_arp() {
  local versions
  versions=$(arp_versions | tr '\n' ' ')
  [ "$versions" = "$1 " ] || fail "Add/Remove Programs lists versions '$versions', expected one entry '$1'"
}

# --- Files ---

# The package's files, as the stage holds them.
expected_files() {
  printf '%s\n' Tirvex95.HXP tirvex95.h hxphost.exe scanner/mdl32cli.exe scanner/signatures.txt
  if [ -f "$stage/scanner/mdl32cli.ini.example" ]; then echo scanner/mdl32cli.ini.example; fi
}
# DIR holds exactly the package's files, each as built; with "settings", also
# the mdl32cli.ini the installer wrote from CLAMD_SERVERS (for the clamd of this run).
check_files() {
  local listing expected
  [ -d "$1" ] || fail "$1 is missing"
  expected=$(expected_files)
  if [ "${2:-}" = settings ]; then
    expected+=$'\nscanner/mdl32cli.ini'
    grep -qF "servers = $clamd_server" "$1/scanner/mdl32cli.ini" ||
      fail "$1/scanner/mdl32cli.ini does not name $clamd_server: $(cat "$1/scanner/mdl32cli.ini")"
  fi
  listing=$(cd "$1" && find . -type f | sed 's|^\./||' | sort)
  [ "$listing" = "$(sort <<<"$expected")" ] || fail "$1 holds: $(echo $listing)"
  for file in $(expected_files); do
    cmp -s "$stage/$file" "$1/$file" || fail "$1/$file is not the package's"
  done
}
# After an uninstall: DIR holds nothing but the kept mdl32cli.ini, which then goes.
remove_kept_settings() {
  local left
  left=$(cd "$1" && find . -type f)
  [ "$left" = ./scanner/mdl32cli.ini ] || fail "after the uninstall $1 holds: $left"
  rm -rf "$1"
}

# --- The installed programs ---

# hxphost check FILE... from the samples, by the installation in WINDOWS_DIR:
# the result lines in $checked (without the suffix that clamd gives the names
# of a local database's signatures), its exit status in $check_status.
host_check() {
  local windows=$1
  shift
  check_status=0
  checked=$(cd "$work/samples" && run "$windows\\hxphost.exe" check "$@" | tr -d '\r') || check_status=$?
  checked=$(sed -e '/^----------- summary/,$d' -e 's/\.UNOFFICIAL$//' <<<"$checked")
}
# hxphost doctor of the installation in WINDOWS_DIR, run from DIR: its output
# in $doctor, its exit status in $doctor_status.
run_doctor() {
  doctor_status=0
  doctor=$(cd "$2" && run "$1\\hxphost.exe" doctor | tr -d '\r') || doctor_status=$?
}
# The last doctor's output holds each TEXT; WHEN says after what.
doctor_says() {
  local when=$1 text
  shift
  for text; do
    grep -qF -e "$text" <<<"$doctor" || fail "hxphost doctor $when ($doctor_status) lacks '$text':
$doctor"
  done
}

# The installed host tool checks through the installed plug-in and scanner
# with the clamd the installer was told of, and its doctor, run from the
# installed folder, finds nothing wrong.
check_host() {
  host_check "$1" clean.txt eicar.com clam.exe
  [ "$check_status" = 1 ] && [ "$checked" = "clean.txt: RESULT_OK (0) clean
eicar.com: RESULT_VIRUS (1) virus found: Tirvex.Test.Text
clam.exe: RESULT_VIRUS (1) virus found: Tirvex.Test.Sample" ] || fail "hxphost check gave ($check_status): $checked"
  run_doctor "$1" "$2"
  [ "$doctor_status" = 0 ] && ! grep -q '^problem' <<<"$doctor" || fail "hxphost doctor ($doctor_status):
$doctor"
  doctor_says "of a sound installation" "'Path' is REG_SZ: \"$1\\scanner\""
}

# --- Nothing left ---

squash() {  # a GUID as the installer's registry keys spell it
  local g=${1//[\{\}-]/} out="" i
  out=$(rev <<<"${g:0:8}")$(rev <<<"${g:8:4}")$(rev <<<"${g:12:4}")
  for i in 16 18 20 22 24 26 28 30; do out+=$(rev <<<"${g:$i:2}"); done
  echo "$out"
}
# Nothing of ours is left: no folder, no file, no registry key or value that
# names the product, its codes or the scanner key (the server is stopped so
# that the registry files on disk are complete).
check_nothing_left() {
  local code pattern
  [ ! -e "$default_dir" ] || fail "$default_dir is left: $(find "$default_dir" | tr '\n' ' ')"
  [ ! -e "$custom_dir" ] || fail "$custom_dir is left: $(find "$custom_dir" | tr '\n' ' ')"
  [ -z "$(arp_versions)" ] || fail "an Add/Remove Programs entry is left"
  "$here/wine-prefix" down "$prefix"
  pattern="tirvex|$(squash "$upgrade_code")"
  for code in "${product_codes[@]}"; do pattern+="|${code//[\{\}]/}|$(squash "$code")"; done
  if grep -i -E -n "$pattern" "$prefix"/*.reg; then fail "the registry still holds the lines above"; fi
  # The servers' state of the clamd engine lives in each user's own
  # AppData\Local\Tirvex, which an uninstall leaves as the user's data (it
  # cannot reach every user's profile); it may hold nothing else, and goes
  # here so that each case starts without it.
  local state
  for state in "$prefix"/drive_c/users/*/AppData/Local/Tirvex; do
    [ -d "$state" ] || continue
    if find "$state" -mindepth 1 ! -name 'mdl32cli-clamd-*.state' | grep .; then
      fail "the state folder $state holds more than the servers' state"
    fi
    rm -rf "$state"
  done
  if find "$prefix/drive_c" -iname '*tirvex*' -o -path '*/windows/Installer/*.msi' | grep .; then
    fail "files above are left"
  fi
  "$here/wine-prefix" up "$arch" "$prefix"
}
# A refused first install changed nothing: no entry, no Path, no folder.
check_not_installed() {
  [ -z "$(arp_versions)" ] || fail "an Add/Remove Programs entry was made"
  check_path ""
  [ ! -e "$default_dir" ] || fail "$default_dir was made: $(find "$default_dir" | tr '\n' ' ')"
}
