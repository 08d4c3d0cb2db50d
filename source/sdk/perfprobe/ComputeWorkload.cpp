/*
 * Times point-cloud library work and checks that its outcome is right. Each round generates a
 * cloud, derives a grid spacing from the point count, thins the cloud, estimates normals and then
 * recovers a motion that was applied to a copy. The timed steps add to one total shared by all
 * rounds, which is both compared with the time limit and returned. Stop request and limit are
 * looked at between steps, so a step under way finishes first.
 */
#include "ComputeWorkload.h"

#include "PerfThresholds.h"

#include <open3d/geometry/KDTreeSearchParam.h>
#include <open3d/geometry/PointCloud.h>
#include <open3d/pipelines/registration/Registration.h>
#include <open3d/pipelines/registration/TransformationEstimation.h>

#include <Eigen/Geometry>

#include <chrono>
#include <cmath>
#include <exception>
#include <memory>
#include <random>

namespace perfprobe {

namespace {

// Millimetres, as the scanner's clouds.
constexpr double kSphereRadius = 100.0;
constexpr double kPi = 3.14159265358979323846;

// A bumpy sphere sampled uniformly by direction, with noise along the
// radius; the seed makes every computer get the same cloud.
std::shared_ptr<open3d::geometry::PointCloud> makeCloud(int points, unsigned seed)
{
    auto cloud = std::make_shared<open3d::geometry::PointCloud>();
    cloud->points_.reserve(static_cast<size_t>(points));
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_real_distribution<double> angle(0.0, 2.0 * kPi);
    std::normal_distribution<double> noise(0.0, 0.05);
    for (int i = 0; i < points; ++i) {
        // A uniform height together with a uniform angle spreads the directions evenly over a
        // sphere; a uniform polar angle would crowd points at the poles. Staying within -1 to 1
        // also keeps the root below from going negative.
        const double z = unit(random);
        const double phi = angle(random);
        const double ring = std::sqrt(1.0 - z * z);
        const double theta = std::acos(z);
        // The bumps swing the radius between 92 and 108 mm before noise. Registration depends on
        // them: a plain sphere turned about its centre lies on itself, so its rotation could not
        // be found again.
        const double r = kSphereRadius * (1.0 + 0.08 * std::sin(5.0 * theta) * std::sin(4.0 * phi)) + noise(random);
        cloud->points_.emplace_back(r * ring * std::cos(phi), r * ring * std::sin(phi), r * z);
    }
    return cloud;
}

// Grid spacing that leaves about a third of the points: the generated
// points lie about sqrt(area / points) apart.
double voxelSizeFor(int points)
{
    // For 120000 points the area is about 125664 square mm, the spacing sqrt(1.047) = 1.023 mm and
    // the voxel about 1.64 mm.
    const double area = 4.0 * kPi * kSphereRadius * kSphereRadius;
    return 1.6 * std::sqrt(area / points);
}

Eigen::Matrix4d knownMotion(int round)
{
    // Rounds cycle through 2, 3 and 4 degrees, so round 3 turns by 2 again. The shift is about
    // 1.87 mm long in every round.
    const double degrees = 2.0 + round % 3;
    Eigen::Affine3d motion(Eigen::AngleAxisd(degrees * kPi / 180.0, Eigen::Vector3d(1.0, 2.0, 3.0).normalized()));
    motion.translation() = Eigen::Vector3d(1.5, -1.0, 0.5);
    return motion.matrix();
}

} // namespace

WorkloadResult ComputeWorkload::run(const PerfThresholds& thresholds, const StopCheck& stop, double giveUpSeconds)
{
    using Clock = std::chrono::steady_clock;
    namespace reg = open3d::pipelines::registration;
    Clock::duration spent{};
    // Times one step of library work.
    auto timed = [&spent](auto&& step) {
        const auto start = Clock::now();
        step();
        spent += Clock::now() - start;
    };
    const auto seconds = [&spent] { return std::chrono::duration<double>(spent).count(); };
    // A limit of 0 or less means no limit. As the test comes before a step, a run whose last step
    // crosses the limit still ends as done, with its full time.
    const auto tooSlow = [&] { return giveUpSeconds > 0.0 && seconds() > giveUpSeconds; };
    try {
        for (int round = 0; round < thresholds.rounds; ++round) {
            if (stop()) {
                return WorkloadResult::stopped();
            }
            if (tooSlow()) {
                return WorkloadResult::tooSlow(seconds());
            }
            const auto cloud = makeCloud(thresholds.points, 1000u + static_cast<unsigned>(round));
            const double voxel = voxelSizeFor(thresholds.points);

            std::shared_ptr<open3d::geometry::PointCloud> source;
            timed([&] { source = cloud->VoxelDownSample(voxel); });
            if (stop()) {
                return WorkloadResult::stopped();
            }
            if (tooSlow()) {
                return WorkloadResult::tooSlow(seconds());
            }
            // Must come before the target is copied: point-to-plane ICP needs the target's
            // normals, and Transform turns the copied ones along with the points.
            timed([&] { source->EstimateNormals(open3d::geometry::KDTreeSearchParamHybrid(4.0 * voxel, 30)); });
            if (stop()) {
                return WorkloadResult::stopped();
            }
            if (tooSlow()) {
                return WorkloadResult::tooSlow(seconds());
            }

            // The target is the source moved by a known motion; ICP from
            // the identity must find that motion again.
            const Eigen::Matrix4d motion = knownMotion(round);
            open3d::geometry::PointCloud target = *source;
            target.Transform(motion);

            Eigen::Matrix4d estimate = Eigen::Matrix4d::Identity();
            reg::RegistrationResult result;
            for (int i = 0; i < thresholds.icpIterations; ++i) {
                if (stop()) {
                    return WorkloadResult::stopped();
                }
                if (tooSlow()) {
                    return WorkloadResult::tooSlow(seconds());
                }
                // Allowing one iteration per call gives the stop check and the limit a turn in
                // between; passing the estimate back in makes the calls continue one registration.
                timed([&] {
                    result = reg::RegistrationICP(*source, target, 4.0 * voxel, estimate,
                                                  reg::TransformationEstimationPointToPlane(),
                                                  reg::ICPConvergenceCriteria(0.0, 0.0, 1));
                });
                estimate = result.transformation_;
            }
            // Checked after enough iterations to converge from a few degrees.
            if (thresholds.icpIterations >= 8) {
                // Fitness is the share of source points with a partner within 4 voxels. At 120000
                // points an estimate left at the identity fails the offset test: 1.87 mm against a
                // voxel of 1.64 mm.
                const double offset = (estimate.block<3, 1>(0, 3) - motion.block<3, 1>(0, 3)).norm();
                if (result.fitness_ < 0.9 || offset > voxel) {
                    return WorkloadResult::failed(
                        QStringLiteral("registration missed the known motion (fitness %1, offset %2 mm)")
                            .arg(result.fitness_)
                            .arg(offset));
                }
            }
        }
    } catch (const std::exception& e) {
        return WorkloadResult::failed(QString::fromUtf8(e.what()));
    }
    return WorkloadResult::done(seconds());
}

} // namespace perfprobe
