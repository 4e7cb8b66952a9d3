# The package's life: install and uninstall, upgrade, same-version reinstall,
# repair, refused downgrade, an upgrade into another folder, the features
# without the scanner, and binaries that were there before the install.

case_install_and_uninstall() {
  local start
  start=$(date +%s%N)
  install current.msi "CLAMD_SERVERS=$clamd_server"
  install_seconds=$(seconds_since "$start")
  check_files "$default_dir" settings
  check_path "$default_windows\\scanner"
  check_arp "$version"
  check_host "$default_windows" "$default_dir"
  start=$(date +%s%N)
  uninstall current.msi
  uninstall_seconds=$(seconds_since "$start")
  remove_kept_settings "$default_dir"
  check_nothing_left
}

case_upgrade_reinstall_repair_downgrade() {
  install older.msi
  check_arp "$older"
  install current.msi
  check_arp "$version"
  check_files "$default_dir"
  check_path "$default_windows\\scanner"
  # The same version built again replaces it in place.
  install rebuilt.msi
  check_arp "$version"
  check_files "$default_dir"
  # Repair puts back a lost file and the lost value.
  rm "$default_dir/scanner/signatures.txt"
  run reg delete "$key" /v Path /f /reg:32 >/dev/null
  install rebuilt.msi REINSTALL=ALL REINSTALLMODE=amus
  check_files "$default_dir"
  check_path "$default_windows\\scanner"
  # Once a newer version is in, this one is refused and changes nothing.
  install newer.msi
  check_arp "$newer"
  refused current.msi
  check_arp "$newer"
  check_files "$default_dir"
  check_path "$default_windows\\scanner"
  uninstall newer.msi
  check_nothing_left
}

# An upgrade into another folder moves the files and takes Path along.
case_upgrade_elsewhere() {
  install older.msi
  check_path "$default_windows\\scanner"
  install current.msi "INSTALLDIR=$custom_windows"
  check_files "$custom_dir"
  [ ! -e "$default_dir" ] || fail "$default_dir is left after the upgrade"
  check_path "$custom_windows\\scanner"
  check_arp "$version"
  uninstall current.msi
  check_nothing_left
}

# Without the mdl32cli scanner feature, neither its files nor Path.
case_without_scanner() {
  install current.msi ADDLOCAL=Plugin,HostTool
  [ -f "$default_dir/Tirvex95.HXP" ] && [ -f "$default_dir/hxphost.exe" ] || fail "the plug-in or host tool is missing"
  [ ! -e "$default_dir/scanner" ] || fail "the scanner was installed"
  if run reg query 'HKLM\SOFTWARE\Tirvex' /reg:32 >/dev/null 2>&1; then fail "HKLM\SOFTWARE\Tirvex was made"; fi
  uninstall current.msi
  check_nothing_left
}

# Binaries copied in by hand before the install, each dated a year ahead (so
# that a date rule would keep them), as the same files with another
# FILEVERSION (MS and LS words as printf escapes) and the plug-in, which has
# no version, of another size.
by_hand() {
  local file offset
  mkdir -p "$default_dir/scanner"
  for file in Tirvex95.HXP hxphost.exe scanner/mdl32cli.exe; do
    cp "$stage/$file" "$default_dir/$file"
  done
  for file in hxphost.exe scanner/mdl32cli.exe; do
    # VS_FIXEDFILEINFO: its signature and structure version, then dwFileVersionMS and LS.
    offset=$(LC_ALL=C grep -obUaP '\xbd\x04\xef\xfe\x00\x00\x01\x00' "$default_dir/$file" | head -n 1 | cut -d: -f1)
    [ -n "$offset" ] || fail "no version resource in $file"
    printf "$1" | dd of="$default_dir/$file" bs=1 seek=$((offset + 8)) conv=notrunc status=none
  done
  printf 'another build' >>"$default_dir/Tirvex95.HXP"
  touch -d '+1 year' "$default_dir/Tirvex95.HXP" "$default_dir/hxphost.exe" "$default_dir/scanner/mdl32cli.exe"
}
# Older ones (0.0.1.0) are all replaced. Programs of a newer version (9.0.0.0)
# are kept, the versioned-file rule, which shows that the File rows'
# versions are what decides (Wine replaces a file whose row has none, as it
# does the plug-in, also when the one there is newer).
case_versioned_binaries() {
  by_hand '\0\0\0\0\0\0\1\0'
  install current.msi "CLAMD_SERVERS=$clamd_server"
  check_files "$default_dir" settings
  check_host "$default_windows" "$default_dir"
  uninstall current.msi
  remove_kept_settings "$default_dir"
  check_nothing_left
  by_hand '\0\0\11\0\0\0\0\0'
  cp "$default_dir/hxphost.exe" newer-hxphost.exe
  install current.msi
  cmp -s newer-hxphost.exe "$default_dir/hxphost.exe" || fail "a newer hxphost.exe was replaced by an older one"
  cmp -s "$stage/Tirvex95.HXP" "$default_dir/Tirvex95.HXP" || fail "the plug-in there was not replaced"
  uninstall current.msi
  # Wine's uninstall leaves the files it kept, which it never installed.
  rm -rf "$default_dir"
  check_nothing_left
}

cases+=(case_install_and_uninstall case_versioned_binaries case_upgrade_reinstall_repair_downgrade
        case_upgrade_elsewhere case_without_scanner)
