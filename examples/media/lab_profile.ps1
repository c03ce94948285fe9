#!/bin/sh
# Stand-in for a PowerShell script.
simwin=${SIMWIN_BIN:-simwin}
"$simwin" reg add 'HKLM\Software\Lab Tools\Profile' /v Installed /d yes /f >/dev/null
exec "$simwin" exit 0
