// commands.h - the deck tool's commands that have a file of their own; each
// takes main's arguments (argv[1] is the command's name) and returns the exit
// status: 0 done, 1 failed (with a message), 2 a usage error.
#pragma once

#include <string>

int slidesCommand(int argc, char** argv);
int pictureCommand(int argc, char** argv);
int recordCommand(int argc, char** argv);
int gazeCommand(int argc, char** argv);
int overviewCommand(int argc, char** argv);

// The talk in force as the text of a talk file (slides --toml): the built-in
// talk with each slide's description as its note.
std::string exportedTalkText();
