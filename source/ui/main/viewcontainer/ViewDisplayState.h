#pragma once

// The display settings a view container re-applies after every draw. The
// work frame writes them and then calls the matching operations; the two
// enable flags let the colour and material presets take effect (the frame
// clears them on every view but its main one).
struct ViewDisplayState
{
    bool boundingBoxVisible = false;
    bool gridVisible = false;
    bool showBackColor = true;
    int displayMode = 0;  // 0 faces, 1 edges, 2 faces with edges
    int materialMaskType = 1;
    int colorMaskType = 0;
    bool materialMaskEnabled = true;
    bool colorMaskEnabled = true;
};
