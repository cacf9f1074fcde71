"""Every look and every example description matches docs/effect.schema.json and is read by
the engine; descriptions the schema refuses are refused by the engine too, with one line.

Usage: LooksMatchTheSchema.py SCHEMA LOOKS_DIR CHECKER (lumivo-lookbench)
"""
import glob
import json
import os
import subprocess
import sys
import tempfile

import jsonschema


def main():
    schema_path, looks_dir, checker = sys.argv[1:4]
    with open(schema_path, encoding="utf-8") as f:
        schema = json.load(f)
    jsonschema.Draft202012Validator.check_schema(schema)
    validator = jsonschema.Draft202012Validator(schema)
    failures = []

    looks = sorted(glob.glob(os.path.join(looks_dir, "*.json")))
    if len(looks) < 10:
        failures.append(f"expected at least 10 looks in {looks_dir}, found {len(looks)}")
    for path in looks:
        with open(path, encoding="utf-8") as f:
            look = json.load(f)
        for error in validator.iter_errors(look):
            failures.append(f"{path}: schema: {error.json_path}: {error.message}")
        run = subprocess.run([checker, path, "--check"], capture_output=True, text=True)
        if run.returncode != 0:
            failures.append(f"{path}: engine: {run.stdout.strip()}")

    # Refused by both: the schema and the engine's reader (its one line names the key).
    refused = {
        "unknown key": ({"lumivo_effect": 1, "emitters": [{"lyfe": [1, 2]}]}, "emitters[0].lyfe"),
        "range": ({"lumivo_effect": 1, "emitters": [{"spread": 400}]}, "emitters[0].spread"),
        "type": ({"lumivo_effect": 1, "emitters": [{"blend": "screen"}]}, "emitters[0].blend"),
        "too many emitters": ({"lumivo_effect": 1, "emitters": [{}] * 9}, "emitters"),
        "version": ({"lumivo_effect": 2, "emitters": [{}]}, "lumivo_effect"),
        "floor and kill line": ({"lumivo_effect": 1, "emitters": [{"floor": {"y": 1}, "kill_below": 1}]},
                                "emitters[0].kill_below"),
    }
    with tempfile.TemporaryDirectory() as folder:
        for name, (description, key) in refused.items():
            if validator.is_valid(description):
                failures.append(f"{name}: the schema accepts it")
            path = os.path.join(folder, "bad.json")
            with open(path, "w", encoding="utf-8") as f:
                json.dump(description, f)
            run = subprocess.run([checker, path, "--check"], capture_output=True, text=True)
            line = run.stdout.strip()
            if run.returncode != 1 or "\n" in line or f": {key}: " not in line:
                failures.append(f"{name}: the engine said {line!r} (exit {run.returncode})")

    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
