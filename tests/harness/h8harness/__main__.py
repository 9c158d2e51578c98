"""python3 -m h8harness prepare-folder FOLDER LINK MONITOR

Makes FOLDER an application folder for scripts/demo: a copy of MONITOR, and
Mon0.ini with COM1 on LINK, the panel's values the first time, and every
other section of an existing Mon0.ini kept."""

import os
import shutil
import sys

from .folder import SET_DEFAULTS, write_mon0_ini


def main(argv):
    if len(argv) != 4 or argv[0] != "prepare-folder":
        print(__doc__, file=sys.stderr)
        return 2
    folder, link, monitor = argv[1:]
    os.makedirs(folder, exist_ok=True)
    shutil.copy2(monitor, os.path.join(folder, "h8monitor"))
    write_mon0_ini(os.path.join(folder, "Mon0.ini"), link, SET_DEFAULTS)
    return 0


sys.exit(main(sys.argv[1:]))
