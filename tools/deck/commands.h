// commands.h - the deck tool's commands that have a file of their own; each
// takes main's arguments (argv[1] is the command's name) and returns the exit
// status: 0 done, 1 failed (with a message), 2 a usage error.
#pragma once

int slidesCommand(int argc, char** argv);
int pictureCommand(int argc, char** argv);
int recordCommand(int argc, char** argv);
int gazeCommand(int argc, char** argv);
