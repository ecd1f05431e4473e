#!/usr/bin/env python3
"""Writes the default glasses database that the application carries
(resources/CommonFloder/DefaultGlass): an SQLite file with the one table "glassinfo", one row
per headset, grouped into families, each with its twelve lens numbers (data1: metres per
tan-angle of the lens; data2..data12: the knots K0..K10 of its distortion curve, K0 = 1).
The app reads it until a downloaded database is in place, and whenever the downloaded one
lists no headsets. Standard library only; run it again after changing a row."""

import os
import sqlite3

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "resources", "CommonFloder", "DefaultGlass")


def knots(strength):
    """A distortion curve rising smoothly from 1.0; `strength` sets how much the lens bends."""
    return [round(1.0 + strength * (k / 10.0) ** 2 + 0.08 * strength * (k / 10.0) ** 4, 4) for k in range(11)]


# id, group_id, group_name, glass_type, glass_name, metres per tan-angle, curve strength
HEADSETS = [
    (1, 1, "通用眼镜", 1, "纸盒眼镜 一代", 0.0370, 0.60),
    (2, 1, "通用眼镜", 1, "纸盒眼镜 二代", 0.0378, 0.64),
    (3, 2, "幻镜", 2, "幻镜 3代", 0.0389, 0.70),
    (4, 2, "幻镜", 2, "幻镜 4代", 0.0396, 0.74),
    (5, 2, "幻镜", 2, "幻镜 Pro", 0.0405, 0.80),
    (6, 3, "清风", 3, "清风VR 二代", 0.0384, 0.68),
    (7, 4, "极光", 4, "极光 X1", 0.0412, 0.86),
]

if __name__ == "__main__":
    os.makedirs(os.path.dirname(OUT), exist_ok=True)
    if os.path.exists(OUT):
        os.remove(OUT)
    db = sqlite3.connect(OUT)
    columns = ", ".join("data%d REAL" % n for n in range(1, 13))
    db.execute("CREATE TABLE glassinfo (id INTEGER PRIMARY KEY, group_id INTEGER, group_name TEXT, "
               "glass_type INTEGER, glass_name TEXT, %s)" % columns)
    rows = [(i, g, gn, t, n, m, *knots(s)) for (i, g, gn, t, n, m, s) in HEADSETS]
    db.executemany("INSERT INTO glassinfo VALUES (%s)" % ", ".join("?" * 17), rows)
    db.commit()
    db.execute("VACUUM")
    db.close()
