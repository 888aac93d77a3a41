# Another program that holds the registry database's write lock for SECONDS: "busy" writes
# all the while (the file keeps changing, as under a long import), "stuck" does nothing.
# Prints "holding" once it has the lock, and commits (busy) or rolls back (stuck) at the end.
import sqlite3
import sys
import time

path, seconds, mode = sys.argv[1], float(sys.argv[2]), sys.argv[3]
db = sqlite3.connect(path, isolation_level=None, timeout=30)
db.execute("PRAGMA cache_size = 1")  # its changes spill into the file as it goes
db.execute("BEGIN IMMEDIATE")
print("holding", flush=True)
end = time.monotonic() + seconds
if mode == "busy":
    user = db.execute("SELECT id FROM registry_keys WHERE root = ? AND parent = 0", (-2147483647,)).fetchone()[0]
    n = 0
    while time.monotonic() < end:
        db.execute("INSERT INTO registry_keys (root, parent, name, folded) VALUES (?, ?, ?, ?)",
                   (-2147483647, user, "Bulk%d" % n, "bulk%d" % n))
        db.execute("INSERT INTO registry_values (key_id, name, folded, type, data) VALUES (?, 'V', 'v', 1, ?)",
                   (db.execute("SELECT last_insert_rowid()").fetchone()[0], b"x" * 2000))
        n += 1
        time.sleep(0.005)
    db.execute("COMMIT")
else:
    time.sleep(seconds)
    db.execute("ROLLBACK")
print("done", flush=True)
