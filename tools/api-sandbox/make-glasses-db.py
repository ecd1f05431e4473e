#!/usr/bin/env python3
"""Writes the glasses database that the sandbox's "conf/glass-db" announces
(static/glasses/glasses-20171212.rqvr): an SQLite file with the one table "glassinfo", one row
per headset, grouped into families, each with its twelve lens numbers (data1: metres per
tan-angle of the lens; data2..data12: the knots of its distortion curve). Standard library
only; run it again after changing a row, and change the stamp in data/conf/glass-db.json."""

import os
import sqlite3

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "static", "glasses", "glasses-20171212.rqvr")

# id, group_id, group_name, glass_type, glass_name, data1..data12
ROWS = [
    (1, 1, "星际VR", 1, "星际VR眼镜 S1", 0.0395, 1.0, 1.018, 1.043, 1.079, 1.125, 1.184, 1.259, 1.349, 1.458, 1.588, 1.740),
    (2, 1, "星际VR", 1, "星际VR眼镜 S2 Pro", 0.0410, 1.0, 1.015, 1.037, 1.068, 1.108, 1.160, 1.224, 1.301, 1.392, 1.500, 1.625),
    (3, 2, "幻影", 2, "幻影盒子 3代", 0.0372, 1.0, 1.022, 1.051, 1.092, 1.146, 1.215, 1.300, 1.404, 1.529, 1.677, 1.850),
    (4, 3, "通用", 3, "通用纸盒眼镜", 0.0370, 1.0, 1.020, 1.046, 1.082, 1.130, 1.190, 1.264, 1.353, 1.459, 1.584, 1.730),
    (5, 3, "通用", 3, "清风VR 二代", 0.0388, 1.0, 1.019, 1.044, 1.080, 1.127, 1.186, 1.260, 1.348, 1.453, 1.577, 1.720),
]

if __name__ == "__main__":
    os.makedirs(os.path.dirname(OUT), exist_ok=True)
    if os.path.exists(OUT):
        os.remove(OUT)
    db = sqlite3.connect(OUT)
    columns = ", ".join("data%d REAL" % n for n in range(1, 13))
    db.execute("CREATE TABLE glassinfo (id INTEGER PRIMARY KEY, group_id INTEGER, group_name TEXT, "
               "glass_type INTEGER, glass_name TEXT, %s)" % columns)
    db.executemany("INSERT INTO glassinfo VALUES (%s)" % ", ".join("?" * 17), ROWS)
    db.commit()
    db.close()
