# doctor's remedies for an installed package: a lost Path names the repair by
# product code, which then works; on 64-bit Windows a Path that a 64-bit
# reg add wrote is named as being in the wrong view; without the scanner
# feature the remedy is the reg command.
case_doctor_remedies() {
  local product
  product=$(property current.msi ProductCode)
  install current.msi
  run reg delete "$key" /v Path /f /reg:32 >/dev/null
  run_doctor "$default_windows" "$default_dir"
  doctor_says "without Path" "problem: the value 'Path' is missing from HKEY_LOCAL_MACHINE\\SOFTWARE\\Tirvex\\Mirdel95 -> repair the installation, which sets it to the installed scanner's folder (as an administrator): msiexec /i $product REINSTALL=ALL REINSTALLMODE=amus"
  install "$product" REINSTALL=ALL REINSTALLMODE=amus
  check_path "$default_windows\\scanner"
  if [ "$arch" = win64 ]; then
    run reg delete "$key" /v Path /f /reg:32 >/dev/null
    run reg add "$key" /v Path /t REG_SZ /d "$default_windows\\scanner" /f /reg:64 >/dev/null
    run_doctor "$default_windows" "$default_dir"
    doctor_says "with Path in the 64-bit view only" \
      "but the 64-bit view holds \"$default_windows\\scanner\": it was written to the wrong view" \
      "-> write it to the 32-bit view: reg add \"$key\" /v Path /t REG_SZ /d \"$default_windows\\scanner\" /reg:32 /f (or repair the installation: msiexec /i $product REINSTALL=ALL REINSTALLMODE=amus), and remove the other: reg delete \"$key\" /v Path /reg:64 /f"
    run reg delete 'HKLM\SOFTWARE\Tirvex' /f /reg:64 >/dev/null
    set_scanner_path "$default_windows\\scanner"
  fi
  uninstall current.msi
  check_nothing_left
  # Installed without the scanner, a repair would set no Path: the remedy is the reg command.
  install current.msi ADDLOCAL=Plugin,HostTool
  run_doctor "$default_windows" "$default_dir"
  doctor_says "without the scanner feature" \
    "-> set it to the folder that holds mdl32cli.exe: reg add \"$key\" /v Path /t REG_SZ /d \"FOLDER\" /reg:32 /f (Tirvex95 $product was installed without its scanner)"
  uninstall current.msi
  check_nothing_left
}

cases+=(case_doctor_remedies)
