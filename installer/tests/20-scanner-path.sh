# The registry value Path: written and removed only while it is this
# installation's, also when it is spelled otherwise or the install folder is
# gone, and never another scanner's (custom_action/scanner_path.cpp).

# Another scanner is a folder with its mdl32cli.exe: a Path naming none is no scanner's.
make_other_scanner() {
  mkdir -p "$prefix/drive_c/Other Scanner"
  printf 'another scanner\r\n' >"$prefix/drive_c/Other Scanner/mdl32cli.exe"
}
# After an uninstall that left another scanner's Path: nothing else of ours
# (the record is gone too), then that scanner's value goes, as its own uninstall would.
forget_other_scanner() {
  if run reg query "$record_key" /reg:32 >/dev/null 2>&1; then fail "$record_key outlived the uninstall"; fi
  run reg delete 'HKLM\SOFTWARE\Tirvex' /f /reg:32 >/dev/null
}

# A Path that names no scanner is replaced by ours, and the log says what it was.
case_stale_path_replaced() {
  local empty="$prefix/drive_c/Empty Scanner"
  mkdir -p "$empty"
  local stale=('C:\Gone Scanner' 'C:\Empty Scanner' 'C:\Empty Scanner\')
  local reasons=('the folder does not exist' 'the folder holds no mdl32cli.exe' 'the folder holds no mdl32cli.exe')
  local i
  for i in "${!stale[@]}"; do
    set_scanner_path "${stale[$i]}"
    install current.msi
    check_path "$default_windows\\scanner"
    check_log "Path \"${stale[$i]}\" names no scanner (${reasons[$i]}): replaced with \"$default_windows\\scanner\""
    uninstall current.msi
    check_path ""
  done
  rm -rf "$empty"
  # So does a repair, after another scanner took Path over and left it behind at its uninstall.
  install current.msi
  set_scanner_path 'C:\Gone Scanner'
  install current.msi REINSTALL=ALL REINSTALLMODE=amus
  check_path "$default_windows\\scanner"
  uninstall current.msi
  check_path ""
  make_other_scanner
  # Without the scanner feature this install writes no Path, so it replaces none.
  set_scanner_path 'C:\Gone Scanner'
  install current.msi ADDLOCAL=Plugin,HostTool
  uninstall current.msi
  [ "$(scanner_path)" = 'C:\Gone Scanner' ] || fail "Path is '$(scanner_path)', expected 'C:\Gone Scanner'"
  forget_other_scanner
  # Another scanner's, its mdl32cli.exe in place, is said to be kept.
  set_scanner_path "$other_scanner"
  # CLAMD_SERVERS would go where the plug-in does not look: refused, by a
  # first install and by a second run over the installed copy alike.
  local elsewhere="Path names another scanner, \"$other_scanner\", which the plug-in runs; CLAMD_SERVERS would go into \"$default_windows\\scanner\\mdl32cli.ini\", where the plug-in does not look."
  refused -r "$elsewhere" current.msi "CLAMD_SERVERS=$clamd_server"
  [ -z "$(arp_versions)" ] && [ ! -e "$default_dir" ] || fail "a refused install with another scanner's Path installed"
  install current.msi
  check_path "$other_scanner"
  check_log "Path \"$other_scanner\" names another scanner (its mdl32cli.exe is there): left as it is"
  check_log "CLAMD_SERVERS is not given; the plug-in runs the scanner in \"$other_scanner\" (Path, another scanner's)"
  refused -r "$elsewhere" current.msi "CLAMD_SERVERS=$clamd_server"
  ! grep -aqF 'has no scanner' msiexec.log || fail "a second run with another scanner's Path says: $(grep -a 'Tirvex95:' msiexec.log)"
  [ ! -e "$default_dir/scanner/mdl32cli.ini" ] || fail "a refused second run wrote mdl32cli.ini"
  uninstall current.msi
  check_path "$other_scanner"
  forget_other_scanner
  check_nothing_left
}

# The install folder deleted by hand: the uninstall still knows our Path by its record.
case_install_folder_deleted() {
  install current.msi "INSTALLDIR=$custom_windows"
  check_path "$custom_windows\\scanner"
  rm -rf "$custom_dir"
  uninstall current.msi
  check_nothing_left
  check_log "Path \"$custom_windows\\scanner\" is this installation's"
}

# Our Path in another letter case and with a trailing backslash, as the
# plug-in reads it fine: repair writes it anew, uninstall removes it.
case_path_spelled_otherwise() {
  install current.msi "INSTALLDIR=$custom_windows"
  set_scanner_path 'c:\tirvex custom\SCANNER\'
  install current.msi REINSTALL=ALL REINSTALLMODE=amus
  check_path "$custom_windows\\scanner"
  set_scanner_path "$custom_windows\\scanner\\"
  uninstall current.msi
  check_nothing_left
  check_log "Path \"$custom_windows\\scanner\\\" is this installation's"
}

# Another scanner's Path, there before the install, outlives everything; the
# folder chosen at the first install is used again without being named.
case_other_scanner_first() {
  make_other_scanner
  set_scanner_path "$other_scanner"
  install older.msi "INSTALLDIR=$custom_windows"
  check_files "$custom_dir"
  check_path "$other_scanner"
  install current.msi
  check_files "$custom_dir"
  [ ! -e "$default_dir" ] || fail "the upgrade went to $default_dir, not to the folder of the first install"
  check_path "$other_scanner"
  install current.msi REINSTALL=ALL REINSTALLMODE=amus
  check_path "$other_scanner"
  uninstall current.msi
  check_path "$other_scanner"
  forget_other_scanner
  check_nothing_left
}

# Another scanner's setup takes Path over after our install: repair, upgrade
# and uninstall leave its value alone.
case_other_scanner_later() {
  make_other_scanner
  install current.msi "INSTALLDIR=$custom_windows"
  check_path "$custom_windows\\scanner"
  set_scanner_path "$other_scanner"
  install current.msi REINSTALL=ALL REINSTALLMODE=amus
  check_path "$other_scanner"
  install newer.msi
  check_files "$custom_dir"
  check_path "$other_scanner"
  uninstall newer.msi
  check_path "$other_scanner"
  forget_other_scanner
  check_nothing_left
}

cases+=(case_stale_path_replaced case_install_folder_deleted case_path_spelled_otherwise case_other_scanner_first
        case_other_scanner_later)
