# Sourced by the scripts that run the Win32 window under wine's X11 driver.
#
#   set_wine_dpi DPI
#
# The screen's DPI for the programs wine starts from now on. Wine reads
# LogPixels when a process starts; its server restarts so that its desktop
# takes the value too. Needs "$work" for the log and a fail function.
set_wine_dpi() {
  local key
  for key in 'HKCU\Control Panel\Desktop' 'HKCC\Software\Fonts'; do
    timeout 60 wine reg add "$key" /v LogPixels /t REG_DWORD /d "$1" /f </dev/null >"$work/reg.log" 2>&1 \
      || fail "could not set LogPixels to $1"
  done
  timeout 30 sh -c 'wineserver -k; wineserver -w' </dev/null >/dev/null 2>&1 || true
  wineserver -p </dev/null >/dev/null 2>&1 || true
}
