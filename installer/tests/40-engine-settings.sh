# The scanner's engine at install: none without CLAMD_SERVERS (every check is
# no verdict, and doctor says what to write where), the clamd engine from the
# CLAMD_* properties, a value the scanner would refuse ends the install
# before anything changes, and mdl32cli.ini, once there, is the
# administrator's (custom_action/write_settings.cpp).

# A new administrator's plain silent install: no verdict until an engine is
# set up, which a repair given CLAMD_SERVERS then does.
case_engine_not_set_up() {
  local settings="$default_windows\\scanner\\mdl32cli.ini"
  install current.msi
  check_log "CLAMD_SERVERS is not given: the installer writes no mdl32cli.ini"
  check_files "$default_dir"
  host_check "$default_windows" clam.exe
  [ "$check_status" = 2 ] && [[ $checked == "clam.exe: RESULT_FAILED (-3) no verdict: "* ]] &&
    grep -qF -e "$settings" <<<"$checked" || fail "hxphost check clam.exe without mdl32cli.ini gave ($check_status): $checked"
  run_doctor "$default_windows" "$default_dir"
  [ "$doctor_status" = 1 ] && grep '^problem: ' <<<"$doctor" | grep -qF -e "$settings" ||
    fail "hxphost doctor without mdl32cli.ini ($doctor_status) names no problem with $settings:
$doctor"
  install current.msi REINSTALL=ALL REINSTALLMODE=amus "CLAMD_SERVERS=$clamd_server"
  check_files "$default_dir" settings
  check_host "$default_windows" "$default_dir"
  uninstall current.msi
  remove_kept_settings "$default_dir"
  check_nothing_left
}

# The CLAMD_* properties set the engine with no further step, given on the
# command line or in the package; a value the scanner would refuse is refused
# with its reason, by a first install and by an upgrade, and changes nothing.
case_engine_from_properties() {
  local settings="$default_dir/scanner/mdl32cli.ini"
  install current.msi "CLAMD_SERVERS=$clamd_server" CLAMD_ORDER=random CLAMD_MAX_SIZE=2M
  check_log "wrote \"$default_windows\\scanner\\mdl32cli.ini\" from CLAMD_SERVERS"
  grep -qF 'order = random' "$settings" || fail "mdl32cli.ini lacks CLAMD_ORDER: $(cat "$settings")"
  host_check "$default_windows" clam.exe
  [ "$checked" = "clam.exe: RESULT_VIRUS (1) virus found: Tirvex.Test.Sample" ] ||
    fail "hxphost check clam.exe after an install with CLAMD_SERVERS gave ($check_status): $checked"
  run_doctor "$default_windows" "$default_dir"
  doctor_says "after an install with CLAMD_MAX_SIZE=2M" "max_size is 2097152 bytes"
  cp "$settings" written.ini
  refused -r "CLAMD_SERVERS \"10.0.0.5:3310,10.0.0.6\" is refused by the scanner's settings rules: server '10.0.0.6' is not HOST:PORT. Nothing was installed." \
    newer.msi CLAMD_SERVERS=10.0.0.5:3310,10.0.0.6
  check_arp "$version"
  check_files "$default_dir" settings
  cmp -s written.ini "$settings" || fail "a refused upgrade changed mdl32cli.ini"
  uninstall current.msi
  remove_kept_settings "$default_dir"
  check_nothing_left

  # As a Group Policy transform gives them: in the package's Property table,
  # with nothing on the command line.
  cp current.msi site.msi
  msibuild site.msi -q "INSERT INTO \`Property\` (\`Property\`, \`Value\`) VALUES ('CLAMD_SERVERS', '$clamd_server')"
  install site.msi
  check_files "$default_dir" settings
  uninstall site.msi
  remove_kept_settings "$default_dir"
  check_nothing_left

  local given=("CLAMD_SERVERS=$clamd_server,127.0.0.1:0" "CLAMD_ORDER=Random" "CLAMD_MAX_SIZE=5T" "CLAMD_ORDER=random")
  local reasons=("CLAMD_SERVERS \"$clamd_server,127.0.0.1:0\" is refused by the scanner's settings rules: server '127.0.0.1:0' has no port from 1 to 65535"
                 "CLAMD_ORDER \"Random\" is refused by the scanner's settings rules: order must be listed or random, not 'Random'"
                 "CLAMD_MAX_SIZE \"5T\" is refused by the scanner's settings rules: '5T' is not a size"
                 "CLAMD_ORDER is given without CLAMD_SERVERS")
  local servers=("" "CLAMD_SERVERS=$clamd_server" "CLAMD_SERVERS=$clamd_server" "")
  local i
  for i in "${!given[@]}"; do
    refused -r "${reasons[$i]}" current.msi ${servers[$i]} "${given[$i]}"
    check_not_installed
  done
}

# mdl32cli.ini is the administrator's: one there before the first install
# and one the installer wrote each outlive upgrade, repair and uninstall byte
# for byte, also when CLAMD_SERVERS is given again.
case_settings_kept() {
  local settings="$default_dir/scanner/mdl32cli.ini" args
  mkdir -p "$default_dir/scanner"
  printf '; my own settings\r\n[engine]\r\nkind = builtin\r\n' >own.ini
  cp own.ini "$settings"
  for args in older.msi current.msi "current.msi REINSTALL=ALL REINSTALLMODE=amus"; do
    install $args "CLAMD_SERVERS=$clamd_server"
    check_log "\"$default_windows\\scanner\\mdl32cli.ini\" is there already: it is kept as it is"
    cmp -s own.ini "$settings" || fail "msiexec /i $args CLAMD_SERVERS=... changed mdl32cli.ini"
  done
  uninstall current.msi
  cmp -s own.ini "$settings" || fail "the uninstall changed mdl32cli.ini"
  remove_kept_settings "$default_dir"
  check_nothing_left

  install older.msi "CLAMD_SERVERS=$clamd_server"
  cp "$settings" written.ini
  for args in current.msi "current.msi REINSTALL=ALL REINSTALLMODE=amus"; do
    install $args
    cmp -s written.ini "$settings" || fail "msiexec /i $args changed the mdl32cli.ini the first install wrote"
  done
  check_host "$default_windows" "$default_dir"
  uninstall current.msi
  cmp -s written.ini "$settings" || fail "the uninstall changed the mdl32cli.ini the first install wrote"
  remove_kept_settings "$default_dir"
  check_nothing_left
}

cases+=(case_engine_not_set_up case_engine_from_properties case_settings_kept)
