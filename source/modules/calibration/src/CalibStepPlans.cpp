/*
 * Numbers the step plans by device type and kind and hands out the built-in plan texts. A plan
 * code packs both: code / 3 selects the device type and code % 3 the kind, while planCode goes the
 * other way by searching the same table. A caller can therefore turn a device type and a kind into
 * a code and pass that to builtInStepPlanText. The functions share only constant data and need no
 * order of calls; unknown input gives -1 or null. The texts are JSON arrays with one object per
 * step, and they are returned unparsed.
 */
#include "CalibStepPlans.h"

namespace nl {

namespace {

// Plan texts, in the plan file format. The plans of device types 5 and 16
// share their texts: same board, same poses, same camera settings.
// Calibration plan: 15 steps in five pose groups at 200, 250 and 300 mm.
const char kPlanKev3Calibration[] = R"plan(
[
    {
        "0_step_name": "kev3_0_1",
        "1_index": 0,
        "2_height": 200,
        "3_angleLR": 0,
        "4_angleFB": 0,
        "5_markLeft": "270 50 290 290",
        "6_markRight": "270 50 290 290",
        "7_gain": 1,
        "8_exposure": 300,
        "a_check": 1,
        "b_step": 0,
        "e_rgbMin": 150,
        "f_rgbMax": 220,
        "g_rgbExposureDefault": 0,
        "h_rgbInterval": 2
    },
    {
        "0_step_name": "kev3_0_2",
        "1_index": 1,
        "2_height": 250,
        "3_angleLR": 0,
        "4_angleFB": 0,
        "5_markLeft": "260 80 230 230",
        "6_markRight": "260 80 230 230",
        "7_gain": 1,
        "8_exposure": 300,
        "a_check": 1,
        "b_step": 0,
        "e_rgbMin": 150,
        "f_rgbMax": 220,
        "g_rgbExposureDefault": 0,
        "h_rgbInterval": 2
    },
    {
        "0_step_name": "kev3_0_3",
        "1_index": 2,
        "2_height": 300,
        "3_angleLR": 0,
        "4_angleFB": 0,
        "5_markLeft": "240 100 190 190",
        "6_markRight": "240 100 190 190",
        "7_gain": 1,
        "8_exposure": 300,
        "a_check": 1,
        "b_step": 0,
        "e_rgbMin": 150,
        "f_rgbMax": 220,
        "g_rgbExposureDefault": 0,
        "h_rgbInterval": 2
    },
    {
        "0_step_name": "kev3_1_1",
        "1_index": 10,
        "2_height": 200,
        "3_angleLR": 30,
        "4_angleFB": 0,
        "5_markLeft": "240 60 270 270",
        "6_markRight": "240 60 270 270",
        "7_gain": 1,
        "8_exposure": 300,
        "a_check": 0,
        "b_step": 1,
        "e_rgbMin": 150,
        "f_rgbMax": 220,
        "g_rgbExposureDefault": 0,
        "h_rgbInterval": 2
    },
    {
        "0_step_name": "kev3_1_2",
        "1_index": 11,
        "2_height": 250,
        "3_angleLR": 30,
        "4_angleFB": 0,
        "5_markLeft": "250 90 220 220",
        "6_markRight": "250 90 220 220",
        "7_gain": 1,
        "8_exposure": 300,
        "a_check": 0,
        "b_step": 1,
        "e_rgbMin": 150,
        "f_rgbMax": 220,
        "g_rgbExposureDefault": 0,
        "h_rgbInterval": 2
    },
    {
        "0_step_name": "kev3_1_3",
        "1_index": 12,
        "2_height": 300,
        "3_angleLR": 30,
        "4_angleFB": 0,
        "5_markLeft": "220 100 180 180",
        "6_markRight": "220 100 180 180",
        "7_gain": 1,
        "8_exposure": 300,
        "a_check": 0,
        "b_step": 1,
        "e_rgbMin": 150,
        "f_rgbMax": 220,
        "g_rgbExposureDefault": 0,
        "h_rgbInterval": 2
    },
    {
        "0_step_name": "kev3_3_1",
        "1_index": 21,
        "2_height": 200,
        "3_angleLR": 0,
        "4_angleFB": 30,
        "5_markLeft": "280 80 270 270",
        "6_markRight": "280 80 270 270",
        "7_gain": 1,
        "8_exposure": 300,
        "a_check": 0,
        "b_step": 2,
        "e_rgbMin": 150,
        "f_rgbMax": 220,
        "g_rgbExposureDefault": 0,
        "h_rgbInterval": 2
    },
    {
        "0_step_name": "kev3_3_2",
        "1_index": 22,
        "2_height": 250,
        "3_angleLR": 0,
        "4_angleFB": 30,
        "5_markLeft": "250 90 220 220",
        "6_markRight": "250 90 220 220",
        "7_gain": 1,
        "8_exposure": 300,
        "a_check": 0,
        "b_step": 2,
        "e_rgbMin": 150,
        "f_rgbMax": 220,
        "g_rgbExposureDefault": 0,
        "h_rgbInterval": 2
    },
    {
        "0_step_name": "kev3_3_3",
        "1_index": 23,
        "2_height": 300,
        "3_angleLR": 0,
        "4_angleFB": 30,
        "5_markLeft": "230 100 190 190",
        "6_markRight": "230 100 190 190",
        "7_gain": 1,
        "8_exposure": 300,
        "a_check": 0,
        "b_step": 2,
        "e_rgbMin": 150,
        "f_rgbMax": 220,
        "g_rgbExposureDefault": 0,
        "h_rgbInterval": 2
    },
    {
        "0_step_name": "kev3_2_1",
        "1_index": 31,
        "2_height": 200,
        "3_angleLR": -30,
        "4_angleFB": 0,
        "5_markLeft": "220 50 300 300",
        "6_markRight": "220 50 300 300",
        "7_gain": 1,
        "8_exposure": 300,
        "a_check": 0,
        "b_step": 3,
        "e_rgbMin": 150,
        "f_rgbMax": 220,
        "g_rgbExposureDefault": 0,
        "h_rgbInterval": 2
    },
    {
        "0_step_name": "kev3_2_2",
        "1_index": 32,
        "2_height": 250,
        "3_angleLR": -30,
        "4_angleFB": 0,
        "5_markLeft": "200 80 230 230",
        "6_markRight": "200 80 230 230",
        "7_gain": 1,
        "8_exposure": 300,
        "a_check": 0,
        "b_step": 3,
        "e_rgbMin": 150,
        "f_rgbMax": 220,
        "g_rgbExposureDefault": 0,
        "h_rgbInterval": 2
    },
    {
        "0_step_name": "kev3_2_3",
        "1_index": 33,
        "2_height": 300,
        "3_angleLR": -30,
        "4_angleFB": 0,
        "5_markLeft": "260 100 185 185",
        "6_markRight": "260 100 185 185",
        "7_gain": 1,
        "8_exposure": 300,
        "a_check": 0,
        "b_step": 3,
        "e_rgbMin": 150,
        "f_rgbMax": 220,
        "g_rgbExposureDefault": 0,
        "h_rgbInterval": 2
    },
    {
        "0_step_name": "kev3_4_1",
        "1_index": 41,
        "2_height": 200,
        "3_angleLR": 0,
        "4_angleFB": -30,
        "5_markLeft": "250 60 280 280",
        "6_markRight": "250 60 280 280",
        "7_gain": 1,
        "8_exposure": 300,
        "a_check": 0,
        "b_step": 4,
        "e_rgbMin": 150,
        "f_rgbMax": 220,
        "g_rgbExposureDefault": 0,
        "h_rgbInterval": 2
    },
    {
        "0_step_name": "kev3_4_2",
        "1_index": 42,
        "2_height": 250,
        "3_angleLR": 0,
        "4_angleFB": -30,
        "5_markLeft": "260 120 215 215",
        "6_markRight": "260 120 215 215",
        "7_gain": 1,
        "8_exposure": 300,
        "a_check": 0,
        "b_step": 4,
        "e_rgbMin": 150,
        "f_rgbMax": 220,
        "g_rgbExposureDefault": 0,
        "h_rgbInterval": 2
    },
    {
        "0_step_name": "kev3_4_3",
        "1_index": 43,
        "2_height": 300,
        "3_angleLR": 0,
        "4_angleFB": -30,
        "5_markLeft": "280 140 190 190",
        "6_markRight": "280 140 190 190",
        "7_gain": 1,
        "8_exposure": 300,
        "a_check": 0,
        "b_step": 4,
        "e_rgbMin": 150,
        "f_rgbMax": 220,
        "g_rgbExposureDefault": 0,
        "h_rgbInterval": 2
    }
]
)plan";

// Check plan: one level step at 250 mm.
const char kPlanKev3Check[] = R"plan(
[
    {
        "0_step_name": "kev3_check_0_0",
        "1_index": 0,
        "2_height": 250,
        "3_angleLR": 0,
        "4_angleFB": 0,
        "5_markLeft": "260 80 230 230",
        "6_markRight": "260 80 230 230",
        "7_gain": 1,
        "8_exposure": 300,
        "a_check": 1,
        "b_step": 100,
        "c_rgbAutoExposure": 1,
        "d_depthAutoExposureMode": 2,
        "e_rgbMin": 150,
        "f_rgbMax": 220,
        "g_rgbExposureDefault": 0,
        "h_rgbInterval": 2
    }
]
)plan";

// Prepose plan: six steps that ask only for the board's place in the image.
const char kPlanKev3Prepose[] = R"plan(
[
    {
        "0_step_name": "kev3_0_1",
        "1_index": 0,
        "2_height": -1,
        "3_angleLR": -360,
        "4_angleFB": -360,
        "5_markLeft": "240 100 190 190",
        "6_markRight": "240 100 190 190",
        "7_gain": 1,
        "8_exposure": 300,
        "a_check": 0,
        "b_step": 0,
        "e_rgbMin": 150,
        "f_rgbMax": 220,
        "g_rgbExposureDefault": 0,
        "h_rgbInterval": 2
    },
    {
        "0_step_name": "kev3_0_2",
        "1_index": 1,
        "2_height": -1,
        "3_angleLR": -360,
        "4_angleFB": -360,
        "5_markLeft": "340 70 270 270",
        "6_markRight": "340 70 270 270",
        "7_gain": 1,
        "8_exposure": 300,
        "a_check": 0,
        "b_step": 0,
        "e_rgbMin": 150,
        "f_rgbMax": 220,
        "g_rgbExposureDefault": 0,
        "h_rgbInterval": 2
    },
    {
        "0_step_name": "kev3_0_3",
        "1_index": 2,
        "2_height": -1,
        "3_angleLR": -360,
        "4_angleFB": -360,
        "5_markLeft": "200 80 230 230",
        "6_markRight": "200 80 230 230",
        "7_gain": 1,
        "8_exposure": 300,
        "a_check": 0,
        "b_step": 0,
        "e_rgbMin": 150,
        "f_rgbMax": 220,
        "g_rgbExposureDefault": 0,
        "h_rgbInterval": 2
    },
    {
        "0_step_name": "kev3_0_4",
        "1_index": 3,
        "2_height": -1,
        "3_angleLR": -360,
        "4_angleFB": -360,
        "5_markLeft": "250 60 280 280",
        "6_markRight": "250 60 280 280",
        "7_gain": 1,
        "8_exposure": 300,
        "a_check": 0,
        "b_step": 0,
        "e_rgbMin": 150,
        "f_rgbMax": 220,
        "g_rgbExposureDefault": 0,
        "h_rgbInterval": 2
    },
    {
        "0_step_name": "kev3_0_5",
        "1_index": 4,
        "2_height": -1,
        "3_angleLR": -360,
        "4_angleFB": -360,
        "5_markLeft": "220 50 220 220",
        "6_markRight": "220 50 220 220",
        "7_gain": 1,
        "8_exposure": 300,
        "a_check": 0,
        "b_step": 0,
        "e_rgbMin": 150,
        "f_rgbMax": 220,
        "g_rgbExposureDefault": 0,
        "h_rgbInterval": 2
    },
    {
        "0_step_name": "kev3_0_6",
        "1_index": 5,
        "2_height": -1,
        "3_angleLR": -360,
        "4_angleFB": -360,
        "5_markLeft": "280 140 190 190",
        "6_markRight": "280 140 190 190",
        "7_gain": 1,
        "8_exposure": 300,
        "a_check": 0,
        "b_step": 0,
        "e_rgbMin": 150,
        "f_rgbMax": 220,
        "g_rgbExposureDefault": 0,
        "h_rgbInterval": 2
    }
]
)plan";

// Calibration device type of each group of three codes (3r to 3r + 2).
const int kPlanCodeDeviceTypes[kPlanCodeCount / 3] = {2, 0, 1, 5, 12, 4, 3, 7, 8, 9, 10, 11, 13, 14, 15, 16};

} // namespace

// The inverse of planCode for the device type. Codes 9, 10 and 11 all divide down to group 3 and
// give type 5, while codes 0 to 2 give type 2. The groups do not follow the numeric order of the
// types, so the type cannot be computed from the code without the table.
int planCodeDeviceType(int code)
{
    // Guards the table index at both ends. Integer division rounds toward zero, so without the
    // lower test code -1 would land in group 0 and pass for device type 2; a code of
    // kPlanCodeCount or more could read past the table.
    if (code < 0 || code >= kPlanCodeCount) {
        // 0 is a real device type in the table, so it could not serve as the failure value.
        return -1;
    }
    // The table must list one type per group. An entry left out at its end would silently become 0
    // and give device type 0 a second group.
    return kPlanCodeDeviceTypes[code / 3];
}

// The place in the group gives the kind. Going by the codes that builtInStepPlanText serves, kind
// 3 is a calibration plan (code 9), kind 1 a check plan (code 10) and kind 2 a prepose plan (code
// 11).
int planCodeKind(int code)
{
    // Needed before the remainder is taken: -1 % 3 is -1 in C++, which would index in front of the
    // array.
    if (code < 0 || code >= kPlanCodeCount) {
        return -1;
    }
    // Has to mirror the switch in planCode: offset 0 is kind 3, offset 1 is kind 1, offset 2 is
    // kind 2. A change in only one of the two places would break the round trip from kind to code
    // and back.
    static const int kinds[3] = {3, 1, 2};
    return kinds[code % 3];
}

// Builds the code from group and offset. For planCode(5, 2) the offset is 2 and type 5 stands at
// group 3, so the result is 3 * 3 + 2 = 11; planCodeDeviceType(11) and planCodeKind(11) then give
// 5 and 2 again.
int planCode(int deviceType, int kind)
{
    int offset = -1;
    switch (kind) {
    case 3: offset = 0; break;
    case 1: offset = 1; break;
    case 2: offset = 2; break;
    // Leaves before the search, since an offset of -1 would yield a code of the preceding group:
    // for type 5 that would be 3 * 3 - 1 = 8, which belongs to type 1.
    default: return -1;
    }
    // The first match wins. Each listed type occurs once, which makes the result unambiguous; a
    // type entered twice would leave the codes of its later group out of reach from here.
    for (int group = 0; group < kPlanCodeCount / 3; ++group) {
        if (kPlanCodeDeviceTypes[group] == deviceType) {
            // Stays below kPlanCodeCount, because the group is at most kPlanCodeCount / 3 - 1 and
            // the offset at most 2, so the result passes the range checks of the two functions
            // above.
            return group * 3 + offset;
        }
    }
    // The device type has no group, as with type 6, which the table does not list.
    return -1;
}

// Returns a pointer to constant static text: it stays valid for the whole run and must not be
// freed. The result has to be tested for null before it is used as a string. The -1 of a failed
// planCode may be passed in directly and gives null as well.
const char* builtInStepPlanText(int code)
{
    // Only the plans of device types 5 and 16 are carried: nothing in the
    // program loads the plans of the other device types, which therefore stay
    // empty.
    switch (code) {
    // Code 9 is group 3 with offset 0, so device type 5 and kind 3. Both labels return the same
    // pointer, and an edit of the text therefore changes the plan of both device types.
    case 9:
    case kPlanCodeLaserCalibration:
        // The "1_index" values of this plan have gaps (0 to 2, 10 to 12, 21 to 23, 31 to 33, 41 to
        // 43), so they are not positions in the array. "b_step" counts the pose groups from 0 to 4
        // in array order, while the step names do not: the kev3_3 steps have "b_step" 2 and the
        // kev3_2 steps have 3.
        return kPlanKev3Calibration;
    case 10:
    case kPlanCodeLaserCheck:
        // The only one of the three texts whose step has the keys "c_rgbAutoExposure" and
        // "d_depthAutoExposureMode"; code that reads the plans has to cope with steps that lack
        // them.
        return kPlanKev3Check;
    case 11:
    case kPlanCodeLaserPrepose:
        // Every step here has a height of -1 and both angles at -360 in place of a real pose. The
        // names kev3_0_1 to kev3_0_3 and the indexes 0 to 2 also occur in the calibration plan
        // with other mark rectangles, so a name or index identifies a step only together with its
        // plan.
        return kPlanKev3Prepose;
    // Takes in codes out of range as well as valid codes without a text, so null does not tell the
    // two apart; planCodeDeviceType does, with -1 for a code out of range.
    default:
        return nullptr;
    }
}

} // namespace nl
