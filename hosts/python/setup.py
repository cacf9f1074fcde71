# pip install --no-build-isolation hosts/python (the build itself: lumivo_setup.py).
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from lumivo_setup import setup_lumivo  # noqa: E402

setup_lumivo(os.path.dirname(os.path.abspath(__file__)))
