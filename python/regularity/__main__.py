"""python3 -m regularity: the command line (regularity/cli.py)."""

import sys

from .cli import main

sys.exit(main())
