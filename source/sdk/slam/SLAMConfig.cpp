/*
 * Copies the scan's record into a ParamParser under fixed keys and reads it back. Both directions
 * must use the same key for a field, or Read returns the default in place of the value that Seed
 * wrote.
 */
#include "SLAMConfig.h"

#include "ParamParser.h"

namespace AS {
namespace SLAM {

void SLAMConfig::Seed(const Param& param, ParamParser& parser)
{
    parser.setInt(kAlignMode, param.alignMode);
    parser.setInt(kDepthWidth, param.depthWidth);
    parser.setInt(kDepthHeight, param.depthHeight);
    parser.setInt(kObjectFlag, param.objectFlag);
    parser.setInt(kDeviceClass, param.deviceClass);
    parser.setBool(kFuseColor, param.colour);
}

SLAMConfig::Param SLAMConfig::Read(const ParamParser& parser)
{
    // Supplies the fallbacks, so defaults stay in Param alone: without kDepthWidth the result is
    // 640.
    const Param d;
    Param p;
    p.alignMode = parser.getInt(kAlignMode, d.alignMode);
    p.depthWidth = parser.getInt(kDepthWidth, d.depthWidth);
    p.depthHeight = parser.getInt(kDepthHeight, d.depthHeight);
    p.objectFlag = parser.getInt(kObjectFlag, d.objectFlag);
    p.deviceClass = parser.getInt(kDeviceClass, d.deviceClass);
    p.colour = parser.getBool(kFuseColor, d.colour);
    return p;
}

} // namespace SLAM
} // namespace AS
