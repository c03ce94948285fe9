#!/bin/sh
# Stand-in for a batch script: the installer has already written the
# settings' registry values; the script records that it ran and with what.
simwin=${SIMWIN_BIN:-simwin}
"$simwin" reg add 'HKLM\Software\Lab Tools\Settings' /v Applied /d "$*" /f >/dev/null
exec "$simwin" exit 0
