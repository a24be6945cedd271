"""psql for the bench scripts: statements run in a schema of the bench's own
on the PostgreSQL test server (QYR_TEST_PG read into a dict)."""
import os
import subprocess


def pg_shell(pg, schema):
    """(environment, psql command, run) where run(sql) returns psql's trimmed output."""
    env = dict(os.environ, PGPASSWORD=pg["password"], PGOPTIONS="-csearch_path=%s" % schema)
    psql = ["psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-h", pg["host"], "-p", pg["port"], "-U", pg["user"],
            "-d", pg["db"]]

    def run(sql):
        out = subprocess.run(psql + ["-At", "-c", sql], env=env, check=True, capture_output=True, text=True)
        return out.stdout.strip()

    return env, psql, run
