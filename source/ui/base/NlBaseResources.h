#pragma once

// Registers the pictures and the style sheet fragment of the widget kit
// (":/res/..." and ":/naloscan5/res/skin/base.qss"). A static library drops
// its resources unless they are registered; the widgets that need pictures
// call this themselves. Safe to call any number of times, from any thread.
void nlInitBaseResources();
