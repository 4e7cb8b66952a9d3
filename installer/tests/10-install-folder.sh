# The install folder: an INSTALLDIR whose scanner folder the plug-in would
# refuse ends the install with 1603 and the reason in the log, and leaves
# nothing behind (custom_action/check_install_dir.cpp).

# Non-ANSI text reaches msiexec through a UTF-8 locale; the log shows what
# code page 1252 lacks as <U+XXXX>, so the right character is seen to arrive.
case_refused_install_dirs() {
  local long="C:\\$(printf 'd%.0s' {1..237})"  # its scanner folder: 3 + 237 + 8 = 248 characters
  local dirs=('C:\Ωmega Tirvex' "$long" 'Tirvex Relative' 'C:Tirvex')
  local reasons=('INSTALLDIR "C:\<U+03A9>mega Tirvex\" holds characters outside the ANSI code page (1252)'
                 "INSTALLDIR \"$long\\\" is too long: its scanner folder has 248 characters"
                 'INSTALLDIR "Tirvex Relative\" is not an absolute folder'
                 'INSTALLDIR "C:Tirvex\" is not an absolute folder')
  local i
  for i in "${!dirs[@]}"; do
    LC_ALL=C.UTF-8 refused -r "${reasons[$i]}" current.msi "INSTALLDIR=${dirs[$i]}"
    check_not_installed
  done
  # Without the scanner the folder is no scanner's: the plug-in and host tool install there.
  LC_ALL=C.UTF-8 install current.msi 'INSTALLDIR=C:\Ωmega Tirvex' ADDLOCAL=Plugin,HostTool
  [ -f "$prefix/drive_c/Ωmega Tirvex/Tirvex95.HXP" ] || fail "the plug-in is not in C:\Ωmega Tirvex"
  check_path ""
  LC_ALL=C.UTF-8 uninstall current.msi
  [ ! -e "$prefix/drive_c/Ωmega Tirvex" ] || fail "C:\Ωmega Tirvex is left"
  check_nothing_left
}

# The longest INSTALLDIR the installer takes, by the limit its refusal names,
# gives a set-up that checks files; one character more is refused, also for
# an upgrade into it.
case_longest_install_dir() {
  local longest name windows
  refused current.msi "INSTALLDIR=C:\\$(printf 'd%.0s' {1..250})"
  longest=$(grep -ao 'the plug-in takes at most [0-9]*' msiexec.log | grep -o '[0-9]*$' | head -n 1)
  [ -n "$longest" ] || fail "the refusal names no limit: $(grep -a 'Tirvex95:' msiexec.log)"
  name=$(printf 'd%.0s' $(seq $((longest - 11))))  # C:\ + name + \scanner is the longest scanner folder
  windows="C:\\$name"
  install current.msi "INSTALLDIR=$windows" "CLAMD_SERVERS=$clamd_server"
  check_host "$windows" "$prefix/drive_c/$name"
  refused newer.msi "INSTALLDIR=${windows}d"
  check_files "$prefix/drive_c/$name" settings  # the refused upgrade left the installed copy as it was
  uninstall current.msi
  remove_kept_settings "$prefix/drive_c/$name"
  check_nothing_left
}

cases+=(case_refused_install_dirs case_longest_install_dir)
