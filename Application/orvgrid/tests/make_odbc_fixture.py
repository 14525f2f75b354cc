#!/usr/bin/env python3
"""Writes the ODBC setup the grid tests read through the real driver manager:
a private odbcinst.ini with the SQLite driver under two names (one without
FileExtns), an empty one, and a small SQLite database."""
import os
import sqlite3
import sys

DRIVER = "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so"

out = sys.argv[1]
os.makedirs(os.path.join(out, "nodrivers"), exist_ok=True)
if not os.path.exists(DRIVER):
    sys.exit("missing " + DRIVER + " (scripts/setup.sh installs libsqliteodbc)")
with open(os.path.join(out, "odbcinst.ini"), "w") as f:
    f.write("[SQLite3 (*.db)]\nDescription=SQLite3 ODBC Driver\nDriver=%s\n"
            "FileExtns=*.db,*.sqlite\n\n" % DRIVER)
    f.write("[Plain SQLite]\nDescription=no file extensions\nDriver=%s\n" % DRIVER)
# The same drivers with the driver manager's trace on.
os.makedirs(os.path.join(out, "trace"), exist_ok=True)
trace = os.path.join(out, "trace", "sql.log")
if os.path.exists(trace):
    os.remove(trace)
with open(os.path.join(out, "odbcinst.ini")) as f:
    drivers = f.read()
with open(os.path.join(out, "trace", "odbcinst.ini"), "w") as f:
    f.write("[ODBC]\nTrace=Yes\nTraceFile=%s\n\n" % trace + drivers)
for d in (out, os.path.join(out, "nodrivers"), os.path.join(out, "trace")):
    open(os.path.join(d, "odbc.ini"), "w").close()
open(os.path.join(out, "nodrivers", "odbcinst.ini"), "w").close()

db = os.path.join(out, "test.db")
if os.path.exists(db):
    os.remove(db)
con = sqlite3.connect(db)
con.executescript("""
CREATE TABLE people (name TEXT, company TEXT, city TEXT, zip INTEGER);
INSERT INTO people VALUES ('Ann Smith', 'Acme, "Tools"', 'Springfield', 12345);
INSERT INTO people VALUES ('Bob Jones', NULL, 'Shelbyville', 54321);
INSERT INTO people VALUES ('Carl Kent', 'Kent & Co', 'Ogdenville', 99);
CREATE TABLE empty_table (id INTEGER, label TEXT);
CREATE TABLE a_b (only_col TEXT);
INSERT INTO a_b VALUES ('from a_b');
CREATE TABLE axb (other1 TEXT, other2 TEXT);
CREATE INDEX people_city ON people(city);
""")
con.commit()
con.close()

# Names that need the driver's own identifier quote: brackets, quotes, and
# one that would end a quoted name early to add a statement of its own.
odd = os.path.join(out, "odd.db")
if os.path.exists(odd):
    os.remove(odd)
con = sqlite3.connect(odd)
for statement in [
    'CREATE TABLE "x]y" ("a]b" TEXT, "c""d" TEXT)',
    "INSERT INTO \"x]y\" VALUES ('from x]y', 'second')",
    'CREATE TABLE "say ""hi""" (v TEXT)',
    "INSERT INTO \"say \"\"hi\"\"\" VALUES ('from say hi')",
    'CREATE TABLE "[bracketed]" (v TEXT)',
    "INSERT INTO \"[bracketed]\" VALUES ('from [bracketed]')",
    'CREATE TABLE "q"" ; DROP TABLE victim; --" (v TEXT)',
    "INSERT INTO \"q\"\" ; DROP TABLE victim; --\" VALUES ('from q')",
    "CREATE TABLE victim (v TEXT)",
    "INSERT INTO victim VALUES ('still here')",
]:
    con.execute(statement)
con.commit()
con.close()
print("fixture in", out)
