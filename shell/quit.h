// quit.h - the one call from a lower layer up into the shell: the slide
// script ends the presentation when the presenter steps back from the
// title slide.
#pragma once

// Releases the canvases and closes the window; the loop then ends with 0.
void quitPresentation();
