# Sourced by ./run and tools/windows/smoke_test.sh: the demo's settings, which
# point every service at the loopback stand-ins and the local-network sync at
# this machine only. The shipped bundle's settings.json is the product's and
# names none of them.
#
# demo_settings is the file (the stand-ins read their ports from it); every
# key of it is exported as VEXO_<KEY>, which the app reads over any settings
# file.
demo_settings=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/demo_settings.json
eval "$(python3 - "$demo_settings" <<'PY'
import json, shlex, sys
with open(sys.argv[1], encoding="utf-8") as f:
    for key, value in json.load(f).items():
        print(f"export VEXO_{key.upper()}={shlex.quote(str(value))}")
PY
)"
