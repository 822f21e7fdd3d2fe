#!/usr/bin/python3
"""Open3D's reads of point files, the peer of cloud_files_timing's readCloud.

  open3d_read_timing.py FILE...

For each file, once Open3D is imported: the seconds of its legacy reader
(open3d.io.read_point_cloud, NaN and infinite points kept) and of its tensor
reader (open3d.t.io.read_point_cloud), and the points each gave, as one line
"FILE legacy SECONDS POINTS tensor SECONDS POINTS". Run with Debian's
/usr/bin/python3, which sees python3-open3d.
"""
import sys
import time

import open3d as o3d


def main():
    o3d.utility.set_verbosity_level(o3d.utility.VerbosityLevel.Error)
    for path in sys.argv[1:]:
        start = time.perf_counter()
        legacy = o3d.io.read_point_cloud(path, remove_nan_points=False, remove_infinite_points=False)
        legacy_seconds = time.perf_counter() - start
        legacy_points = len(legacy.points)
        del legacy
        start = time.perf_counter()
        tensor = o3d.t.io.read_point_cloud(path)
        tensor_seconds = time.perf_counter() - start
        tensor_points = tensor.point["positions"].shape[0] if "positions" in tensor.point else 0
        del tensor
        print(path, "legacy", "%.4f" % legacy_seconds, legacy_points, "tensor", "%.4f" % tensor_seconds,
              tensor_points, flush=True)


if __name__ == "__main__":
    main()
