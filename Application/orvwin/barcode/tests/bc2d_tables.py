"""The checked-in Barcode2DTables.h is what Barcode2DTablesGen.py makes from
the bar-code lookup CSV files, where those files are at hand (the build does
not need them; a machine without them has nothing to compare)."""
import filecmp
import os
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
engine = os.path.dirname(here)
source = os.environ.get("ORV_SOURCE", os.path.join(engine, "..", "..", ".."))
candidates = [os.environ.get("ORV_BARCODE_DATA", ""),
              os.path.join(source, "..", "shared", "data", "barcode")]
folder = next((c for c in candidates if c and os.path.isfile(os.path.join(c, "pdf417-codewords.csv"))), None)
if folder is None:
    print("bar-code lookup CSV files not found; nothing to compare")
    sys.exit(0)
with tempfile.TemporaryDirectory() as tmp:
    out = os.path.join(tmp, "Barcode2DTables.h")
    subprocess.run([sys.executable, os.path.join(engine, "Barcode2DTablesGen.py"), folder, out], check=True)
    if not filecmp.cmp(out, os.path.join(engine, "Barcode2DTables.h"), shallow=False):
        print("FAIL: Barcode2DTables.h differs from the tables generated from %s" % folder)
        sys.exit(1)
print("Barcode2DTables.h matches %s" % os.path.abspath(folder))
