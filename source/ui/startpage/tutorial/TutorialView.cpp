/*
 * Defines the interface's defaulted destructor out of line, in this source.
 */
#include "TutorialView.h"

TutorialView::~TutorialView() = default;
