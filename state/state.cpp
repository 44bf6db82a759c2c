// state.cpp - the shared records themselves.
#include "state/state.h"

ShellState shell;
FlickerTimer flicker;
ActiveSlide activeSlide;
