# pip install --no-build-isolation . builds the Python package lumivo (hosts/python).
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "hosts", "python"))
from lumivo_setup import setup_lumivo  # noqa: E402

setup_lumivo(os.path.dirname(os.path.abspath(__file__)))
