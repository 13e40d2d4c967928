#!/usr/bin/env bash
# The packages tools/install-packages installs give the sample game's save
# export its dialog: one of them holds a helper the save dialog runs.
#   packages_dialog.sh PACKAGES_TXT
set -u
read -r -a packages <<<"$(sed 's/#.*//' "$1" | tr '\n' ' ')"
for p in "${packages[@]}"; do
  if dpkg-query -L "$p" 2>/dev/null | grep -qxE '/usr/bin/(zenity|kdialog)'; then
    echo "ok: $p"
    exit 0
  fi
done
echo "FAILED: no package of $1 installs zenity or kdialog"
exit 1
