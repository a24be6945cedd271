#!/usr/bin/env python3
"""Plants one fault of each kind that scripts/check-layers knows in a copy of
the tree and expects the check to fail naming each file and line; the copy
without them passes. Usage: test_check_layers.py PROJECT_ROOT"""
import pathlib
import shutil
import subprocess
import sys
import tempfile

LAYER_FOLDERS = ["base", "platform", "sql", "data", "interp", "pages", "modules", "worker", "scheduler", "client", "apps"]

# (file, line to append, what the check must say about it)
PLANTED = [
    ("sql/QyrParams.cpp", '#include "data/DataMain.h"', "sql must not include data/DataMain.h"),
    ("modules/var/QyrVarModule.cpp", '#include "modules/db/QyrDbModule.h"', "must not include modules/db/QyrDbModule.h"),
    ("data/DataMain.cpp", '#include "../sql/QyrDbCon.h"', 'includes a project header with "../"'),
    ("data/QyrUpsert.cpp", '#include "../interp/QyrInterpreter.h"', "data must not include interp/QyrInterpreter.h"),
    ("interp/QyrInterpreter.cpp", "#include <sql/QyrDbCon.h>", "includes a project header in angle brackets"),
    ("data/DataHistSql.cpp", "#include <QWidget>", "must not include the Qt Widgets header QWidget"),
    ("modules/frm/QyrFrmModule.cpp", "#include <QtWidgets/QDialog>", "must not include the Qt Widgets header"),
    ("modules/xml/QyrXmlModule.cpp", '#include "modules/QyrEveryModule.h"',
     "modules/xml must not include modules/QyrEveryModule.h"),
    ("worker/QyrWorkerExec.cpp", '#include "client/QyrPlanted.h"', "worker must not include client/QyrPlanted.h"),
    ("client/QyrPlanted.cpp", '#include "apps/QyrPlanted.h"', "client must not include apps/QyrPlanted.h"),
    ("data/CMakeLists.txt", "target_link_libraries(qyr_data PUBLIC qyr_interp)", "must not link qyr_interp (interp)"),
    ("sql/CMakeLists.txt", "target_link_libraries(qyr_sql PUBLIC\n  Qt6::Widgets)", "must not link Qt6::Widgets"),
    ("scheduler/CMakeLists.txt", "target_link_libraries(qyr_scheduler PUBLIC qyr_data)",
     "links qyr_data, but no file of scheduler includes data"),
]


def check(root):
    run = subprocess.run([sys.executable, str(root / "scripts" / "check-layers"), "--root", str(root)],
                         capture_output=True, text=True)
    return run.returncode, run.stdout + run.stderr


def main():
    source = pathlib.Path(sys.argv[1]).resolve()
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        root = pathlib.Path(tmp)
        (root / "scripts").mkdir()
        shutil.copy(source / "scripts" / "check-layers", root / "scripts" / "check-layers")
        keep = shutil.ignore_patterns("build*", "*.o")
        for folder in LAYER_FOLDERS:
            if (source / folder).is_dir():
                shutil.copytree(source / folder, root / folder, ignore=keep)
        (root / "client").mkdir(exist_ok=True)
        (root / "client" / "QyrPlanted.h").write_text("#pragma once\n")
        (root / "client" / "QyrPlanted.cpp").write_text('#include "client/QyrPlanted.h"\n')
        (root / "apps" / "QyrPlanted.h").write_text("#pragma once\n")

        code, out = check(root)
        if code != 0:
            failures.append(f"the clean copy fails the check:\n{out}")

        expected = []
        for rel, line, says in PLANTED:
            path = root / rel
            text = path.read_text()
            if not text.endswith("\n"):
                text += "\n"
            number = text.count("\n") + 1
            path.write_text(text + line + "\n")
            expected.append((f"{rel}:{number}:", says))
        code, out = check(root)
        if code != 1:
            failures.append(f"the check ended with {code}, not 1")
        lines = out.splitlines()
        for where, says in expected:
            if not any(l.startswith(where) and says in l for l in lines):
                failures.append(f"not named: {where} {says}")
    if failures:
        print("\n".join(failures))
        print(out)
        return 1
    print(f"{len(PLANTED)} planted faults named")
    return 0


if __name__ == "__main__":
    sys.exit(main())
