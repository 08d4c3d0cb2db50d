#!/usr/bin/python3
"""Open3D's own scanning pipeline on a slamcompare dataset folder.

Reads the folder written by slamcompare_dataset / bench_slamcompare (layout
in SlamCompareDataset.h: depth/ 16-bit PNG in 0.1 mm, color_depth/ colour
registered to the depth grid, dataset.json, groundtruth.txt, surface.ply) and
runs, frame by frame:

  tracking (--tracking)
    icp       point-to-plane ICP frame-to-model (default): the frame's
              cloud (every 2nd pixel, voxel-downsampled) is registered to a
              local model made of the last --window registered frames (with
              normals), starting from a constant-velocity prediction.
    odometry  Open3D's RGB-D odometry frame-to-frame (hybrid photometric +
              geometric term) chained from frame 0.
  fusion
    ScalableTSDFVolume (RGB8) integration of the registered RGB-D frame at
    --voxel mm, truncation 4 voxels.

The first frame takes its true pose. Per-frame time = tracking + fusion
(reading the PNG files excluded; colour registration to the depth grid was
done when the dataset was written and is not counted either). Prints the
figures and, last, one JSON line (keys below) for a driver.

Errors: pose = |t_est - t_true| (mm) and angle of R_est^T R_true (deg);
surface = for each point of the extracted cloud the point-to-plane distance
|n_q . (p - q)| to its nearest ground-truth sample q (KD-tree), mean and
p95 in mm, and the plain point-to-point distance; points farther than 5 mm
from the sample count in "surface_far_points" and are left out of the means.

Open3D works in metres here (depth scale 10000 units per metre).
"""

import argparse
import json
import os
import sys
import time

try:
    import numpy as np
    import open3d as o3d
except ImportError as e:  # pragma: no cover - reported to the driver
    print(json.dumps({"error": "python3-open3d not available: %s" % e}))
    sys.exit(3)

MM = 0.001  # metres per millimetre


def load_dataset(folder):
    with open(os.path.join(folder, "dataset.json")) as f:
        info = json.load(f)
    if info.get("format") != "naloscan-slamcompare" or info.get("version") != 1:
        raise ValueError("not a slamcompare dataset (version 1): " + folder)
    poses = []
    with open(os.path.join(folder, info["groundtruth"])) as f:
        for line in f:
            if not line.strip() or line.startswith("#"):
                continue
            v = line.split()
            if len(v) != 18 or int(v[0]) != len(poses):
                raise ValueError("malformed groundtruth line: " + line.strip())
            m = np.array([float(x) for x in v[2:]]).reshape(4, 4)
            m[:3, 3] *= MM
            poses.append(m)
    if len(poses) != info["frames"]:
        raise ValueError("groundtruth has %d poses for %d frames" % (len(poses), info["frames"]))
    return info, poses


def pose_errors(estimated, truth):
    mm, deg = [], []
    for a, b in zip(estimated, truth):
        mm.append(np.linalg.norm(a[:3, 3] - b[:3, 3]) / MM)
        c = (np.trace(a[:3, :3].T @ b[:3, :3]) - 1.0) / 2.0
        deg.append(np.degrees(np.arccos(np.clip(c, -1.0, 1.0))))
    return np.array(mm), np.array(deg)


def surface_errors(cloud, folder, info):
    truth = o3d.io.read_point_cloud(os.path.join(folder, info["surface"]))
    if not truth.has_normals() or len(truth.points) == 0:
        raise ValueError("surface.ply has no points with normals")
    pts = np.asarray(cloud.points) / MM  # to mm, as the sample
    if len(pts) == 0:
        return {"surface_points": 0, "surface_far_points": 0, "surface_mean_mm": float("nan"),
                "surface_p95_mm": float("nan"), "surface_p2p_mean_mm": float("nan")}
    src = o3d.geometry.PointCloud(o3d.utility.Vector3dVector(pts))
    # Nearest sample of every point within 5 mm (Open3D's KD-tree).
    res = o3d.pipelines.registration.evaluate_registration(src, truth, 5.0, np.eye(4))
    corr = np.asarray(res.correspondence_set)
    tp = np.asarray(truth.points)[corr[:, 1]]
    tn = np.asarray(truth.normals)[corr[:, 1]]
    d = pts[corr[:, 0]] - tp
    plane = np.abs(np.einsum("ij,ij->i", d, tn))
    point = np.linalg.norm(d, axis=1)
    return {"surface_points": int(len(pts)), "surface_far_points": int(len(pts) - len(corr)),
            "surface_mean_mm": float(plane.mean()), "surface_p95_mm": float(np.percentile(plane, 95)),
            "surface_p2p_mean_mm": float(point.mean())}


class IcpTracker:
    """Point-to-plane ICP of each frame against the last few registered frames."""

    def __init__(self, intrinsic, depth_scale, depth_max, window, voxel):
        self.intrinsic = intrinsic
        self.depth_scale = depth_scale
        self.depth_max = depth_max
        self.window = window
        self.sample = voxel  # downsampling of frame and model (m)
        self.model_parts = []
        self.model = None
        self.max_corr = 6.0 * voxel
        self.criteria = o3d.pipelines.registration.ICPConvergenceCriteria(
            relative_fitness=1e-6, relative_rmse=1e-6, max_iteration=30)

    def frame_cloud(self, depth):
        pcd = o3d.geometry.PointCloud.create_from_depth_image(
            depth, self.intrinsic, np.eye(4), self.depth_scale, self.depth_max, 2)
        pcd = pcd.voxel_down_sample(self.sample)
        pcd.estimate_normals(o3d.geometry.KDTreeSearchParamHybrid(radius=4.0 * self.sample, max_nn=20))
        pcd.orient_normals_towards_camera_location(np.zeros(3))
        return pcd

    def track(self, depth, guess):
        """Camera-to-world pose of the frame (guess: predicted pose); None when lost."""
        cloud = self.frame_cloud(depth)
        pose = guess
        lost = False
        if self.model is not None:
            reg = o3d.pipelines.registration.registration_icp(
                cloud, self.model, self.max_corr, guess,
                o3d.pipelines.registration.TransformationEstimationPointToPlane(), self.criteria)
            if reg.fitness < 0.3:
                lost = True
            else:
                pose = reg.transformation
        if not lost:
            self.model_parts.append(cloud.transform(pose))
            self.model_parts = self.model_parts[-self.window:]
            merged = o3d.geometry.PointCloud()
            for part in self.model_parts:
                merged += part
            self.model = merged.voxel_down_sample(self.sample)
        return pose, lost


class OdometryTracker:
    """Open3D's RGB-D odometry (hybrid term) from the previous frame."""

    def __init__(self, intrinsic, depth_scale, depth_max):
        self.intrinsic = intrinsic
        self.depth_scale = depth_scale
        self.option = o3d.pipelines.odometry.OdometryOption()
        self.option.depth_min = 0.05
        self.option.depth_max = depth_max
        self.option.depth_diff_max = 0.01
        self.jacobian = o3d.pipelines.odometry.RGBDOdometryJacobianFromHybridTerm()
        self.previous = None
        self.previous_pose = None
        self.motion = np.eye(4)

    def track(self, depth, colour, guess):
        rgbd = o3d.geometry.RGBDImage.create_from_color_and_depth(
            colour, depth, self.depth_scale, self.option.depth_max, True)
        pose = guess
        lost = False
        if self.previous is not None:
            init = np.linalg.inv(self.previous_pose) @ guess  # current -> previous camera
            ok, trans, _ = o3d.pipelines.odometry.compute_rgbd_odometry(
                rgbd, self.previous, self.intrinsic, init, self.jacobian, self.option)
            if ok:
                pose = self.previous_pose @ trans
            else:
                lost = True
        self.previous = rgbd
        self.previous_pose = pose
        return pose, lost


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("folder")
    ap.add_argument("--voxel", type=float, default=1.0, help="TSDF voxel size in mm (default 1)")
    ap.add_argument("--tracking", choices=["icp", "odometry"], default="icp")
    ap.add_argument("--window", type=int, default=8, help="frames in the ICP model (default 8)")
    ap.add_argument("--frames", type=int, default=0, help="use only the first N frames")
    args = ap.parse_args()
    if not (0.1 <= args.voxel <= 20.0) or args.window < 1:
        print(json.dumps({"error": "voxel must be 0.1 .. 20 mm and window >= 1"}))
        return 2
    o3d.utility.set_verbosity_level(o3d.utility.VerbosityLevel.Error)

    try:
        info, truth = load_dataset(args.folder)
    except (OSError, ValueError, KeyError) as e:
        print(json.dumps({"error": str(e)}))
        return 1
    n = len(truth) if args.frames <= 0 else min(args.frames, len(truth))
    cam = info["depth_camera"]
    intrinsic = o3d.camera.PinholeCameraIntrinsic(cam["width"], cam["height"], cam["fx"], cam["fy"],
                                                  cam["cx"], cam["cy"])
    depth_scale = float(info["depth_units_per_metre"])
    depth_max = float(info["depth_far_mm"]) * MM
    voxel = args.voxel * MM
    volume = o3d.pipelines.integration.ScalableTSDFVolume(
        voxel_length=voxel, sdf_trunc=4.0 * voxel,
        color_type=o3d.pipelines.integration.TSDFVolumeColorType.RGB8)
    if args.tracking == "icp":
        tracker = IcpTracker(intrinsic, depth_scale, depth_max, args.window, max(voxel, 1.5 * MM))
        name = "point-to-plane ICP frame-to-model (last %d frames), ScalableTSDFVolume" % args.window
    else:
        tracker = OdometryTracker(intrinsic, depth_scale, depth_max)
        name = "RGB-D odometry frame-to-frame (hybrid), ScalableTSDFVolume"

    estimated = []
    times, track_times, fuse_times = [], [], []
    lost_frames = 0
    depth_dir = os.path.join(args.folder, info["depth_dir"])
    colour_dir = os.path.join(args.folder, info["registered_colour_dir"])
    for i in range(n):
        depth = o3d.io.read_image(os.path.join(depth_dir, "%06d.png" % i))
        colour = o3d.io.read_image(os.path.join(colour_dir, "%06d.png" % i))
        if np.asarray(depth).size == 0 or np.asarray(colour).size == 0:
            print(json.dumps({"error": "cannot read the images of frame %d" % i}))
            return 1
        # Constant-velocity prediction.
        if i == 0:
            guess = truth[0]
        elif i == 1:
            guess = estimated[-1]
        else:
            guess = estimated[-1] @ (np.linalg.inv(estimated[-2]) @ estimated[-1])
        t0 = time.perf_counter()
        if i == 0:
            pose, lost = truth[0], False
            if args.tracking == "icp":
                tracker.track(depth, truth[0])
            else:
                tracker.track(depth, colour, truth[0])
        elif args.tracking == "icp":
            pose, lost = tracker.track(depth, guess)
        else:
            pose, lost = tracker.track(depth, colour, guess)
        t1 = time.perf_counter()
        if not lost:
            rgbd = o3d.geometry.RGBDImage.create_from_color_and_depth(
                colour, depth, depth_scale, depth_max, False)
            volume.integrate(rgbd, intrinsic, np.linalg.inv(pose))
        else:
            lost_frames += 1
        t2 = time.perf_counter()
        estimated.append(pose)
        track_times.append(1000.0 * (t1 - t0))
        fuse_times.append(1000.0 * (t2 - t1))
        times.append(1000.0 * (t2 - t0))
        if (i + 1) % 50 == 0 or os.environ.get("SLAMCOMPARE_VERBOSE"):
            print("frame %d: %.1f ms (track %.1f, fuse %.1f)" % (i + 1, times[-1], track_times[-1], fuse_times[-1]),
                  flush=True)

    t0 = time.perf_counter()
    cloud = volume.extract_point_cloud()
    extract_ms = 1000.0 * (time.perf_counter() - t0)
    mm, deg = pose_errors(estimated, truth[:n])
    surface = surface_errors(cloud, args.folder, info)
    times = np.array(times)
    result = {
        "pipeline": "open3d", "open3d_version": o3d.__version__, "tracking": name,
        "voxel_mm": args.voxel, "frames": n, "lost_frames": lost_frames,
        "mean_ms": float(times.mean()), "p95_ms": float(np.percentile(times, 95)), "max_ms": float(times.max()),
        "track_mean_ms": float(np.mean(track_times)), "fuse_mean_ms": float(np.mean(fuse_times)),
        "total_s": float(times.sum() / 1000.0), "extract_ms": extract_ms,
        "pose_mean_mm": float(mm.mean()), "pose_max_mm": float(mm.max()),
        "pose_mean_deg": float(deg.mean()), "pose_max_deg": float(deg.max()),
        "cores": os.cpu_count() or 0,
    }
    result.update(surface)
    print("Open3D %s: %s, voxel %.3g mm, %d frames (%d lost)" % (o3d.__version__, name, args.voxel, n, lost_frames))
    print("per frame: mean %.1f ms (track %.1f + fuse %.1f), p95 %.1f ms, max %.1f ms; extraction %.0f ms" % (
        result["mean_ms"], result["track_mean_ms"], result["fuse_mean_ms"], result["p95_ms"], result["max_ms"],
        extract_ms))
    print("pose error: mean %.3f mm / %.3f deg, max %.3f mm / %.3f deg" % (
        result["pose_mean_mm"], result["pose_mean_deg"], result["pose_max_mm"], result["pose_max_deg"]))
    print("surface error: mean %.4f mm, p95 %.4f mm (point-to-point %.4f mm) over %d points (%d beyond 5 mm)" % (
        result["surface_mean_mm"], result["surface_p95_mm"], result["surface_p2p_mean_mm"],
        result["surface_points"], result["surface_far_points"]))
    print(json.dumps(result), flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
