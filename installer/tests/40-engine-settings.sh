# The scanner's engine at install: none without CLAMD_SERVERS (every check is
# no verdict, the log says so, and doctor says what to write where), the
# clamd engine from the CLAMD_* properties, a value the scanner would refuse
# (its size limit too) ends the install before anything changes, a
# mdl32cli.ini that sets up clamd is the administrator's and stays, and one
# the scanner would take for the demo engine or could not use is moved aside
# and replaced when CLAMD_SERVERS is given (custom_action/write_settings.cpp).

# A new administrator's plain silent install: no verdict until an engine is
# set up, which a repair given CLAMD_SERVERS then does.
case_engine_not_set_up() {
  local settings="$default_windows\\scanner\\mdl32cli.ini"
  install current.msi
  check_log "CLAMD_SERVERS is not given (or is empty), and \"$settings\" is not there: this machine gives no verdict on any file until mdl32cli.ini is written"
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

# CLAMD_SERVERS given empty is the same as not given (Windows Installer cannot
# tell them apart): install, upgrade and repair each say in the log that no
# engine is set up, or that the demo engine is, and write nothing.
case_engine_empty_servers() {
  local settings="$default_dir/scanner/mdl32cli.ini" args
  local given="CLAMD_SERVERS is not given (or is empty), and \"$default_windows\\scanner\\mdl32cli.ini\""
  local none="$given is not there: this machine gives no verdict on any file"
  for args in older.msi current.msi "current.msi REINSTALL=ALL REINSTALLMODE=amus"; do
    install $args CLAMD_SERVERS=
    check_log "$none"
    check_files "$default_dir"
  done
  printf '[engine]\r\nkind = builtin\r\n' >"$settings"
  install current.msi REINSTALL=ALL REINSTALLMODE=amus CLAMD_SERVERS=
  check_log "$given is there: it sets the demo engine (kind = builtin), which finds only the test file and passes real viruses as clean: this machine finds no real virus until mdl32cli.ini names clamd servers"
  printf '[engine]\r\nkind = clamd\r\nservers = %s\r\n' "$clamd_server" >"$settings"
  install current.msi REINSTALL=ALL REINSTALLMODE=amus CLAMD_SERVERS=
  check_log "$given is there: it sets up the clamd engine with servers $clamd_server: the scanner uses it"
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

  # Past the scanner's size limit, as only a transform can give it (a command
  # line holds less): refused by the same limit, at install and upgrade. A
  # repair runs the cached package, whose values its install checked, so a
  # repair can be given too long a list only on its command line: past the
  # scanner's limit on the number of servers, refused as well.
  local many
  many=$(printf "$clamd_server,%.0s" {1..4600})
  msibuild site.msi -q "UPDATE \`Property\` SET \`Value\` = '${many%,}' WHERE \`Property\` = 'CLAMD_SERVERS'"
  local oversized="The scanner would refuse the mdl32cli.ini made from CLAMD_SERVERS ("
  refused -r "$oversized" site.msi
  grep -aqF " bytes): it is larger than 64 KiB. Nothing was installed." msiexec.log ||
    fail "the refusal of a list too long names no size limit: $(grep -a 'Tirvex95:' msiexec.log)"
  check_not_installed
  install older.msi
  refused -r "$oversized" site.msi
  check_arp "$older"
  install current.msi
  refused -r "CLAMD_SERVERS \"127.0.0.1:1,127.0.0.1:2," current.msi REINSTALL=ALL REINSTALLMODE=amus \
    "CLAMD_SERVERS=$(printf "127.0.0.1:%s," $(seq 1 65) | sed 's/,$//')"
  grep -aqF "is refused by the scanner's settings rules: more than 64 servers, the most the scanner takes" msiexec.log ||
    fail "the refusal of 65 servers names no limit: $(grep -a 'Tirvex95:' msiexec.log)"
  check_files "$default_dir"
  uninstall current.msi
  check_nothing_left

  local given=("CLAMD_SERVERS=$clamd_server,127.0.0.1:0" "CLAMD_ORDER=randomly" "CLAMD_MAX_SIZE=5T" "CLAMD_ORDER=random")
  local reasons=("CLAMD_SERVERS \"$clamd_server,127.0.0.1:0\" is refused by the scanner's settings rules: server '127.0.0.1:0' has no port from 1 to 65535"
                 "CLAMD_ORDER \"randomly\" is refused by the scanner's settings rules: order must be listed or random, not 'randomly'"
                 "CLAMD_MAX_SIZE \"5T\" is refused by the scanner's settings rules: '5T' is not a size"
                 "CLAMD_ORDER is given without CLAMD_SERVERS")
  local servers=("" "CLAMD_SERVERS=$clamd_server" "CLAMD_SERVERS=$clamd_server" "")
  local i
  for i in "${!given[@]}"; do
    refused -r "${reasons[$i]}" current.msi ${servers[$i]} "${given[$i]}"
    check_not_installed
  done
}

# mdl32cli.ini that sets up clamd is the administrator's: one there before
# the first install and one the installer wrote each outlive upgrade, repair
# and uninstall byte for byte, also when CLAMD_SERVERS is given again.
case_settings_kept() {
  local settings="$default_dir/scanner/mdl32cli.ini" args
  mkdir -p "$default_dir/scanner"
  printf '; my own settings\r\n[engine]\r\nkind = clamd\r\nservers = %s, 127.0.0.1:1\r\n' "$clamd_server" >own.ini
  cp own.ini "$settings"
  for args in older.msi current.msi "current.msi REINSTALL=ALL REINSTALLMODE=amus"; do
    install $args CLAMD_SERVERS=127.0.0.1:2
    check_log "\"$default_windows\\scanner\\mdl32cli.ini\" is there already and it sets up the clamd engine with servers $clamd_server, 127.0.0.1:1: it is kept as it is"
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

# A mdl32cli.ini that would leave the scanner on the demo engine or on none
# (a broken line, a folder by that name, a link to nothing) is moved aside
# as it is and replaced, when CLAMD_SERVERS is given, by a first install, an
# upgrade and a repair alike; the log names both files.
case_settings_replaced() {
  local scanner="$default_dir/scanner" settings="$default_dir/scanner/mdl32cli.ini" kind args aside asides status
  local kinds=(demo broken folder dangling)
  local whats=("it sets the demo engine (kind = builtin)"
               "the scanner cannot use it (line 3: no '=' in 'servers')"
               "the scanner cannot read it (error "
               "the scanner finds no file by that name (a link to nothing?)")
  local i
  for i in "${!kinds[@]}"; do
    kind=${kinds[$i]}
    for args in older.msi current.msi "current.msi REINSTALL=ALL REINSTALLMODE=amus"; do
      mkdir -p "$scanner"
      rm -f "$settings"
      case $kind in
        demo) printf '[engine]\r\nkind = builtin\r\n' >"$settings" ;;
        broken) printf '[engine]\r\nkind = clamd\r\nservers\r\n' >"$settings" ;;
        folder) mkdir "$settings" && printf 'x' >"$settings/inside" ;;
        dangling) ln -s "$work/nothing-here" "$settings" ;;
      esac
      cp -P -r "$settings" found.ini
      status=$(msiexec /i $args "CLAMD_SERVERS=$clamd_server")
      # Wine's MoveFileEx cannot open a link to nothing (error 2), so here the
      # install is undone and the link stays; on Windows MoveFileEx renames
      # the link itself, as it renames the folder above.
      if [ "$kind" = dangling ] && [ "$status" = "$refused_status" ]; then
        check_log "\"$default_windows\\scanner\\mdl32cli.ini\" is there already and ${whats[$i]}, and it cannot be moved aside (error 2): CLAMD_SERVERS cannot be written, so the installation is undone"
        [ "$(readlink "$settings")" = "$work/nothing-here" ] || fail "an undone install changed the link"
        [ "$args" != older.msi ] || [ -z "$(arp_versions)" ] || fail "an undone install left an entry"
        rm -f found.ini "$settings"
        install $args "CLAMD_SERVERS=$clamd_server"  # the next step's starting point
        continue
      fi
      [ "$status" = 0 ] || fail "$kind: msiexec /i $args exited with $status (see msiexec.log in $work)"
      check_log "\"$default_windows\\scanner\\mdl32cli.ini\" was there already and ${whats[$i]}"
      grep -aqF ": it is moved to \"$default_windows\\scanner\\mdl32cli.ini.old-" msiexec.log ||
        fail "$kind, msiexec /i $args: the log does not say where the file went: $(grep -a 'Tirvex95:' msiexec.log)"
      grep -qF "servers = $clamd_server" "$settings" || fail "$kind, msiexec /i $args: mdl32cli.ini is not replaced"
      asides=("$scanner"/mdl32cli.ini.old-*)
      aside=${asides[0]}
      [ ${#asides[@]} = 1 ] && [ -e "$aside" -o -L "$aside" ] || fail "$kind, msiexec /i $args: moved aside as: ${asides[*]}"
      case $kind in
        dangling) [ "$(readlink "$aside")" = "$work/nothing-here" ] ;;
        folder) [ -f "$aside/inside" ] ;;
        *) cmp -s found.ini "$aside" ;;
      esac || fail "$kind, msiexec /i $args: $aside is not the file that was there"
      rm -rf "$aside" found.ini
    done
    [ "$kind" != demo ] || check_host "$default_windows" "$default_dir"
    if [ -n "$(arp_versions)" ]; then uninstall current.msi; fi
    rm -f "$settings"
    [ -d "$scanner" ] && [ -z "$(ls -A "$scanner")" ] || fail "$kind: the uninstall left $(ls -A "$scanner" 2>&1)"
    rm -rf "$default_dir"
    check_nothing_left
  done
}

cases+=(case_engine_not_set_up case_engine_empty_servers case_engine_from_properties case_settings_kept
        case_settings_replaced)
