// soft_marvido.cpp - the program as it is, but with a 16-pixel soft edge
// (raised cosine) on every slide's window of 64 pixels or more (the
// overview's 30 stays hard): the subject of
// bench/soft_latency.sh, which sets its gaze-to-pixel latency against the
// program's own, until a talk file can give a slide a soft edge. Its options
// are the program's.
#include "engine/engine_internal.h"

// shell/main.cpp's main, compiled under this name for this program.
int marvidoMain(int argc, char** argv);

int main(int argc, char** argv) {
    engineHooks.softEdge = 16;
    return marvidoMain(argc, argv);
}
