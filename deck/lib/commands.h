// commands.h - the deck tool's commands, a file each (NAME_command.cpp).
// Each takes main's arguments (argv[1] is the command's name) and returns the
// exit status: 0 done, 1 failed (with a message), 2 a usage error.
#pragma once

int slidesCommand(int argc, char** argv);
int makeCommand(int argc, char** argv);
int pictureCommand(int argc, char** argv);
int recordCommand(int argc, char** argv);
int gazeCommand(int argc, char** argv);
int overviewCommand(int argc, char** argv);
int checkCommand(int argc, char** argv);
int shotCommand(int argc, char** argv);
