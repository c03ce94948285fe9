#!/bin/sh
# Stand-in for a Windows Script Host script; returns a success code that the
# installer treats as "success, reboot later" (3010).
simwin=${SIMWIN_BIN:-simwin}
"$simwin" reg add 'HKLM\Software\Lab Tools\Fonts' /v Installed /d yes /f >/dev/null
exec "$simwin" exit 3010
