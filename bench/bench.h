// bench.h - what the benchmark executable's main needs from each benchmark
// file: a function that registers its cases and one that prints a summary
// of them after the run.
#pragma once

#include <cstdio>

// The stage every benchmark draws on: a window covering a headless screen of
// this size, and the shell's three canvases.
void openBenchStage(int width, int height);

// Gaze-window update: incremental redraw against whole repaints.
void registerRedrawBenchmarks();
void printRedrawSummary(FILE* out);

// A soft-edged window against a hard-edged one, and each against its limit.
void registerSoftBenchmarks();
void printSoftSummary(FILE* out);

// Reading and replaying a long recording against a plain read of its bytes.
void registerRecordingBenchmarks();
void printRecordingSummary(FILE* out);

// The scaler alone against pixman on the boxes the program scales.
void registerScalerBenchmarks();
void printScalerSummary(FILE* out);

// The live gaze's work in a tick with the gaze log and without it, and the
// log's idle write.
void registerGazeLogBenchmarks();
void printGazeLogSummary(FILE* out);

// Loading a 4K image into a canvas against the limit of its work.
void registerBitmapBenchmarks();
void printBitmapSummary(FILE* out);
